// What a user feels of the two programs in a real window, measured in an X
// server of its own: how soon a key shows, how soon the first picture shows,
// the CPU they take while they wait, and their peak memory. Not a test: run
// by measure/measure-limits on a Release build, it prints a table.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "headless_pictures.h"
#include "programs.h"
#include "twin/headless.h"
#include "twin/vga_palette.h"
#include "x_session.h"

using namespace twin;

namespace {

using steady = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int key_presses = 50;
constexpr int start_ups = 5;
constexpr seconds idle_span{15};

double ms_since(steady::time_point start) {
    return std::chrono::duration<double, std::milli>(steady::now() - start).count();
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

void row(const std::string& what, const std::string& value, const std::string& goal = "") {
    std::printf("%-58s %14s   %s\n", what.c_str(), value.c_str(), goal.c_str());
    std::fflush(stdout);
}

std::string fixed(double value, int decimals, const char* unit) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
    return text;
}

std::string verdict(bool met, const std::string& goal) { return (met ? "met:     " : "NOT MET: ") + goal; }

std::string megabytes(long kb) { return fixed(static_cast<double>(kb) / 1024, 1, "MB"); }

// The raw pixels of a rectangle of the window, to tell one picture from the next.
std::string pixels_of(const e2e::XServer& server, e2e::XWindow window, int x, int y, int width, int height) {
    XImage* image = XGetImage(server.connection, window, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) throw std::runtime_error("cannot read the window's pixels");
    std::string pixels(image->data, static_cast<std::size_t>(image->bytes_per_line * image->height));
    XDestroyImage(image);
    return pixels;
}

struct Rectangle {
    int x, y, width, height;
};

// Where a window shows orvante's velocity digits, from where orvante prints
// them: every window pixel that shows part of them, the picture `scale`
// window pixels a screen pixel with its left edge at `left`.
Rectangle orvante_digits(double scale = 1, int left = 0) {
    const Program& orvante = *find_program("orvante");
    const TextCells digits = velocity_digits(orvante, orvante.start_velocity);
    const double x = (digits.column - 1) * cell_width;
    const double y = (digits.row - 1) * cell_height;
    const auto first_x = static_cast<int>(std::floor(x * scale));
    const auto first_y = static_cast<int>(std::floor(y * scale));
    return {left + first_x, first_y, static_cast<int>(std::ceil((x + digits.count * cell_width) * scale)) - first_x,
            static_cast<int>(std::ceil((y + cell_height) * scale)) - first_y};
}

// From one press of `key` sent to the X server until the velocity's digits,
// read where the window shows them, change.
double one_key_to_screen_ms(const e2e::XServer& server, e2e::XWindow window, KeyCode key, Rectangle digits) {
    Display* display = server.connection;
    const std::string before = pixels_of(server, window, digits.x, digits.y, digits.width, digits.height);
    const auto pressed = steady::now();
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XFlush(display);
    while (pixels_of(server, window, digits.x, digits.y, digits.width, digits.height) == before)
        if (ms_since(pressed) > 5000) throw std::runtime_error("a key press did not show");
    const double ms = ms_since(pressed);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);
    // Time to finish the picture, so that the next press ends a wait.
    std::this_thread::sleep_for(milliseconds{30});
    return ms;
}

// A window to press keys in, and where its velocity's digits are.
struct KeyTarget {
    const e2e::XServer* server;
    e2e::XWindow window;
    Rectangle digits = orvante_digits();
};

// Key to screen in each target, for presses of the keypad's "+" and "-" in
// turn (the main keyboard's "+" needs Shift first), the targets' presses
// taken in turn too, so that a change in the machine's load falls on all of
// them alike.
std::vector<std::vector<double>> key_to_screen_ms(const std::vector<KeyTarget>& targets) {
    std::vector<std::vector<double>> times(targets.size());
    for (int i = 0; i < key_presses; ++i)
        for (std::size_t t = 0; t < targets.size(); ++t) {
            Display* display = targets[t].server->connection;
            const KeyCode key = XKeysymToKeycode(display, i % 2 == 0 ? XK_KP_Add : XK_KP_Subtract);
            times[t].push_back(one_key_to_screen_ms(*targets[t].server, targets[t].window, key, targets[t].digits));
        }
    return times;
}

