// Without a display to open, a program says so in one line and ends with 1.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "x_session.h"

namespace {

struct Case {
    const char* name;
    // Without a value in the no_DISPLAY case; the other case names a display number where no
    // server is expected.
    std::optional<std::string> display;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class NoDisplay : public ::testing::TestWithParam<Case> {};

TEST_P(NoDisplay, OneLineOnStderrAndStatusOne) {
    for (const char* binary : {ORVANTE_BINARY, PELUMIS_BINARY}) {
        SCOPED_TRACE(binary);
        e2e::Program program = e2e::launch(binary, GetParam().display);
        EXPECT_EQ(e2e::wait_for_exit(program), 1);
        const std::string said = e2e::stderr_text(program);
        EXPECT_NE(said.find("cannot open a display"), std::string::npos) << said;
        // The first newline must be the last character, so exactly one line. Empty output would
        // pass here, npos on both sides, but fails the search above.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
}

std::string case_name(const ::testing::TestParamInfo<Case>& c) { return c.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, NoDisplay,
                         ::testing::Values(Case{"no_DISPLAY", std::nullopt}, Case{"no_server_at_DISPLAY", ":64999"}),
                         case_name);

}  // namespace
