// A private X server for one test or measurement, the programs launched in it,
// and what a user would do to them: type keys, close the window, send signals,
// look at the window's pixels. Failures to set any of this up throw
// std::runtime_error, so a test that meets one fails with the reason.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "twin/vga_palette.h"

// Xlib's own header is kept out: its macros (None, Status, True) clash with
// GoogleTest's names.
struct _XDisplay;

namespace e2e {

using std::chrono::milliseconds;
using XWindow = unsigned long;  // an X window id

// How long anything the tests wait for may take before it counts as never.
inline constexpr milliseconds patience{5000};
// A pass of pelumis lasts some five seconds; waiting for its end may take this.
inline constexpr milliseconds pass_patience{12000};
// From the picture that ends a pass until the wait for a key has surely
// begun (the pass's last pause lasts 50 ms): a press sooner may come before it.
inline constexpr milliseconds into_the_wait{300};

// Xvfb options for a key held down: repeats start 100 ms after the press and
// come every 2 ms.
inline const std::vector<std::string> fast_key_repeat = {"-ardelay", "100", "-arinterval", "2"};

// An Xvfb on a display number it picks itself, ended with the object.
// `options` go to Xvfb as they are (more screens: "-screen", "1", "800x600x24").
struct XServer {
    explicit XServer(int width = 1024, int height = 768, const std::vector<std::string>& options = {}, int depth = 24);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    pid_t pid = -1;
    std::string name;  // ":N"
    _XDisplay* connection = nullptr;
};

// A launched binary; killed with the object if it is still running.
struct Program {
    Program() = default;
    ~Program();
    Program(Program&& other) noexcept;
    Program& operator=(Program&&) = delete;

    pid_t pid = -1;
    int stdout_file = -1;
    int stderr_file = -1;
    bool reaped = false;
    std::optional<int> exit_status;  // once reaped, unless a signal ended it
};

// How to start a program, beyond its display.
struct Launch {
    std::vector<std::string> arguments = {};
    std::vector<std::string> environment = {};          // "NAME=value", added to this process's
    std::vector<std::string> removed_environment = {};  // names of this process's variables left out
    std::string asan_options = "";                      // added to the AddressSanitizer options it inherits
    bool stdout_and_stderr_closed = false;              // as `program >&- 2>&-` starts it
};

// Starts `path` with this process's environment, DISPLAY set to `display` (or
// removed when there is none) and WAYLAND_DISPLAY removed, SIGINT and SIGTERM
// at their defaults, stdout kept for stdout_text() and stderr for stderr_text().
Program launch(const std::string& path, const std::optional<std::string>& display, const Launch& how = {});

// The exit status once the program has exited, or nothing when it is still
// running after `timeout` or was killed by a signal.
std::optional<int> wait_for_exit(Program& program, milliseconds timeout = patience);

std::string stderr_text(const Program& program);
std::string stdout_text(const Program& program);

// The processes whose command line contains `command_part` and that were
// started with DISPLAY naming `server` since it started, whoever started them.
std::vector<pid_t> processes_on(const XServer& server, const std::string& command_part);

// Whether the running program has mapped a file whose name contains `part`
// (read from /proc/PID/maps), e.g. "libGL".
bool has_mapped(const Program& program, const std::string& part);

// A number of the running program's /proc status: a count ("Threads",
// "voluntary_ctxt_switches"), or a memory figure in kilobytes ("VmHWM", the
// peak resident memory so far; "RssAnon", its private memory now).
long status_number(const Program& program, const std::string& field);
inline long peak_memory_kb(const Program& program) { return status_number(program, "VmHWM"); }

// The viewable top-level window titled `title`, waiting for it to appear;
// throws when none does.
XWindow find_window(const XServer& server, const std::string& title, milliseconds timeout = patience);
// Waits until `window` is no longer viewable.
bool window_gone(const XServer& server, XWindow window, milliseconds timeout = patience);

// The window's title as the window manager shows it (UTF-8).
std::string title_of(const XServer& server, XWindow window);
// The window's WM_CLASS: its instance and class names.
std::pair<std::string, std::string> class_of(const XServer& server, XWindow window);
// Waits until the title reads `expected`; returns the last title seen.
std::string await_title(const XServer& server, XWindow window, const std::string& expected,
                        milliseconds timeout = patience);
// The same for the old-style WM_NAME, compared as its bytes are stored, which
// X defines as Latin-1.
std::string await_legacy_title(const XServer& server, XWindow window, const std::string& expected,
                               milliseconds timeout = patience);
// WM_ICON_NAME, the name a taskbar or an iconified window shows, as stored.
std::string icon_name(const XServer& server, XWindow window);

// Where the window is on its root window, and its size.
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
    int screen = 0;  // the X screen of its root window
};
Placement placement(const XServer& server, XWindow window);

