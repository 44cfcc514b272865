// Starting the programs: their few options, and the displays and
// environments they open in, or refuse with one line.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "headless_pictures.h"
#include "orvante.h"
#include "x_session.h"

namespace {

// Only the read-only /tmp test loops over this list. The help and full-device tests name the two
// programs themselves, so a program added here must be added there too.
const std::vector<std::string> binaries = {ORVANTE_BINARY, PELUMIS_BINARY};

// The file name after the last slash: "/build/orvante" gives "orvante". With no slash, rfind
// returns npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string name_of(const std::string& binary) { return binary.substr(binary.rfind('/') + 1); }

// A newline at the very end adds no empty last line: "a\nb\n" gives "a" and "b". An empty line
// between two others is kept, so it counts in the help's line limit.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        // On a last line without a newline, end is npos. The count is then far too large, and
        // substr cuts it to what is left.
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// True when the first newline is also the last character, so "a\nb\n" fails (1 against 3) and so
// does "a" with no newline. The check for empty text is needed: size() - 1 would wrap to npos,
// which is also what find returns, and silence would pass as one line.
bool is_one_line(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

TEST(Options, HelpAndVersionPrintAndEndWithZeroWithoutADisplay) {
    // What each program's help must tell a student, beyond the options, in
    // at most three lines of 80 columns between the usage and the options.
    const std::vector<std::pair<std::string, std::vector<std::string>>> helps = {
        {ORVANTE_BINARY, {"spacetime diagram", "by 0.01 (0.01c to 0.99c)", "space bar ends"}},
        {PELUMIS_BINARY, {"ages", "by 0.1 (0.10c to 0.90c)", "any other", "queue", "Shift alone", "space bar ends"}},
    };
    for (const auto& [binary, musts] : helps) {
        SCOPED_TRACE(binary);
        e2e::Program help = e2e::launch(binary, std::nullopt, {.arguments = {"--help"}});
        EXPECT_EQ(e2e::wait_for_exit(help), 0);
        const std::string text = e2e::stdout_text(help);
        EXPECT_TRUE(text.starts_with("usage: " + name_of(binary) + " ")) << text;
        for (const std::string& must : musts) EXPECT_NE(text.find(must), std::string::npos) << must;
        const std::vector<std::string> lines = lines_of(text);
        // size() counts bytes, so a character outside ASCII takes up more than one of the 80.
        for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
        const auto first_option =
            std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("  --"); });
        // The index of the first option line is the number of lines before it: 1 for the usage and
        // up to 3 of explanation.
        EXPECT_LE(first_option - lines.begin(), 1 + 3) << text;
        EXPECT_NE(text.find("--fullscreen"), std::string::npos);
        EXPECT_EQ(e2e::stderr_text(help), "");

        e2e::Program version = e2e::launch(binary, std::nullopt, {.arguments = {"--version"}});
        EXPECT_EQ(e2e::wait_for_exit(version), 0);
        EXPECT_TRUE(e2e::stdout_text(version).starts_with(name_of(binary) + " ")) << e2e::stdout_text(version);
        EXPECT_TRUE(is_one_line(e2e::stdout_text(version)));
        EXPECT_EQ(e2e::stderr_text(version), "");
    }
}

// Written where nothing can be written, the help and the version say so
// in one line, with status 1, instead of ending as if they were out.
TEST(Options, HelpAndVersionThatCannotBeWrittenSaySoWithStatusOne) {
    // The lists hold C strings. Naming std::string as the loop type converts them, which the "--"
    // + what below needs in order to compile.
    for (const std::string binary : {ORVANTE_BINARY, PELUMIS_BINARY})
        for (const std::string what : {"help", "version"}) {
            SCOPED_TRACE(binary);
            SCOPED_TRACE(what);
            // With sh -c, the words after the script become $0 and $1, so the binary and its
            // option reach the shell as arguments and not as script text. exec puts the program in
            // the shell's place, so the status is the program's own. Writes to /dev/full fail with
            // ENOSPC, whose system text ends the expected line. Only standard output is
            // redirected, which leaves standard error readable.
            e2e::Program full = e2e::launch(
                "/bin/sh", std::nullopt, {.arguments = {"-c", R"(exec "$0" "$1" > /dev/full)", binary, "--" + what}});
            EXPECT_EQ(e2e::wait_for_exit(full), 1);
            EXPECT_EQ(e2e::stderr_text(full), name_of(binary) + ": cannot write the " + what +
                                                  " on standard output: No space left on device\n");
        }
}