std::vector<double> key_to_screen_ms(const e2e::XServer& server, e2e::XWindow window,
                                     Rectangle digits = orvante_digits()) {
    return key_to_screen_ms({{&server, window, digits}})[0];
}

// What is started and the first picture it must show.
struct Start {
    std::string path;
    std::string title;
    e2e::Capture first_picture;
    std::vector<std::string> arguments = {};
};

// From `started` until the first capture of `window` that shows `picture` was
// asked for. The capture's own time (some 5 ms of a 1366 x 768 window, which
// comes through the socket) is the measurer's, not the program's.
double ms_until_shown(const e2e::XServer& server, e2e::XWindow window, const e2e::Capture& picture,
                      steady::time_point started, const std::string& what) {
    for (;;) {
        const double ms = ms_since(started);
        if (e2e::difference(e2e::capture(server, window), picture).empty()) return ms;
        if (ms > 10000) throw std::runtime_error(what + " did not show its first picture");
    }
}

// From starting the program to its first picture in the window.
double start_up_ms(const e2e::XServer& server, const Start& start) {
    const auto started = steady::now();
    e2e::Program program = e2e::launch(start.path, server.name, {.arguments = start.arguments});
    const e2e::XWindow window = e2e::find_window(server, start.title);
    const double ms = ms_until_shown(server, window, start.first_picture, started, start.title);
    kill(program.pid, SIGTERM);
    e2e::wait_for_exit(program);
    e2e::window_gone(server, window);
    return ms;
}

// The median of five starts of each, taken in turn, so that a change in the
// machine's load falls on all of them alike.
std::vector<double> median_start_up_ms(const e2e::XServer& server, const std::vector<Start>& starts) {
    std::vector<std::vector<double>> times(starts.size());
    for (int i = 0; i < start_ups; ++i)
        for (std::size_t s = 0; s < starts.size(); ++s) times[s].push_back(start_up_ms(server, starts[s]));
    std::vector<double> medians;
    for (const std::vector<double>& each : times) medians.push_back(percentile(each, 0.5));
    return medians;
}

// A program's start beside the floor's: a row for each, the program's held to
// 60 ms.
void start_up_rows(const std::string& floor_label, const std::string& label, const e2e::XServer& server,
                   const Start& floor, const Start& start) {
    const std::vector<double> ms = median_start_up_ms(server, {floor, start});
    row(floor_label + ": start to first complete picture (median of 5)", fixed(ms[0], 0, "ms"));
    row(label + ": start to first complete picture (median of 5, in turn with the floor's)", fixed(ms[1], 0, "ms"),
        verdict(ms[1] <= 60, "<= 60 ms (" + fixed(ms[1] / ms[0], 1, "x") + " the floor)"));
}

// User and system CPU time of the whole process so far, in clock ticks.
long cpu_ticks(const e2e::Program& program) {
    std::ifstream stat("/proc/" + std::to_string(program.pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the parenthesised name, from the state on: utime and stime are the 12th and 13th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12) utime = std::stol(field);
        if (i == 13) stime = std::stol(field);
    }
    return utime + stime;
}

// The times the process was put to sleep and woken again so far: its
// voluntary and involuntary context switches.
long switches(const e2e::Program& program) {
    return e2e::status_number(program, "voluntary_ctxt_switches") +
           e2e::status_number(program, "nonvoluntary_ctxt_switches");
}

int threads(const e2e::Program& program) { return static_cast<int>(e2e::status_number(program, "Threads")); }

struct Usage {
    double cpu_percent;
    double wakeups_per_s;
};

Usage usage_over(const e2e::Program& program, milliseconds span) {
    const long ticks_before = cpu_ticks(program);
    const long switches_before = switches(program);
    const auto started = steady::now();
    std::this_thread::sleep_for(span);
    const double elapsed_s = ms_since(started) / 1000;
    const double cpu_s =
        static_cast<double>(cpu_ticks(program) - ticks_before) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return {100.0 * cpu_s / elapsed_s, static_cast<double>(switches(program) - switches_before) / elapsed_s};
}

