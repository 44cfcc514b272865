// Runs the built tool, and gives it folders of its own to write in.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "decode.h"

struct ToolRun {
    int status = -1;  // exit status, or -1 if it did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// A user the tool runs as, when the tests run as root.
struct OrdinaryUser {
    uid_t uid;
    gid_t gid;
};

// How the tool is started, when not as a plain command.
struct ToolSetting {
    std::string folder{};           // the working folder, if not this one
    bool folder_deleted = false;    // that folder, empty, is removed once the tool is started in it
    long file_size_limit = -1;      // bytes, as ulimit -f sets it
    long address_space_limit = -1;  // bytes, as ulimit -v sets it
    int processors = 0;             // runs on only this many of the processors allowed, as taskset does, if not 0
    bool output_to_closed_pipe = false;
    int lines_read_from_pipe = -1;  // standard output is a pipe whose reader goes after these lines, as head's does
    std::optional<OrdinaryUser> user = std::nullopt;  // run as this user, from a copy of the tool it may execute
    mode_t copy_mode = 0755;                          // the copy's mode, as root's own file: 04755 is setuid root
    std::string output_file{};                        // standard output goes there (/dev/full), not to ToolRun::out
    bool output_closed = false;                       // the tool starts with no standard output at all (>&-)
    std::vector<int> ignored_signals{};               // as nohup leaves SIGHUP
    // Called again and again while the tool runs, from the moment it started.
    std::function<void(pid_t)> while_running{};
    std::vector<std::string> environment{};  // NAME=value, added to the tool's
    // Called each time the tool stops itself (SIGSTOP); it goes on after.
    std::function<void()> when_stopped{};
};

// Runs the built twin-export with these arguments, no shell in between.
ToolRun run_tool(const std::vector<std::string>& arguments, const ToolSetting& setting = {});

// A new empty folder under /tmp, removed with all it holds at the end.
struct TemporaryFolder {
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::string file(const std::string& name) const { return (path / name).string(); }
    std::set<std::string> names() const;

    std::filesystem::path path;
};