TEST(Options, EachMistakeIsNamedInOneLineWithStatusTwo) {
    // Each row pairs the arguments with the middle of the expected line. {"--scale=12"} must give
    // "orvante: --scale: 12 is not between 1 and 8 (orvante --help lists the options)".
    // 99999999999 does not fit in 32 bits and must still be called out of range, not malformed. An
    // empty value is shown as a pair of quotes, so that the line does not seem to lack a word.
    const std::vector<std::pair<std::vector<std::string>, std::string>> mistakes = {
        {{"--bogus"}, "--bogus: unknown option"},
        {{"-h"}, "-h: unknown option"},
        {{"file"}, "file: unexpected argument; the program reads no files"},
        {{""}, "\"\": unexpected argument; the program reads no files"},
        {{"--scale"}, "--scale: needs a number from 1 to 8"},
        {{"--scale", "0"}, "--scale: 0 is not between 1 and 8"},
        {{"--scale", "9"}, "--scale: 9 is not between 1 and 8"},
        {{"--scale", "-1"}, "--scale: -1 is not between 1 and 8"},
        {{"--scale=12"}, "--scale: 12 is not between 1 and 8"},
        {{"--scale", "99999999999"}, "--scale: 99999999999 is not between 1 and 8"},
        {{"--scale", "2x"}, "--scale: 2x is not a whole number"},
        {{"--scale="}, "--scale: \"\" is not a whole number"},
        {{"--fullscreen", "extra"}, "extra: unexpected argument; the program reads no files"},
        {{"--palette"}, "--palette: needs one of standard, colour-safe, light or light-colour-safe"},
        {{"--palette", "print"}, "--palette: print is not standard, colour-safe, light or light-colour-safe"},
        {{"--palette=Standard"}, "--palette: Standard is not standard, colour-safe, light or light-colour-safe"},
    };
    for (const auto& [arguments, problem] : mistakes) {
        SCOPED_TRACE(problem);
        // The read-only /tmp test uses this same display name to make opening a display fail,
        // which ends with status 1. Status 2 here therefore shows that the options are judged
        // before a display is tried.
        e2e::Program program = e2e::launch(ORVANTE_BINARY, ":64999", {.arguments = arguments});
        EXPECT_EQ(e2e::wait_for_exit(program), 2);
        EXPECT_EQ(e2e::stderr_text(program), "orvante: " + problem + " (orvante --help lists the options)\n");
        EXPECT_EQ(e2e::stdout_text(program), "");
    }
}

// A copy under another file name is still the same program to the desktop:
// its window's class and title are the program's name.
TEST(Identity, ARenamedCopyKeepsTheProgramsClassAndTitle) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folders.
    const std::string folder = testing::TempDir() + "/renamed-" + std::to_string(getpid());
    ASSERT_EQ(std::system(("mkdir -p " + folder + " && cp " + PELUMIS_BINARY + " " + folder + "/Pelumis-1.0").c_str()),
              0);
    e2e::XServer server;
    e2e::Program program = e2e::launch(folder + "/Pelumis-1.0", server.name);
    const e2e::XWindow window = e2e::find_window(server, "pelumis");
    // A class taken from the file name would read "Pelumis-1.0", with a capital and a version, so
    // neither string could match by accident.
    EXPECT_EQ(e2e::class_of(server, window), (std::pair<std::string, std::string>{"pelumis", "pelumis"}));
    // The program is ended and waited for before its folder is removed. The status follows the
    // shell's convention for signals: SIGTERM is 15, so 128 + 15 = 143.
    kill(program.pid, SIGTERM);
    EXPECT_EQ(e2e::wait_for_exit(program), 128 + SIGTERM);
    std::system(("rm -rf " + folder).c_str());
}

