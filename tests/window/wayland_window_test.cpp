// The programs on a real Wayland compositor, weston, whose one output is an
// X window of a private Xvfb: the exact picture, keys as typed, the end of
// the compositor, a compositor with no seat, and sockets where no compositor
// answers.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "headless_pictures.h"
#include "orvante.h"
#include "pelumis.h"
#include "x_session.h"

using namespace twin;

namespace {

bool is_one_line(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

// A program on weston's output, with only what the case adds to the environment.
struct OnWeston {
    OnWeston(const std::string& binary, const std::vector<std::string>& more = {}, bool with_x_display = false)
        : weston(&server), program(launch(binary, more, with_x_display)) {}

    e2e::Program launch(const std::string& binary, std::vector<std::string> more, bool with_x_display) {
        std::vector<std::string> environment = weston.environment();
        environment.insert(environment.end(), more.begin(), more.end());
        return e2e::launch(binary, with_x_display ? std::optional<std::string>(server.name) : std::nullopt,
                           {.environment = environment});
    }

    e2e::XServer server{1280, 1024};
    e2e::Weston weston;
    e2e::Program program;
};

struct Session {
    const char* name;
    std::vector<std::string> variables;
    bool x_display_too;
};

void PrintTo(const Session& s, std::ostream* out) { *out << s.name; }

// Every way a user ends up on native Wayland.
const std::vector<Session> sessions = {
    {"only_WAYLAND_DISPLAY", {}, false},
    {"SDL_VIDEODRIVER_wayland", {"SDL_VIDEODRIVER=wayland"}, true},
    {"SDL_VIDEODRIVER_wayland_then_x11", {"SDL_VIDEODRIVER=wayland,x11"}, true},
};

class OrvanteOnWayland : public ::testing::TestWithParam<Session> {};

TEST_P(OrvanteOnWayland, ShowsExactPixelsAndTakesKeysAsInX11) {
    OnWeston on{ORVANTE_BINARY, GetParam().variables, GetParam().x_display_too};
    const e2e::Capture start = e2e::scaled(e2e::headless_after(orvante::main_loop));
    ASSERT_EQ(e2e::await_difference(on.server, on.weston.output, start), "") << e2e::stderr_text(on.program);
    // "+" through Shift and "=", as in X11; then the keypad's "-" twice.
    e2e::focus(on.server, on.weston.output);
    e2e::type_keys(on.server, {"plus"});
    EXPECT_EQ(e2e::await_difference(on.server, on.weston.output,
                                    e2e::scaled(e2e::headless_after(orvante::main_loop, {{1000, "+"}}))),
              "");
    e2e::type_keys(on.server, {"KP_Subtract", "KP_Subtract"});
    EXPECT_EQ(e2e::await_difference(on.server, on.weston.output,
                                    e2e::scaled(e2e::headless_after(orvante::main_loop, {{1000, "-"}}))),
              "");
    e2e::type_keys(on.server, {"space"});
    EXPECT_EQ(e2e::wait_for_exit(on.program), 0) << e2e::stderr_text(on.program);
}

INSTANTIATE_TEST_SUITE_P(Sessions, OrvanteOnWayland, ::testing::ValuesIn(sessions),
                         [](const auto& s) { return std::string(s.param.name); });

TEST(PelumisOnWayland, PlaysThePassToTheHeadlessPictureAndAgainAtTheNextVelocity) {
    OnWeston on{PELUMIS_BINARY};
    ASSERT_EQ(e2e::await_difference(on.server, on.weston.output, e2e::scaled(e2e::headless_after(pelumis::main_loop)),
                                    e2e::pass_patience),
              "")
        << e2e::stderr_text(on.program);
    std::this_thread::sleep_for(e2e::into_the_wait);
    e2e::focus(on.server, on.weston.output);
    e2e::type_keys(on.server, {"KP_Add"});
    EXPECT_EQ(
        e2e::await_difference(on.server, on.weston.output,
                              e2e::scaled(e2e::headless_after(pelumis::main_loop, {{6000, "+"}})), e2e::pass_patience),
        "");
    std::this_thread::sleep_for(e2e::into_the_wait);
    e2e::type_keys(on.server, {"space"});
    EXPECT_EQ(e2e::wait_for_exit(on.program), 0);
}

// What the program says from here on is one line.
void expect_lost_display(e2e::Program& program, const std::string& name, const std::string& said_before) {
    EXPECT_EQ(e2e::wait_for_exit(program, e2e::milliseconds{2000}), 1);
    const std::string said = e2e::stderr_text(program).substr(said_before.size());
    EXPECT_TRUE(said.starts_with(name + ": lost the display: ")) << said;
    EXPECT_TRUE(is_one_line(said)) << said;
}

TEST(WaylandCompositorGone, OrvanteWaitingForAKeyEndsWithOneLineAndStatusOne) {
    OnWeston on{ORVANTE_BINARY};
    ASSERT_EQ(e2e::await_difference(on.server, on.weston.output, e2e::scaled(e2e::headless_after(orvante::main_loop))),
              "");
    const std::string said_at_start = e2e::stderr_text(on.program);
    e2e::kill_weston(on.weston);
    expect_lost_display(on.program, "orvante", said_at_start);
}

TEST(WaylandCompositorGone, PelumisInTheMiddleOfAPassEndsWithOneLineAndStatusOne) {
    OnWeston on{PELUMIS_BINARY};
    ASSERT_NE(e2e::await_text_row(on.server, on.weston.output, 3), "");
    const std::string said_at_start = e2e::stderr_text(on.program);
    e2e::kill_weston(on.weston);
    expect_lost_display(on.program, "pelumis", said_at_start);
}

// A compositor with no seat (weston's headless backend): the window opens
// and waits for keys that may come with a seat later, without a word.
TEST(WaylandWithoutASeat, TheWindowOpensAndWaitsSilently) {
    e2e::Weston headless{nullptr};
    for (const char* binary : {ORVANTE_BINARY, PELUMIS_BINARY}) {
        SCOPED_TRACE(binary);
        e2e::Program program = e2e::launch(binary, std::nullopt, {.environment = headless.environment()});
        EXPECT_EQ(e2e::wait_for_exit(program, e2e::milliseconds{1500}), std::nullopt);
        EXPECT_FALSE(program.reaped) << e2e::stderr_text(program);
        EXPECT_EQ(e2e::stderr_text(program), "");
    }
}

// Keys of the layout the compositor hands over, read as on X11: AltGr types
// the layout's Level 3 character, a Right Alt that is Alt makes a shortcut.
struct LayoutKey {
    const char* name;
    const char* layout;
    const char* held;  // X's name of the key held
    const char* key;
    const char* shown;  // key_echo's row: the length, then the codes
};

void PrintTo(const LayoutKey& k, std::ostream* out) { *out << k.name; }

class KeysOnWayland : public ::testing::TestWithParam<LayoutKey> {};

TEST_P(KeysOnWayland, ReadAsTheLayoutHasThem) {
    const LayoutKey& k = GetParam();
    e2e::XServer server{1280, 1024};
    e2e::set_keyboard_layout(server, k.layout);
    e2e::Weston weston{&server};
    e2e::Program program = e2e::launch(KEY_ECHO_BINARY, std::nullopt, {.environment = weston.environment()});
    ASSERT_EQ(e2e::await_difference(server, weston.output, e2e::scaled(Picture{})), "") << e2e::stderr_text(program);
    e2e::focus(server, weston.output);
    std::this_thread::sleep_for(e2e::milliseconds{300});
    e2e::hold_key(server, k.held);
    EXPECT_EQ(e2e::await_text_row(server, weston.output, 1), "  0");
    e2e::type_keys(server, {k.key});
    e2e::release_key(server, k.held);
    // A slow run may see the held key repeat first, as a press of its own.
    int row = 2;
    while (row < 5 && e2e::await_text_row(server, weston.output, row) == "  0") ++row;
    EXPECT_EQ(e2e::await_text_row(server, weston.output, row), k.shown) << e2e::stderr_text(program);
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeysOnWayland,
                         ::testing::Values(LayoutKey{"German_AltGr_Q_is_at", "de", "ISO_Level3_Shift", "q", "  1  64"},
                                           LayoutKey{"US_Right_Alt_Q_is_Alt_Q", "us", "Alt_R", "q", "  2   0  16"}),
                         [](const auto& k) { return std::string(k.param.name); });

// A runtime folder with a socket that takes connections and never answers,
// as a hung compositor's does.
struct SilentSocket {
    SilentSocket() {
        char made[] = "/tmp/twin-silent-XXXXXX";
        if (!mkdtemp(made)) throw std::runtime_error("cannot make a folder");
        folder = made;
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folder + "/" + name;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0)
            throw std::runtime_error("cannot listen on " + path);
    }
    ~SilentSocket() {
        close(fd);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::vector<std::string> environment(const std::string& socket_name) const {
        return {"WAYLAND_DISPLAY=" + socket_name, "XDG_RUNTIME_DIR=" + folder};
    }

    const std::string name = "wayland-silent";
    std::string folder;
    int fd = -1;
};

struct Unanswered {
    const char* name;
    const char* socket;
    const char* line_end;  // what the one line ends with
};

void PrintTo(const Unanswered& u, std::ostream* out) { *out << u.name; }

class WaylandUnanswered : public ::testing::TestWithParam<Unanswered> {};

TEST_P(WaylandUnanswered, EndsWithOneLineNamingTheSocket) {
    const SilentSocket silent;
    std::vector<e2e::Program> programs;
    for (const char* binary : {ORVANTE_BINARY, PELUMIS_BINARY})
        programs.push_back(e2e::launch(binary, std::nullopt, {.environment = silent.environment(GetParam().socket)}));
    for (e2e::Program& program : programs) {
        EXPECT_EQ(e2e::wait_for_exit(program, e2e::milliseconds{9000}), 1);
        const std::string said = e2e::stderr_text(program);
        EXPECT_TRUE(is_one_line(said)) << said;
        EXPECT_NE(said.find(": cannot open a display: "), std::string::npos) << said;
        EXPECT_NE(said.find(std::string("WAYLAND_DISPLAY=") + GetParam().socket), std::string::npos) << said;
        EXPECT_TRUE(said.ends_with(std::string(GetParam().line_end) + "\n")) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sockets, WaylandUnanswered,
    ::testing::Values(Unanswered{"compositor_that_never_answers", "wayland-silent", "did not answer within 5 s"},
                      Unanswered{"no_compositor_at_the_socket", "wayland-none", "(No such file or directory)"}),
    [](const auto& u) { return std::string(u.param.name); });

}  // namespace

namespace {

// weston takes its keyboard layout from the X server it shows its output in.
struct OnGermanWeston {
    OnGermanWeston()
        : weston((e2e::set_keyboard_layout(server, "de"), &server)),
          program(e2e::launch(KEY_ECHO_BINARY, std::nullopt, {.environment = weston.environment()})) {}
    e2e::XServer server{1280, 1024};
    e2e::Weston weston;
    e2e::Program program;
};

// The keys by their keycodes, each a moment apart, as a German keyboard sends them.
void press_keys(const e2e::XServer& server, const std::vector<std::pair<int, bool>>& keys) {
    for (const auto& [keycode, down] : keys) {
        e2e::key_by_code(server, keycode, down);
        std::this_thread::sleep_for(e2e::milliseconds{50});
    }
}

using namespace e2e::keycode;

TEST(KeysOnAGermanLayoutOnWayland, AltGrQTypesAnAtAsOnX11) {
    OnGermanWeston on;
    ASSERT_EQ(e2e::await_difference(on.server, on.weston.output, e2e::scaled(Picture{})), "")
        << e2e::stderr_text(on.program);
    e2e::focus(on.server, on.weston.output);
    // Past the moments after the focus when a modifier counts as held from before.
    std::this_thread::sleep_for(e2e::milliseconds{500});
    press_keys(on.server, {{right_alt, true}, {q, true}, {q, false}, {right_alt, false}});
    EXPECT_EQ(e2e::await_text_row(on.server, on.weston.output, 1), "  0");
    EXPECT_EQ(e2e::await_text_row(on.server, on.weston.output, 2), "  1  64");
    press_keys(on.server, {{digit_1, true}, {digit_1, false}});
    EXPECT_EQ(e2e::await_text_row(on.server, on.weston.output, 3), "  1  49");
}

}  // namespace
