// twin-export while it names its files: another user's file slipped in
// between the check and the rename, a folder's default ACL, and kills at
// every step of a replacement. The test build's tool stops, waits or dies
// between its naming steps when told to (TWIN_EXPORT_STOP_AT, _DELAY_AT,
// _KILL_AT).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "read_back.h"

namespace {

// The second user, whose files are slipped in: a uid no one has.
constexpr uid_t other_user = 47'114;

struct FileState {
    std::string contents;
    mode_t mode = 0;
    uid_t owner = 0;
};

std::optional<FileState> state_of(const std::string& path) {
    struct stat status{};
    if (lstat(path.c_str(), &status) != 0) return std::nullopt;
    return FileState{file_contents(path), status.st_mode & 07777, status.st_uid};
}

// A file of the other user's, as that user would make it with umask 0.
void plant(const std::string& path, const std::string& text = "x") {
    std::ofstream(path, std::ios::binary) << text;
    if (chown(path.c_str(), other_user, other_user) != 0 || chmod(path.c_str(), 0777) != 0)
        ADD_FAILURE() << "cannot give " << path << " away";
}

mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int count_lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Who runs the tool: root itself, or nobody from a copy it may run.
struct Caller {
    std::optional<OrdinaryUser> user;
    uid_t uid() const { return user ? user->uid : 0; }
};

std::optional<Caller> caller(bool ordinary) {
    if (geteuid() != 0) return std::nullopt;
    if (!ordinary) return Caller{};
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) return std::nullopt;
    return Caller{OrdinaryUser{nobody->pw_uid, nobody->pw_gid}};
}

// A sticky folder everyone may write to, like /tmp, in a folder others may
// pass through.
struct StickyFolder {
    StickyFolder() {
        chmod(top.path.c_str(), 0755);
        std::filesystem::create_directory(top.path / "s");
        chmod(top.file("s").c_str(), 01777);
    }
    std::string file(const std::string& name) const { return top.file("s/" + name); }
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(top.path / "s"))
            found.insert(entry.path().filename().string());
        return found;
    }
    TemporaryFolder top;
};

struct SlippedInCase {
    std::string title;
    bool ordinary_user;
    bool replacing;  // the caller's own picture is there when the tool checks
};

class SlippedIn : public ::testing::TestWithParam<SlippedInCase> {};

// Between the check and the rename another user's 0777 file takes the name:
// it is left as it is, and lends the caller's picture neither its mode nor
// its owner.
TEST_P(SlippedIn, AnotherUsersFileIsLeftAloneAndLendsNothing) {
    const SlippedInCase& c = GetParam();
    const std::optional<Caller> who = caller(c.ordinary_user);
    if (!who) GTEST_SKIP() << "needs root (and the user nobody) to plant another user's file";
    const StickyFolder folder;
    if (c.replacing) {
        std::ofstream(folder.file("r.png")) << "the caller's old picture";
        ASSERT_EQ(chown(folder.file("r.png").c_str(), who->uid(), who->uid()), 0);
    }
    int stops = 0;
    const ToolRun run =
        run_tool({"orvante", "--velocity", "0.6", "-o", folder.file("r.png")},
                 {.user = who->user,
                  .environment = {std::string("TWIN_EXPORT_STOP_AT=") + (c.replacing ? "replace" : "new-name")},
                  .when_stopped = [&] {
                      ++stops;
                      plant(folder.file("planted"));
                      std::filesystem::rename(folder.file("planted"), folder.file("r.png"));
                  }});
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(count_lines(run.err), 1) << run.err;
    EXPECT_EQ(run.out, "");
    const std::optional<FileState> left = state_of(folder.file("r.png"));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->contents, "x");
    EXPECT_EQ(left->mode, 0777u);
    EXPECT_EQ(left->owner, other_user);
    EXPECT_EQ(folder.names(), std::set<std::string>{"r.png"});
}

INSTANTIATE_TEST_SUITE_P(Tool, SlippedIn,
                         ::testing::Values(SlippedInCase{"NewPictureAsRoot", false, false},
                                           SlippedInCase{"NewPictureAsAUser", true, false},
                                           SlippedInCase{"ReplacedPictureAsRoot", false, true},
                                           SlippedInCase{"ReplacedPictureAsAUser", true, true}),
                         [](const auto& test) { return test.param.title; });

// The other user, again and again: a 0777 file made at the name and removed.
pid_t start_planting(const std::string& path) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (setgid(other_user) != 0 || setuid(other_user) != 0) _exit(1);
    umask(0);
    for (;;) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0777);
        if (fd >= 0) {
            fchmod(fd, 0777);
            close(fd);
            usleep(300);
            unlink(path.c_str());
        }
        usleep(200);
    }
}

