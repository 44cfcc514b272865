#include "journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "temporary_names.h"
#include "test_steps.h"

namespace output_files {

namespace {

constexpr const char* plan_name = "plan";
constexpr std::string_view plan_end = "end\n";

// ".twinabcdef.PID": a temporary name's letters, then the run's process.
std::string journal_name(const char (&letters)[temporary_name_size]) {
    return std::string(letters) + "." + std::to_string(getpid());
}

// The process a journal's name gives, or 0 for a name that is not one.
pid_t journal_process(std::string_view name) {
    if (name.size() <= temporary_name_size || !name.starts_with(".twin") || name[temporary_name_size - 1] != '.')
        return 0;
    pid_t pid = 0;
    for (const char c : name.substr(temporary_name_size)) {
        if (c < '0' || c > '9' || pid > 10'000'000) return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

bool process_lives(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Every name in an open folder, but "." and "..".
std::vector<std::string> names_in(int folder) {
    std::vector<std::string> names;
    const int copy = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return names;
    DIR* listing = fdopendir(copy);
    if (listing == nullptr) {
        close(copy);
        return names;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(listing);
    return names;
}

std::string file_text(int folder, const char* name) {
    std::string text;
    const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t got = 0; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

// The plan written by write_plan; false for one cut short by a kill.
bool read_plan(const std::string& text, std::vector<JournalEntry>& entries) {
    if (!text.ends_with(plan_end)) return false;
    const char* at = text.c_str();
    const char* const end = at + text.size() - plan_end.size();
    while (at < end) {
        unsigned long long new_file = 0, old_file = 0;
        std::size_t length = 0;
        int used = 0;
        // One space, then the name, which may itself begin with spaces.
        if (std::sscanf(at, "%llu %llu %zu%n", &new_file, &old_file, &length, &used) != 3 || used >= end - at ||
            at[used] != ' ' || length > static_cast<std::size_t>(end - at - used - 1))
            return false;
        at += used + 1;
        entries.push_back({std::string(at, length), static_cast<ino_t>(new_file), static_cast<ino_t>(old_file)});
        at += length;
        if (at >= end || *at != '\n') return false;
        ++at;
    }
    return true;
}

void remove_all_in(int folder) {
    for (const std::string& name : names_in(folder)) unlinkat(folder, name.c_str(), 0);
}

// One journal found in the folder: left alone while its run lives.
void finish_one(int folder, const std::string& name) {
    struct stat status{};
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != geteuid() || (status.st_mode & 07777) != 0700)
        return;
    Descriptor journal(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (journal.get() < 0 || flock(journal.get(), LOCK_EX | LOCK_NB) != 0) return;
    std::vector<JournalEntry> entries;
    const bool planned = read_plan(file_text(journal.get(), plan_name), entries);
    // Made but not yet locked by a run that lives, or an unfinished plan of one.
    if (!planned && process_lives(journal_process(name))) return;
    bool all_named = planned;
    for (const JournalEntry& entry : entries) all_named = all_named && inode_at(folder, entry.name) == entry.new_file;
    if (!all_named)
        for (std::size_t i = entries.size(); i-- > 0;) undo_entry(folder, journal.get(), i, entries[i]);
    remove_all_in(journal.get());
    unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

int Journal::create(int folder) {
    parent_ = folder;
    for (int tries = 0; tries < 100; ++tries) {
        char letters[temporary_name_size];
        if (!fill_temporary_name(letters)) return errno;
        name_ = journal_name(letters);
        if (mkdirat(folder, name_.c_str(), 0700) == 0) break;
        if (errno != EEXIST) return errno;
        name_.clear();
    }
    if (name_.empty()) return EEXIST;
    naming_step("journal");
    folder_ = Descriptor(openat(folder, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder_.get() < 0 || flock(folder_.get(), LOCK_EX) != 0) {
        const int error_number = errno;
        remove(0);
        return error_number;
    }
    return 0;
}

std::string Journal::staged(std::size_t i) { return std::to_string(i); }

std::string Journal::aside(std::size_t i) { return std::to_string(i) + ".old"; }

int Journal::write_plan(const std::vector<JournalEntry>& entries) {
    std::string text;
    for (const JournalEntry& entry : entries)
        text += std::to_string(entry.new_file) + " " + std::to_string(entry.old_file) + " " +
                std::to_string(entry.name.size()) + " " + entry.name + "\n";
    text += plan_end;
    const int fd = openat(folder_.get(), plan_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error_number = written ? 0 : errno != 0 ? errno : EIO;
    close(fd);
    naming_step("planned");
    return error_number;
}

void Journal::remove(std::size_t files) {
    if (name_.empty()) return;
    if (folder_.get() >= 0) {
        // The names it can hold, without reading it; whatever else is left
        // is found by reading it after all.
        unlinkat(folder_.get(), plan_name, 0);
        for (std::size_t i = 0; i < files; ++i) {
            unlinkat(folder_.get(), staged(i).c_str(), 0);
            unlinkat(folder_.get(), aside(i).c_str(), 0);
        }
    }
    naming_step("emptied");
    if (unlinkat(parent_, name_.c_str(), AT_REMOVEDIR) != 0 && errno == ENOTEMPTY && folder_.get() >= 0) {
        remove_all_in(folder_.get());
        unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
    }
    folder_.reset();
    name_.clear();
}

ino_t inode_at(int folder, const std::string& name) {
    struct stat status{};
    return fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ? status.st_ino : 0;
}

bool undo_entry(int parent, int journal, std::size_t i, const JournalEntry& entry) {
    const std::string staged = Journal::staged(i), aside = Journal::aside(i);
    const char* name = entry.name.c_str();
    const bool old_aside = entry.old_file != 0 && inode_at(journal, aside) == entry.old_file;
    if (inode_at(parent, entry.name) != entry.new_file)
        // Moved aside and not yet replaced: back to its name, if still free.
        return !old_aside || rename_to_free_name(journal, aside.c_str(), parent, name);
    if (entry.old_file != 0 && inode_at(journal, staged) == entry.old_file) {
        if (renameat2(journal, staged.c_str(), parent, name, RENAME_EXCHANGE) == 0) return true;
        return errno == EINVAL && renameat(journal, staged.c_str(), parent, name) == 0;
    }
    if (old_aside) return renameat(journal, aside.c_str(), parent, name) == 0;
    return rename_to_free_name(parent, name, journal, staged.c_str());  // a free name, free again
}

void finish_interrupted(int folder) {
    for (const std::string& name : names_in(folder))
        if (journal_process(name) != 0) finish_one(folder, name);
}

}  // namespace output_files
