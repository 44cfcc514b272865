// Files are written whole or not at all: when the write fails, when the
// process is killed, with names of every valid length, through links, and
// two at a time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "output_files.h"
#include "read_back.h"

namespace {

// Captures by value, so the returned writer owns its copy of the text and can outlive the
// arguments. With succeeds false it still writes the whole text before giving up, so a failing
// case leaves a filled temporary file to clean up, not an empty one. A short write returns false
// and leaves why untouched.
FileWriter writing(const std::string& text, bool succeeds = true) {
    return [=](int fd, std::string& why) {
        if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
        if (!succeeds) why = "the encoder gave up";
        return succeeds;
    };
}

// Prepares files through write_files itself, with its default temporaries and no faults, whatever
// way the test is running with. ASSERT_TRUE needs a void function and returns from this one alone,
// so after a failure here the calling test is marked failed but carries on.
void put(const std::string& path, const std::string& text) {
    std::string error;
    std::vector<WrittenFile> written;
    ASSERT_TRUE(write_files({{path, writing(text)}}, written, error)) << error;
}

// Follows symbolic links, so for a link this gives the mode of the file it leads to. The value
// holds permission bits without the file type, which lets tests compare it directly with numbers
// such as 0640.
mode_t permissions(const std::string& path) { return static_cast<mode_t>(std::filesystem::status(path).permissions()); }

// Each test runs once per way of making temporary files: the parameter reaches write_files through
// write_one or an explicit GetParam(). The results expected are the same for both ways.
class OutputFiles : public ::testing::TestWithParam<TemporaryFiles> {
protected:
    bool write_one(const std::string& path, FileWriter writer) {
        return write_files({{path, std::move(writer)}}, written, error, GetParam());
    }

    // Must stay above target: members are initialised in the order they are declared, and target
    // asks the folder for its path.
    TemporaryFolder folder;
    std::string target = folder.file("picture.png");
    std::vector<WrittenFile> written;
    std::string error;
};

TEST_P(OutputFiles, ReplaceTheTargetOnlyWhenComplete) {
    ASSERT_TRUE(write_one(target, writing("old"))) << error;
    ASSERT_EQ(written.size(), 1u);
    EXPECT_FALSE(written[0].replaced);
    // The text reaches the temporary file before the writer reports failure, so the checks below
    // show that neither the old content nor the folder's list of names was touched. The writer's
    // own reason ends up after the path in the message.
    EXPECT_FALSE(write_one(target, writing("half of the new", false)));
    EXPECT_EQ(error, "cannot write " + target + ": the encoder gave up");
    EXPECT_EQ(file_contents(target), "old");
    EXPECT_EQ(folder.names(), std::set<std::string>{"picture.png"});

    ASSERT_TRUE(write_one(target, writing("new"))) << error;
    // The first write left false in this place, so reading true at index 0 also shows that
    // write_files starts the list afresh on each call and does not append to it.
    EXPECT_TRUE(written[0].replaced);
    EXPECT_EQ(file_contents(target), "new");
    EXPECT_EQ(folder.names(), std::set<std::string>{"picture.png"});
}

TEST_P(OutputFiles, NewFilesGetTheUsualPermissionsAndReplacedOnesKeepTheirs) {
    ASSERT_TRUE(write_one(target, writing("x"))) << error;
    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the expected mode is 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(permissions(target), 0666 & ~mask);

    chmod(target.c_str(), 0640);
    ASSERT_TRUE(write_one(target, writing("y"))) << error;
    EXPECT_EQ(permissions(target), 0640u);
    // A second mode rules out a lucky match: under a mask of 027 a brand new file would get 0640
    // too, and the check above would pass without anything being kept. The same mask cannot give
    // 0604.
    chmod(target.c_str(), 0604);
    ASSERT_TRUE(write_one(target, writing("z"))) << error;
    EXPECT_EQ(permissions(target), 0604u);
    EXPECT_EQ(file_contents(target), "z");
}

TEST_P(OutputFiles, WriteThroughASymbolicLinkToItsTarget) {
    std::filesystem::create_directory(folder.path / "real");
    // Relative link targets are resolved from the folder that holds the link. The chain is
    // link-to-link.png, link.png, real/picture.png, and the last does not exist yet, so the first
    // write has to create a file at the end of a dangling chain.
    std::filesystem::create_symlink("real/picture.png", folder.path / "link.png");
    std::filesystem::create_symlink("link.png", folder.path / "link-to-link.png");
    const std::string link = folder.file("link-to-link.png");

    ASSERT_TRUE(write_one(link, writing("through a dangling link"))) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path / "link-to-link.png"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path / "link.png"));
    EXPECT_EQ(file_contents(folder.file("real/picture.png")), "through a dangling link");

    chmod(folder.file("real/picture.png").c_str(), 0600);
    ASSERT_TRUE(write_one(link, writing("again"))) << error;
    EXPECT_TRUE(written[0].replaced);
    // The list reports the name the caller gave, not the file the links led to.
    EXPECT_EQ(written[0].path, link);
    EXPECT_EQ(file_contents(folder.file("real/picture.png")), "again");
    EXPECT_EQ(permissions(folder.file("real/picture.png")), 0600u);
    // names() lists the top level, where a temporary file or a link replaced by a plain file would
    // show up; the picture itself is inside "real".
    EXPECT_EQ(folder.names(), (std::set<std::string>{"real", "link.png", "link-to-link.png"}));
}