// Tells programs that start from now on that a panel leaves them only
// x, y, width, height of the screen, as a desktop does in _NET_WORKAREA.
void set_work_area(const XServer& server, const std::vector<long>& area);

// The items of a window's property of 32-bit items (an atom list, cardinals),
// `window` 0 for the root window; none when it is not set.
std::vector<long> property_items(const XServer& server, XWindow window, const std::string& name);

// Sends `window` a client message of `type` with `data`, as another client
// (a drag source, a window manager) would.
void send_client_message(const XServer& server, XWindow window, const std::string& type, const std::vector<long>& data);

// Sends `window` `count` made-up presses of the A key (XSendEvent) as fast
// as the connection takes them, as a hostile client could.
void flood_with_key_events(const XServer& server, XWindow window, long count);

// Sets the keyboard's layout as setxkbmap does ("de", "us"); weston's X11
// output takes it from there.
void set_keyboard_layout(const XServer& server, const std::string& layout);

// A window manager's part taken and never done: every window a program asks
// to map stays unmapped, for as long as the object lives.
struct MapsNothing {
    explicit MapsNothing(const XServer& server);
    ~MapsNothing();
    MapsNothing(const MapsNothing&) = delete;
    MapsNothing& operator=(const MapsNothing&) = delete;

    _XDisplay* connection = nullptr;
};

// A window manager that draws frames, with its panel if it has one, started
// on `server` by its commands, and ended with the object once the work area
// it leaves windows is known.
struct WindowManager {
    WindowManager(const XServer& on_server, const std::vector<std::vector<std::string>>& commands);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    const XServer& server;
    std::vector<pid_t> pids;
    std::string bus_folder;  // the session bus the desktop's parts talk over, and their settings
};

// Gives `window` the keyboard, as a click on it would.
void focus(const XServer& server, XWindow window);
// Takes the keyboard from every window, as a switch to another program does.
void focus_nowhere(const XServer& server);

// Types keys by their X names ("plus", "space", "a") through xdotool, as real
// key events, and returns once xdotool has sent them all.
void type_keys(const XServer& server, const std::vector<std::string>& key_names);

// Presses or lets go the key of an X keycode, as the keyboard itself would,
// whatever the layout gives it.
void key_by_code(const XServer& server, int keycode, bool down);

// The X keycodes (evdev's, Xvfb's) of the keys the layout tests press, named
// by where they are: xdotool would look for a character's key and type it
// its own way.
namespace keycode {
inline constexpr int right_alt = 108, q = 24, e = 26, left_of_1 = 49, digit_1 = 10;
}

// Presses a key and keeps it down, so that the server repeats it, until released.
void hold_key(const XServer& server, const std::string& key_name);
void release_key(const XServer& server, const std::string& key_name);

// What a window manager sends when the user clicks the close button.
void ask_to_close(const XServer& server, XWindow window);

void resize(const XServer& server, XWindow window, int width, int height);

// Ways to take the display away from a program: SIGKILL to the X server, as
// a crash would (the server's own connection is closed first, its process
// reaped), and the server closing the connection of the window's client.
void kill_x_server(XServer& server);
void disconnect_client(const XServer& server, XWindow window);

// Shows a plain white window over part of `window` and takes it away again.
void cover_for_a_moment(const XServer& server, XWindow window, int x, int y, int width, int height);

