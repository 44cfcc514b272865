// The naming of files written whole: a new file alone gets its name at once;
// otherwise the new files wait in a journal beside their targets and take
// their names by exchange, each checked to have displaced the very file
// that was checked, and several change together or not at all.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "output_files.h"
#include "place.h"
#include "temporary_names.h"

namespace output_files {

// A file on its way: written to a descriptor, then named.
struct Pending {
    std::string shown;  // as the user named it, for messages
    std::string path;   // as given, for the checks
    std::string_view extension;
    bool replace_protected = false;
    Place place;
    Descriptor target;  // the checked file it replaces, held from the check to the rename
    int fd = -1;
    bool to_output = false;
    bool replaced = false;
    bool lends = false;  // the target lends the new file its permissions
    bool other_names = false;
    bool named = false;                  // the target's name holds the new file
    TemporarySlot* temporary = nullptr;  // the new file's name, where it has no unnamed file
};

// Holds the target `file.place` found, if any, and checks it; "" or why not.
std::string hold_target(Pending& file);

// Every file's name but standard output's. "" or why not, saying what
// changed.
std::string name_all(std::vector<Pending>& all, const NamingFaults& faults);

}  // namespace output_files
