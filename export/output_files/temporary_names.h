// Short temporary names in a folder, removed again on every signal that
// would end the process, and the name-giving calls that never replace.
#pragma once

#include <csignal>
#include <cstddef>

namespace output_files {

// A temporary name that exists now, in a fixed slot for the signal handler,
// since a handler may not allocate. Short, so that a target name of any
// valid length leaves room for it beside the target.
inline constexpr std::size_t temporary_name_size = 12;  // ".twin" + 6 letters + NUL
struct TemporarySlot {
    volatile sig_atomic_t used;
    int folder;
    char name[temporary_name_size];
};

// Holds every signal off while names are made, dropped or given, so a
// handler never sees half of a change, and a pair of files is never left
// half renamed.
struct SignalsHeld {
    sigset_t previous;
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// How a new temporary name comes to be: a new empty file, the unnamed file
// behind a descriptor, or another name of an existing file.
struct NameSource {
    int unnamed_fd = -1;             // link this unnamed file
    const char* existing = nullptr;  // or link this name in the folder
    bool move_existing = false;      // rename it instead, where files have one name only
};

// Makes a new short name in the folder; it stays in a slot until dropped.
// With an empty source a new file is created and opened into `fd`.
TemporarySlot* make_temporary_name(int folder, NameSource source, int& fd, int& error_number);

// Forgets the name, removing it first with `remove`; for a name that has
// since become the target's, without.
void drop_temporary_name(TemporarySlot*& slot, bool remove);

// Every signal that would end the process removes the temporary names first,
// but one the caller ignores or handles itself.
void remove_temporary_names_on_signals();

// Gives an unnamed file a name; false with errno set, EEXIST when the name
// is taken.
bool link_unnamed(int fd, int folder, const char* name);

// Renames without replacing; false with errno set, EEXIST when the new name
// is taken.
bool rename_to_free_name(int folder, const char* from, const char* to);

// link()'s ways of saying the file system keeps one name a file (FAT).
bool hard_links_unsupported(int error_number);

// O_TMPFILE's ways of saying the file system has no unnamed files.
bool unnamed_files_unsupported(int error_number);

}  // namespace output_files