// A file name may have at most 255 bytes on common Linux file systems. A temporary name formed by
// adding a few characters to the target's would fail near that limit, so the lengths just below it
// and the limit itself are tried.
TEST_P(OutputFiles, NamesOfEveryValidLengthWork) {
    std::vector<std::string> names;
    // The ending takes 4 bytes, so length 255 means 251 letters and ".png".
    for (std::size_t length = 248; length <= 255; ++length) names.push_back(std::string(length - 4, 'a') + ".png");
    std::string cjk;
    // With the ending this name has 249 + 4 = 253 bytes but just 87 characters, so code that
    // counted or cut characters in place of bytes would go wrong here.
    for (int i = 0; i < 83; ++i) cjk += "\xE5\xAD\x97";  // 83 three-byte characters, 249 bytes
    names.push_back(cjk + ".png");
    for (const std::string& name : names) {
        // The two writes take different routes: the first gives a new name to a file, the second
        // has to deal with one already there.
        ASSERT_TRUE(write_one(folder.file(name), writing("new"))) << name.size() << ": " << error;
        ASSERT_TRUE(write_one(folder.file(name), writing("replaced"))) << name.size() << ": " << error;
        EXPECT_EQ(file_contents(folder.file(name)), "replaced");
    }
    EXPECT_EQ(folder.names(), std::set<std::string>(names.begin(), names.end()));
}

TEST_P(OutputFiles, TwoFilesChangeTogetherOrNotAtAll) {
    const std::string other = folder.file("picture.gif");
    // The PNG's writer succeeds and the GIF's fails, so the PNG must stay without its final name
    // until both contents are complete.
    EXPECT_FALSE(write_files({{target, writing("png")}, {other, writing("gif", false)}}, written, error, GetParam()));
    EXPECT_TRUE(folder.names().empty()) << "the new PNG is not named when the GIF fails";

    // The same failure again, now with old files in place: this time it is their contents that
    // must survive, not the absence of names.
    put(target, "old png");
    put(other, "old gif");
    EXPECT_FALSE(write_files({{target, writing("png")}, {other, writing("gif", false)}}, written, error, GetParam()));
    EXPECT_EQ(file_contents(target), "old png");
    EXPECT_EQ(file_contents(other), "old gif");

    ASSERT_TRUE(write_files({{target, writing("png")}, {other, writing("gif")}}, written, error, GetParam())) << error;
    EXPECT_EQ(file_contents(target), "png");
    EXPECT_EQ(file_contents(other), "gif");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"picture.png", "picture.gif"}));
}

TEST_P(OutputFiles, AFolderRenamedDuringTheWriteGetsTheFileAndNothingElse) {
    std::filesystem::create_directory(folder.path / "before");
    const std::string path = folder.file("before/picture.png");
    // By the time the writer returns, the path given no longer exists. The write can succeed only
    // if the file is named relative to the folder found beforehand, not by looking the path up
    // again.
    ASSERT_TRUE(write_one(path, [&](int fd, std::string&) {
        std::filesystem::rename(folder.path / "before", folder.path / "after");
        return write(fd, "x", 1) == 1;
    })) << error;
    EXPECT_EQ(file_contents(folder.file("after/picture.png")), "x");
    EXPECT_EQ(folder.names(), std::set<std::string>{"after"});
    // names() showed the outer folder alone, so the entries inside "after" are counted separately;
    // a count of 2 would mean a leftover temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path / "after"), {}), 1);
}

