// The naming of files written whole: a new file gets the target's name at
// once, a replaced one through a temporary name renamed over it, and several
// change together or not at all.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "output_files.h"
#include "place.h"
#include "temporary_names.h"

namespace output_files {

// A file on its way: written to a descriptor, then named.
struct Pending {
    std::string shown;  // as the user named it, for messages
    Place place;
    int fd = -1;
    bool to_output = false;
    bool replaced = false;
    bool other_names = false;
    bool named = false;                  // the target's name holds the new file
    bool moved_aside = false;            // the old file has only its backup name, until renamed back
    TemporarySlot* temporary = nullptr;  // the new file's name, until renamed
    TemporarySlot* backup = nullptr;     // the old file's second name, until all are named
};

// Gives the new file the permissions and owner of the file it replaces,
// without setuid, setgid and sticky bits; a new file gets the usual ones.
std::string take_permissions(Pending& file, const struct stat* replaced);

// Every file's name but standard output's. With several files, each replaced
// one first gets a second name, so that all can be put back when one of the
// renames fails. "" or why not, saying what changed.
std::string name_all(std::vector<Pending>& all, const NamingFaults& faults);

}  // namespace output_files
