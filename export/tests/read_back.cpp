/*
 * Runs the tool in a child process under the conditions a test asks for, and brings back its exit
 * status, signal and output. The child redirects its output, applies the setting and execs; the
 * parent first waits for that exec on a close-on-exec pipe, then reads any piped lines, then waits
 * for the end. Output that is not piped or sent elsewhere goes through files in a temporary
 * folder, read before the folder is removed on return.
 */
#include "read_back.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

TemporaryFolder::TemporaryFolder() {
    // mkdtemp writes the name it chose over the X's, so this must be a writable array. If it
    // fails, path stays empty and the destructor removes nothing.
    char name[] = "/tmp/twin-export-test-XXXXXX";
    if (mkdtemp(name) != nullptr) path = name;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

std::set<std::string> TemporaryFolder::names() const {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path)) found.insert(entry.path().filename().string());
    return found;
}

namespace {

// The first `count` processors of those allowed; false if they cannot be set.
bool keep_processors(int count) {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    // With processors 2, 3 and 5 allowed and a count of 2, this keeps 2 and 3; a count above what
    // is allowed keeps them all.
    int left = count;
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE && left > 0; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &kept);
            --left;
        }
    return sched_setaffinity(0, sizeof kept, &kept) == 0;
}

// In the child: standard output to `out`, the rest as the setting asks, then
// the tool itself.
[[noreturn]] void become_the_tool(const ToolSetting& setting, const std::string& binary, char** argv, int out,
                                  const std::string& err_path) {
    // An ignored signal stays ignored across exec, whereas a handler would be reset.
    for (const int signal_number : setting.ignored_signals) signal(signal_number, SIG_IGN);
    for (const std::string& variable : setting.environment) putenv(const_cast<char*>(variable.c_str()));
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The copies dup2 makes do not inherit close-on-exec, so they stay open in the tool even when
    // `out` is a pipe end that the exec closes.
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(127);
    if (setting.output_closed) close(STDOUT_FILENO);
    if (!setting.folder.empty() && chdir(setting.folder.c_str()) != 0) _exit(127);
    // Removed only after the chdir: the process keeps the deleted folder as its working folder.
    if (setting.folder_deleted && rmdir(setting.folder.c_str()) != 0) _exit(127);
    for (const auto& [resource, bytes] :
         {std::pair{RLIMIT_FSIZE, setting.file_size_limit}, std::pair{RLIMIT_AS, setting.address_space_limit}}) {
        const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
        if (bytes >= 0 && setrlimit(resource, &limit) != 0) _exit(127);
    }
    if (setting.processors > 0 && !keep_processors(setting.processors)) _exit(127);
    // The user goes last, since after setuid the process may no longer change its groups.
    if (setting.user &&
        (setgroups(0, nullptr) != 0 || setgid(setting.user->gid) != 0 || setuid(setting.user->uid) != 0)) {
        _exit(127);
    }
    execv(binary.c_str(), argv);
    // Reached only if execv fails. _exit skips the exit handlers and buffered output inherited
    // from the test process.
    _exit(127);
}

// Reads `count` lines, or up to the end, as head does, and goes.
std::string read_lines_and_close(int fd, int count) {
    std::string lines_read;
    for (int lines = 0; lines < count;) {
        char c = 0;
        // One byte at a time, so nothing past the last wanted newline is taken; an unfinished last
        // line is kept.
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        lines_read += c;
        lines += c == '\n' ? 1 : 0;
    }
    close(fd);
    return lines_read;
}

}  // namespace

ToolRun run_tool(const std::vector<std::string>& arguments, const ToolSetting& setting) {
    const TemporaryFolder folder;
    const std::string out_path = folder.file("out"), err_path = folder.file("err");

    // The build may lie where another user cannot reach it (under /root, say).
    std::string binary = TWIN_EXPORT_PATH;
    if (setting.user) {
        binary = folder.file("twin-export");
        std::error_code failed;
        std::filesystem::copy_file(TWIN_EXPORT_PATH, binary, failed);
        // mkdtemp makes the folder 0700, so it is opened for the other user to reach the copy.
        // chmod sets the exact mode whatever the umask, setuid bit included.
        if (failed || chmod(folder.path.c_str(), 0755) != 0 || chmod(binary.c_str(), setting.copy_mode) != 0) return {};
    }

    std::vector<std::string> words{binary};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into `words`, which must not change until the exec.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const std::string& out_target = setting.output_file.empty() ? out_path : setting.output_file;
    int pipe_ends[2] = {-1, -1};
    const bool output_to_pipe = setting.output_to_closed_pipe || setting.lines_read_from_pipe >= 0;
    if (output_to_pipe && pipe2(pipe_ends, O_CLOEXEC) == 0 && setting.output_to_closed_pipe)
        close(pipe_ends[0]);  // no reader, ever
    // Closed by the exec: once it reads as ended, the tool runs with its signals as set.
    int started[2] = {-1, -1};
    if (pipe2(started, O_CLOEXEC) != 0) return {};
    ToolRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        close(started[0]);
        const int out = output_to_pipe ? pipe_ends[1] : open(out_target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        become_the_tool(setting, binary, argv.data(), out, err_path);
    }
    // While the parent held a write end, its own reads from either pipe would never see the end.
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
    close(started[1]);
    char ignored = 0;
    while (read(started[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    close(started[0]);
    // Read before waiting: a tool that fills the pipe would block, and waitpid would never return.
    const std::string lines_read =
        setting.lines_read_from_pipe >= 0 ? read_lines_and_close(pipe_ends[0], setting.lines_read_from_pipe) : "";
    if (pid > 0) {
        int status = 0;
        if (setting.while_running) {
            while (waitpid(pid, &status, WNOHANG) == 0) {
                setting.while_running(pid);
                usleep(2000);
            }
        } else {
            // WUNTRACED makes waitpid report stops too, so the callback runs while the tool stands
            // still, and SIGCONT then lets it go on.
            while (waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status)) {
                if (setting.when_stopped) setting.when_stopped();
                kill(pid, SIGCONT);
            }
        }
        // A tool killed by SIGKILL gives status -1 and signal 9; one that exits with 1 gives
        // status 1 and signal 0.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    run.out = file_contents(out_path);
    if (setting.lines_read_from_pipe >= 0) run.out = lines_read;
    run.err = file_contents(err_path);
    return run;
}
