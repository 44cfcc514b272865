// What may be written where: the checks of a place, made before anything
// runs and again once its folder is held.
#pragma once

#include <string>
#include <string_view>

#include "place.h"

namespace output_files {

// What keeps a file from being made in the place's folder: "" when nothing
// does.
std::string place_folder_problem(const Place& place);

// Everything that keeps the file at `place` from being written, given as
// `path`; "" when nothing does. The rules of target_problem.
std::string place_problem(const Place& place, const std::string& path, std::string_view extension,
                          bool replace_protected);

// What keeps the existing file at `place` from being replaced, shown as
// `shown`: "" when nothing does.
std::string replace_problem(const Place& place, const std::string& shown, bool replace_protected);

}  // namespace output_files