// The rounds of `rounds` exports a planting user could change, each said in
// a line: a picture of the caller's that came out with the planted file's
// mode, one listed as written and then not the caller's, or a failure of
// more than one line. The check and the rename are held apart for a while
// each time.
std::vector<std::string> pictures_lent_to_another_user(const Caller& who, int rounds) {
    const StickyFolder folder;
    const std::string target = folder.file("r.png");
    const pid_t planter = start_planting(target);
    std::vector<std::string> changed;
    for (int round = 0; round < rounds; ++round) {
        const ToolRun run = run_tool({"orvante", "--velocity", "0.6", "-o", target},
                                     {.user = who.user, .environment = {"TWIN_EXPORT_DELAY_AT=new-name:1500"}});
        const std::optional<FileState> left = state_of(target);
        const bool ours = left && left->owner == who.uid();
        if ((ours && left->mode != new_file_mode()) || (run.status == 0 && !ours) ||
            (run.status != 0 && count_lines(run.err) != 1)) {
            char mode[8] = "-";
            if (left) std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(left->mode));
            changed.push_back("round " + std::to_string(round) + ": status " + std::to_string(run.status) + " [" +
                              run.err + "], left owner " + (left ? std::to_string(left->owner) : "-") + " mode " +
                              mode);
        }
        if (ours) unlink(target.c_str());
    }
    kill(planter, SIGKILL);
    waitpid(planter, nullptr, 0);
    return changed;
}

// TWIN_EXPORT_RACE_ROUNDS sets the count, for a longer run by hand.
int race_rounds() {
    const char* rounds = std::getenv("TWIN_EXPORT_RACE_ROUNDS");
    return rounds != nullptr ? std::atoi(rounds) : 60;
}

TEST(SlippedInAgainAndAgain, NoPictureIsEverLentToAnotherUser) {
    for (const bool ordinary : {false, true}) {
        const std::optional<Caller> who = caller(ordinary);
        if (!who) GTEST_SKIP() << "needs root (and the user nobody) to plant another user's files";
        const std::vector<std::string> changed = pictures_lent_to_another_user(*who, race_rounds());
        EXPECT_TRUE(changed.empty()) << changed.size() << " of " << race_rounds()
                                     << (ordinary ? " as nobody" : " as root")
                                     << ", the first: " << (changed.empty() ? "" : changed.front());
    }
}