// pelumis's first frame, as it stands at the first pause.
e2e::Capture pelumis_first_frame() {
    std::optional<Picture> first;
    headless::run(find_program("pelumis")->main_loop, {}, {.on_pause = [&](double) {
                      if (!first) first = headless::screen();
                  }});
    return e2e::scaled(*first);
}

// The whole-window reference: a bare Xlib client that repaints and sends its
// whole window on each key, in the same kind of X server.
double whole_window_key_to_screen_ms() {
    e2e::Session s{BARE_X_CLIENT_BINARY, "bare_x_client", 1024, 768, {}, {.arguments = {"--whole-window"}}};
    std::this_thread::sleep_for(milliseconds{200});  // mapped and painted once
    const double median = percentile(key_to_screen_ms(s.server, s.window), 0.5);
    row("bare Xlib client, whole window (reference): key to screen, median of 50", fixed(median, 2, "ms"));
    return median;
}

// Two pictures, as 32-bit pixels of the X server's 24-bit visual, into a
// file of `name` for a floor client to alternate; the file's path.
std::string write_pictures(const std::string& name, const Picture& first, const Picture& second) {
    std::string path = "/tmp/measure_limits_" + name + "_" + std::to_string(getpid());
    std::ofstream file(path, std::ios::binary);
    for (const Picture* picture : {&first, &second})
        for (const std::uint8_t colour : picture->pixels) {
            const std::uint32_t pixel = vga_palette[colour & 15];
            file.write(reinterpret_cast<const char*>(&pixel), sizeof pixel);
        }
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
    return path;
}

// orvante beside the floor it is held to, a bare client that changes and
// sends only the rows orvante's key changes, through shared memory; and
// beside two references, one that sends only the velocity line's rows and
// the whole-window client. The floor's key to screen.
double measure_orvante(double whole_window_ms) {
    const auto& main_loop = find_program("orvante")->main_loop;
    const Picture before = e2e::headless_after(main_loop);
    const Picture after = e2e::headless_after(main_loop, {{10, "+"}});
    Picture velocity_line_after = before;
    const auto line_start =
        static_cast<std::ptrdiff_t>((find_program("orvante")->velocity_row - 1) * cell_height * screen_width);
    std::copy_n(after.pixels.begin() + line_start, cell_height * screen_width,
                velocity_line_after.pixels.begin() + line_start);
    const e2e::Capture start_screen = e2e::scaled(before);
    const std::string pictures = write_pictures("changed_rows", before, after);
    {
        e2e::XServer server;
        start_up_rows("bare Xlib client showing orvante's first picture (floor)", "orvante", server,
                      {BARE_X_CLIENT_BINARY, "bare_x_client", start_screen, {pictures}},
                      {ORVANTE_BINARY, "orvante", start_screen});
    }
    const std::string velocity_line = write_pictures("velocity_line", before, velocity_line_after);
    e2e::Session floor{BARE_X_CLIENT_BINARY, "bare_x_client", 1024, 768, {}, {.arguments = {pictures}}};
    e2e::Session line{BARE_X_CLIENT_BINARY, "bare_x_client", 1024, 768, {}, {.arguments = {velocity_line}}};
    e2e::Session s{ORVANTE_BINARY, "orvante"};
    // Read once the clients have started.
    std::remove(pictures.c_str());
    std::remove(velocity_line.c_str());
    if (!e2e::await_difference(s.server, s.window, start_screen).empty())
        throw std::runtime_error("orvante did not show its start screen");
    for (const e2e::Session* client : {&floor, &line})
        if (!e2e::await_difference(client->server, client->window, start_screen).empty())
            throw std::runtime_error("a floor client did not show orvante's start screen");
    const auto all =
        key_to_screen_ms({{&floor.server, floor.window}, {&line.server, line.window}, {&s.server, s.window}});
    const double floor_ms = percentile(all[0], 0.5);
    const double line_ms = percentile(all[1], 0.5);
    const std::vector<double>& times = all[2];
    const double median = percentile(times, 0.5);
    row("bare Xlib client, orvante's changed rows by MIT-SHM (floor): key to screen, median of 50",
        fixed(floor_ms, 2, "ms"));
    row("bare Xlib client, the velocity line's 16 rows only (reference)", fixed(line_ms, 2, "ms"));
    row("orvante: key to screen, median of 50, presses taken in turn with the floors'", fixed(median, 2, "ms"),
        verdict(median <= 1.5 * floor_ms, "<= 1.5x the floor (" + fixed(median / floor_ms, 1, "x") + "; " +
                                              fixed(median / line_ms, 1, "x") + " the 16 rows, " +
                                              fixed(median / whole_window_ms, 1, "x") + " the whole-window client)"));
    row("orvante: key to screen, 90th percentile", fixed(percentile(times, 0.9), 2, "ms"));
    row("orvante: key to screen, slowest", fixed(percentile(times, 1.0), 2, "ms"));
    const Usage waiting = usage_over(s.program, idle_span);
    row("orvante: CPU while waiting for a key, 15 s", fixed(waiting.cpu_percent, 2, "% of a core"));
    row("orvante: wakeups while waiting for a key, 15 s", fixed(waiting.wakeups_per_s, 2, "/s"),
        verdict(waiting.wakeups_per_s == 0, "none"));
    const long peak_kb = e2e::peak_memory_kb(s.program);
    row("orvante: peak memory in a window (VmHWM)", megabytes(peak_kb), verdict(peak_kb <= 16 * 1024, "<= 16 MB"));
    row("orvante: of it private, not shared libraries (RssAnon)", megabytes(e2e::status_number(s.program, "RssAnon")));
    row("orvante: threads", std::to_string(threads(s.program)));
    row("orvante: OpenGL or LLVM loaded",
        e2e::has_mapped(s.program, "libGL") || e2e::has_mapped(s.program, "LLVM") ? "yes" : "no");
    return floor_ms;
}

