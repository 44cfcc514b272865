/*
 * Runs programs under test on private displays and looks at them from outside. An XServer comes
 * first: its name goes into the environment of the children and its connection carries the
 * requests about windows. Children start through spawn, are waited for by reap or end_process, and
 * write into unnamed temporary files that read_all reads back. X clients and compositors act in
 * their own time, so most results are polled for until a deadline; await_capture repeats capture
 * and difference this way. Constructors that fail end their child processes themselves before they
 * throw, because their destructors will not run.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>

#include "twin/vga_palette.h"

using namespace twin;

extern char** environ;

namespace e2e {
namespace {

using steady = std::chrono::steady_clock;

// The pause between two looks in the waiting loops. A state that lasts for less than this can come
// and go unseen.
constexpr milliseconds poll_interval{5};

// The one way this code reports that a step failed. Sway::message and the Weston constructor catch
// this exception type, so changing it means changing them too.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// X errors (a window that went away while we looked at it) are expected in
// these tests; Xlib's default handler would end the test process.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Builds a child's environment from this process's own. The two display variables are left out so
// that a child cannot open a window on the desktop the tests are started from; it gets a DISPLAY
// only when `display` is given. `removed` applies to inherited variables alone, not to those in
// `more`.
std::vector<std::string> environment_with(const std::optional<std::string>& display,
                                          const std::string& more_asan_options = "",
                                          const std::vector<std::string>& more = {},
                                          const std::vector<std::string>& removed = {}) {
    std::vector<std::string> variables;
    std::string asan_options;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (variable.starts_with("DISPLAY=") || variable.starts_with("WAYLAND_DISPLAY=")) continue;
        const std::string name = variable.substr(0, variable.find('='));
        if (std::find(removed.begin(), removed.end(), name) != removed.end()) continue;
        // ASAN_OPTIONS is held back and added once at the end, since its parts have to be joined
        // into one variable. An inherited "a=1" becomes "a=1:detect_leaks=0", with the caller's
        // own options after that; an inherited detect_leaks setting is kept as it is.
        if (variable.starts_with("ASAN_OPTIONS="))
            asan_options = variable.substr(variable.find('=') + 1);
        else
            variables.push_back(variable);
    }
    // SDL and Xlib keep their allocations until exit; that is not a leak of ours.
    if (asan_options.find("detect_leaks") == std::string::npos)
        asan_options += (asan_options.empty() ? "" : ":") + std::string("detect_leaks=0");
    if (!more_asan_options.empty()) asan_options += ":" + more_asan_options;
    variables.push_back("ASAN_OPTIONS=" + asan_options);
    if (display) variables.push_back("DISPLAY=" + *display);
    variables.insert(variables.end(), more.begin(), more.end());
    return variables;
}

// Spawns `argv` with `environment`, stdin from /dev/null, stdout to
// `stdout_fd` (/dev/null when -1), stderr to `stderr_fd` (both closed when
// `closed` is set) and default signal handling.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment, int stderr_fd,
            const std::vector<int>& kept_fds = {}, int stdout_fd = -1, bool closed = false) {
    // posix_spawnp wants null-terminated arrays of char pointers. These point into the strings of
    // `argv` and `environment`, which therefore have to stay unchanged until the call has
    // returned.
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const auto& variable : environment) env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // With both streams closed the two descriptors passed in go unused, so the files behind them
    // stay empty.
    if (closed) {
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, STDERR_FILENO);
    } else {
        if (stdout_fd < 0)
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        else
            posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
        // dup2 leaves the new descriptor without FD_CLOEXEC, so the child keeps its stderr
        // although the file itself was opened close-on-exec.
        posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO);
    }
    // dup2 onto itself would keep FD_CLOEXEC; a round trip through a spare number clears it.
    for (const int fd : kept_fds) {
        // The descriptor keeps its number in the child, which matters because the number may
        // already stand in `argv`, as it does for Xvfb's -displayfd.
        posix_spawn_file_actions_adddup2(&actions, fd, 100);
        posix_spawn_file_actions_adddup2(&actions, 100, fd);
        posix_spawn_file_actions_addclose(&actions, 100);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    // One set serves twice: still empty, it is the child's signal mask, so nothing is blocked;
    // then, with SIGINT and SIGTERM added, it names the signals put back to their default action.
    // Otherwise a child could inherit an ignored or blocked signal and not react to the ones the
    // tests send.
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // The error comes back as the return value, not in errno. The p variant searches PATH when the
    // name has no slash, which lets callers pass plain names such as "swaymsg".
    const int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) fail("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

int anonymous_file() {
    std::FILE* file = std::tmpfile();
    if (!file) fail("cannot make a temporary file");
    // tmpfile's file has no name, so it vanishes once the last descriptor closes. The duplicate
    // outlives the fclose below, and its number is at least 3, so it never takes the place of
    // stdin, stdout or stderr, and the dup2 calls in spawn never meet a descriptor that is already
    // the target.
    const int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 3);
    std::fclose(file);
    return fd;
}

std::string read_all(int fd) {
    std::string text;
    std::array<char, 4096> chunk;
    for (off_t at = 0;;) {
        // pread takes its own offset and leaves the file's alone. A child that writes to the same
        // open file shares that offset, so a plain read would move the place where its next output
        // lands. The text can thus be read while the child still runs, and again later from the
        // start. A read error ends the text like the end of the file.
        const ssize_t n = pread(fd, chunk.data(), chunk.size(), at);
        if (n <= 0) return text;
        text.append(chunk.data(), static_cast<std::size_t>(n));
        at += n;
    }
}

// Waits for `pid` until `deadline`; its wait status, or nothing when it still runs.
std::optional<int> reap(pid_t pid, steady::time_point deadline) {
    for (;;) {
        int wait_status = 0;
        // The process is looked at before the clock, so a deadline of now makes this a single
        // check without waiting. Once a status has been returned the process is reaped, and its
        // number may be given to another one.
        const pid_t done = waitpid(pid, &wait_status, WNOHANG);
        if (done == pid) return wait_status;
        // waitpid fails here when the process is no child of ours or was reaped before.
        if (done < 0) fail(std::string("lost track of process ") + std::to_string(pid));
        if (steady::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(poll_interval);
    }
}

void end_process(pid_t pid) {
    // This test matters: kill with -1 signals every process it may reach, and with 0 the whole
    // process group. -1 is also what a moved-from or already ended owner holds.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait needs no deadline. It also removes the zombie.
    waitpid(pid, nullptr, 0);
}

// One of Xlib's old-style names (XFetchName, XGetIconName), as stored.
std::string old_style_name(Display* display, ::Window window, Status (*fetch)(Display*, ::Window, char**)) {
    char* name = nullptr;
    // The call returns 0 when the property is not set or the window has gone, and both give an
    // empty name.
    if (!fetch(display, window, &name) || !name) return {};
    std::string text = name;
    XFree(name);
    return text;
}

std::string window_title(Display* display, ::Window window) { return old_style_name(display, window, XFetchName); }

// The title as a window manager shows it: _NET_WM_NAME in UTF-8, else WM_NAME.
std::string shown_title(Display* display, ::Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length 1024 counts 32-bit units, so up to 4096 bytes are read. `count` counts items of
    // `format` bits, which at format 8 are bytes. If the property is missing or of another type
    // the title stays empty and WM_NAME is used.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &left,
                           &data) == Success &&
        data && format == 8)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return title.empty() ? window_title(display, window) : title;
}

// The viewable window titled `title` among `top`'s children, or inside them
// down to `depth` levels: a window manager's frame holds the window.
std::optional<::Window> viewable_window_in(Display* display, ::Window top, const std::string& title, int depth) {
    // A list of windows still to search takes the place of recursion; each entry carries how many
    // levels may be searched below it. With depth 3, children, grandchildren and
    // great-grandchildren are compared, and nothing deeper.
    std::vector<std::pair<::Window, int>> to_look_in{{top, depth}};
    while (!to_look_in.empty()) {
        const auto [parent, levels] = to_look_in.back();
        to_look_in.pop_back();
        ::Window root = 0, its_parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        // A window can disappear between being listed and being asked about; it is skipped and the
        // search goes on.
        if (!XQueryTree(display, parent, &root, &its_parent, &children, &count)) continue;
        std::optional<::Window> found;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            // A window that is not viewable is dropped with all it contains, since nothing inside
            // an unmapped window can be seen either.
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            if (shown_title(display, children[i]) == title)
                found = children[i];
            else if (levels > 1)
                to_look_in.emplace_back(children[i], levels - 1);
        }
        if (children) XFree(children);
        if (found) return found;
    }
    return std::nullopt;
}

std::optional<::Window> viewable_window(const XServer& server, const std::string& title) {
    Display* display = server.connection;
    std::optional<::Window> found;
    // The window, or the window in its frame, or in a frame's own inner part.
    constexpr int depth = 3;
    // Looks on each screen of the server, because one started with more than one has a root window
    // for each.
    for (int screen = 0; screen < ScreenCount(display) && !found; ++screen)
        found = viewable_window_in(display, RootWindow(display, screen), title, depth);
    return found;
}

}  // namespace

XServer::XServer(int width, int height, const std::vector<std::string>& options, int depth) {
    int ready[2];
    // Close-on-exec keeps both ends out of other children. A stray copy of the write end would
    // hold the pipe open and hide the death of Xvfb from the read below.
    if (pipe2(ready, O_CLOEXEC) != 0) fail("cannot make a pipe");
    const int log = anonymous_file();
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    // Xvfb picks a free display number itself and writes it to the descriptor named here, so
    // servers running side by side need not agree on one.
    std::vector<std::string> argv{TWIN_XVFB,   "-displayfd", std::to_string(ready[1]), "-screen", "0", size,
                                  "-nolisten", "tcp"};
    argv.insert(argv.end(), options.begin(), options.end());
    try {
        pid = spawn(argv, environment_with(std::nullopt), log, {ready[1]});
    } catch (...) {
        close(ready[0]);
        close(ready[1]);
        close(log);
        throw;
    }
    // With our copy of the write end closed, Xvfb holds the remaining one. If it dies early, read
    // returns 0 and the loop ends at once instead of running to the deadline.
    close(ready[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd waiting{ready[0], POLLIN, 0};
    const auto deadline = steady::now() + patience;
    while (number.find('\n') == std::string::npos && steady::now() < deadline) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady::now());
        // The remaining time is rounded down to whole milliseconds. Without the added 1, the last
        // part of a millisecond would call poll with 0 and spin.
        if (poll(&waiting, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
        char chunk[16];
        const ssize_t n = read(ready[0], chunk, sizeof chunk);
        if (n <= 0) break;
        // The number may arrive in pieces, so it is complete only when the line end is there: "99"
        // and a line end become the name ":99".
        number.append(chunk, static_cast<std::size_t>(n));
    }
    close(ready[0]);
    const std::string messages = read_all(log);
    close(log);
    if (number.find('\n') == std::string::npos) {
        // A constructor that throws gets no destructor call, so the server has to be ended here,
        // and again below if the connection fails.
        end_process(pid);
        fail(std::string("Xvfb (") + TWIN_XVFB + ") did not start: " + messages);
    }
    name = std::string(":") + number.substr(0, number.find('\n'));
    // The handler holds for the whole process, not for one connection. It is set before
    // connecting, and the functions below count on it: a request about a vanished window then
    // returns zero instead of ending the tests.
    XSetErrorHandler(ignore_x_error);
    connection = XOpenDisplay(name.c_str());
    if (!connection) {
        end_process(pid);
        fail("cannot connect to Xvfb at " + name);
    }
}

XServer::~XServer() {
    // Our connection closes before the server goes, because Xlib ends the process when it finds a
    // connection broken. SIGTERM lets Xvfb tidy up after itself; SIGKILL follows if it takes too
    // long.
    if (connection) XCloseDisplay(connection);
    if (pid > 0) {
        kill(pid, SIGTERM);
        if (!reap(pid, steady::now() + patience)) end_process(pid);
    }
}

Program::~Program() {
    // A reaped process is not signalled, since its number may by now belong to another one.
    if (!reaped) end_process(pid);
    if (stdout_file >= 0) close(stdout_file);
    if (stderr_file >= 0) close(stderr_file);
}

Program::Program(Program&& other) noexcept
    : pid(std::exchange(other.pid, -1)),
      stdout_file(std::exchange(other.stdout_file, -1)),
      stderr_file(std::exchange(other.stderr_file, -1)),
      reaped(std::exchange(other.reaped, true)),
      exit_status(other.exit_status) {}

Program launch(const std::string& path, const std::optional<std::string>& display, const Launch& how) {
    Program program;
    // The files belong to `program` before anything is started, so its destructor closes them if
    // spawn throws.
    program.stdout_file = anonymous_file();
    program.stderr_file = anonymous_file();
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), how.arguments.begin(), how.arguments.end());
    program.pid = spawn(argv, environment_with(display, how.asan_options, how.environment, how.removed_environment),
                        program.stderr_file, {}, program.stdout_file, how.stdout_and_stderr_closed);
    return program;
}

std::optional<int> wait_for_exit(Program& program, milliseconds timeout) {
    // A process can be waited for only once, so the result is kept and later calls return it at
    // once.
    if (program.reaped) return program.exit_status;
    const std::optional<int> wait_status = reap(program.pid, steady::now() + timeout);
    if (!wait_status) return std::nullopt;
    program.reaped = true;
    // A death by signal has no exit status: `reaped` becomes true and exit_status stays as it was.
    if (WIFEXITED(*wait_status)) program.exit_status = WEXITSTATUS(*wait_status);
    return program.exit_status;
}

std::string stderr_text(const Program& program) { return read_all(program.stderr_file); }

std::string stdout_text(const Program& program) { return read_all(program.stdout_file); }

// When the process started, in clock ticks since boot; 0 when it is gone.
unsigned long long start_time_of(pid_t pid) {
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    const std::string stat = read_all(fd);
    close(fd);
    // After the command's closing parenthesis: the state is field 3, the start time field 22.
    std::size_t at = stat.rfind(')');
    // A command name may itself contain spaces and parentheses, hence the search for the last one.
    // That parenthesis ends field 2, and each step goes to the space before the next field, so
    // twenty steps, 2 to 21, reach the space before field 22.
    for (int field = 2; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
    return at == std::string::npos ? 0 : std::strtoull(stat.c_str() + at + 1, nullptr, 10);
}

std::vector<pid_t> processes_on(const XServer& server, const std::string& command_part) {
    std::vector<pid_t> found;
    // Display numbers are used again: only processes younger than this server count.
    const unsigned long long server_started = start_time_of(server.pid);
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    for (const dirent* entry; (entry = readdir(proc));) {
        // Entries of /proc that are not processes, such as "meminfo", turn into 0 and are skipped.
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        const int command_fd = open((folder + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        // A process may end between the listing and this open, or belong to another user; it is
        // then passed over.
        if (command_fd < 0) continue;
        const std::string command = read_all(command_fd);
        close(command_fd);
        if (command.find(command_part) == std::string::npos) continue;
        const int environment_fd = open((folder + "/environ").c_str(), O_RDONLY | O_CLOEXEC);
        if (environment_fd < 0) continue;
        const std::string environment = read_all(environment_fd);
        close(environment_fd);
        // Entries in environ end in a zero byte. Including it keeps the display ":9" from matching
        // ":99". Start times are counted in whole ticks, so a process as old as the server still
        // counts.
        if (environment.find(std::string("DISPLAY=") + server.name + '\0') != std::string::npos &&
            start_time_of(pid) >= server_started)
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

bool has_mapped(const Program& program, const std::string& part) {
    std::FILE* maps = std::fopen(("/proc/" + std::to_string(program.pid) + "/maps").c_str(), "r");
    // An ended and reaped process has no maps file. That throws instead of returning false, so
    // "not mapped" is said only about a process that is there.
    if (!maps) fail("process " + std::to_string(program.pid) + " is gone");
    bool found = false;
    char line[4096];
    while (!found && std::fgets(line, sizeof line, maps)) found = std::strstr(line, part.c_str()) != nullptr;
    std::fclose(maps);
    return found;
}

long status_number(const Program& program, const std::string& field) {
    std::FILE* status = std::fopen(("/proc/" + std::to_string(program.pid) + "/status").c_str(), "r");
    if (!status) fail("process " + std::to_string(program.pid) + " is gone");
    // A blank in a scanf pattern matches any run of white space, including the tab in the file:
    // for "Threads" the pattern "Threads: %ld" reads 4 from "Threads:", a tab and "4". Lines of
    // other fields leave the number at -1.
    const std::string pattern = field + ": %ld";
    long number = -1;
    char line[256];
    while (number < 0 && std::fgets(line, sizeof line, status)) std::sscanf(line, pattern.c_str(), &number);
    std::fclose(status);
    if (number < 0) fail("no " + field + " for process " + std::to_string(program.pid));
    return number;
}

::Window find_window(const XServer& server, const std::string& title, milliseconds timeout) {
    const auto deadline = steady::now() + timeout;
    for (;;) {
        // The window is looked for before the deadline is checked, so even a timeout of 0 gives it
        // one chance. Running out of time throws, whereas window_gone answers with false.
        if (const auto window = viewable_window(server, title)) return *window;
        if (steady::now() >= deadline) fail("no window titled \"" + title + "\" appeared");
        std::this_thread::sleep_for(poll_interval);
    }
}

bool window_gone(const XServer& server, ::Window window, milliseconds timeout) {
    const auto deadline = steady::now() + timeout;
    for (;;) {
        XWindowAttributes attributes;
        // Both a destroyed and an unmapped window count as gone. For a destroyed one the call
        // returns 0, which relies on the error handler set by XServer.
        if (!XGetWindowAttributes(server.connection, window, &attributes) || attributes.map_state != IsViewable)
            return true;
        if (steady::now() >= deadline) return false;
        std::this_thread::sleep_for(poll_interval);
    }
}

std::string title_of(const XServer& server, ::Window window) { return shown_title(server.connection, window); }

std::pair<std::string, std::string> class_of(const XServer& server, ::Window window) {
    XClassHint hint{};
    if (!XGetClassHint(server.connection, window, &hint)) return {};
    // Either part may be missing and is then an empty string. Xlib allocates the two separately,
    // so each is freed by itself.
    std::pair<std::string, std::string> names{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return names;
}

namespace {

// Returns the last text read even when time has run out, so that a test comparing it with
// `expected` can show what was there instead.
template <typename ReadTitle>
std::string await_text(ReadTitle read, const std::string& expected, milliseconds timeout) {
    const auto deadline = steady::now() + timeout;
    for (;;) {
        std::string title = read();
        if (title == expected || steady::now() >= deadline) return title;
        std::this_thread::sleep_for(poll_interval);
    }
}

}  // namespace

std::string await_title(const XServer& server, ::Window window, const std::string& expected, milliseconds timeout) {
    return await_text([&] { return title_of(server, window); }, expected, timeout);
}

std::string await_legacy_title(const XServer& server, ::Window window, const std::string& expected,
                               milliseconds timeout) {
    // Reads WM_NAME alone, without the preference for _NET_WM_NAME that await_title has, so the
    // two titles can be checked apart.
    return await_text([&] { return window_title(server.connection, window); }, expected, timeout);
}

std::string icon_name(const XServer& server, ::Window window) {
    return old_style_name(server.connection, window, XGetIconName);
}

Placement placement(const XServer& server, ::Window window) {
    Display* display = server.connection;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) fail("the window is gone");
    int x = 0, y = 0;
    ::Window child = 0;
    // The position in the attributes is relative to the parent, which can be a window manager's
    // frame. Translating the window's own (0, 0) to the root gives the place on the screen.
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height, XScreenNumberOfScreen(attributes.screen)};
}

void set_work_area(const XServer& server, const std::vector<long>& area) {
    Display* display = server.connection;
    // Xlib takes items of format 32 as longs, also where a long has 64 bits, which is why the area
    // is a vector of long.
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(area.data()),
                    static_cast<int>(area.size()));
    XSync(display, False);
}

void focus(const XServer& server, ::Window window) {
    // The window has to be viewable, or the server refuses the request and the error is ignored;
    // find_window returns only viewable ones. XSync waits until the server has handled the
    // request, so keys typed afterwards go to the new focus.
    XSetInputFocus(server.connection, window, RevertToPointerRoot, CurrentTime);
    XSync(server.connection, False);
}

void focus_nowhere(const XServer& server) {
    // With the focus at None the server discards keyboard events until a focus is set again.
    XSetInputFocus(server.connection, None, RevertToNone, CurrentTime);
    XSync(server.connection, False);
}

namespace {

// Runs an xdotool command on `server` and waits for it.
// Runs an X tool on `server` until it ends, or fails saying it could not `what`.
void run_tool(const XServer& server, const std::vector<std::string>& argv, const std::string& what) {
    const int log = anonymous_file();
    std::optional<int> wait_status;
    try {
        // The tool finds the server through DISPLAY in its environment. Its stdout is dropped, so
        // the message below can hold only what it wrote on stderr.
        const pid_t pid = spawn(argv, environment_with(server.name), log);
        wait_status = reap(pid, steady::now() + patience);
        if (!wait_status) end_process(pid);
    } catch (...) {
        close(log);
        throw;
    }
    const std::string messages = read_all(log);
    close(log);
    // Time running out, death by a signal and a nonzero status all count as failure.
    if (!wait_status || !WIFEXITED(*wait_status) || WEXITSTATUS(*wait_status) != 0)
        fail(argv.front() + " could not " + what + ": " + messages);
}

void xdotool(const XServer& server, const std::string& command, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{TWIN_XDOTOOL, command};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    run_tool(server, argv, command);
}

}  // namespace

void type_keys(const XServer& server, const std::vector<std::string>& key_names) { xdotool(server, "key", key_names); }

std::vector<long> property_items(const XServer& server, ::Window window, const std::string& name) {
    Display* display = server.connection;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<long> items;
    // Window 0 stands for the root window, where window managers keep properties such as
    // _NET_SUPPORTED. A missing property, or one that is not of 32-bit items, gives an empty
    // vector, so callers can poll until something is there.
    if (XGetWindowProperty(display, window ? window : DefaultRootWindow(display),
                           XInternAtom(display, name.c_str(), False), 0, 4096, False, AnyPropertyType, &type, &format,
                           &count, &left, &data) == Success &&
        data && format == 32) {
        const long* values = reinterpret_cast<const long*>(data);
        items.assign(values, values + count);
    }
    if (data) XFree(data);
    return items;
}

void send_client_message(const XServer& server, ::Window window, const std::string& type,
                         const std::vector<long>& data) {
    Display* display = server.connection;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type.c_str(), False);
    event.xclient.format = 32;
    // A client message has room for five 32-bit items: further ones are left out, and missing ones
    // are 0 because the event starts zeroed.
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) event.xclient.data.l[i] = data[i];
    // With no event mask the server delivers the event to the client that created the window,
    // whatever events it has selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

void flood_with_key_events(const XServer& server, ::Window window, long count) {
    Display* display = server.connection;
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.keycode = XKeysymToKeycode(display, XK_a);
    event.xkey.same_screen = True;
    // The requests are buffered by Xlib and sent in bulk. These events skip the keyboard: no key
    // is really down, no release follows, and the receiver sees them marked as sent by a client.
    // When XSync returns, the server has handled them all.
    for (long i = 0; i < count; ++i) XSendEvent(display, window, True, KeyPressMask, &event);
    XSync(display, False);
}

void set_keyboard_layout(const XServer& server, const std::string& layout) {
    run_tool(server, {"setxkbmap", "-layout", layout}, "set the keyboard layout");
}

MapsNothing::MapsNothing(const XServer& server) {
    connection = XOpenDisplay(server.name.c_str());
    if (!connection) fail("cannot connect to Xvfb at " + server.name);
    // Whoever selects this mask on the root gets other clients' map requests in place of the
    // server carrying them out. Nothing here answers them, so their windows stay unmapped, except
    // those with override-redirect. The selection belongs to this connection, hence one of its
    // own, and it ends when the destructor closes it.
    XSelectInput(connection, DefaultRootWindow(connection), SubstructureRedirectMask);
    XSync(connection, False);
}

MapsNothing::~MapsNothing() { XCloseDisplay(connection); }

WindowManager::WindowManager(const XServer& on, const std::vector<std::vector<std::string>>& commands) : server(on) {
    char folder[] = "/tmp/twin-desktop-XXXXXX";
    if (!mkdtemp(folder)) fail("cannot make a folder for the desktop's session bus");
    bus_folder = folder;
    std::vector<std::string> environment = environment_with(server.name);
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus_folder + "/bus");
    environment.push_back("XDG_CONFIG_HOME=" + bus_folder + "/config");
    environment.push_back("XDG_CACHE_HOME=" + bus_folder + "/cache");
    const int log = anonymous_file();
    // Without --nofork the daemon would go on in another process, and the number kept here would
    // no longer be the one to end.
    pids.push_back(spawn({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus_folder + "/bus"},
                         environment, log));
    // One deadline covers the bus, the commands and the final wait together, so slow early parts
    // leave less time for the later ones.
    const auto deadline = steady::now() + patience;
    const auto settled = [&] {
        // The manager is there once it names what it supports; a panel once the work area leaves room for it.
        const std::vector<long> area = property_items(server, 0, "_NET_WORKAREA");
        if (property_items(server, 0, "_NET_SUPPORTED").empty() || area.size() < 4) return false;
        // A second command is taken to be a panel, and the area's first two items are its left and
        // top. On a 1600 x 1200 screen {0, 0, 1600, 1200} is still waited on, while {0, 28, 1600,
        // 1172} shows a panel at the top.
        return commands.size() < 2 || area[0] != 0 || area[1] != 0;
    };
    while (!std::filesystem::exists(bus_folder + "/bus") && steady::now() < deadline)
        std::this_thread::sleep_for(poll_interval);
    for (const auto& command : commands) {
        pids.push_back(spawn(command, environment, log));
        // Each part once the one before it is there: a panel asks the manager for its place.
        while (property_items(server, 0, "_NET_SUPPORTED").empty() && steady::now() < deadline)
            std::this_thread::sleep_for(poll_interval);
    }
    while (!settled() && steady::now() < deadline) std::this_thread::sleep_for(poll_interval);
    const std::string messages = read_all(log);
    close(log);
    // Asked once more, because the loop also ends when time runs out. On failure the processes and
    // the folder are removed here, as the destructor will not run.
    if (!settled()) {
        for (const pid_t pid : pids) end_process(pid);
        std::filesystem::remove_all(bus_folder);
        fail("the window manager " + commands.front().front() + " did not start: " + messages);
    }
}

WindowManager::~WindowManager() {
    // Ended in reverse order of starting, so the bus goes last, after the programs that use it.
    std::for_each(pids.rbegin(), pids.rend(), end_process);
    // What the bus started for the desktop (xfwm4's settings daemon) is no child of ours.
    for (const pid_t pid : processes_on(server, "xfconfd")) kill(pid, SIGKILL);
    // The overload with an error code does not throw, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(bus_folder, ignored);
}

void key_by_code(const XServer& server, int keycode, bool down) {
    // XTest feeds the event in where a real keyboard's would come. A key code names a key whatever
    // the layout, unlike the key names given to xdotool. The caller has to send the release as
    // well, or the key stays down.
    XTestFakeKeyEvent(server.connection, static_cast<unsigned>(keycode), down ? True : False, CurrentTime);
    XSync(server.connection, False);
}

// The key stays down on the server after xdotool has ended, until release_key is called with the
// same name.
void hold_key(const XServer& server, const std::string& key_name) { xdotool(server, "keydown", {key_name}); }

void release_key(const XServer& server, const std::string& key_name) { xdotool(server, "keyup", {key_name}); }

void ask_to_close(const XServer& server, ::Window window) {
    Display* display = server.connection;
    XEvent event{};
    // The message a window manager sends for its close button. It only asks: the program closes
    // the window itself, so callers still have to wait for the exit or for the window to go.
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

void resize(const XServer& server, ::Window window, int width, int height) {
    // At the top left, so that the whole window stays on the screen to be read.
    XMoveResizeWindow(server.connection, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // This waits for the server, not for the program, which redraws at the new size later;
    // await_capture covers that gap.
    XSync(server.connection, False);
}

void kill_x_server(XServer& server) {
    // The connection is closed first, since Xlib would end the test process on finding it broken.
    // The null pointer and the -1 left behind tell the destructor that nothing remains to be done.
    if (server.connection) XCloseDisplay(std::exchange(server.connection, nullptr));
    end_process(std::exchange(server.pid, -1));
}

void disconnect_client(const XServer& server, ::Window window) {
    // The server closes the connection of the client that owns the window, while the process lives
    // on and finds its display lost.
    XKillClient(server.connection, window);
    XSync(server.connection, False);
}

void cover_for_a_moment(const XServer& server, ::Window window, int x, int y, int width, int height) {
    Display* display = server.connection;
    XWindowAttributes covered;
    if (!XGetWindowAttributes(display, window, &covered)) fail("the window to cover is gone");
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
    // Override-redirect keeps a window manager from framing, moving or holding back the cover.
    attributes.override_redirect = True;
    attributes.event_mask = ExposureMask;
    const ::Window cover =
        XCreateWindow(display, DefaultRootWindow(display), covered.x + x, covered.y + y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display, cover);
    // The server paints the background before it reports the exposure.
    XEvent event;
    // Blocks until the cover is really on the screen. Destroyed sooner, it might never have hidden
    // anything, and the window below would have nothing to repaint.
    XWindowEvent(display, cover, ExposureMask, &event);
    XDestroyWindow(display, cover);
    XSync(display, False);
}

Session::Session(const std::string& path, const std::string& title, int width, int height,
                 const std::vector<std::string>& server_options, const Launch& how)
    : server(width, height, server_options), program(launch(path, server.name, how)) {
    // The program's start needs the server's name, so the server must be up before it. No window
    // manager runs here to hand out the focus, so it is set once the window is viewable; without
    // it typed keys would not reliably arrive.
    window = find_window(server, title);
    focus(server, window);
}

namespace {

// Weston draws a client's pointer over its picture, where the pointer
// happens to be. A cursor theme whose arrow is one transparent pixel keeps
// the picture as the program drew it.
void write_invisible_cursor_theme(const std::string& folder) {
    // The folder name has to match XCURSOR_THEME=invisible, and its parent XCURSOR_PATH, in the
    // environment() of Weston and Sway.
    std::filesystem::create_directories(folder + "/invisible/cursors");
    // The offset 28 in the entry is the header's four words plus the entry's three, 7 x 4 bytes.
    // The image's own header size, 36, is nine words, and the pixel follows them. Adding a word
    // means adjusting these numbers.
    constexpr std::uint32_t image = 0xfffd0002, size = 24;
    // An Xcursor file: header, one table entry, one 1 x 1 image of ARGB 0.
    const std::uint32_t words[] = {0x72756358, 16,    0x10000, 1,  // "Xcur", header size, version, entries
                                   image,      size,  28,          // the entry: type, size, where
                                   36,         image, size,    1, 1,
                                   1,          0,     0,       0, 0};  // the image: w, h, hot spot, delay, pixel
    std::FILE* file = std::fopen((folder + "/invisible/cursors/left_ptr").c_str(), "wb");
    if (!file) fail("cannot write a cursor theme");
    std::fwrite(words, sizeof words, 1, file);
    std::fclose(file);
}

}  // namespace

// Without a server Weston runs headless, and the size, scale and shell arguments are not used.
// With one it opens a window on that X server, which find_window then looks up as `output`.
Weston::Weston(XServer* server, int width, int height, int scale, bool desktop) {
    char folder[] = "/tmp/twin-weston-XXXXXX";
    if (!mkdtemp(folder)) fail("cannot make a runtime folder for weston");
    runtime_folder = folder;
    write_invisible_cursor_theme(runtime_folder + "/icons");
    // No key repeat: on Wayland the client repeats a key itself, timed by its
    // own clock, so a loaded machine that reads a press late would see it twice.
    const std::string config = runtime_folder + "/weston.ini";
    std::FILE* file = std::fopen(config.c_str(), "w");
    if (!file) fail("cannot write weston.ini");
    std::fputs("[keyboard]\nrepeat-rate=0\n", file);
    std::fclose(file);
    // A fixed name is enough, because the socket lies in a runtime folder made for this instance
    // alone.
    socket = "wayland-twin";
    std::vector<std::string> argv{TWIN_WESTON, "--config=" + config, "--socket=" + socket, "--idle-time=0",
                                  "--use-pixman"};
    if (server) {
        argv.insert(argv.end(),
                    {"--backend=x11-backend.so", desktop ? "--shell=desktop-shell.so" : "--shell=kiosk-shell.so",
                     "--width=" + std::to_string(width), "--height=" + std::to_string(height),
                     "--scale=" + std::to_string(scale)});
    } else {
        argv.push_back("--backend=headless-backend.so");
    }
    const int log = anonymous_file();
    pid = spawn(argv,
                environment_with(server ? std::optional<std::string>(server->name) : std::nullopt, "",
                                 {"XDG_RUNTIME_DIR=" + runtime_folder}),
                log);
    const auto deadline = steady::now() + patience;
    const std::string socket_path = runtime_folder + "/" + socket;
    while (access(socket_path.c_str(), F_OK) != 0) {
        // A deadline of now makes reap a single check, so a Weston that dies at once is reported
        // right away with its messages.
        if (steady::now() >= deadline || reap(pid, steady::now())) {
            const std::string messages = read_all(log);
            close(log);
            end_process(std::exchange(pid, -1));
            fail(std::string("weston (") + TWIN_WESTON + ") did not start: " + messages);
        }
        std::this_thread::sleep_for(poll_interval);
    }
    if (server) {
        try {
            // The socket can exist before the output window does. When the window fails to appear,
            // the catch below adds Weston's log to the error and ends the process.
            output = find_window(*server, "Weston Compositor - screen0");
        } catch (const std::runtime_error& error) {
            const std::string messages = read_all(log);
            close(log);
            end_process(std::exchange(pid, -1));
            fail(std::string(error.what()) + ": " + messages);
        }
    }
    close(log);
}

Weston::~Weston() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        if (!reap(pid, steady::now() + patience)) end_process(pid);
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtime_folder, ignored);
}

std::vector<std::string> Weston::environment() const {
    // A client needs the runtime folder as well as the socket name, since it looks for the socket
    // inside that folder.
    return {"WAYLAND_DISPLAY=" + socket, "XDG_RUNTIME_DIR=" + runtime_folder,
            "XCURSOR_PATH=" + runtime_folder + "/icons", "XCURSOR_THEME=invisible"};
}

// Leaves -1 behind, so the destructor sends no signal and just removes the folder.
void kill_weston(Weston& weston) { end_process(std::exchange(weston.pid, -1)); }

namespace {

// Runs `argv` to its end and returns what it wrote on stdout; throws when it fails.
std::string output_of(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    // The two streams go to separate files, so warnings on stderr cannot mix into the result,
    // which for screenshot is binary picture data.
    const int out = anonymous_file(), log = anonymous_file();
    const pid_t pid = spawn(argv, environment, log, {}, out);
    const std::optional<int> status = reap(pid, steady::now() + patience);
    if (!status) end_process(pid);
    std::string text = read_all(out), messages = read_all(log);
    close(out);
    close(log);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) fail(argv.front() + " failed: " + messages);
    return text;
}

}  // namespace

Sway::Sway(int width, int height, double scale) {
    char folder[] = "/tmp/twin-sway-XXXXXX";
    if (!mkdtemp(folder)) fail("cannot make a runtime folder for sway");
    runtime_folder = folder;
    write_invisible_cursor_theme(runtime_folder + "/icons");
    const std::string config = runtime_folder + "/config";
    std::FILE* file = std::fopen(config.c_str(), "w");
    if (!file) fail("cannot write sway's config");
    std::fprintf(file, "output HEADLESS-1 mode --custom %dx%d scale %g\ndefault_border normal 1\nxwayland disable\n",
                 width, height, scale);
    std::fclose(file);
    std::vector<std::string> argv{TWIN_SWAY, "--config", config};
    // The folder made by mkdtemp is open to its owner alone, so it must be handed over before sway
    // runs as another user.
    if (geteuid() == 0) {
        // Its runtime folder is its own; the tests, as root, reach it anyway.
        if (chown(folder, 65534, 65534) != 0) fail("cannot hand sway's runtime folder to nobody");
        // setpriv changes the user and then replaces itself with sway, so the process number kept
        // is sway's own.
        argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const int log = anonymous_file();
    pid = spawn(argv,
                environment_with(std::nullopt, "",
                                 {"XDG_RUNTIME_DIR=" + runtime_folder, "HOME=" + runtime_folder,
                                  "WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"}),
                log);
    const auto deadline = steady::now() + patience;
    for (;;) {
        // Sway picks its socket's name itself, so the folder is searched for it. A lock file lies
        // beside the socket: "wayland-1" is taken, "wayland-1.lock" is not.
        for (const auto& entry : std::filesystem::directory_iterator(runtime_folder)) {
            const std::string name = entry.path().filename();
            if (name.starts_with("wayland-") && !name.ends_with(".lock")) socket = name;
        }
        // The socket alone does not show that sway is ready. message returns an empty string as
        // long as the command fails, so the loop goes on until sway answers with its version.
        if (!socket.empty() && message({"-t", "get_version"}).find("sway") != std::string::npos) break;
        if (steady::now() >= deadline || reap(pid, steady::now())) {
            const std::string messages = read_all(log);
            close(log);
            end_process(std::exchange(pid, -1));
            fail(std::string("sway (") + TWIN_SWAY + ") did not start: " + messages);
        }
        std::this_thread::sleep_for(poll_interval);
    }
    close(log);
}

Sway::~Sway() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        if (!reap(pid, steady::now() + patience)) end_process(pid);
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtime_folder, ignored);
}

std::vector<std::string> Sway::environment() const {
    return {"WAYLAND_DISPLAY=" + socket, "XDG_RUNTIME_DIR=" + runtime_folder,
            "XCURSOR_PATH=" + runtime_folder + "/icons", "XCURSOR_THEME=invisible"};
}

std::string Sway::message(const std::vector<std::string>& arguments) const {
    std::string ipc;
    for (const auto& entry : std::filesystem::directory_iterator(runtime_folder))
        if (entry.path().filename().string().starts_with("sway-ipc.")) ipc = entry.path();
    // No control socket yet, or a failing swaymsg, gives an empty answer and no exception. The
    // constructor depends on this while sway starts up; other callers cannot tell a failure from
    // an empty reply.
    if (ipc.empty()) return "";
    std::vector<std::string> argv{"swaymsg", "--socket", ipc};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    try {
        return output_of(argv, environment_with(std::nullopt));
    } catch (const std::runtime_error&) {
        return "";
    }
}

Capture screenshot(const Sway& sway) {
    std::vector<std::string> environment = environment_with(std::nullopt);
    const std::vector<std::string> more = sway.environment();
    environment.insert(environment.end(), more.begin(), more.end());
    const std::string ppm = output_of({"grim", "-t", "ppm", "-"}, environment);
    // P6, width, height, 255, then RGB bytes.
    int width = 0, height = 0, largest = 0, header = 0;
    // %n stores how many characters were read and is not counted in the result, hence 3. One white
    // space byte follows the header: for "P6 2 1 255" the header is 10 long, the pixels start at
    // 11, and a 2 x 1 picture needs 11 + 6 = 17 bytes.
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &largest, &header) != 3 || largest != 255 ||
        width <= 0 || height <= 0 ||
        ppm.size() < static_cast<std::size_t>(header) + 1 +
                         3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        fail("grim wrote no picture");
    Capture shot{width, height, {}};
    shot.colours.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t at = static_cast<std::size_t>(header) + 1; shot.colours.size() < shot.colours.capacity();
         at += 3) {
        // Through unsigned char first: where char is signed, a byte of 0x80 or more would become
        // negative and fill the upper bits of the pixel.
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(ppm[i])); };
        shot.colours.push_back(vga_colour_number(byte(at) << 16 | byte(at + 1) << 8 | byte(at + 2)));
    }
    return shot;
}

// The close request goes through the X server, while the signals go straight to the process. 128
// plus the signal's number is how a shell reports a death by signal: 143 for SIGTERM, 130 for
// SIGINT.
const std::vector<Ending> endings_from_outside = {
    {"close_button", [](Session& session) { ask_to_close(session.server, session.window); }, 0},
    {"SIGTERM", [](Session& session) { kill(session.program.pid, SIGTERM); }, 128 + SIGTERM},
    {"SIGINT", [](Session& session) { kill(session.program.pid, SIGINT); }, 128 + SIGINT},
};

int vga_colour_number(std::uint32_t rgb, const PaletteColours& palette) {
    // Only an exact match counts, and -1 marks a colour outside the palette. If two entries are
    // equal the lower number wins.
    for (int number = 0; number < 16; ++number)
        if (palette[static_cast<std::size_t>(number)] == rgb) return number;
    return -1;
}

std::vector<Icon> icons_of(const XServer& server, ::Window window) {
    Display* display = server.connection;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<Icon> icons;
    // Xlib hands 32-bit items as longs: width, height, then ARGB pixels, size after size.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 22, False, XA_CARDINAL,
                           &type, &format, &count, &left, &data) == Success &&
        data && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        // Each icon takes two items for its size and one for each pixel: a 2 x 2 icon fills items
        // 0 to 5 and the next starts at 6.
        for (unsigned long at = 0; at + 2 <= count;) {
            const unsigned long width = items[at], height = items[at + 1];
            // Icons read so far are kept when an entry is empty, not square, too large or cut
            // short. The limit of 1024 is tested before the product is formed, so it cannot
            // overflow, and the loop condition keeps the subtraction from going below zero.
            if (width == 0 || width != height || width > 1024 || count - at - 2 < width * height) break;
            Icon icon{static_cast<int>(width), {}};
            for (unsigned long i = 0; i < width * height; ++i)
                icon.argb.push_back(static_cast<std::uint32_t>(items[at + 2 + i] & 0xFFFFFFFFul));
            icons.push_back(std::move(icon));
            at += 2 + width * height;
        }
    }
    if (data) XFree(data);
    return icons;
}

Capture capture(const XServer& server, ::Window window, const PaletteColours& palette) {
    Display* display = server.connection;
    XWindowAttributes attributes;
    // A vanished window gives an empty capture and no exception, so await_capture can go on
    // trying.
    if (!XGetWindowAttributes(display, window, &attributes)) return {};
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    // The server also refuses an image of a window that is not viewable or reaches past the
    // screen's edge.
    if (!image) return {};
    // The TrueColor visual Xvfb was started with: 0xRRGGBB at depth 24, or
    // RGB565 at depth 16, where a colour is its palette entry with the low
    // bits of each channel dropped, as SDL maps it.
    // Read straight from the image's rows, in this machine's byte order, as
    // Xvfb gives them: a pixel at a time through XGetPixel made a full-screen
    // capture several times slower than its transfer.
    const bool rgb888 = image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF &&
                        image->bits_per_pixel == 32;
    const bool rgb565 = image->red_mask == 0xF800 && image->green_mask == 0x07E0 && image->blue_mask == 0x001F &&
                        image->bits_per_pixel == 16;
    // Deep colour, 10 bits a channel, where a colour is its palette entry at
    // the nearest 10-bit value of each channel.
    const bool rgb101010 = image->red_mask == 0x3FF00000 && image->green_mask == 0xFFC00 && image->blue_mask == 0x3FF &&
                           image->bits_per_pixel == 32;
    // The pixels are copied as they lie in memory, so another byte order would give wrong colours
    // without any error.
    if ((!rgb888 && !rgb565 && !rgb101010) || image->byte_order != LSBFirst) {
        XDestroyImage(image);
        fail(
            "the X server's pixels are neither 8-bit RGB in 32 bits, 10-bit RGB in 32 nor RGB565 in 16, least "
            "significant byte first");
    }
    // The palette as the pixels hold it, worked out once.
    PaletteColours shown = palette;
    // Converting the sixteen palette entries once spares converting each pixel. 0xAA5500 keeps 5,
    // 6 and 5 bits: red 170 >> 3 = 21, green 85 >> 2 = 21, blue 0, together 0xAAA0.
    if (rgb565)
        for (std::uint32_t& rgb : shown) rgb = (rgb >> 19 & 0x1F) << 11 | (rgb >> 10 & 0x3F) << 5 | (rgb >> 3 & 0x1F);
    // Adding 127, half of 255, rounds to the nearest value: 85 becomes 341, 170 becomes 682 and
    // 255 becomes 1023.
    const auto ten_bits = [](std::uint32_t value) { return (value * 1023 + 127) / 255; };
    if (rgb101010)
        for (std::uint32_t& rgb : shown)
            rgb = ten_bits(rgb >> 16 & 0xFF) << 20 | ten_bits(rgb >> 8 & 0xFF) << 10 | ten_bits(rgb & 0xFF);
    // A pixel of 24 or 30 bits comes in 32, and the bits above the colour have to go before it is
    // compared with the palette.
    const std::uint32_t mask = rgb888 ? 0xFFFFFF : rgb101010 ? 0x3FFFFFFF : 0xFFFF;
    const auto pixel_at = [&](const char* row, int column) {
        std::uint32_t pixel = 0;
        if (rgb888 || rgb101010) {
            // memcpy reads the pixel whatever the alignment of the row's bytes.
            std::memcpy(&pixel, row + 4 * column, 4);
        } else {
            std::uint16_t two = 0;
            std::memcpy(&two, row + 2 * column, 2);
            pixel = two;
        }
        return pixel & mask;
    };
    Capture result{attributes.width, attributes.height, {}};
    result.colours.reserve(static_cast<std::size_t>(result.width) * static_cast<std::size_t>(result.height));
    // Colours come in runs: the last pixel's number is the next one's, mostly.
    std::uint32_t last_pixel = 0;
    // Starts as the number that belongs to last_pixel's 0, so the pair already agrees when the
    // first pixel is black and no lookup is made.
    int last_number = vga_colour_number(0, shown);
    for (int row = 0; row < result.height; ++row) {
        // Rows are bytes_per_line apart, which can be more than the width in pixels needs.
        const char* pixels = image->data + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line;
        for (int column = 0; column < result.width; ++column) {
            const std::uint32_t pixel = pixel_at(pixels, column);
            if (pixel != last_pixel) {
                last_pixel = pixel;
                last_number = vga_colour_number(pixel, shown);
            }
            result.colours.push_back(last_number);
        }
    }
    XDestroyImage(image);
    return result;
}

Capture await_capture(const XServer& server, ::Window window, const Capture& expected, milliseconds timeout,
                      const PaletteColours& palette) {
    const auto deadline = steady::now() + timeout;
    for (;;) {
        Capture now = capture(server, window, palette);
        // Hands back the last capture when time runs out too, so the caller has to compare again;
        // what it then reports is the picture that was really there.
        if (difference(now, expected).empty() || steady::now() >= deadline) return now;
        std::this_thread::sleep_for(poll_interval);
    }
}

std::string difference(const Capture& actual, const Capture& expected) {
    // Sizes are compared first, as the loops below read both pictures at the same places. An empty
    // result means they are equal.
    if (actual.width != expected.width || actual.height != expected.height)
        return std::string("size ") + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
               ", expected " + std::to_string(expected.width) + "x" + std::to_string(expected.height);
    int differing = 0;
    std::string first;
    // Goes row by row from the top left. The count rises only for differing pixels, because &&
    // stops earlier otherwise, and the first of them is described: "3 pixels differ, the first at
    // (4, 0) is 7, expected 0".
    for (int row = 0; row < actual.height; ++row)
        for (int column = 0; column < actual.width; ++column)
            if (actual.at(column, row) != expected.at(column, row) && differing++ == 0)
                first = std::string("(") + std::to_string(column) + ", " + std::to_string(row) + ") is " +
                        std::to_string(actual.at(column, row)) + ", expected " +
                        std::to_string(expected.at(column, row));
    if (differing == 0) return {};
    return std::to_string(differing) + " pixels differ, the first at " + first;
}

std::string await_difference(const XServer& server, ::Window window, const Capture& expected, milliseconds timeout,
                             const PaletteColours& palette) {
    return difference(await_capture(server, window, expected, timeout, palette), expected);
}

}  // namespace e2e
