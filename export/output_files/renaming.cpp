#include "renaming.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "quoted.h"

namespace output_files {

namespace {

// Gives a new file the target's name if no file has it; when one has, by
// now, the new file takes its permissions and replaces it. false with errno.
bool name_if_new(Pending& file) {
    const int folder = file.place.folder.get();
    const char* name = file.place.name.c_str();
    struct stat before{};
    if (file.replaced && fstatat(folder, name, &before, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        file.replaced = false;  // removed while the picture was made: a new file after all
        if (!take_permissions(file, nullptr).empty()) return false;
    }
    for (int tries = 0; tries < 10 && !file.replaced; ++tries) {
        const bool linked = file.temporary != nullptr ? rename_to_free_name(folder, file.temporary->name, name)
                                                      : link_unnamed(file.fd, folder, name);
        if (linked) {
            drop_temporary_name(file.temporary, false);  // renamed to the target's name
            file.named = true;
            return true;
        }
        if (errno != EEXIST) return false;
        struct stat now{};
        if (fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone again: try once more
        if (!S_ISREG(now.st_mode)) {
            errno = EEXIST;
            return false;
        }
        file.replaced = true;
        file.place.status = now;
        if (!take_permissions(file, &now).empty()) return false;
    }
    if (!file.replaced) errno = EEXIST;  // the name came and went every time
    return file.replaced;
}

std::string listed_names(const std::vector<Pending*>& files) {
    std::string text;
    for (std::size_t i = 0; i < files.size(); ++i)
        text += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i]->shown;
    return text;
}

// The naming of one call's files, step by step; a step that fails puts
// every file back as it was, where it can.
class Renamer {
public:
    Renamer(std::vector<Pending>& all, const NamingFaults& faults) : faults_(faults) {
        for (Pending& file : all)
            if (!file.to_output) files_.push_back(&file);
    }

    std::string name_all() {
        SignalsHeld held;
        for (std::size_t i = 0; i < files_.size(); ++i)
            if (std::string why = prepare(i); !why.empty()) return undo(why);
        for (std::size_t i = 0; i < files_.size(); ++i)
            if (std::string why = replace(i); !why.empty()) return undo(why);
        return save_names();
    }

private:
    static int injected(const std::function<int(std::size_t)>& fault, std::size_t i) { return fault ? fault(i) : 0; }

    // A new file is named now; a replaced one gets a temporary name to be
    // renamed over the target, and, with several files, the old file a
    // second name to come back by.
    std::string prepare(std::size_t i) {
        Pending& file = *files_[i];
        if (!name_if_new(file)) return "cannot name " + file.shown + ": " + errno_text(errno);
        if (!file.replaced) return {};
        const int folder = file.place.folder.get();
        if (file.temporary == nullptr) {
            int error_number = 0, unused = -1;
            file.temporary = make_temporary_name(folder, {.unnamed_fd = file.fd}, unused, error_number);
            if (file.temporary == nullptr) return "cannot name " + file.shown + ": " + errno_text(error_number);
        }
        // The old file's other names, besides the one replaced, keep it.
        struct stat now{};
        if (fstatat(folder, file.place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) file.place.status = now;
        file.other_names = file.place.status.st_nlink > 1;
        return files_.size() > 1 ? keep_the_old_file(i) : std::string();
    }

    // A second name for the old file, or, where files have one name only,
    // the old file moved aside to it.
    std::string keep_the_old_file(std::size_t i) {
        Pending& file = *files_[i];
        const int folder = file.place.folder.get();
        const char* name = file.place.name.c_str();
        int error_number = injected(faults_.link, i), unused = -1;
        if (error_number == 0) file.backup = make_temporary_name(folder, {.existing = name}, unused, error_number);
        if (file.backup == nullptr && hard_links_unsupported(error_number)) {
            file.backup = make_temporary_name(folder, {.existing = name, .move_existing = true}, unused, error_number);
            file.moved_aside = file.backup != nullptr;
        }
        if (file.backup == nullptr) return "cannot replace " + file.shown + ": " + errno_text(error_number);
        return {};
    }

    std::string replace(std::size_t i) {
        Pending& file = *files_[i];
        if (file.named) return {};
        const int folder = file.place.folder.get();
        const int fault = injected(faults_.rename, i);
        if (fault != 0 || renameat(folder, file.temporary->name, folder, file.place.name.c_str()) != 0)
            return "cannot replace " + file.shown + ": " + errno_text(fault != 0 ? fault : errno);
        drop_temporary_name(file.temporary, false);  // renamed to the target's name
        file.named = true;
        return {};
    }

    // The old files' second names go, and the names themselves are made
    // durable.
    std::string save_names() {
        std::vector<Pending*> unsaved;
        std::string sync_error;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            Pending& file = *files_[i];
            drop_temporary_name(file.backup, true);
            // EINVAL: a folder with nothing to sync.
            int fault = injected(faults_.sync, i);
            if (fault == 0 && file.place.folder_readable && fsync(file.place.folder.get()) != 0 && errno != EINVAL)
                fault = errno;
            if (fault != 0) {
                sync_error = errno_text(fault);
                unsaved.push_back(&file);
            }
        }
        if (!unsaved.empty())
            return listed_names(unsaved) + (unsaved.size() > 1 ? " are" : " is") +
                   " written, but the folder could not be saved to the disk: " + sync_error;
        return {};
    }

    std::string undo(const std::string& why) {
        const std::vector<Pending*> not_restored = put_back();
        if (not_restored.empty()) return why + "; nothing changed";
        return why + "; " + what_changed(not_restored);
    }

    // Every file as it was, where it can be; the files whose old picture
    // could not get its name back.
    std::vector<Pending*> put_back() {
        std::vector<Pending*> not_restored;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            Pending& file = *files_[i];
            const int folder = file.place.folder.get();
            if (file.named && !file.replaced) unlinkat(folder, file.place.name.c_str(), 0);
            if (file.backup != nullptr && (file.named || file.moved_aside)) {
                const int fault = injected(faults_.restore, i);
                if (fault != 0 || renameat(folder, file.backup->name, folder, file.place.name.c_str()) != 0) {
                    not_restored.push_back(&file);
                    continue;
                }
                drop_temporary_name(file.backup, false);  // renamed back to the target's name
            }
            drop_temporary_name(file.backup, true);
            drop_temporary_name(file.temporary, true);
        }
        return not_restored;
    }

    // Where each old picture that could not be put back is, and which files
    // did not change.
    std::string what_changed(const std::vector<Pending*>& not_restored) {
        std::string state;
        for (Pending* file : not_restored) {
            state += file->shown + " holds the new picture and its old one is " +
                     shown_name(file->place.folder_shown + "/" + file->backup->name) + "; ";
            drop_temporary_name(file->backup, false);  // kept: the only name of the old picture
        }
        std::vector<Pending*> unchanged;
        for (Pending* file : files_)
            if (std::find(not_restored.begin(), not_restored.end(), file) == not_restored.end())
                unchanged.push_back(file);
        return state + (unchanged.empty() ? "nothing else changed" : listed_names(unchanged) + " did not change");
    }

    std::vector<Pending*> files_;
    const NamingFaults& faults_;
};

}  // namespace

std::string take_permissions(Pending& file, const struct stat* replaced) {
    mode_t mode = 0;
    if (replaced != nullptr) {
        if (fchown(file.fd, replaced->st_uid, replaced->st_gid) != 0) {
            // Only root may give a file away; an ordinary user's copy is theirs.
        }
        mode = replaced->st_mode & 0777;
    } else {
        mode = umask(0);
        umask(mode);
        mode = 0666 & ~mode;
    }
    if (fchmod(file.fd, mode) != 0) return "cannot write " + file.shown + ": " + errno_text(errno);
    return {};
}

std::string name_all(std::vector<Pending>& all, const NamingFaults& faults) { return Renamer(all, faults).name_all(); }

}  // namespace output_files
