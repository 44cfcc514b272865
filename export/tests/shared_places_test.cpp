// twin-export where others can reach its files: links and files planted by
// another user in a shared sticky folder, write-protected, setuid and
// hard-linked targets, a full standard output, ignored hangups, an immutable
// second file, thirty exporters at once, and names no line can hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "case_name.h"
#include "read_back.h"

// Runs the exporter as a separate process in temporary folders prepared with particular links,
// owners and modes, then compares its exit status, its two output streams and the files left
// behind. Plain structs describe the cases; a parameterised test builds the folder for one case,
// starts the tool through run_tool and checks the result, while single situations have a test of
// their own. In these cases status 0 means written, 2 means refused beforehand with old files
// intact, and 1 means that writing or replacing failed. Tests that need a second owner skip
// themselves unless run by root. Folder listings are compared as well as contents, so a leftover
// temporary file also fails a test.
extern char** environ;

namespace {

// The second user: a uid no one has, which only root can give files to. Its
// links and files are what another user on the machine could plant.
constexpr uid_t other_user = 47'113;

// The stream is a temporary that dies at the end of the statement, so the text is flushed and the
// file closed before a following chmod or tool run sees it.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Looks at a link itself rather than at its target, because of lstat. The mask keeps setuid,
// setgid and sticky along with the nine permission bits: a regular file's 0104755 gives 04755. A
// missing file gives 0, as the struct starts zeroed.
mode_t mode_of(const std::string& path) {
    struct stat status{};
    lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// A picture exported without --scale is 640 wide, so this holds only for runs at the normal size.
bool is_picture(const std::string& path) { return read_png(path).width == 640; }

// Counts newlines, not pieces of text: "a\nb" gives 1 and a message without its final newline
// gives 0. A result of 0 thus also catches an unfinished line.
int count_lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// A folder with what the link cases need: shared (sticky, everyone may
// write, like /tmp), theirs (the same, but the other user's), private, real
// for the targets, and root's own victim files.
struct SharedFolders {
    // Works on top, which is already built when the body runs. There are two victims because the
    // tool also looks at the ending: one can be reached as a .png, the other tests a link that
    // leads to a name without it.
    SharedFolders() {
        for (const char* name : {"shared", "theirs", "private", "real"})
            std::filesystem::create_directory(top.path / name);
        // Set by chmod after creation, since the umask would otherwise take write permission from
        // others, and without 01777 the folder would not count as shared and sticky.
        chmod(file("shared").c_str(), 01777);
        chmod(file("theirs").c_str(), 01777);
        write_text(file("victim.png"), "secret");
        write_text(file("victim"), "secret");
        // A mode unlike the usual 0644, so that a victim replaced by a fresh file would show in
        // its permissions as well as in its text.
        chmod(file("victim.png").c_str(), 0600);
        chmod(file("victim").c_str(), 0600);
    }
    std::string file(const std::string& name) const { return top.file(name); }
    // The target is stored as given and is read from the link's own folder: "../victim.png" in
    // shared/ leads to victim.png in top. It need not exist yet, which is why lchown is used:
    // chown would follow the link and change the target's owner, or fail where there is no target.
    void link(const std::string& name, const std::string& target, bool theirs) const {
        std::filesystem::create_symlink(target, top.path / name);
        if (theirs && lchown(file(name).c_str(), other_user, other_user) != 0)
            ADD_FAILURE() << "cannot give " << name << " away";
    }
    TemporaryFolder top;
};

// Asks for the effective uid, the one that counts when the kernel decides on chown.
bool can_give_files_away() { return geteuid() == 0; }

// One arrangement of links and what the tool must make of it. A case with status 0 fills in
// written and leaves message empty; a refused one does the reverse.
struct LinkCase {
    std::string title;
    // Own links belong to root, who runs the tool, and are made first; their links are handed to
    // other_user. Names are relative to the top folder, targets to the folder that holds the link.
    std::vector<std::array<std::string, 2>> own_links, their_links;  // name, target
    std::string output;                                              // -o, in the folder
    int status;
    std::string message;  // part of the one line, when refused
    std::string written;  // the file the picture goes to, when written
};

class Links : public ::testing::TestWithParam<LinkCase> {};

// Builds the links, runs the tool from the top folder, and checks either that the picture arrived
// at the end of the chain or that one line explains the refusal. Relative paths are used so that
// the messages can be compared without the temporary folder's name.
TEST_P(Links, AreFollowedAsTheKernelWouldOrRefusedBeforeAnythingIsWritten) {
    if (!can_give_files_away())
        GTEST_SKIP() << "only root can give a link to a second user; running as uid " << geteuid();
    const LinkCase& c = GetParam();
    const SharedFolders folders;
    // Done for every case, whether or not it uses theirs. A link in that folder given to
    // other_user then has the same owner as the folder, which is what allows it to be followed.
    if (chown(folders.file("theirs").c_str(), other_user, other_user) != 0) FAIL() << "cannot give the folder away";
    for (const auto& [name, target] : c.own_links) folders.link(name, target, false);
    for (const auto& [name, target] : c.their_links) folders.link(name, target, true);

    const ToolRun run =
        run_tool({"orvante", "--velocity", "0.6", "-o", c.output}, {.folder = folders.top.path.string()});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
        EXPECT_TRUE(is_picture(folders.file(c.written))) << c.written;
    } else {
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(count_lines(run.err), 1) << run.err;
        // The allowed targets lie in real, so a file here would mean that a link was followed
        // before the refusal.
        EXPECT_TRUE(std::filesystem::is_empty(folders.file("real")));
    }
    // Checked after success too: no case may touch the victims, whichever way its links lead.
    EXPECT_EQ(file_contents(folders.file("victim.png")), "secret");
    EXPECT_EQ(file_contents(folders.file("victim")), "secret");
    EXPECT_EQ(mode_of(folders.file("victim.png")), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Tool, Links,
                         ::testing::Values(LinkCase{"PlantedInAStickyFolder",
                                                    {},
                                                    {{"shared/lesson.png", "../victim.png"}},
                                                    "shared/lesson.png",
                                                    2,
                                                    "the symbolic link shared/lesson.png belongs to another user",
                                                    ""},
                                           LinkCase{"OwnInAStickyFolder",
                                                    {{"shared/mine.png", "../real/mine.png"}},
                                                    {},
                                                    "shared/mine.png",
                                                    0,
                                                    "",
                                                    "real/mine.png"},
                                           LinkCase{"TheFolderOwnersInAStickyFolder",
                                                    {},
                                                    {{"theirs/t.png", "../real/t.png"}},
                                                    "theirs/t.png",
                                                    0,
                                                    "",
                                                    "real/t.png"},
                                           LinkCase{"AnotherUsersInAPrivateFolder",
                                                    {},
                                                    {{"private/p.png", "../real/p.png"}},
                                                    "private/p.png",
                                                    0,
                                                    "",
                                                    "real/p.png"},
                                           LinkCase{"ToALinkThatIsFollowed",
                                                    {{"shared/a.png", "../private/b.png"}},
                                                    {{"private/b.png", "../real/ab.png"}},
                                                    "shared/a.png",
                                                    0,
                                                    "",
                                                    "real/ab.png"},
                                           LinkCase{"ToALinkPlantedInAStickyFolder",
                                                    {},
                                                    {{"private/c.png", "../shared/d.png"},
                                                     {"shared/d.png", "../victim.png"}},
                                                    "private/c.png",
                                                    2,
                                                    "the symbolic link private/../shared/d.png belongs to another user",
                                                    ""},
                                           LinkCase{"AsAFolderPlantedInAStickyFolder",
                                                    {},
                                                    {{"shared/pictures", "../real"}},
                                                    "shared/pictures/x.png",
                                                    2,
                                                    "the symbolic link shared/pictures belongs to another user",
                                                    ""},
                                           LinkCase{"ToAFileOfProc",
                                                    {{"private/proc.png", "/proc/x.png"}},
                                                    {},
                                                    "private/proc.png",
                                                    2,
                                                    "the folder /proc takes no files",
                                                    ""},
                                           LinkCase{"ToAFileOfAnotherKind",
                                                    {{"private/pw.png", "../victim"}},
                                                    {},
                                                    "private/pw.png",
                                                    2,
                                                    "private/pw.png leads to victim, which does not end in .png",
                                                    ""}),
                         [](const auto& test) { return test.param.title; });

// Root could replace this file as far as the kernel is concerned, and --force is given, so the
// refusal has to come from the tool's own check of the owner. It shows that --force lifts write
// protection but not this rule.
TEST(StickyFolders, AnotherUsersFileIsRefusedBeforeAnythingIsWritten) {
    if (!can_give_files_away())
        GTEST_SKIP() << "only root can give a file to a second user; running as uid " << geteuid();
    const SharedFolders folders;
    write_text(folders.file("shared/theirs.png"), "their picture");
    ASSERT_EQ(chown(folders.file("shared/theirs.png").c_str(), other_user, other_user), 0);
    const ToolRun run = run_tool({"orvante", "--velocity", "0.6", "-o", "shared/theirs.png", "--force"},
                                 {.folder = folders.top.path.string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(
        run.err,
        "twin-export: shared/theirs.png belongs to another user, in a shared folder that others may write to, so it "
        "is not replaced\n");
    EXPECT_EQ(file_contents(folders.file("shared/theirs.png")), "their picture");
    // Counts the entries up to the default end iterator; 1 means only the original is there, with
    // no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folders.file("shared")), {}), 1);
}

// As an ordinary user, the checks the kernel would make only at the rename,
// or cp at its open, are made before anything runs.
struct OrdinaryUserCase {
    std::string title;
    // Decides which of the two refusals applies, since the file is root's with mode 0644 in both
    // cases.
    mode_t folder_mode;
    std::string message;
};

class AsAnOrdinaryUser : public ::testing::TestWithParam<OrdinaryUserCase> {};

// The tool runs as nobody while the test stays root, because root passes the permission checks
// that are to be seen here.
TEST_P(AsAnOrdinaryUser, RootsFileIsRefusedBeforeAnythingRuns) {
    const passwd* nobody = getpwnam("nobody");
    // Root is needed to switch to another user, and getpwnam gives null where the user does not
    // exist; pw_uid and pw_gid are read only after this check.
    if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and the user nobody to run the tool as";
    const TemporaryFolder top;
    // Lets nobody enter the folder it is to work in, whatever mode the folder was created with.
    chmod(top.path.c_str(), 0755);
    std::filesystem::create_directory(top.path / "class");
    chmod(top.file("class").c_str(), GetParam().folder_mode);
    write_text(top.file("class/roots.png"), "root's picture");
    // Fixes the mode regardless of the umask: nobody may read the file but not write to it.
    chmod(top.file("class/roots.png").c_str(), 0644);
    const ToolRun run = run_tool({"orvante", "--velocity", "0.6", "-o", "class/roots.png"},
                                 {.folder = top.path.string(), .user = OrdinaryUser{nobody->pw_uid, nobody->pw_gid}});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "twin-export: class/roots.png " + GetParam().message + "\n");
    EXPECT_EQ(file_contents(top.file("class/roots.png")), "root's picture");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(top.file("class")), {}), 1);
}

// Replacing by rename needs write permission on the folder, not on the file. With 0777 nobody
// could therefore replace root's file, and the message offers --force. With 01777 the sticky bit
// leaves that to the owner of the file or folder and to root, so --force is not offered.
INSTANTIATE_TEST_SUITE_P(
    Tool, AsAnOrdinaryUser,
    ::testing::Values(OrdinaryUserCase{"InAStickySharedFolder", 01777,
                                       "belongs to another user, in a shared folder that others may write to, so it is "
                                       "not replaced"},
                      OrdinaryUserCase{
                          "InAFolderAnyoneMayWriteTo", 0777,
                          "is write-protected (you may not write to it); --force replaces it all the same"}),
    [](const auto& test) { return test.param.title; });

// An existing file's mode, whether --force is given, and the outcome. The new_mode of a refused
// case is 0 and is not looked at.
struct ReplaceCase {
    mode_t mode;
    bool force;
    int status;
    std::string message;  // part of the one line, when refused
    mode_t new_mode;      // the replaced file's, when replaced
};

class ReplacedModes : public ::testing::TestWithParam<ReplaceCase> {};

// There is no skip for root, whom the kernel would let write to a 0444 file. The refusal must
// therefore rest on the mode bits, or the test would give different results for different users.
TEST_P(ReplacedModes, WriteProtectedNeedsForceAndSpecialBitsAreNeverCopied) {
    const ReplaceCase& c = GetParam();
    const TemporaryFolder folder;
    write_text(folder.file("a.png"), "old");
    // Comes after the write, since an ordinary user could not open a 0444 file to fill it.
    chmod(folder.file("a.png").c_str(), c.mode);
    std::vector<std::string> arguments{"orvante", "--velocity", "0.6", "-o", "a.png"};
    if (c.force) arguments.push_back("--force");
    const ToolRun run = run_tool(arguments, {.folder = folder.path.string()});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
        EXPECT_EQ(run.out, "replaced a.png\n");
        EXPECT_TRUE(is_picture(folder.file("a.png")));
        EXPECT_EQ(mode_of(folder.file("a.png")), c.new_mode);
    } else {
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(count_lines(run.err), 1);
        EXPECT_EQ(file_contents(folder.file("a.png")), "old");
    }
    // Holds for refusals and replacements alike: a temporary file must be gone in either case.
    EXPECT_EQ(folder.names(), std::set<std::string>{"a.png"});
}

