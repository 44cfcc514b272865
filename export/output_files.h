// Files that appear whole or not at all. Each is written into an unnamed file
// in its folder and gets its name only once complete, so a process killed in
// between, by any signal, leaves nothing behind; where the file system has no
// unnamed files, a short temporary name is used and removed on every signal
// that would end the process. Several files of one call change together or
// not at all.
//
// A path is followed as the kernel's own guard would: a symbolic link in a
// sticky folder others may write to (like /tmp) is followed only when it
// belongs to the caller or to the folder's owner. The folder a path leads to
// is held open from the check to the naming, so a link or folder swapped in
// the meantime cannot redirect the file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Writes a whole file to the descriptor; false with `error` set when it fails.
using FileWriter = std::function<bool(int fd, std::string& error)>;

// What to write where, and the rules of target_problem for it, checked again
// once its folder is held.
struct OutputFile {
    std::string path;  // "-" for standard output
    FileWriter write;
    std::string extension{};  // the ending the file must have, if any
    bool replace_protected = false;
};

struct WrittenFile {
    std::string path;          // as given
    bool replaced = false;     // a file of that name was there before
    bool other_names = false;  // the replaced file had other names (hard links), which keep it
};

enum class TemporaryFiles {
    unnamed,  // where the file system allows it, else named
    named,
};

// For tests: faults made to happen while the files are named, by index in
// the list of files. Each returns 0, or the errno the step fails with.
struct NamingFaults {
    std::function<int(std::size_t)> exchange{};  // swapping the new file and the old one (EINVAL: not supported)
    std::function<int(std::size_t)> rename{};    // giving the new file the target's name
    std::function<int(std::size_t)> restore{};   // giving the old file its name back
    std::function<int(std::size_t)> sync{};      // saving the folder once named
};

// Writes every file, then sends the standard output one, then names them all.
// A symbolic link is written through to its target, and a replaced file keeps
// its permissions, without setuid, setgid or sticky bits (and its owner,
// where allowed). On failure `error` says why, and whether anything changed.
bool write_files(const std::vector<OutputFile>& files, std::vector<WrittenFile>& written, std::string& error,
                 TemporaryFiles temporaries = TemporaryFiles::unnamed, const NamingFaults& faults = {});

// Once, before writing: a write to a closed pipe or past the file size limit
// becomes an error of its own instead of ending the process, and every other
// signal that would end it removes any temporary name first. A signal the
// caller ignores (as nohup does) stays ignored.
void prepare_signals_for_files();

// Once, at the start: the signals as above, and a standard descriptor the
// caller closed is held by a descriptor nothing can be written to, so that no
// file opened later takes its number and receives what was meant for it.
void prepare_files();

// What keeps the folder or the file from being written, checked before
// anything runs: "" when nothing does. `extension` is the ending the file a
// path leads to must have (".png"); `replace_protected` lets a file the caller
// may not write to be replaced all the same (--force).
std::string folder_problem(const std::string& folder);
std::string target_problem(const std::string& path, std::string_view extension, bool replace_protected);

// Whether the two paths end at the same file, through any links.
bool same_target(const std::string& first, const std::string& second);

// Whether a path ends in the extension (".png"), in any case.
bool ends_with_extension(std::string_view path, std::string_view extension);