// One case of the suite below. The name becomes part of the test's name, where GoogleTest takes
// only letters, digits and underscores and wants no duplicates. The variables are written
// NAME=value.
struct Environment {
    const char* name;
    std::vector<std::string> variables;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Environment. Without it a failure would print the parameter as raw bytes.
void PrintTo(const Environment& e, std::ostream* out) { *out << e.name; }

class WithoutA3DStack : public ::testing::TestWithParam<Environment> {};

// The window is drawn without OpenGL, so a broken GL stack changes nothing.
TEST_P(WithoutA3DStack, ShowsThePictureWithNoGraphicsLibraryLoaded) {
    e2e::Session s{ORVANTE_BINARY, "orvante", 1024, 768, {}, {.environment = GetParam().variables}};
    EXPECT_EQ(e2e::await_difference(s.server, s.window, e2e::scaled(e2e::headless_after(orvante::main_loop))), "");
    // Checked only after the picture has matched, so that libraries loaded on the way to drawing
    // it are already mapped.
    for (const char* library : {"libGL", "libEGL", "libGLX", "libLLVM", "libvulkan", "dri.so"})
        EXPECT_FALSE(e2e::has_mapped(s.program, library)) << library;
}

INSTANTIATE_TEST_SUITE_P(Environments, WithoutA3DStack,
                         ::testing::Values(Environment{"as_it_is", {}},
                                           Environment{"indirect_GL", {"LIBGL_ALWAYS_INDIRECT=1"}},
                                           Environment{"no_GL_drivers", {"LIBGL_DRIVERS_PATH=/nonexistent"}}),
                         [](const auto& e) { return std::string(e.param.name); });

TEST(Drivers, OnlyDriversThatShowAWindowAreAccepted) {
    e2e::XServer server;
    // The console's own display (kmsdrm), untried with these programs, is
    // refused until it can be tested.
    const std::pair<const char*, const char*> refusals[] = {
        {"evdev", "shows no window"},     {"dummy", "shows no window"},       {"offscreen", "shows no window"},
        {"x11,dummy", "shows no window"}, {"kmsdrm", "is not supported yet"}, {"x11,kmsdrm", "is not supported yet"},
    };
    // A list is refused for a single bad entry, even when x11 stands first and would work:
    // "x11,dummy" gets the same answer as "dummy".
    for (const auto& [driver, reason] : refusals) {
        SCOPED_TRACE(driver);
        // The display named is a running server, so a refusal can come only from the driver asked
        // for and not from a missing display.
        e2e::Program program =
            e2e::launch(ORVANTE_BINARY, server.name, {.environment = {std::string("SDL_VIDEODRIVER=") + driver}});
        EXPECT_EQ(e2e::wait_for_exit(program), 1);
        const std::string said = e2e::stderr_text(program);
        EXPECT_TRUE(said.starts_with("orvante: cannot open a display: ")) << said;
        EXPECT_NE(said.find(reason), std::string::npos) << said;
        EXPECT_TRUE(is_one_line(said)) << said;
    }
    e2e::Program x11 = e2e::launch(ORVANTE_BINARY, server.name, {.environment = {"SDL_VIDEODRIVER=x11"}});
    e2e::find_window(server, "orvante");
    // With a time limit, nullopt means the program was still running when it ran out. Here that is
    // the proof that x11 was accepted.
    EXPECT_EQ(e2e::wait_for_exit(x11, e2e::milliseconds{200}), std::nullopt);
}

TEST(Displays, TheScreenNamedInDisplayIsTheOneOpenedOn) {
    // Screen 0 is 1280 x 1024 and the added screen 1 is 1024 x 768. The ".1" after the server's
    // name asks for the second, as X display names do.
    e2e::XServer server{1280, 1024, {"-screen", "1", "1024x768x24"}};
    e2e::Program program = e2e::launch(ORVANTE_BINARY, server.name + ".1");
    const e2e::XWindow window = e2e::find_window(server, "orvante");
    EXPECT_EQ(e2e::placement(server, window).screen, 1);
    EXPECT_EQ(e2e::await_difference(server, window, e2e::scaled(e2e::headless_after(orvante::main_loop))), "");
}

TEST(Displays, EightBitsPerPixelIsNamedInOneLine) {
    // The last argument is the depth in bits per pixel. The server itself is sound and reachable,
    // so status 1 comes from its pixel format.
    e2e::XServer server{640, 480, {}, 8};
    e2e::Program program = e2e::launch(ORVANTE_BINARY, server.name);
    EXPECT_EQ(e2e::wait_for_exit(program), 1);
    const std::string said = e2e::stderr_text(program);
    EXPECT_NE(said.find("a display of 8 bits per pixel"), std::string::npos) << said;
    EXPECT_TRUE(is_one_line(said)) << said;
}

// Every pixel in its palette colour as a 16-bit display holds it: a wrong
// colour, or the two bytes of a pixel swapped, shows as a difference.
TEST(Displays, SixteenBitsPerPixelShowsThePictureInThePalette) {
    e2e::XServer server{1024, 768, {}, 16};
    e2e::Program program = e2e::launch(ORVANTE_BINARY, server.name);
    const e2e::XWindow window = e2e::find_window(server, "orvante");
    EXPECT_EQ(e2e::await_difference(server, window, e2e::scaled(e2e::headless_after(orvante::main_loop))), "");
    // Still running 300 ms after the picture matched: the program must not draw once and then
    // fail.
    EXPECT_EQ(e2e::wait_for_exit(program, e2e::milliseconds{300}), std::nullopt) << e2e::stderr_text(program);
}

// readlink writes no terminating null, so the string is built from the returned length. A failure
// gives "", which no caller expects, so a descriptor that is missing fails the comparison with
// "/dev/null".
std::string link_target(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n < 0 ? "" : std::string(target, static_cast<std::size_t>(n));
}

TEST(StandardDescriptors, ClosedOutputAndErrorBecomeDevNullNotTheXConnection) {
    // A new descriptor takes the lowest free number. With 1 and 2 closed at the start, the X
    // connection could land on one of them, and text printed there would go into the X protocol.
    e2e::Session s{ORVANTE_BINARY, "orvante", 1024, 768, {}, {.stdout_and_stderr_closed = true}};
    EXPECT_EQ(e2e::await_difference(s.server, s.window, e2e::scaled(e2e::headless_after(orvante::main_loop))), "");
    // Read while the program runs, since its entries under /proc go when it ends. The space bar
    // that ends it must come after these checks.
    const std::string fds = "/proc/" + std::to_string(s.program.pid) + "/fd/";
    EXPECT_EQ(link_target(fds + "1"), "/dev/null");
    EXPECT_EQ(link_target(fds + "2"), "/dev/null");
    e2e::type_keys(s.server, {"space"});
    EXPECT_EQ(e2e::wait_for_exit(s.program), 0);
}

// The complaints of the libraries are held in memory, not in a file in /tmp.
TEST(StandardDescriptors, AReadOnlyTmpKeepsTheFailureToOneLine) {
    // /tmp itself made read-only, so that a program built under /tmp still runs.
    const std::string script = "mount --bind /tmp /tmp && mount -o remount,bind,ro /tmp && exec \"$0\"";
    // A user namespace where one may be made; root, where they are refused
    // (containers, hardened kernels), needs only the mount namespace.
    std::string refused;
    // Holds the first unshare option that works, and stays empty when neither does, which is what
    // skips the test.
    std::string namespaces;
    for (const std::string option : {"-rm", "-m"}) {
        // A rehearsal with "true" in the program's place as $0. Status 0 means that the namespace,
        // both mounts and the exec all worked, so a later failure belongs to the program and not
        // to the set-up.
        e2e::Program probe = e2e::launch("unshare", std::nullopt, {.arguments = {option, "sh", "-c", script, "true"}});
        if (e2e::wait_for_exit(probe) == 0) {
            namespaces = option;
            break;
        }
        // Each refusal is kept, so that the skip message gives the reason for both options.
        refused += "unshare " + option + ": " + e2e::stderr_text(probe);
    }
    if (namespaces.empty()) GTEST_SKIP() << "no private mount namespace here: " << refused;
    for (const std::string& binary : binaries) {
        SCOPED_TRACE(binary);
        // The same command as the rehearsal, now with the real binary as $0 and a display that
        // cannot be opened, to provoke the failure whose wording is checked.
        e2e::Program program =
            e2e::launch("unshare", ":64999", {.arguments = {namespaces, "sh", "-c", script, binary}});
        EXPECT_EQ(e2e::wait_for_exit(program), 1);
        const std::string said = e2e::stderr_text(program);
        EXPECT_TRUE(said.starts_with(name_of(binary) + ": cannot open a display: ")) << said;
        EXPECT_TRUE(is_one_line(said)) << said;
    }
}

}  // namespace

namespace {

// As over ssh -X or in a bare X session: a display and no session bus. The
// bus library would start one with dbus-launch, which outlives the program.
TEST(SessionBus, WithADisplayAndNoBusNoBusIsStarted) {
    // Both variables have to go: without an address, the bus library also looks for a socket named
    // "bus" in XDG_RUNTIME_DIR, and finding one would keep it from trying to start a bus.
    e2e::Session s{ORVANTE_BINARY,
                   "orvante",
                   1024,
                   768,
                   {},
                   {.removed_environment = {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}}};
    EXPECT_EQ(e2e::await_difference(s.server, s.window, e2e::scaled(e2e::headless_after(orvante::main_loop))), "");
    e2e::type_keys(s.server, {"space"});
    EXPECT_EQ(e2e::wait_for_exit(s.program), 0);
    // Looked for after the program has ended. A bus it had started would outlive it and still be
    // found here.
    for (const char* bus_program : {"dbus-launch", "dbus-daemon"})
        EXPECT_EQ(e2e::processes_on(s.server, bus_program), std::vector<pid_t>{}) << bus_program;
}

}  // namespace