// A replaced file gets the old mode & 0777. So 04755 becomes 0755, 02664 becomes 0664 and 07777
// becomes 0777, while a forced 0444 stays 0444 and is still write-protected afterwards. Special
// bits alone do not call for --force, as those cases keep the owner's write bit.
INSTANTIATE_TEST_SUITE_P(Tool, ReplacedModes,
                         ::testing::Values(ReplaceCase{0444, false, 2, "a.png is write-protected", 0},
                                           ReplaceCase{0400, false, 2, "--force replaces it all the same", 0},
                                           ReplaceCase{0444, true, 0, "", 0444}, ReplaceCase{04755, false, 0, "", 0755},
                                           ReplaceCase{02664, false, 0, "", 0664},
                                           ReplaceCase{01644, false, 0, "", 0644},
                                           ReplaceCase{07777, false, 0, "", 0777}),
                         [](const auto& test) {
                             // Mode 0444 occurs with and without --force and test names must
                             // differ, hence the suffix. The longest name, Mode0444Forced, takes
                             // 14 characters and fits with room to spare.
                             char name[32];
                             std::snprintf(name, sizeof name, "Mode%04o%s", static_cast<unsigned>(test.param.mode),
                                           test.param.force ? "Forced" : "");
                             return std::string(name);
                         });