TEST_P(OutputFiles, AFileRemovedOrMadeDuringTheWriteIsListedAsItWas) {
    put(target, "old");
    chmod(target.c_str(), 0600);
    // The old file, mode 0600, is there when the write starts and gone when the new one is named.
    // Both replaced and the permissions must follow the later state: nothing was replaced, and the
    // mode is that of a new file.
    ASSERT_TRUE(write_one(target, [&](int fd, std::string&) {
        std::filesystem::remove(target);
        return write(fd, "x", 1) == 1;
    })) << error;
    EXPECT_FALSE(written[0].replaced);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(permissions(target), 0666 & ~mask);

    std::filesystem::remove(target);
    ASSERT_TRUE(write_one(target, [&](int fd, std::string&) {
        // This runs a complete write_files call inside the writer of another one, so the inner
        // file has its name before the outer one is named. The outer write then replaces it and
        // has to say so.
        put(target, "made meanwhile");
        chmod(target.c_str(), 0640);
        return write(fd, "y", 1) == 1;
    })) << error;
    EXPECT_TRUE(written[0].replaced);
    EXPECT_EQ(file_contents(target), "y");
    // A file that took the name after the check lends the new one nothing.
    EXPECT_EQ(permissions(target), 0666 & ~mask);
    EXPECT_EQ(folder.names(), std::set<std::string>{"picture.png"});
}

TEST_P(OutputFiles, ALinkSwappedDuringTheWriteDoesNotRedirectIt) {
    std::filesystem::create_directory(folder.path / "checked");
    std::filesystem::create_directory(folder.path / "victim");
    put(folder.file("victim/picture.png"), "victim");
    std::filesystem::create_symlink("checked/picture.png", folder.path / "link.png");
    // The link leads to "checked" when the write begins and to "victim" before it ends. Where it
    // leads is settled before the writer runs, so the swap must have no effect on either folder's
    // expected content.
    ASSERT_TRUE(write_one(folder.file("link.png"), [&](int fd, std::string&) {
        std::filesystem::remove(folder.path / "link.png");
        std::filesystem::create_symlink("victim/picture.png", folder.path / "link.png");
        return write(fd, "x", 1) == 1;
    })) << error;
    EXPECT_EQ(file_contents(folder.file("checked/picture.png")), "x");
    EXPECT_EQ(file_contents(folder.file("victim/picture.png")), "victim");
}

// Two files replaced, where naming the second fails after the first has its
// new picture: the first gets its old one back.
class BothOrNeither : public OutputFiles {
protected:
    // Runs after the members are initialised, so both paths are ready. Both old files exist at the
    // start of each test, and a test that needs a new first file removes it itself.
    void SetUp() override {
        put(target, "old png");
        put(other, "old gif");
    }
    // Each fault hook gets the index of a file in this list, 0 for target and 1 for other, and
    // returns the errno to pretend, or 0 to let the step go ahead.
    bool write_both(const NamingFaults& faults) {
        return write_files({{target, writing("png")}, {other, writing("gif")}}, written, error, GetParam(), faults);
    }
    // With failing = 1, index 0 gives 0 and goes ahead, while index 1 gives EIO, which the
    // messages show as "Input/output error".
    static int fails_for(std::size_t index, std::size_t failing) { return index == failing ? EIO : 0; }

    std::string other = folder.file("picture.gif");
};

TEST_P(BothOrNeither, ASecondRenameThatFailsPutsTheFirstBack) {
    // File 0 already has its new picture when file 1 fails, so "nothing changed" is true only once
    // the first replacement has been undone.
    EXPECT_FALSE(write_both({.rename = [](std::size_t i) { return fails_for(i, 1); }}));
    EXPECT_EQ(error, "cannot replace " + other + ": Input/output error; nothing changed");
    EXPECT_EQ(file_contents(target), "old png");
    EXPECT_EQ(file_contents(other), "old gif");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"picture.png", "picture.gif"}));
}

