// Files that appear whole or not at all. Each is written into an unnamed file
// in its folder and gets its name only once complete, so a process killed in
// between, by any signal, leaves nothing behind; where the file system has no
// unnamed files, a short temporary name is used and removed on the usual
// signals. Several files of one call change together or not at all.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Writes a whole file to the descriptor; false with `error` set when it fails.
using FileWriter = std::function<bool(int fd, std::string& error)>;

struct OutputFile {
    std::string path;  // "-" for standard output
    FileWriter write;
};

struct WrittenFile {
    std::string path;  // as given
    bool replaced;     // a file of that name was there before
};

enum class TemporaryFiles {
    unnamed,  // where the file system allows it, else named
    named,
};

// Writes every file, then sends the standard output one, then names them all.
// A symbolic link is written through to its target, and a replaced file keeps
// its permissions (and owner, where allowed). On failure no target has
// changed and `error` says why.
bool write_files(const std::vector<OutputFile>& files, std::vector<WrittenFile>& written, std::string& error,
                 TemporaryFiles temporaries = TemporaryFiles::unnamed);

// Once, before writing: a write to a closed pipe or past the file size limit
// becomes an error of its own instead of ending the process, and the usual
// ending signals remove any temporary name first.
void prepare_signals_for_files();

// What keeps the folder or the file from being written, checked before
// anything runs: "" when nothing does.
std::string folder_problem(const std::string& folder);
std::string target_problem(const std::string& path);

// Whether the two paths end at the same file, through any links.
bool same_target(const std::string& first, const std::string& second);