// Both names start out as one file. Replacing a.png puts a new file under that name and leaves
// b.png with the old one; writing into the file in place would have changed both.
TEST(HardLinks, TheListingSaysTheOtherNamesKeepTheOldPicture) {
    const TemporaryFolder folder;
    write_text(folder.file("a.png"), "old");
    // Asserted, because without the second name the listing would rightly say something else.
    ASSERT_EQ(link(folder.file("a.png").c_str(), folder.file("b.png").c_str()), 0);
    const ToolRun run = run_tool({"orvante", "--velocity", "0.6", "-o", "a.png"}, {.folder = folder.path.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "replaced a.png; its other names keep the old picture\n");
    EXPECT_TRUE(is_picture(folder.file("a.png")));
    EXPECT_EQ(file_contents(folder.file("b.png")), "old");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a.png", "b.png"}));
}

struct FullOutputCase {
    std::vector<std::string> arguments;
    std::string message;                // the one line
    // Tells whether the failure came after the files were in place or before.
    std::set<std::string> files_after;  // in the working folder
};

class FullOutput : public ::testing::TestWithParam<FullOutputCase> {};

// Writes to /dev/full fail with "No space left on device", so each kind of output meets an error
// that is reported only when data is really written out. Output left in a buffer and never checked
// would end in status 0.
TEST_P(FullOutput, IsAFailureOfOneLine) {
    const TemporaryFolder folder;
    const ToolRun run = run_tool(GetParam().arguments, {.folder = folder.path.string(), .output_file = "/dev/full"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "twin-export: " + GetParam().message + "\n");
    EXPECT_EQ(folder.names(), GetParam().files_after);
}

// When only the listing fails, x.png is already in place and stays. When the GIF itself was to go
// to standard output, the PNG asked for in the same run is not left behind either, so the expected
// folder is empty.
INSTANTIATE_TEST_SUITE_P(
    Tool, FullOutput,
    ::testing::Values(
        FullOutputCase{{"orvante", "--velocity", "0.6", "-o", "x.png"},
                       "cannot list the files written on standard output: No space left on device",
                       {"x.png"}},
        FullOutputCase{
            {"orvante", "--velocity", "0.6", "-o", "-"}, "cannot write standard output: No space left on device", {}},
        FullOutputCase{{"pelumis", "--velocity", "0.8", "--gif", "-", "-o", "x.png"},
                       "cannot write standard output: No space left on device",
                       {}},
        FullOutputCase{{"--help"}, "cannot write the help on standard output: No space left on device", {}},
        FullOutputCase{{"--version"}, "cannot write the version on standard output: No space left on device", {}}),
    [](const auto& test) {
        // Test names may not contain signs such as '-' or '.', so these become underscores and the
        // words are run together: "--help" gives __help. The cast is needed because isalnum is
        // undefined for negative char values.
        std::string name;
        for (const std::string& word : test.param.arguments)
            for (const char c : word) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// A newly opened file gets the lowest free descriptor, which is 1 when standard output is closed.
// Without care the tool's own file could take that number and receive the picture or the listing;
// the expected "Bad file descriptor" shows that it did not.
TEST(ClosedOutput, ReceivesNothingAndNoFileTakesItsPlace) {
    const TemporaryFolder folder;
    const ToolRun to_output = run_tool({"pelumis", "--velocity", "0.8", "--gif", "a.gif", "-o", "-"},
                                       {.folder = folder.path.string(), .output_closed = true});
    EXPECT_EQ(to_output.status, 1);
    EXPECT_EQ(to_output.err, "twin-export: cannot write standard output: Bad file descriptor\n");
    // The PNG could not be delivered, so the GIF from the same run must not appear.
    EXPECT_TRUE(folder.names().empty());

    const ToolRun listing = run_tool({"pelumis", "--velocity", "0.8", "--gif", "a.gif", "-o", "a.png"},
                                     {.folder = folder.path.string(), .output_closed = true});
    EXPECT_EQ(listing.status, 1);
    EXPECT_EQ(listing.err, "twin-export: cannot list the files written on standard output: Bad file descriptor\n");
    // Here only the listing had nowhere to go; both files were finished first and are kept whole.
    EXPECT_TRUE(is_picture(folder.file("a.png")));
    EXPECT_FALSE(read_gif(folder.file("a.gif")).frames.empty());
}

// An ignored signal stays ignored across exec, which is how nohup works. A program that installs
// its own handlers without looking at the inherited setting would end on these signals; this run
// must finish its GIF.
TEST(IgnoredSignals, StayIgnoredAsUnderNohup) {
    const TemporaryFolder folder;
    int sent = 0;
    const ToolRun run =
        run_tool({"pelumis", "--velocity", "0.9", "--gif", "big.gif", "--scale", "2"},
                 {.folder = folder.path.string(), .ignored_signals = {SIGHUP, SIGINT}, .while_running = [&](pid_t pid) {
                      kill(pid, SIGHUP);
                      kill(pid, SIGINT);
                      ++sent;
                  }});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote big.gif\n");
    // Without this the test would also pass if the tool had finished before a signal was sent.
    EXPECT_GT(sent, 0);
    const Animation gif = read_gif(folder.file("big.gif"));
    EXPECT_EQ(gif.width, 640 * 2);
    EXPECT_FALSE(gif.frames.empty());
    EXPECT_EQ(folder.names(), std::set<std::string>{"big.gif"});
}

// Marks a file immutable (chattr +i) for as long as it lives.
class Immutable {
public:
    // SETFLAGS replaces the whole set, so the present flags are read first and one is added. The
    // comma expression yields true to keep the && chain going. If the file cannot be opened, or
    // the file system or user does not allow the flag, made_ stays false.
    explicit Immutable(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        int flags = 0;
        made_ = fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_IMMUTABLE_FL, true) &&
                ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // Takes the flag away again, since an immutable file cannot be deleted and the temporary
    // folder could not be cleared. The flags are read anew so that the others keep their present
    // values. The work goes through the open descriptor, so it reaches the same file even if the
    // name has changed.
    ~Immutable() {
        int flags = 0;
        if (made_ && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0) close(fd_);
    }
    // A copy would clear the flag early and close the same descriptor twice.
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool made() const { return made_; }

private:
    // Negative when the open failed; otherwise held open until the destructor.
    int fd_;
    bool made_ = false;
};

// First without --force, where the flag is noticed beforehand (status 2), then with it, where the
// kernel refuses the replacement itself (status 1), even to root. The second run shows that the
// pair is all or nothing: a.png keeps its old content although nothing protects it.
TEST(BothFiles, AnImmutableSecondTargetLeavesBothAsTheyWere) {
    const TemporaryFolder folder;
    write_text(folder.file("a.png"), "old png");
    write_text(folder.file("a.gif"), "old gif");
    // Declared after folder and so destroyed before it, which lifts the flag before the folder
    // goes.
    const Immutable immutable(folder.file("a.gif"));
    if (!immutable.made()) GTEST_SKIP() << "this file system or user cannot make a file immutable";
    const std::vector<std::string> both{"pelumis", "--velocity", "0.8", "-o", "a.png", "--gif", "a.gif"};

    const ToolRun refused = run_tool(both, {.folder = folder.path.string()});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "twin-export: a.gif is write-protected (immutable); --force replaces it all the same\n");

    std::vector<std::string> forced = both;
    forced.push_back("--force");
    const ToolRun run = run_tool(forced, {.folder = folder.path.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "twin-export: cannot replace a.gif: Operation not permitted; nothing changed\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(file_contents(folder.file("a.png")), "old png");
    EXPECT_EQ(file_contents(folder.file("a.gif")), "old gif");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a.png", "a.gif"}));
}

// Thirty exporters started at once on one name: each line of each listing is
// true, and the file left is whole, with the permissions of the one replaced.
void export_at_once(const TemporaryFolder& folder, std::vector<std::string>& listings) {
    constexpr int exporters = 30;
    // The listings are kept out of the target's folder, so that callers can check that it holds
    // same.png and nothing else.
    const TemporaryFolder outputs;
    std::vector<pid_t> pids;
    // The children are given no working folder of their own, so the target carries its full path,
    // and the listings show it in that form.
    const std::string target = folder.file("same.png");
    for (int i = 0; i < exporters; ++i) {
        const std::string out = outputs.file(std::to_string(i));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Carried out in the child, where the file becomes standard output. One file per exporter
        // keeps the listings from mixing.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> words{TWIN_EXPORT_PATH, "orvante", "--velocity", "0.6", "-o", target};
        std::vector<char*> argv;
        // The pointers lead into the strings of words, which must stay unchanged until posix_spawn
        // has returned. The list has to end with a null pointer.
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        // Returns without waiting for the exporter to finish, so the runs overlap. Only children
        // that started are recorded.
        if (posix_spawn(&pid, TWIN_EXPORT_PATH, &actions, nullptr, argv.data(), environ) == 0) pids.push_back(pid);
        posix_spawn_file_actions_destroy(&actions);
    }
    // An ASSERT can only return from a void function, which is why the listings are handed back
    // through a parameter.
    ASSERT_EQ(pids.size(), static_cast<std::size_t>(exporters));
    // All children are waited for before any listing is read, as a listing is complete only once
    // its writer has ended.
    for (const pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        // The exit code means something only after a normal exit, so an exporter killed by a
        // signal counts as failed.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int i = 0; i < exporters; ++i) listings.push_back(file_contents(outputs.file(std::to_string(i))));
}

// Under a umask of 022 a new file would get 0644, so 0640 at the end shows that the permissions
// were handed on through all thirty replacements.
TEST(AtOnce, ThirtyExportersReplacingAFileAllSayReplacedAndKeepItsPermissions) {
    const TemporaryFolder folder;
    write_text(folder.file("same.png"), "old");
    chmod(folder.file("same.png").c_str(), 0640);
    std::vector<std::string> listings;
    export_at_once(folder, listings);
    for (const std::string& listing : listings) EXPECT_EQ(listing, "replaced " + folder.file("same.png") + "\n");
    EXPECT_TRUE(is_picture(folder.file("same.png")));
    EXPECT_EQ(mode_of(folder.file("same.png")), 0640u);
    EXPECT_EQ(folder.names(), std::set<std::string>{"same.png"});
}

// Of the thirty, exactly one may find the name free, which leaves 29 that replace. If looking for
// the name and creating it were two separate steps, several could report "wrote".
TEST(AtOnce, ThirtyExportersOnANewNameWriteItOnceAndReplaceItAfterwards) {
    const TemporaryFolder folder;
    std::vector<std::string> listings;
    export_at_once(folder, listings);
    EXPECT_EQ(std::count(listings.begin(), listings.end(), "wrote " + folder.file("same.png") + "\n"), 1);
    EXPECT_EQ(std::count(listings.begin(), listings.end(), "replaced " + folder.file("same.png") + "\n"), 29);
    EXPECT_TRUE(is_picture(folder.file("same.png")));
    // The umask can be read only by setting it, so it is put back at once. With 022 the expected
    // mode is 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(mode_of(folder.file("same.png")), 0666 & ~mask);
    EXPECT_EQ(folder.names(), std::set<std::string>{"same.png"});
}

struct NameCase {
    std::string name;   // as typed
    std::string shown;  // in the listing and in messages
};

class ShownNames : public ::testing::TestWithParam<NameCase> {};

// The first run creates the file and lists its name; the second meets it write-protected and names
// it in an error. Both must show the name in the same form.
TEST_P(ShownNames, AppearTheSameWayInTheListingAndInMessages) {
    const TemporaryFolder folder;
    const NameCase& c = GetParam();
    const ToolRun run = run_tool({"orvante", "--velocity", "0.6", "-o", c.name}, {.folder = folder.path.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote " + c.shown + "\n");

    chmod(folder.file(c.name).c_str(), 0444);
    const ToolRun refused = run_tool({"orvante", "--velocity", "0.6", "-o", c.name}, {.folder = folder.path.string()});
    EXPECT_EQ(refused.status, 2);
    // Only the start is compared, because the reason in brackets can vary, for instance between
    // "immutable" and "you may not write to it".
    EXPECT_TRUE(refused.err.starts_with("twin-export: " + c.shown + " is write-protected (")) << refused.err;
    EXPECT_EQ(count_lines(refused.err), 1);
}

// A name with a space, a quote, a control character, invalid UTF-8 or an invisible character is
// put in quotes, and bytes that cannot be shown become \x and two capital digits: the newline in
// a\nb.png turns into \x0A, which keeps the message to one line. A character of several bytes is
// escaped byte by byte, as in \xE2\x80\xA8, whereas the readable one in E5 AD 97 stays as it is,
// unquoted. A space needs the quotes but no escape.
INSTANTIATE_TEST_SUITE_P(
    Tool, ShownNames,
    ::testing::Values(NameCase{"plain-0.60.png", "plain-0.60.png"}, NameCase{"lesson 1.png", "\"lesson 1.png\""},
                      NameCase{"a\nb.png", "\"a\\x0Ab.png\""}, NameCase{"\x1b[2Jclear.png", "\"\\x1B[2Jclear.png\""},
                      NameCase{"bad\xff.png", "\"bad\\xFF.png\""}, NameCase{"say \"hi\".png", "\"say \\\"hi\\\".png\""},
                      NameCase{"\xE5\xAD\x97.png", "\xE5\xAD\x97.png"},
                      NameCase{"line\xE2\x80\xA8sep.png", "\"line\\xE2\\x80\\xA8sep.png\""},
                      NameCase{"zw\xE2\x80\x8Bx.png", "\"zw\\xE2\\x80\\x8Bx.png\""}),
    [](const auto& case_info) { return twin_test::case_name(case_info.param.name, case_info.index); });

}  // namespace
