// Mistakes on the command line and unwritable places: one line each, exit
// status 2, and nothing written.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "borrowed_ids.h"
#include "case_name.h"
#include "programs.h"
#include "read_back.h"

namespace {

// A row's arguments leave out the tool's own name and begin with the program. Just the first "@"
// in an argument or in the message is replaced, so a row can name the folder once in each of them.
struct BadCase {
    std::vector<std::string> arguments;  // "@" stands for the test's folder
    std::string message;                 // part of the one line on stderr
};

class BadArguments : public ::testing::TestWithParam<BadCase> {};

// Each row runs the built tool once against a folder made for that row, so a file left behind by a
// refused command shows up in the folder's names. The checks on stderr together demand one
// complete line that begins with the tool's name and contains the row's text.
TEST_P(BadArguments, SayWhatIsWrongInOneLineAndWriteNothing) {
    const TemporaryFolder temporary;
    const std::string folder = temporary.path.string();
    std::vector<std::string> arguments;
    // The loop variable is a copy because the parameter is const and shared by the whole row.
    for (std::string argument : GetParam().arguments) {
        // The one character "@" is cut out and the folder's path put in its place: with a folder
        // /tmp/t, "@/a.png" becomes "/tmp/t/a.png" and a bare "@" becomes "/tmp/t". An argument
        // without "@" goes through as it stands.
        if (const auto at = argument.find('@'); at != std::string::npos) argument.replace(at, 1, folder);
        arguments.push_back(argument);
    }

    const ToolRun run = run_tool(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("twin-export: ")) << run.err;
    std::string message = GetParam().message;
    if (const auto at = message.find('@'); at != std::string::npos) message.replace(at, 1, folder);
    // The text is searched for rather than compared whole, since many rows give a fragment. The
    // row with thirty digits, for one, checks just "is above 0.99" and leaves out the value that
    // is quoted before it.
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    // One newline here and a newline at the very end in the next check make exactly one finished
    // line. Two lines with the last unfinished would pass this count and fail there. It also
    // catches a raw line break from an argument: "orvante\nx" has to come back escaped, or the
    // count would be 2.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n"));
    // The rows with --all name this folder itself as the place to write, and the others name files
    // in it, so one look at the folder covers both.
    EXPECT_TRUE(temporary.names().empty()) << run.err;
}

// The rule texts are the fixed beginning of several messages. Rows add the bracketed reason to
// them, so a change in the tool's wording is followed here in one place.
const std::string orvante_rule = "orvante's velocity is one it shows, 0.01 to 0.99, with at most two decimals";
// A value can break this rule in three ways: range, step and decimals. The row with 0.85 keeps the
// range and has two decimals, so the step alone is what refuses it.
const std::string pelumis_rule =
    "pelumis's velocity is one it shows, 0.10 to 0.90 in steps of 0.1, with at most two decimals";
// The rule is about the value and not its spelling: 2.5 is refused as not whole, while the
// spellings "2.0" and "02" are accepted in export_test.cpp.
const std::string scale_rule = "--scale takes a whole number from 1 to 8";
const std::string hold_rule = "--hold takes seconds from 0 to 60, with at most two decimals";
// The name comes to 260 bytes with its ending, more than the 255 that Linux allows for a single
// name. The row with 5000 letters is about the other limit, the 4096 bytes of a whole path.
const std::string long_name = std::string(256, 'n') + ".png";

// A row about a value has a good program and output file around it, so no other mistake can
// explain the refusal. A word after --velocity that is an option, such as "-o" or "--all", leaves
// the value missing, but "-0.5" is taken as the value and refused as negative. Two spellings of an
// option count as the same one: -o followed by --output is "-o is given twice", and --output
// without a value is reported as -o.
INSTANTIATE_TEST_SUITE_P(
    Tool, BadArguments,
    ::testing::Values(
        BadCase{{}, "name a program"}, BadCase{{"--velocity", "0.75", "-o", "@/a.png"}, "name a program"},
        BadCase{{"zorvante", "--velocity", "0.75", "-o", "@/a.png"}, "unknown program \"zorvante\""},
        BadCase{{"orvante\nx", "--velocity", "0.75", "-o", "@/a.png"}, "unknown program \"orvante\\x0Ax\""},
        BadCase{{"orvante", "pelumis", "--velocity", "0.75", "-o", "@/a.png"}, "unexpected argument \"pelumis\""},
        BadCase{{"orvante", "--velocity", "0.755", "-o", "@/a.png"},
                orvante_rule + " (\"0.755\" has more than two decimals)"},
        BadCase{{"orvante", "--velocity", "0.7501", "-o", "@/a.png"},
                orvante_rule + " (\"0.7501\" has more than two decimals)"},
        BadCase{{"orvante", "--velocity", "-0.5", "-o", "@/a.png"}, orvante_rule + " (\"-0.5\" is negative)"},
        BadCase{{"orvante", "--velocity", "0.00", "-o", "@/a.png"}, orvante_rule + " (\"0.00\" is below 0.01)"},
        BadCase{{"orvante", "--velocity", "1.00", "-o", "@/a.png"}, orvante_rule + " (\"1.00\" is above 0.99)"},
        BadCase{{"orvante", "--velocity", "1", "-o", "@/a.png"}, orvante_rule + " (\"1\" is above 0.99)"},
        BadCase{{"orvante", "--velocity", "123456789012345678901234567890", "-o", "@/a.png"}, "is above 0.99"},
        BadCase{{"orvante", "--velocity", " 0.6", "-o", "@/a.png"}, orvante_rule + " (\" 0.6\" is not a number)"},
        BadCase{{"orvante", "--velocity", "0,6", "-o", "@/a.png"}, "(\"0,6\" is not a number)"},
        BadCase{{"orvante", "--velocity", "6e-1", "-o", "@/a.png"}, "(\"6e-1\" is not a number)"},
        BadCase{{"orvante", "--velocity", "+0.6", "-o", "@/a.png"}, "(\"+0.6\" is not a number)"},
        BadCase{{"orvante", "--velocity", "0.6cc", "-o", "@/a.png"}, "(\"0.6cc\" is not a number)"},
        BadCase{{"orvante", "--velocity", "c", "-o", "@/a.png"}, "(\"c\" is not a number)"},
        BadCase{{"orvante", "--velocity", ".", "-o", "@/a.png"}, "(\".\" is not a number)"},
        BadCase{{"orvante", "--velocity", "nan", "-o", "@/a.png"}, "(\"nan\" is not a number)"},
        BadCase{{"orvante", "--velocity=inf", "-o", "@/a.png"}, "(\"inf\" is not a number)"},
        BadCase{{"pelumis", "--velocity", "0.85", "-o", "@/a.png"},
                pelumis_rule + " (\"0.85\" is between two of its steps)"},
        BadCase{{"pelumis", "--velocity", "0.95", "-o", "@/a.png"}, pelumis_rule + " (\"0.95\" is above 0.90)"},
        BadCase{{"pelumis", "--velocity", "0.0", "-o", "@/a.png"}, pelumis_rule + " (\"0.0\" is below 0.10)"},
        BadCase{{"pelumis", "--velocity", "1.0", "-o", "@/a.png"}, pelumis_rule},
        BadCase{{"orvante", "--velocity"}, "--velocity needs a value"},
        BadCase{{"orvante", "--velocity", "-o", "@/a.png"}, "--velocity needs a value before \"-o\""},
        BadCase{{"orvante", "--velocity", "--all", "-o", "@/a.png"}, "--velocity needs a value before \"--all\""},
        BadCase{{"orvante", "--velocity=", "-o", "@/a.png"}, "--velocity needs a value"},
        BadCase{{"orvante", "--velocity", "0.75", "-o"}, "-o needs a value"},
        BadCase{{"orvante", "--velocity", "0.75", "--output"}, "-o needs a value"},
        BadCase{{"pelumis", "--velocity", "0.8", "--gif"}, "--gif needs a value"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--scale"}, "--scale needs a value"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--colour"}, "unknown option \"--colour\""},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "-x"}, "unknown option \"-x\""},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--print=yes"},
                "--print takes no value (not \"--print=yes\")"},
        BadCase{{"orvante", "--velocity", "0.75", "--velocity", "0.5", "-o", "@/a.png"}, "--velocity is given twice"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "-o", "@/b.png"}, "-o is given twice"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--output", "@/b.png"}, "-o is given twice"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--print", "--print"}, "--print is given twice"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "-q", "--quiet"}, "--quiet is given twice"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--palette", "paper"},
                "--palette is standard, colour-safe, light or light-colour-safe (not \"paper\")"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--palette"}, "--palette needs a value"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--print", "--palette", "standard"},
                "--print is --palette light; give one of them, not --print with --palette standard"},
        BadCase{{"orvante", "--all", "--all", "-o", "@"}, "--all is given twice"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--scale", "9"}, scale_rule + " (\"9\" is above 8)"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--scale", "0"}, scale_rule + " (\"0\" is below 1)"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--scale", "-1"},
                scale_rule + " (\"-1\" is negative)"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--scale", "2.5"},
                scale_rule + " (\"2.5\" is not whole)"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.png", "--scale", "x2"},
                scale_rule + " (\"x2\" is not a number)"},
        BadCase{{"pelumis", "--velocity", "0.8", "--gif", "@/a.gif", "--hold", "61"},
                hold_rule + " (\"61\" is above 60)"},
        BadCase{{"pelumis", "--velocity", "0.8", "--gif", "@/a.gif", "--hold", "-1"},
                hold_rule + " (\"-1\" is negative)"},
        BadCase{{"pelumis", "--velocity", "0.8", "--gif", "@/a.gif", "--hold", "1.005"},
                hold_rule + " (\"1.005\" has more than two decimals)"},
        BadCase{{"pelumis", "--velocity", "0.8", "-o", "@/a.png", "--hold", "3"}, "--hold is for the GIF's last frame"},
        BadCase{{"orvante", "--velocity", "0.75", "--all", "-o", "@"}, "either --velocity or --all"},
        BadCase{{"orvante", "--velocity", "0.75"}, "give -o FILE.png"},
        BadCase{{"pelumis", "--velocity", "0.8"}, "give -o FILE.png or --gif FILE.gif"},
        BadCase{{"orvante", "--velocity", "0.75", "--gif", "@/a.gif"}, "orvante draws a still picture"},
        BadCase{{"pelumis", "--all", "--gif", "@/a.gif", "-o", "@"}, "--gif takes one --velocity"},
        BadCase{{"orvante", "--all"}, "--all needs -o FOLDER"},
        BadCase{{"orvante", "--all", "-o", "-"}, "not to standard output"},
        BadCase{{"pelumis", "--velocity", "0.8", "-o", "-", "--gif", "-"}, "cannot both go to standard output"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/a.gif"}, "-o takes a file name ending in .png"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/"}, "-o takes a file name ending in .png"},
        BadCase{{"pelumis", "--velocity", "0.8", "--gif", "@/a.png"}, "--gif takes a file name ending in .gif"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/missing/a.png"}, "the folder @/missing does not exist"},
        BadCase{{"pelumis", "--velocity", "0.8", "-o", "@/a.png", "--gif", "@/missing/a.gif"}, "does not exist"},
        BadCase{{"orvante", "--all", "-o", "@/missing"}, "does not exist"},
        BadCase{{"orvante", "--all", "-o", "/dev/null"}, "/dev/null is not a folder"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/" + long_name}, "is longer than the"},
        BadCase{{"orvante", "--velocity", "0.75", "-o", "@/" + std::string(5000, 'd') + "/a.png"},
                "longer than the system allows"},
        // The tool's own /proc/PID, which every user is told of alike.
        BadCase{{"orvante", "--velocity", "0.75", "-o", "/proc/self/a.png"}, "the folder /proc/"}),
    [](const ::testing::TestParamInfo<BadCase>& case_info) {
        // Several rows expect the same message, "name a program" among them, and googletest
        // refuses two tests of one name, so the row's index goes in as well.
        return twin_test::case_name(case_info.param.message, case_info.index);
    });

// The kernel's own folders, as the tool tells the user who runs it: root,
// whom no folder's mode stops, that they take no files, or that they are on
// a read-only file system where /sys is mounted so (as in many containers);
// any other user, that they may not write there.
struct KernelFolderCase {
    // Used as the test's name without any change, so it has to be unique among the rows and made
    // of letters, digits or underscores.
    std::string name;
    std::vector<std::string> arguments;
    // The folder the message is to name. For a single picture it is the parent of the file asked
    // for, /proc for /proc/a.png; for --all it is the argument itself.
    std::string folder;
};

class KernelFolders : public ::testing::TestWithParam<KernelFolderCase> {};

// What the line says before the folder's name, and after it.
std::pair<std::string, std::string> message_for_this_user(const std::string& folder) {
    // The effective user is asked for because that is the one whose rights the system checks when
    // a file is made. This is the test's own user, and it stands for the tool's because the test
    // below runs the tool without choosing another.
    if (geteuid() != 0) return {"cannot write to the folder ", ""};
    // The word struct is needed here: statvfs is also the name of the function called next, and
    // without it the name would mean the function.
    struct statvfs file_system{};
    // The flags mean something only after a successful call, so the result is tested first. If the
    // call fails, the answer falls through to the message for a folder that takes no files.
    if (statvfs(folder.c_str(), &file_system) == 0 && (file_system.f_flag & ST_RDONLY) != 0)
        return {"the folder ", " is on a read-only file system"};
    return {"the folder ", " takes no files (like /proc and /sys)"};
}

// The expected words depend on who runs the tests and on how /sys is mounted, so they are worked
// out during the test and not written in the table.
TEST_P(KernelFolders, SayWhyNothingGoesThereInOneLine) {
    const KernelFolderCase& c = GetParam();
    const ToolRun run = run_tool(c.arguments);
    const auto [before, after] = message_for_this_user(c.folder);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("twin-export: ")) << run.err;
    // The folder has to follow directly on the first half of the message. A line naming /sys where
    // /sys/kernel is expected therefore fails.
    EXPECT_NE(run.err.find(before + c.folder), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(after), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// The rows cover a file directly in a kernel folder, a file one level further down, and --all
// pointed at such a folder.
INSTANTIATE_TEST_SUITE_P(
    Tool, KernelFolders,
    ::testing::Values(KernelFolderCase{"Proc", {"orvante", "--velocity", "0.75", "-o", "/proc/a.png"}, "/proc"},
                      KernelFolderCase{
                          "SysKernel", {"orvante", "--velocity", "0.75", "-o", "/sys/kernel/a.png"}, "/sys/kernel"},
                      KernelFolderCase{"SysForAll", {"orvante", "--all", "-o", "/sys"}, "/sys"}),
    [](const auto& case_info) { return case_info.param.name; });

// The shell's working folder removed under it: said so, whichever way the
// tool is told to write there.
TEST(BadFolders, DeletedWorkingFolderIsNamedAsSuch) {
    const TemporaryFolder temporary;
    // This is just a path so far; the folder itself is made anew in each round below.
    const std::string gone = temporary.file("gone");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"orvante", "--velocity", "0.75", "-o", "a.png"},
          std::vector<std::string>{"pelumis", "--velocity", "0.7", "--gif", "a.gif"},
          std::vector<std::string>{"orvante", "--all", "-o", "."},
          std::vector<std::string>{"orvante", "--all", "-o", "./"}}) {
        // create_directory returns true only if it made the folder, so a folder left from the
        // round before stops the test here.
        ASSERT_TRUE(std::filesystem::create_directory(gone));
        // All four commands name their output relative to the working folder, so there is no other
        // folder that the tool could turn to or blame.
        const ToolRun run = run_tool(arguments, {.folder = gone, .folder_deleted = true});
        EXPECT_EQ(run.status, 2) << arguments.back();
        // The whole text is compared, which is possible because this message holds no path that
        // changes from run to run.
        EXPECT_EQ(run.err, "twin-export: the working folder has been deleted\n");
        // The tool must not bring the folder back in order to write there. This also leaves the
        // way free for the next round to create it.
        EXPECT_FALSE(std::filesystem::exists(gone));
    }
}