// A program started in an X server of its own, its window found and given the
// keyboard: where a test of one program begins.
// `server_options` go to Xvfb.
struct Session {
    Session(const std::string& path, const std::string& title, int width = 1024, int height = 768,
            const std::vector<std::string>& server_options = {}, const Launch& how = {});

    XServer server;
    Program program;
    XWindow window = 0;
};

// The ways to end a program from outside it: its close button, SIGTERM,
// SIGINT, each with the exit status it ends with (128 + a signal's number).
struct Ending {
    const char* name;
    void (*act)(Session& session);
    int exit_status;
};
extern const std::vector<Ending> endings_from_outside;
// For GoogleTest's messages.
inline void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

// A Wayland compositor (weston) of its own, for the programs' native Wayland
// window, ended with the object. On `server` it shows its one output of
// `width` x `height` as an X window, where its kiosk shell gives every
// window the whole output, and takes the keys typed into it once it has the
// focus (e2e::focus on `output`, after the program's window has opened); without a
// server it runs headless, with no output to look at and no seat.
// At `scale` the output is `scale` times its logical size, in the X window
// too. With `desktop`, weston's desktop shell instead: a panel, and windows
// where they open, at their own size, with the frames they draw themselves.
struct Weston {
    explicit Weston(XServer* server, int width = 640, int height = 480, int scale = 1, bool desktop = false);
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // The variables that lead a program to it (WAYLAND_DISPLAY, XDG_RUNTIME_DIR),
    // and a cursor theme that draws nothing over the picture.
    std::vector<std::string> environment() const;

    pid_t pid = -1;
    std::string runtime_folder;
    std::string socket;
    XWindow output = 0;  // the output's X window, 0 when headless
};

// SIGKILL to the compositor, as a crash would, its process reaped.
void kill_weston(Weston& weston);

// A sway of its own, headless, with one output of `width` x `height` device
// pixels at `scale`, which draws every window's title bar and a border of
// one pixel (sway refuses to run as root: then it runs as nobody). No seat's
// keys. At 1.5 the border leaves a tiled window an even logical height, whole
// device pixels: sway itself stretches a buffer of half a pixel more by a row.
struct Sway {
    Sway(int width, int height, double scale);
    ~Sway();
    Sway(const Sway&) = delete;
    Sway& operator=(const Sway&) = delete;

    std::vector<std::string> environment() const;
    // What swaymsg answers to `arguments` ("-t", "get_tree"), as JSON.
    std::string message(const std::vector<std::string>& arguments) const;

    pid_t pid = -1;
    std::string runtime_folder;
    std::string socket;
};

struct Capture;
// The compositor's own picture of its whole output, through grim, as colour
// numbers of the standard palette.
Capture screenshot(const Sway& sway);

// A window's pixels as colour numbers of the palette it was read in (the
// standard VGA one unless said), -1 for any other colour.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<int> colours;  // row-major

    int at(int column, int row) const { return colours[static_cast<std::size_t>(row * width + column)]; }
};

int vga_colour_number(std::uint32_t rgb, const twin::PaletteColours& palette = twin::vga_palette);

// One size of a window's icon: size x size ARGB pixels, row by row.
struct Icon {
    int size = 0;
    std::vector<std::uint32_t> argb;
};

// Every size in the window's _NET_WM_ICON, in the order given; none when it has none.
std::vector<Icon> icons_of(const XServer& server, XWindow window);

Capture capture(const XServer& server, XWindow window, const twin::PaletteColours& palette = twin::vga_palette);

// Captures the window until `expected` matches (same size and colours) or the
// time is up; returns the last capture.
Capture await_capture(const XServer& server, XWindow window, const Capture& expected, milliseconds timeout = patience,
                      const twin::PaletteColours& palette = twin::vga_palette);

// Where two captures differ, for a failure message: "" when they are equal.
std::string difference(const Capture& actual, const Capture& expected);

// Waits for `window` to show `expected`: "" once it does, else where the last
// capture differs when the time is up.
std::string await_difference(const XServer& server, XWindow window, const Capture& expected,
                             milliseconds timeout = patience, const twin::PaletteColours& palette = twin::vga_palette);

}  // namespace e2e