void measure_pelumis() {
    const e2e::Capture first_frame = pelumis_first_frame();
    const e2e::Capture last_picture = e2e::scaled(e2e::headless_after(find_program("pelumis")->main_loop));
    {
        e2e::XServer server;
        const double ms = median_start_up_ms(server, {{PELUMIS_BINARY, "pelumis", first_frame}})[0];
        row("pelumis: start to first complete frame (median of 5)", fixed(ms, 0, "ms"), verdict(ms <= 60, "<= 60 ms"));
    }
    {
        e2e::Session s{PELUMIS_BINARY, "pelumis"};
        const Usage animating = usage_over(s.program, milliseconds{4000});
        row("pelumis: CPU while animating, 4 s of a pass", fixed(animating.cpu_percent, 2, "% of a core"),
            verdict(animating.cpu_percent <= 1, "<= 1 %"));
        row("pelumis: wakeups while animating", fixed(animating.wakeups_per_s, 0, "/s"));
        if (!e2e::await_difference(s.server, s.window, last_picture, e2e::pass_patience).empty())
            throw std::runtime_error("pelumis did not end its pass");
        std::this_thread::sleep_for(e2e::into_the_wait);
        const Usage waiting = usage_over(s.program, idle_span);
        row("pelumis: CPU while waiting for a key, 15 s", fixed(waiting.cpu_percent, 2, "% of a core"));
        row("pelumis: wakeups while waiting for a key, 15 s", fixed(waiting.wakeups_per_s, 2, "/s"),
            verdict(waiting.wakeups_per_s == 0, "none"));
        const long peak_kb = e2e::peak_memory_kb(s.program);
        row("pelumis: peak memory in a window, one pass (VmHWM)", megabytes(peak_kb),
            verdict(peak_kb <= 16 * 1024, "<= 16 MB"));
    }
    e2e::Session s{PELUMIS_BINARY, "pelumis", 1024, 768, e2e::fast_key_repeat};
    e2e::hold_key(s.server, "a");
    std::this_thread::sleep_for(milliseconds{6000});
    e2e::release_key(s.server, "a");
    const long peak_kb = e2e::peak_memory_kb(s.program);
    row("pelumis: peak memory, a key held through a pass", megabytes(peak_kb),
        verdict(peak_kb <= 16 * 1024, "<= 16 MB"));
    row("pelumis: of it private, not shared libraries (RssAnon)", megabytes(e2e::status_number(s.program, "RssAnon")));
}

