// When the display goes away under a program, waiting for a key or in the
// middle of an animation, the program ends at once with one line on stderr
// and status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_pictures.h"
#include "orvante.h"
#include "x_session.h"

namespace {

struct Loss {
    const char* name;
    void (*act)(e2e::Session& session);
};

void PrintTo(const Loss& loss, std::ostream* out) { *out << loss.name; }

const std::vector<Loss> losses = {
    {"X_server_killed", [](e2e::Session& s) { e2e::kill_x_server(s.server); }},
    {"connection_closed_by_the_server", [](e2e::Session& s) { e2e::disconnect_client(s.server, s.window); }},
};

void expect_ends_saying_so(e2e::Program& program, const std::string& name) {
    EXPECT_EQ(e2e::wait_for_exit(program, e2e::milliseconds{1000}), 1);
    const std::string said = e2e::stderr_text(program);
    EXPECT_TRUE(said.starts_with(name + ": lost the display: ")) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

class LostDisplay : public ::testing::TestWithParam<Loss> {};

TEST_P(LostDisplay, OrvanteWaitingForAKeyEnds) {
    e2e::Session s{ORVANTE_BINARY, "orvante"};
    ASSERT_EQ(e2e::await_difference(s.server, s.window, e2e::scaled(e2e::headless_after(orvante::main_loop))), "");
    GetParam().act(s);
    expect_ends_saying_so(s.program, "orvante");
}

// The pass begins as the window opens and lasts some five seconds.
TEST_P(LostDisplay, PelumisInTheMiddleOfAPassEnds) {
    e2e::Session s{PELUMIS_BINARY, "pelumis"};
    ASSERT_NE(e2e::await_text_row(s.server, s.window, 3), "");
    GetParam().act(s);
    expect_ends_saying_so(s.program, "pelumis");
}

INSTANTIATE_TEST_SUITE_P(Ways, LostDisplay, ::testing::ValuesIn(losses),
                         [](const auto& loss) { return std::string(loss.param.name); });

}  // namespace