TEST_P(BothOrNeither, AFirstFileThatCannotBePutBackIsNamedWithWhereItsOldPictureIs) {
    // Two faults in a row: naming file 1 fails, then putting file 0 back fails as well. The old
    // picture must then stay on disk, and the message must tell the user where.
    EXPECT_FALSE(write_both({.rename = [](std::size_t i) { return fails_for(i, 1); },
                             .restore = [](std::size_t i) { return fails_for(i, 0); }}));
    // The backup's name is not known in advance, so it is found by elimination: three names, less
    // the two pictures, leaves one. The size is asserted first so that begin() below has something
    // to point at.
    std::set<std::string> names = folder.names();
    ASSERT_EQ(names.size(), 3u);
    names.erase("picture.png");
    names.erase("picture.gif");
    const std::string backup = *names.begin();
    EXPECT_EQ(error, "cannot replace " + other + ": Input/output error; " + target +
                         " holds the new picture and its old one is " + folder.file(backup) + "; " + other +
                         " did not change");
    EXPECT_EQ(file_contents(target), "png");
    EXPECT_EQ(file_contents(folder.file(backup)), "old png");
    EXPECT_EQ(file_contents(other), "old gif");
}

// Where the file system cannot exchange two names, the old file is moved
// aside instead.
TEST_P(BothOrNeither, WithoutExchangeTheOldFilesAreMovedAsideAndBack) {
    // EINVAL is what Linux's renameat2 gives when a file system does not support a flag such as
    // the one for exchanging names.
    const auto no_exchange = [](std::size_t) { return EINVAL; };
    EXPECT_FALSE(write_both({.exchange = no_exchange, .rename = [](std::size_t i) { return fails_for(i, 1); }}));
    EXPECT_EQ(error, "cannot replace " + other + ": Input/output error; nothing changed");
    EXPECT_EQ(file_contents(target), "old png");
    EXPECT_EQ(file_contents(other), "old gif");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"picture.png", "picture.gif"}));

    // The failed attempt left both old files in place, so the same fixture serves for a run where
    // only the exchange is refused. The final list of names shows that the files moved aside are
    // gone after success.
    ASSERT_TRUE(write_both({.exchange = no_exchange})) << error;
    EXPECT_EQ(file_contents(target), "png");
    EXPECT_EQ(file_contents(other), "gif");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"picture.png", "picture.gif"}));
}

TEST_P(BothOrNeither, ANewFirstFileIsRemovedAgain) {
    // With no old file to put back, undoing the first step means removing the new picture, so the
    // name must be absent afterwards.
    std::filesystem::remove(target);
    EXPECT_FALSE(write_both({.rename = [](std::size_t i) { return fails_for(i, 1); }}));
    EXPECT_EQ(error, "cannot replace " + other + ": Input/output error; nothing changed");
    EXPECT_EQ(file_contents(other), "old gif");
    EXPECT_EQ(folder.names(), std::set<std::string>{"picture.gif"});
}

TEST_P(BothOrNeither, ASignalBetweenTheRenamesWaitsUntilBothAreDone) {
    // The statement runs in a child process that works on the same folder on disk, so the parent
    // can inspect the files after the child's death. Reaching exit(0) would fail the test, since
    // death by SIGTERM is required: the signal may be delayed but not lost.
    EXPECT_EXIT(
        {
            prepare_signals_for_files();
            write_both({.rename = [](std::size_t i) {
                // Raised when the first file has its new picture and the second is still to be
                // named, the moment at which dying would leave a mixed pair.
                if (i == 1) raise(SIGTERM);
                return 0;
            }});
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(file_contents(target), "png");
    EXPECT_EQ(file_contents(other), "gif");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"picture.png", "picture.gif"}));
}

TEST_P(BothOrNeither, AFolderThatCannotBeSavedIsAFailureSayingTheFilesAreWritten) {
    // This fault comes after the naming, so the call reports failure but does not undo anything:
    // both names stay and target holds the new picture.
    EXPECT_FALSE(write_both({.sync = [](std::size_t i) { return fails_for(i, 0); }}));
    EXPECT_EQ(error, target + " is written, but the folder could not be saved to the disk: Input/output error");
    EXPECT_EQ(file_contents(target), "png");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"picture.png", "picture.gif"}));
}