// Root writes into read-only folders, so under root the tool runs as nobody.
TEST(BadFolders, ReadOnlyFolderIsRefusedBeforeAnythingRuns) {
    ToolSetting setting;
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        // GTEST_SKIP leaves the test function at once, before a folder is made or its mode
        // changed.
        if (nobody == nullptr) GTEST_SKIP() << "running as root, and there is no user nobody to run the tool as";
        // Both ids are taken from the record right away, since getpwnam may use the same storage
        // again on its next call.
        setting.user = OrdinaryUser{nobody->pw_uid, nobody->pw_gid};
    }
    const TemporaryFolder temporary;
    const std::string name = temporary.path.string();
    // Everyone keeps the rights to read and to enter, so a user who does not own the folder still
    // gets as far as it and lacks nothing but the right to write.
    chmod(name.c_str(), 0555);
    // A file inside the folder and --all into the folder have to meet the same refusal.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"orvante", "--velocity", "0.75", "-o", name + "/a.png"},
          std::vector<std::string>{"orvante", "--all", "-o", name}}) {
        const ToolRun run = run_tool(arguments, setting);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("cannot write to the folder"), std::string::npos) << run.err;
    }
    // The checks in the loop are EXPECT and not ASSERT, so this line is reached after a mismatch
    // too and the folder does not stay read-only.
    chmod(name.c_str(), 0755);
    EXPECT_TRUE(temporary.names().empty());
}

