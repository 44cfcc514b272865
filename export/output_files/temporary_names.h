// Short temporary names in a folder, removed again on every signal that
// would end the process, and the name-giving calls that never replace.
#pragma once

#include <sys/types.h>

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
// behind a descriptor, or an existing file's name moved to it.
struct NameSource {
    int unnamed_fd = -1;             // link this unnamed file
    const char* existing = nullptr;  // or move this name here
    int existing_folder = -1;        // from this folder
    mode_t mode = 0600;              // a new empty file's, before the umask or a default ACL
};

// A fresh ".twin" name of random letters; false with errno set.
bool fill_temporary_name(char (&name)[temporary_name_size]);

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
bool rename_to_free_name(int from_folder, const char* from, int to_folder, const char* to);

// O_TMPFILE's ways of saying the file system has no unnamed files.
bool unnamed_files_unsupported(int error_number);

}  // namespace output_files
