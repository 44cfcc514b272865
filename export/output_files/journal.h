// The hidden folder where one call's new files wait beside their targets,
// with the plan of which name each takes and which file it replaces, so
// that a run killed while naming them is finished or undone by the next run
// that writes in that folder. It is locked while its run lives, and named
// with that run's process, so that no other run takes it for a killed one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "place.h"

namespace output_files {

// One file of a journal: the target's name in the folder, and the inodes
// that tell, after a kill, which file holds the name.
struct JournalEntry {
    std::string name;
    ino_t new_file = 0;
    ino_t old_file = 0;  // 0 for a name that was free
};

class Journal {
public:
    // Makes and locks the hidden folder in `folder`; 0 or the errno.
    int create(int folder);
    int folder() const { return folder_.get(); }
    int parent() const { return parent_; }
    // Where entry `i`'s new file waits; after the exchange, the old file.
    static std::string staged(std::size_t i);
    // Where the old file waits where the file system cannot exchange names.
    static std::string aside(std::size_t i);
    // The plan, written whole before any target's name changes; 0 or the errno.
    int write_plan(const std::vector<JournalEntry>& entries);
    // Everything in the hidden folder, which held `files` files, and the
    // folder itself.
    void remove(std::size_t files);

private:
    int parent_ = -1;
    Descriptor folder_;
    std::string name_;
};

// Gives the old file of entry `i` its name back, or takes the new file's
// name away where there was none; false with errno set. A name that holds
// neither of the entry's files is left alone.
bool undo_entry(int parent, int journal, std::size_t i, const JournalEntry& entry);

// The inode a name in the folder has, not through a link; 0 when none.
ino_t inode_at(int folder, const std::string& name);

// Finishes, where every new file had its name, or else undoes, each journal
// a killed run of the caller's left in the folder, and removes it.
void finish_interrupted(int folder);

}  // namespace output_files