// Killed at every step of naming two files where names cannot be exchanged
// (the test build's TWIN_EXPORT_KILL_AT): once the next file is written in
// that folder, both are old or both new, and nothing hidden is left.
TEST_P(BothOrNeither, WithoutExchangeAKillAtAnyStepIsFinishedOrUndoneByTheNextWrite) {
    // Counts the rounds that really ended in a kill, for the check after the loop.
    int kills = 0;
    // Each round kills the child one step later, until a child gets through all its steps and
    // exits normally. The bound of 40 keeps the loop finite.
    for (int step = 1; step < 40; ++step) {
        // Each round starts from an empty folder, so leftovers of one kill cannot affect the next.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            std::filesystem::remove_all(entry.path());
        put(target, "old png");
        put(other, "old gif");
        const pid_t pid = fork();
        if (pid == 0) {
            // Set in the child alone, so the parent's own calls to put are not killed. _exit skips
            // the exit handlers and the output buffers copied from the parent, which would
            // otherwise be run and printed a second time.
            setenv("TWIN_EXPORT_KILL_AT", std::to_string(step).c_str(), 1);
            _exit(write_both({.exchange = [](std::size_t) { return EINVAL; }}) ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // No signal means the step number is past the last step, so the run must have succeeded,
        // and later numbers would add nothing.
        if (!WIFSIGNALED(status)) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << step;
            break;
        }
        ++kills;
        // This write to a third name in the same folder is what triggers the recovery; the pair is
        // read only after it.
        put(folder.file("next.png"), "next");
        const std::string png = file_contents(target), gif = file_contents(other);
        // A mixed pair, such as "png" with "old gif", fails, whichever step the kill came at.
        EXPECT_TRUE((png == "old png" && gif == "old gif") || (png == "png" && gif == "gif"))
            << "killed at step " << step << ": " << png << ", " << gif;
        // The filter below drops names of exactly 11 characters, ".twin" and six more, and only
        // for named temporaries. Hidden names of other lengths stay in the set and fail the
        // comparison, as does any hidden name in the unnamed runs.
        std::set<std::string> names = folder.names();
        // Without unnamed files a picture is written under a short hidden
        // name, which SIGKILL leaves, as the manual says.
        if (GetParam() == TemporaryFiles::named)
            std::erase_if(names,
                          [](const std::string& name) { return name.starts_with(".twin") && name.size() == 11; });
        EXPECT_EQ(names, (std::set<std::string>{"picture.png", "picture.gif", "next.png"})) << step;
    }
    // Guards against a test that passes without testing: if the variable had no effect, the first
    // child would exit normally and the loop would end with no kills.
    EXPECT_GE(kills, 8);
}

// The function gives the suffix of each test's name, so a failure shows which kind of temporary
// file was in use.
INSTANTIATE_TEST_SUITE_P(Both, BothOrNeither, ::testing::Values(TemporaryFiles::unnamed, TemporaryFiles::named),
                         [](const auto& way) { return way.param == TemporaryFiles::unnamed ? "Unnamed" : "Named"; });

INSTANTIATE_TEST_SUITE_P(Both, OutputFiles, ::testing::Values(TemporaryFiles::unnamed, TemporaryFiles::named),
                         [](const auto& way) { return way.param == TemporaryFiles::unnamed ? "Unnamed" : "Named"; });

// Way and signal are paired by hand because the two ways are not run with the same signals: see
// the two lists below.
struct SignalCase {
    TemporaryFiles temporaries;
    int signal_number;
};

class Signals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Signals, AProcessKilledMidWriteLeavesNothingBehind) {
    const TemporaryFolder folder;
    // 251 letters and the ending make 255 bytes, so cleaning up is tried together with the longest
    // name.
    const std::string target = folder.file(std::string(251, 'k') + ".png");
    const SignalCase c = GetParam();
    // The child first resets the signals, then prepares them; the other order would wipe out the
    // preparation. The writer raises the signal after four bytes, with the temporary file partly
    // filled. If the process survived, the write would finish and exit(0) would fail the check for
    // death by that signal.
    EXPECT_EXIT(
        {
            // As a release build starts: no sanitizer's handlers.
            for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) signal(signal_number, SIG_DFL);
            prepare_signals_for_files();
            std::vector<WrittenFile> written;
            std::string error;
            write_files({{target,
                          [&](int fd, std::string&) {
                              if (write(fd, "half", 4) != 4) return false;
                              std::raise(c.signal_number);
                              return true;
                          }}},
                        written, error, c.temporaries);
            std::exit(0);
        },
        ::testing::KilledBySignal(c.signal_number), "");
    EXPECT_TRUE(folder.names().empty());
}