// Another user's hidden folder made to look like a killed run's, with a
// plan that would take the caller's picture's name away: the next export
// there leaves both alone.
TEST(KilledRunsFolder, OfAnotherUserIsLeftAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user's";
    const StickyFolder folder;
    std::ofstream(folder.file("r.png")) << "the caller's picture";
    struct stat picture{};
    ASSERT_EQ(stat(folder.file("r.png").c_str(), &picture), 0);
    const std::string planted = folder.file(".twinabcdef.4000000");
    ASSERT_TRUE(std::filesystem::create_directory(planted));
    chmod(planted.c_str(), 0700);
    std::ofstream(planted + "/plan") << picture.st_ino << " 0 5 r.png\n1 0 5 x.png\nend\n";
    for (const std::string& path : {planted, planted + "/plan"})
        ASSERT_EQ(chown(path.c_str(), other_user, other_user), 0);

    const ToolRun run = run_tool({"orvante", "--velocity", "0.6", "-o", folder.file("next.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(file_contents(folder.file("r.png")), "the caller's picture");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"r.png", "next.png", ".twinabcdef.4000000"}));
}

std::string command_output(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

bool readable_as(uid_t uid, const std::string& path) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(uid) != 0 || setuid(uid) != 0) _exit(2);
        _exit(open(path.c_str(), O_RDONLY | O_CLOEXEC) >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A class folder whose default ACL lets the class read: the class can read
// the pictures made there, as it can what cp makes; a replaced picture keeps
// its own ACL.
TEST(DefaultAcl, TheClassCanReadThePicturesAndAReplacedOneKeepsItsAcl) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to read as another user";
    if (command_output("command -v setfacl").empty()) GTEST_SKIP() << "needs setfacl (scripts/setup tests)";
    const TemporaryFolder top;
    chmod(top.path.c_str(), 0755);
    const std::string class_folder = top.file("class");
    std::filesystem::create_directory(class_folder);
    const std::string set_default = "setfacl -m d:u:" + std::to_string(other_user) + ":r-x '" + class_folder + "' 2>&1";
    if (!command_output(set_default).empty()) GTEST_SKIP() << "this file system keeps no ACLs";
    const std::string picture = class_folder + "/a.png", animation = class_folder + "/a.gif";
    const ToolRun run = run_tool({"pelumis", "--velocity", "0.6", "-o", picture, "--gif", animation});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readable_as(other_user, picture));
    EXPECT_TRUE(readable_as(other_user, animation));
    const std::string copied = class_folder + "/copied.png";
    std::filesystem::copy_file(picture, copied);
    const auto acl = [](const std::string& path) { return command_output("getfacl -cp '" + path + "'"); };
    EXPECT_EQ(acl(picture), acl(copied));

    ASSERT_TRUE(
        command_output("setfacl -b -m u:" + std::to_string(other_user) + ":--- '" + picture + "' 2>&1").empty());
    chmod(picture.c_str(), 0640);
    const std::string before = acl(picture);
    ASSERT_EQ(run_tool({"orvante", "--velocity", "0.6", "-o", picture}).status, 0);
    EXPECT_EQ(acl(picture), before);
    EXPECT_FALSE(readable_as(other_user, picture));
    EXPECT_EQ(read_png(picture).width, 640);
}

// What a pair of files holds: both old, both new, or a mix.
enum class Pair { old_files, new_files, mixed };

const char* pair_text(Pair pair) {
    return pair == Pair::old_files ? "both old" : pair == Pair::new_files ? "both new" : "one old, one new";
}

struct KillCase {
    std::string title;
    bool png_there, gif_there;  // before the export
    bool with_gif;
    std::string png_name = "a.png", gif_name = "a.gif";
};

class KilledWhileNaming : public ::testing::TestWithParam<KillCase> {};

// A kill at every step the tool takes while naming, then a run writing
// something else in that folder: the files are all old or all new, and
// nothing hidden is left.
TEST_P(KilledWhileNaming, LeavesBothOldOrBothNewOnceTheNextRunHasBeen) {
    const KillCase& c = GetParam();
    const TemporaryFolder folder;
    const std::string png = folder.file(c.png_name), gif = folder.file(c.gif_name);
    std::vector<std::string> arguments{"pelumis", "--velocity", "0.6", "-o", png};
    if (c.with_gif) arguments.insert(arguments.end(), {"--gif", gif});
    int kills = 0;
    for (int step = 1; step < 40; ++step) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            std::filesystem::remove_all(entry.path(), ignored);
        if (c.png_there) std::ofstream(png) << "old png";
        if (c.gif_there) std::ofstream(gif) << "old gif";
        const ToolRun run = run_tool(arguments, {.environment = {"TWIN_EXPORT_KILL_AT=" + std::to_string(step)}});
        if (run.signal != SIGKILL) {
            ASSERT_EQ(run.status, 0) << run.err;
            break;
        }
        ++kills;
        ASSERT_EQ(run_tool({"orvante", "--velocity", "0.6", "-o", folder.file("next.png")}).status, 0);
        const auto is_old = [](const std::string& path, bool there, const char* text) {
            return there ? file_contents(path) == text : !std::filesystem::exists(path);
        };
        const auto is_new = [](const std::string& path) {
            return std::filesystem::exists(path) && file_contents(path).size() > 100;
        };
        const bool old_png = is_old(png, c.png_there, "old png"),
                   old_gif = !c.with_gif || is_old(gif, c.gif_there, "old gif");
        const bool new_png = is_new(png), new_gif = !c.with_gif || is_new(gif);
        const Pair pair = old_png && old_gif ? Pair::old_files : new_png && new_gif ? Pair::new_files : Pair::mixed;
        EXPECT_NE(pair, Pair::mixed) << "killed at step " << step << ": " << pair_text(pair);
        std::set<std::string> expected{"next.png"};
        if (pair == Pair::new_files || c.png_there) expected.insert(c.png_name);
        if (c.with_gif && (pair == Pair::new_files || c.gif_there)) expected.insert(c.gif_name);
        EXPECT_EQ(folder.names(), expected) << "killed at step " << step;
    }
    EXPECT_GE(kills, 3) << "the tool took fewer naming steps than a replacement has";
}

INSTANTIATE_TEST_SUITE_P(
    Tool, KilledWhileNaming,
    ::testing::Values(KillCase{"TwoFilesReplaced", true, true, true}, KillCase{"TwoNewFiles", false, false, true},
                      KillCase{"OneReplacedOneNew", true, false, true}, KillCase{"OneFileReplaced", true, false, false},
                      KillCase{"TwoOddNamesReplaced", true, true, true, " \n 1 2.png", "\n end\n.gif"}),
    [](const auto& test) { return test.param.title; });

}  // namespace
