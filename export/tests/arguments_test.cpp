// Mistakes on the command line and unwritable places: one line each, exit
// status 2, and nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "programs.h"
#include "read_back.h"

using namespace twin;

namespace {

struct BadCase {
    std::vector<std::string> arguments;  // "@" stands for the test's folder
    std::string message;                 // part of the one line on stderr
};

class BadArguments : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadArguments, SayWhatIsWrongInOneLineAndWriteNothing) {
    const TemporaryFolder temporary;
    const std::string folder = temporary.path.string();
    std::vector<std::string> arguments;
    for (std::string argument : GetParam().arguments) {
        if (const auto at = argument.find('@'); at != std::string::npos) argument.replace(at, 1, folder);
        arguments.push_back(argument);
    }

    const ToolRun run = run_tool(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("twin-export: ")) << run.err;
    std::string message = GetParam().message;
    if (const auto at = message.find('@'); at != std::string::npos) message.replace(at, 1, folder);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n"));
    EXPECT_TRUE(temporary.names().empty()) << run.err;
}

const std::string orvante_range = "orvante's velocity must be one it shows, 0.01 to 0.99";
const std::string pelumis_range = "pelumis's velocity must be one it shows, 0.10 to 0.90 in steps of 0.1";

INSTANTIATE_TEST_SUITE_P(
    Tool, BadArguments,
    ::testing::Values(
        BadCase{{}, "name a program"}, BadCase{{"--velocity", "0.75", "-o", "@/a.png"}, "name a program"},
        BadCase{{"zorvante", "--velocity", "0.75", "-o", "@/a.png"}, "unknown program \"zorvante\""},
        BadCase{{"orvante", "pelumis", "--velocity", "0.75", "-o", "@/a.png"}, "unexpected argument \"pelumis\""},
        BadCase{{"orvante", "--velocity", "0.755", "-o", "@/a.png"}, orvante_range + " (not \"0.755\")"},
        BadCase{{"orvante", "--velocity", "0.00", "-o", "@/a.png"}, orvante_range},
        BadCase{{"orvante", "--velocity", "1.00", "-o", "@/a.png"}, orvante_range},
        BadCase{{"orvante", "--velocity", "1", "-o", "@/a.png"}, orvante_range},
        BadCase{{"orvante", "--velocity", "0.6c", "-o", "@/a.png"}, orvante_range},
        BadCase{{"orvante", "--velocity", " 0.6", "-o", "@/a.png"}, orvante_range},
        BadCase{{"orvante", "--velocity", "0,6", "-o", "@/a.png"}, orvante_range},
        BadCase{{"orvante", "--velocity", "6e-1", "-o", "@/a.png"}, orvante_range},
        BadCase{{"orvante", "--velocity", "nan", "-o", "@/a.png"}, orvante_range},
        BadCase{{"orvante", "--velocity=inf", "-o", "@/a.png"}, orvante_range},
        BadCase{{"pelumis", "--velocity", "0.85", "-o", "@/a.png"}, pelumis_range + " (not \"0.85\")"},
        BadCase{{"pelumis", "--velocity", "0.95", "-o", "@/a.png"}, pelumis_range},
        BadCase{{"pelumis", "--velocity", "0.0", "-o", "@/a.png"}, pelumis_range},
        BadCase{{"pelumis", "--velocity", "1.0", "-o", "@/a.png"}, pelumis_range},
        BadCase{{"orvante", "--velocity"}, "--velocity needs a value"},
        BadCase{{"orvante", "--velocity", "-o", "@/a.png"}, "--velocity needs a value"},
        BadCase{{"orvante", "--velocity=", "-o", "@/a.png"}, "--velocity needs a value"},
        BadCase{{"orvante", "--velocity", "0.75", "-o"}, "-o needs a value"},
        BadCase{{"pelumis", "--velocity", "0.8", "--gif"}, "--gif needs a value"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--scale"}, "--scale needs a value"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--colour"}, "unknown option \"--colour\""},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "-x"}, "unknown option \"-x\""},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--print=yes"}, "unknown option \"--print=yes\""},
        BadCase{{"orvante", "--velocity", "0.75", "--velocity", "0.5", "-o", "@/a.png"}, "--velocity is given twice"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "-o", "@/b.png"}, "-o is given twice"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--scale", "9"}, "--scale takes a whole number from 1 to 8 (not \"9\")"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--scale", "0"}, "--scale takes a whole number"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--scale", "2.5"}, "--scale takes a whole number"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--scale", "02"}, "--scale takes a whole number"},
        BadCase{{"orvante", "-o", "@/a.png"}, "give --velocity V, or --all"},
        BadCase{{"orvante", "--velocity", "0.75", "--all", "-o", "@"}, "either --velocity or --all"},
        BadCase{{"orvante", "--velocity", "0.75"}, "give -o FILE.png"},
        BadCase{{"pelumis", "--velocity", "0.8"}, "give -o FILE.png or --gif FILE.gif"},
        BadCase{{"orvante", "--velocity", "0.75", "--gif", "@/a.gif"}, "orvante draws a still picture"},
        BadCase{{"pelumis", "--all", "--gif", "@/a.gif", "-o", "@"}, "--gif takes one --velocity"},
        BadCase{{"orvante", "--all"}, "--all needs -o FOLDER"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.gif"}, "-o takes a file name ending in .png"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/"}, "-o takes a file name ending in .png"},
        BadCase{{"pelumis", "--velocity", "0.8", "--gif", "@/a.png"}, "--gif takes a file name ending in .gif"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/missing/a.png"}, "the folder \"@/missing\" does not exist"},
        BadCase{{"pelumis", "--velocity", "0.8", "-o", "@/a.png", "--gif", "@/missing/a.gif"}, "does not exist"},
        BadCase{{"orvante", "--all", "-o", "@/missing"}, "does not exist"},
        BadCase{{"orvante", "--all", "-o", "/dev/null"}, "\"/dev/null\" is not a folder"}));

// Root may write anywhere, so this runs only for ordinary users.
TEST(BadFolders, ReadOnlyFolderIsRefusedBeforeAnythingRuns) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const TemporaryFolder temporary;
    const std::string name = temporary.path.string();
    chmod(name.c_str(), 0555);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"orvante", "--velocity", "0.75", "-o", name + "/a.png"},
          std::vector<std::string>{"orvante", "--all", "-o", name}}) {
        const ToolRun run = run_tool(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("cannot write to the folder"), std::string::npos) << run.err;
    }
    chmod(name.c_str(), 0755);
    EXPECT_TRUE(temporary.names().empty());
}

struct VelocityText {
    std::string program;
    std::string text;
    int hundredths;
};

class ReadVelocity : public ::testing::TestWithParam<VelocityText> {};

TEST_P(ReadVelocity, AsTheProgramShowsIt) {
    const VelocityText& c = GetParam();
    EXPECT_EQ(parse_velocity(*find_program(c.program), c.text), c.hundredths);
}

INSTANTIATE_TEST_SUITE_P(Programs, ReadVelocity,
                         ::testing::Values(VelocityText{"orvante", "0.75", 75}, VelocityText{"orvante", ".75", 75},
                                           VelocityText{"orvante", "0.7", 70}, VelocityText{"orvante", "0.01", 1},
                                           VelocityText{"orvante", "0.99", 99}, VelocityText{"pelumis", "0.8", 80},
                                           VelocityText{"pelumis", "0.80", 80}, VelocityText{"pelumis", "0.1", 10},
                                           VelocityText{"pelumis", "0.90", 90}));

}  // namespace