// Test names may hold only letters, digits and underscores, and must be unique. sigabbrev_np gives
// "TERM" for SIGTERM, hence "NamedTERM", and null for real-time signals, which are numbered from
// SIGRTMIN instead: SIGRTMIN + 2 becomes "NamedRT2".
std::string signal_case_name(const ::testing::TestParamInfo<SignalCase>& info) {
    const std::string name = sigabbrev_np(info.param.signal_number) != nullptr
                                 ? sigabbrev_np(info.param.signal_number)
                                 : "RT" + std::to_string(info.param.signal_number - SIGRTMIN);
    return (info.param.temporaries == TemporaryFiles::unnamed ? "Unnamed" : "Named") + name;
}

// SIGKILL cannot be caught: only a file with no name yet survives it cleanly.
INSTANTIATE_TEST_SUITE_P(Unnamed, Signals,
                         ::testing::Values(SignalCase{TemporaryFiles::unnamed, SIGKILL},
                                           SignalCase{TemporaryFiles::unnamed, SIGTERM},
                                           SignalCase{TemporaryFiles::unnamed, SIGUSR1}),
                         signal_case_name);

// With a temporary name, every signal whose default ends the process.
std::vector<SignalCase> every_ending_signal() {
    std::vector<SignalCase> cases;
    for (const int signal_number :
         {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
          SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS})
        cases.push_back({TemporaryFiles::named, signal_number});
    // SIGRTMIN and SIGRTMAX are found at run time with glibc, so these cases are added by a loop.
    for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time)
        cases.push_back({TemporaryFiles::named, real_time});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Named, Signals, ::testing::ValuesIn(every_ending_signal()), signal_case_name);

TEST(ToolFiles, AFileSizeLimitIsOneLineAndLeavesBothFilesAsTheyWere) {
    const TemporaryFolder folder;
    put(folder.file("a.png"), "old png");
    // Room for the PNG (about 3 KB) but not the GIF (about 90 KB).
    const ToolRun run = run_tool({"pelumis", "--velocity", "0.8", "--gif", "a.gif", "-o", "a.png"},
                                 {.folder = folder.path.string(), .file_size_limit = 20'000});
    // Going over a process's file size limit raises SIGXFSZ, whose default action kills the
    // process. An ordinary exit status of 1 with one line of text shows that the tool got the
    // error from the write instead.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "twin-export: cannot write a.gif: File too large\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(folder.names(), std::set<std::string>{"a.png"});
    EXPECT_EQ(file_contents(folder.file("a.png")), "old png");
}

TEST(ToolFiles, AClosedPipeIsOneLineAndLeavesNoFile) {
    const TemporaryFolder folder;
    // The GIF goes to standard output and the PNG to a file. As the output fails, a.png must not
    // appear, so the two are tied together even when one of them is not a file. Status 1 also
    // means that SIGPIPE did not kill the tool.
    const ToolRun run = run_tool({"pelumis", "--velocity", "0.8", "--gif", "-", "-o", "a.png"},
                                 {.folder = folder.path.string(), .output_to_closed_pipe = true});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "twin-export: cannot write standard output: Broken pipe\n");
    EXPECT_TRUE(folder.names().empty());
}

TEST(ToolFiles, ReplacingThroughALinkKeepsTheLinkAndThePermissions) {
    const TemporaryFolder folder;
    put(folder.file("real.png"), "old");
    chmod(folder.file("real.png").c_str(), 0640);
    std::filesystem::create_symlink("real.png", folder.path / "link.png");
    const ToolRun run = run_tool({"orvante", "--velocity", "0.6", "-o", "link.png"}, {.folder = folder.path.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // The message uses the name as typed, while the checks below look at real.png, where the
    // picture must have gone.
    EXPECT_EQ(run.out, "replaced link.png\n");
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path / "link.png"));
    EXPECT_EQ(read_png(folder.file("real.png")).width, 640);
    EXPECT_EQ(permissions(folder.file("real.png")), 0640u);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"real.png", "link.png"}));
}

// A path walked to its end, through folders and links: what target_problem
// and folder_problem say about it, "@" standing for the test's folder.
struct PathCase {
    const char* name;
    std::string path;
    // Selects the function under test: folder_problem when true, target_problem when false.
    bool folder_wanted;
    // Empty when the path is fine.
    std::string problem;
};