// The native Wayland window, on weston's X11 backend in an Xvfb of its own
// (software rendering, as on a laptop without a GPU driver), beside the
// figures of the X11 window above.
struct OnWeston {
    e2e::XServer server;
    e2e::Weston weston{&server};

    e2e::Program launch(const std::string& path) const {
        return e2e::launch(path, std::nullopt, {.environment = weston.environment()});
    }
    void await(const e2e::Capture& picture, const std::string& what) const {
        if (!e2e::await_difference(server, weston.output, picture, e2e::pass_patience).empty())
            throw std::runtime_error(what + " did not show on weston");
    }
};

double wayland_start_up_ms(const OnWeston& on, const std::string& path, const e2e::Capture& first_picture) {
    std::vector<double> times;
    for (int i = 0; i < start_ups; ++i) {
        const auto started = steady::now();
        e2e::Program program = on.launch(path);
        times.push_back(ms_until_shown(on.server, on.weston.output, first_picture, started, path + " on weston"));
        kill(program.pid, SIGTERM);
        e2e::wait_for_exit(program);
        // Gone from the output before the next start.
        while (e2e::difference(e2e::capture(on.server, on.weston.output), first_picture).empty())
            if (ms_since(started) > 20000) throw std::runtime_error("weston kept the picture of an ended program");
    }
    return percentile(times, 0.5);
}

// The floor on Wayland: a bare wl_shm client on weston that attaches, at
// each key, a buffer made beforehand with only the changed rows damaged.
double wayland_floor_ms(const Picture& before, const Picture& after, const e2e::Capture& start_screen) {
    const std::string pictures = write_pictures("wayland_changed_rows", before, after);
    OnWeston on;
    e2e::Program floor = e2e::launch(BARE_WAYLAND_CLIENT_BINARY, std::nullopt,
                                     {.arguments = {pictures}, .environment = on.weston.environment()});
    on.await(start_screen, "the bare Wayland client");
    std::remove(pictures.c_str());
    e2e::focus(on.server, on.weston.output);
    const double median = percentile(key_to_screen_ms(on.server, on.weston.output), 0.5);
    row("bare wl_shm client on Wayland: key to screen, median of 50 (floor)", fixed(median, 2, "ms"));
    row("bare wl_shm client on Wayland: peak memory (VmHWM)", megabytes(e2e::peak_memory_kb(floor)));
    return median;
}

void measure_on_wayland() {
    const auto& main_loop = find_program("orvante")->main_loop;
    const Picture before = e2e::headless_after(main_loop);
    const e2e::Capture start_screen = e2e::scaled(before);
    const double floor_ms = wayland_floor_ms(before, e2e::headless_after(main_loop, {{10, "+"}}), start_screen);
    const e2e::Capture first_frame = pelumis_first_frame();
    OnWeston on;
    row("orvante on Wayland: start to first complete picture (median of 5)",
        fixed(wayland_start_up_ms(on, ORVANTE_BINARY, start_screen), 0, "ms"));
    row("pelumis on Wayland: start to first complete frame (median of 5)",
        fixed(wayland_start_up_ms(on, PELUMIS_BINARY, first_frame), 0, "ms"));
    {
        e2e::Program orvante = on.launch(ORVANTE_BINARY);
        on.await(start_screen, "orvante");
        e2e::focus(on.server, on.weston.output);
        const double median = percentile(key_to_screen_ms(on.server, on.weston.output), 0.5);
        row("orvante on Wayland: key to screen, median of 50", fixed(median, 2, "ms"),
            "(" + fixed(median / floor_ms, 2, "x") + " the Wayland floor)");
        row("orvante on Wayland: peak memory (VmHWM)", megabytes(e2e::peak_memory_kb(orvante)));
        row("orvante on Wayland: of it private (RssAnon)", megabytes(e2e::status_number(orvante, "RssAnon")));
        row("orvante on Wayland: threads", std::to_string(threads(orvante)));
        // The window's own Wayland client loads none; SDL's loaded EGL and LLVM.
        row("orvante on Wayland: OpenGL or LLVM loaded",
            e2e::has_mapped(orvante, "libEGL") || e2e::has_mapped(orvante, "libGL") || e2e::has_mapped(orvante, "LLVM")
                ? "yes"
                : "no");
    }
    e2e::Program pelumis = on.launch(PELUMIS_BINARY);
    on.await(first_frame, "pelumis");
    const Usage animating = usage_over(pelumis, milliseconds{4000});
    row("pelumis on Wayland: CPU while animating, 4 s of a pass", fixed(animating.cpu_percent, 2, "% of a core"));
    row("pelumis on Wayland: wakeups while animating", fixed(animating.wakeups_per_s, 0, "/s"));
    row("pelumis on Wayland: peak memory, one pass (VmHWM)", megabytes(e2e::peak_memory_kb(pelumis)));
}