// A velocity spelled as a user might type it, and as the program shows it.
struct Spelling {
    std::string program;
    std::string typed;
    std::string shown;
};

// These are the accepted neighbours of the refused values above: 0.7501 is an error while 0.750 is
// 0.75, and 0.6cc is an error while 0.6c is 0.60.
class VelocitySpelling : public ::testing::TestWithParam<Spelling> {};

// The tool itself, given each spelling, writes the very picture it writes
// for the velocity as the program shows it.
TEST_P(VelocitySpelling, WritesThePictureOfTheVelocityShown) {
    const Spelling& c = GetParam();
    const TemporaryFolder temporary;
    // The two runs write under different names, so that the second cannot replace the picture it
    // is compared with.
    const ToolRun typed = run_tool({c.program, "--velocity", c.typed, "-o", temporary.file("typed.png"), "-q"});
    // Both statuses are asserted because file_contents gives an empty string for a file that is
    // not there, and two missing pictures would compare equal.
    ASSERT_EQ(typed.status, 0) << typed.err;
    const ToolRun shown = run_tool({c.program, "--velocity", c.shown, "-o", temporary.file("shown.png"), "-q"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(file_contents(temporary.file("typed.png")), file_contents(temporary.file("shown.png")));
}

// The spellings drop the leading zero, add zeros in front or behind, or end in c or C. "00.7500c"
// does several of these at once: without its extra zeros and its letter it is 0.75.
INSTANTIATE_TEST_SUITE_P(Programs, VelocitySpelling,
                         ::testing::Values(Spelling{"orvante", ".75", "0.75"}, Spelling{"orvante", "0.750", "0.75"},
                                           Spelling{"orvante", "0.75c", "0.75"}, Spelling{"orvante", "0.75C", "0.75"},
                                           Spelling{"orvante", "00.7500c", "0.75"}, Spelling{"orvante", "0.6c", "0.60"},
                                           Spelling{"orvante", "0.7", "0.70"}, Spelling{"orvante", ".01", "0.01"},
                                           Spelling{"orvante", "0.990", "0.99"}, Spelling{"pelumis", "0.80c", "0.80"},
                                           Spelling{"pelumis", ".800", "0.80"}, Spelling{"pelumis", "0.8", "0.80"},
                                           Spelling{"pelumis", ".1", "0.10"}, Spelling{"pelumis", "0.9C", "0.90"}),
                         [](const auto& case_info) {
                             return twin_test::case_name(case_info.param.program + " " + case_info.param.typed,
                                                         case_info.index);
                         });

}  // namespace

// Real and effective ids as a plain run, a setuid and a setgid program have them.
struct Ids {
    // The real id tells who started the program and the effective id whose rights it has. A setuid
    // program started by another user differs in the first pair, a setgid program in the second.
    uid_t real_uid, effective_uid;
    gid_t real_gid, effective_gid;
    // The answer expected from runs_with_borrowed_ids: true as soon as either pair differs.
    bool borrowed;
};

TEST(BorrowedIds, OnlyTheCallersOwnIdsMayRun) {
    // Root running as itself, 0/0 in both pairs, borrows nothing. Real 0 with effective 1000
    // counts as borrowed although it has fewer rights than its caller, because what matters is
    // that the ids differ and not which is stronger. The last two rows differ in the group alone
    // and in both pairs.
    for (const Ids& ids : {Ids{1000, 1000, 1000, 1000, false}, Ids{0, 0, 0, 0, false}, Ids{1000, 0, 1000, 1000, true},
                           Ids{0, 1000, 0, 0, true}, Ids{1000, 1000, 1000, 0, true}, Ids{1000, 1001, 1000, 1001, true}})
        EXPECT_EQ(runs_with_borrowed_ids(ids.real_uid, ids.effective_uid, ids.real_gid, ids.effective_gid),
                  ids.borrowed)
            << ids.real_uid << "/" << ids.effective_uid << " " << ids.real_gid << "/" << ids.effective_gid;
}

// Root's copy made setuid or setgid, run by nobody, in a folder nobody may
// write to: refused before a file is made.
TEST(BorrowedIds, SetuidAndSetgidCopiesAreRefusedBeforeAnythingIsWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a setuid copy owned by another user than the caller";
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "there is no user nobody to run the copy as";
    const TemporaryFolder temporary;
    // The user called nobody is given the right to write here, so an empty folder at the end shows
    // that the tool refused and not that the system stopped it.
    chmod(temporary.path.c_str(), 0777);
    // In octal, the leading 4 is the setuid bit and the leading 2 the setgid bit. The 755 below
    // them lets every user run the copy, which a caller who does not own it needs.
    for (const mode_t copy_mode : {mode_t{04755}, mode_t{02755}}) {
        const ToolRun run = run_tool({"orvante", "--velocity", "0.75", "-o", temporary.file("a.png")},
                                     {.user = OrdinaryUser{nobody->pw_uid, nobody->pw_gid}, .copy_mode = copy_mode});
        // std::oct makes a failure show the mode as it is written above, 4755 and not 2541.
        EXPECT_EQ(run.status, 2) << std::oct << copy_mode;
        EXPECT_EQ(run.err,
                  "twin-export: refuses to run setuid or setgid (its rights would be its owner's, not yours)\n");
        EXPECT_TRUE(run.out.empty());
        EXPECT_TRUE(temporary.names().empty());
    }
}
