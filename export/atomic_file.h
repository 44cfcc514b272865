// Files that appear whole or not at all: written under a temporary name in
// the same folder, then renamed over the target.
#pragma once

#include <functional>
#include <string>

// Writes `path` by having `write` write the temporary file it is given; it
// returns false with `error` set to the reason when it fails. On any failure the temporary
// file is removed, the target is left as it was, and the result is false with
// `error` saying why.
using FileWriter = std::function<bool(const std::string& temporary_path, std::string& error)>;
bool write_atomically(const std::string& path, const FileWriter& write, std::string& error);

// From now on an interrupt, hang-up or terminate signal removes the
// temporary file being written before the process ends as the signal says.
void remove_temporary_file_on_signals();