// Full screen on the commonest school laptop: 1366 x 768, where the picture
// is 1024 x 768, each screen pixel a run of one or two. Key to screen is held
// to 3x the bare client that repaints its whole window, as the window was
// before full screen filled the screen: the picture sent is 2.6 times larger.
void measure_full_screen(double whole_window_ms, double floor_ms) {
    const std::vector<std::string> full_screen = {"--fullscreen"};
    constexpr int room_width = 1366, room_height = 768;
    constexpr int picture_width = 1024, picture_height = 768;
    const auto shown = [](const Picture& picture) {
        return e2e::scaled_to(picture, picture_width, picture_height, room_width, room_height);
    };
    const Picture start = e2e::headless_after(find_program("orvante")->main_loop);
    {
        e2e::XServer server{room_width, room_height};
        const std::string pictures = write_pictures("full_screen", start, start);
        start_up_rows("bare Xlib client filling the screen with orvante's first picture (floor), 1366x768",
                      "orvante, full screen 1366x768", server,
                      {BARE_X_CLIENT_BINARY, "bare_x_client", shown(start), {pictures, "--fill"}},
                      {ORVANTE_BINARY, "orvante", shown(start), full_screen});
        std::remove(pictures.c_str());
    }
    {
        e2e::Session s{ORVANTE_BINARY, "orvante", room_width, room_height, {}, {.arguments = full_screen}};
        if (!e2e::await_difference(s.server, s.window, shown(start)).empty())
            throw std::runtime_error("orvante did not show its start screen in full screen");
        const Rectangle digits = orvante_digits(double(picture_width) / screen_width, (room_width - picture_width) / 2);
        const double median = percentile(key_to_screen_ms(s.server, s.window, digits), 0.5);
        row("orvante, full screen 1366x768: key to screen, median of 50", fixed(median, 2, "ms"),
            verdict(median <= 3 * whole_window_ms, "<= 3x the whole-window client's (" +
                                                       fixed(median / whole_window_ms, 1, "x") + ", " +
                                                       fixed(median / floor_ms, 1, "x") + " the floor)"));
        const long peak_kb = e2e::peak_memory_kb(s.program);
        row("orvante, full screen 1366x768: peak memory (VmHWM)", megabytes(peak_kb),
            verdict(peak_kb <= 16 * 1024, "<= 16 MB"));
    }
    e2e::Session s{PELUMIS_BINARY, "pelumis", room_width, room_height, {}, {.arguments = full_screen}};
    const Usage animating = usage_over(s.program, milliseconds{4000});
    row("pelumis, full screen 1366x768: CPU while animating, 4 s of a pass",
        fixed(animating.cpu_percent, 2, "% of a core"), verdict(animating.cpu_percent <= 1, "<= 1 %"));
    const long peak_kb = e2e::peak_memory_kb(s.program);
    row("pelumis, full screen 1366x768: peak memory, one pass (VmHWM)", megabytes(peak_kb),
        verdict(peak_kb <= 16 * 1024, "<= 16 MB"));
}

}  // namespace

int main() {
    try {
        row("measure", "value", "");
        const double whole_window_ms = whole_window_key_to_screen_ms();
        const double floor_ms = measure_orvante(whole_window_ms);
        measure_pelumis();
        measure_full_screen(whole_window_ms, floor_ms);
        measure_on_wayland();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "measure_limits: %s\n", error.what());
        return 1;
    }
}