// GoogleTest finds this by its name and the argument's namespace. Without it a failing case would
// be printed as the raw bytes of the struct.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.path; }

class Paths : public ::testing::TestWithParam<PathCase> {};

TEST_P(Paths, AreWalkedToWhereTheyLead) {
    const TemporaryFolder folder;
    // The folder "dir.png" has the right ending on purpose, so that it is refused for being a
    // folder and not for its name.
    for (const char* made : {"real", "dir.png"}) std::filesystem::create_directory(folder.path / made);
    put(folder.file("file"), "x");
    const std::vector<std::pair<const char*, const char*>> links = {
        {"loop1.png", "loop2.png"},  {"loop2.png", "loop1.png"},
        {"to_missing", "nowhere"},   {"to_root", "/twin-no-such-folder"},
        {"to_real", "real"},         {"picture.png", "real/picture.gif"},
        {"to_itself", "to_itself/"}, {"to_dot", "."}};
    for (const auto& [name, target] : links) std::filesystem::create_symlink(target, folder.path / name);
    // The cases are built before the temporary folder exists, so its path is filled in here, in
    // the input and in the expected message alike.
    const auto placed = [&](std::string text) {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, folder.path.string());
        return text;
    };
    const PathCase& c = GetParam();
    const std::string path = placed(c.path);
    EXPECT_EQ(c.folder_wanted ? folder_problem(path) : target_problem(path, ".png", false), placed(c.problem));
}

// 300 + 4 = 304 bytes, the number that the expected message gives; the message shows just the
// first 40 bytes of the name.
const std::string too_long_name = std::string(300, 'n') + ".png";
// Over Linux's limit of 4096 bytes for a path. It is also a single name longer than 255 bytes, so
// the expected message shows that the length of the whole path is reported in preference to that
// of the name.
const std::string too_long_path = std::string(4100, 'p');

// Messages about a missing folder name the place the links lead to: "@/to_missing/a.png" is
// reported as "@/nowhere". Loops and folders given for a file are reported by the path as typed.
// The required ending is checked where the link leads, so picture.png is refused for leading to a
// .gif, although that file does not exist.
INSTANTIATE_TEST_SUITE_P(
    Walk, Paths,
    ::testing::Values(
        PathCase{"File", "@/real/a.png", false, ""}, PathCase{"ThroughALink", "@/to_real/a.png", false, ""},
        PathCase{"UpFromALinksTarget", "@/to_real/../real/./a.png", false, ""},
        PathCase{"LinksToHere", "@/to_dot/to_dot/a.png", false, ""},
        PathCase{"FolderForAFile", "@/dir.png", false, "@/dir.png is a folder; give a file name"},
        PathCase{"DotForAFile", "@/dir.png/.", false, "@/dir.png/. is a folder; give a file name"},
        PathCase{"DotDotForAFile", "@/dir.png/..", false, "@/dir.png/.. is a folder; give a file name"},
        PathCase{"LinkLoop", "@/loop1.png", false, "@/loop1.png is a loop of symbolic links"},
        PathCase{"LinkToItself", "@/to_itself/a.png", false, "@/to_itself/a.png is a loop of symbolic links"},
        PathCase{"FileForAFolder", "@/file/a.png", false, "@/file is not a folder"},
        PathCase{"LinkToNowhere", "@/to_missing/a.png", false, "the folder @/nowhere does not exist"},
        PathCase{"AbsoluteLinkToNowhere", "@/to_root/a.png", false, "the folder /twin-no-such-folder does not exist"},
        PathCase{"LinkToAnotherEnding", "@/picture.png", false,
                 "@/picture.png leads to picture.gif, which does not end in .png"},
        PathCase{"NameTooLong", "@/" + too_long_name, false,
                 "the file name " + too_long_name.substr(0, 40) +
                     "... (304 bytes) is longer than the 255 bytes this file system allows"},
        PathCase{"PathTooLong", too_long_path, false,
                 "the path " + too_long_path.substr(0, 40) + "... (4100 bytes) is longer than the system allows"},
        PathCase{"Folder", "@", true, ""}, PathCase{"FolderThroughALink", "@/to_real", true, ""},
        PathCase{"FolderUp", "@/real/..", true, ""}, PathCase{"FileAsFolder", "@/file", true, "@/file is not a folder"},
        PathCase{"FolderLinkToNowhere", "@/to_missing", true, "the folder @/nowhere does not exist"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
