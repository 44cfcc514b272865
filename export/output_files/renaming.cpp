#include "renaming.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>

#include "checks.h"
#include "journal.h"
#include "permissions.h"
#include "quoted.h"
#include "test_steps.h"

namespace output_files {

namespace {

std::string listed_names(const std::vector<Pending*>& files) {
    std::string text;
    for (std::size_t i = 0; i < files.size(); ++i)
        text += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i]->shown;
    return text;
}

// Why a file that took a new picture's name after the check is not
// replaced; "" when it may be: only the caller's own or root's, and it
// lends the new picture nothing.
std::string appeared_problem(Pending& file, const struct stat& appeared) {
    if (!S_ISREG(appeared.st_mode))
        return file.shown + " appeared while the picture was made and is not an ordinary file, so it is not replaced";
    if (!lends_permissions(appeared))
        return file.shown + " appeared while the picture was made and belongs to another user, so it is not replaced";
    file.place.exists = true;
    file.place.status = appeared;
    return replace_problem(file.place, file.shown, file.replace_protected);
}

// Why the file an exchange took from the target's name is not replaced: ""
// when it is the one checked, or the caller's or root's own ordinary file
// that took the name since (another run's picture, say).
std::string displaced_problem(const Pending& file, int journal, const std::string& name) {
    struct stat displaced{};
    if (fstatat(journal, name.c_str(), &displaced, AT_SYMLINK_NOFOLLOW) != 0)
        return "cannot replace " + file.shown + ": " + errno_text(errno);
    if (displaced.st_dev == file.place.status.st_dev && displaced.st_ino == file.place.status.st_ino) return {};
    if (!S_ISREG(displaced.st_mode))
        return file.shown + " changed while the picture was made and is not an ordinary file, so it is not replaced";
    if (!lends_permissions(displaced))
        return file.shown + " changed while the picture was made and belongs to another user, so it is not replaced";
    return {};
}

bool exchange(int from_folder, const std::string& from, int to_folder, const char* to) {
    return renameat2(from_folder, from.c_str(), to_folder, to, RENAME_EXCHANGE) == 0;
}

// The files of one call in one folder, with their journal.
struct Batch {
    const struct stat* folder = nullptr;
    Journal journal;
    std::vector<JournalEntry> entries;
    bool kept = false;  // holds an old picture that could not be put back
};

// The naming of one call's files, step by step; a step that fails puts
// every file back as it was, where it can.
class Renamer {
public:
    Renamer(std::vector<Pending>& all, const NamingFaults& faults) : faults_(faults) {
        for (Pending& file : all)
            if (!file.to_output) files_.push_back(&file);
        batches_.reserve(files_.size());
    }

    std::string name_all() {
        SignalsHeld held;
        if (files_.size() == 1 && !files_[0]->replaced) {
            if (std::string why = name_alone(*files_[0]); !why.empty()) return why;
            if (files_[0]->named) return save_names();
        }
        for (std::size_t i = 0; i < files_.size(); ++i)
            if (std::string why = stage(i); !why.empty()) return drop_journals(why);
        for (Batch& batch : batches_)
            if (const int failed = batch.journal.write_plan(batch.entries); failed != 0)
                return drop_journals("cannot name " + files_[0]->shown + ": " + errno_text(failed));
        for (std::size_t i = 0; i < files_.size(); ++i)
            if (std::string why = replace(i); !why.empty()) return undo(why);
        naming_step("named");
        drop_journals({});
        return save_names();
    }

private:
    static int injected(const std::function<int(std::size_t)>& fault, std::size_t i) { return fault ? fault(i) : 0; }

    // A new file alone: its name at once, unless a file took it meanwhile;
    // then that file is replaced as a checked target, if it may be.
    static std::string name_alone(Pending& file) {
        const int folder = file.place.folder.get();
        const char* name = file.place.name.c_str();
        for (int tries = 0; tries < 10; ++tries) {
            naming_step("new-name");
            const bool linked = file.temporary != nullptr
                                    ? rename_to_free_name(folder, file.temporary->name, folder, name)
                                    : link_unnamed(file.fd, folder, name);
            if (linked) {
                drop_temporary_name(file.temporary, false);  // renamed to the target's name
                file.named = true;
                return {};
            }
            if (errno != EEXIST) return "cannot name " + file.shown + ": " + errno_text(errno);
            Descriptor appeared(openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
            struct stat status{};
            if (appeared.get() < 0 || fstat(appeared.get(), &status) != 0) {
                if (errno == ENOENT) continue;  // gone again: try once more
                return "cannot name " + file.shown + ": " + errno_text(errno);
            }
            if (std::string why = appeared_problem(file, status); !why.empty()) return why;
            file.target = std::move(appeared);
            file.replaced = true;
            file.lends = false;
            return {};
        }
        return "cannot name " + file.shown + ": " + errno_text(EEXIST);  // the name came and went every time
    }

    Batch& batch_for(const Pending& file, std::string& why) {
        const struct stat& folder = file.place.folder_status;
        for (Batch& batch : batches_)
            if (batch.folder->st_dev == folder.st_dev && batch.folder->st_ino == folder.st_ino) return batch;
        Batch& batch = batches_.emplace_back();
        batch.folder = &folder;
        if (const int failed = batch.journal.create(file.place.folder.get()); failed != 0)
            why = "cannot name " + file.shown + ": " + errno_text(failed);
        return batch;
    }

    // The file's permissions settled, and the file in its folder's journal.
    std::string stage(std::size_t i) {
        Pending& file = *files_[i];
        const int folder = file.place.folder.get();
        if (file.replaced && inode_at(folder, file.place.name) == 0) {
            // Removed while the picture was made: a new file after all.
            file.replaced = false;
            if (file.lends && file.temporary != nullptr) fchmod(file.fd, mode_under_umask(0666));
            file.lends = false;
            file.target.reset();
        }
        struct stat target{};
        if (file.replaced && fstat(file.target.get(), &target) != 0)
            return "cannot replace " + file.shown + ": " + errno_text(errno);
        if (file.lends)
            if (std::string why = take_permissions(file.fd, file.target.get(), target); !why.empty())
                return "cannot write " + file.shown + ": " + why;
        file.other_names = file.replaced && target.st_nlink > 1;
        std::string why;
        Batch& batch = batch_for(file, why);
        if (!why.empty()) return why;
        where_.emplace_back(static_cast<std::size_t>(&batch - batches_.data()), batch.entries.size());
        const std::string staged = Journal::staged(batch.entries.size());
        const int journal = batch.journal.folder();
        const bool placed = file.temporary != nullptr
                                ? renameat(folder, file.temporary->name, journal, staged.c_str()) == 0
                                : link_unnamed(file.fd, journal, staged.c_str());
        if (!placed) return "cannot name " + file.shown + ": " + errno_text(errno);
        drop_temporary_name(file.temporary, false);  // now the journal's
        struct stat written{};
        if (fstat(file.fd, &written) != 0) return "cannot name " + file.shown + ": " + errno_text(errno);
        batch.entries.push_back({file.place.name, written.st_ino, file.replaced ? target.st_ino : 0});
        naming_step("staged");
        return {};
    }

    // Where file `i` is in the journals.
    std::pair<Batch*, std::size_t> entry_of(std::size_t i) { return {&batches_[where_[i].first], where_[i].second}; }

    std::string replace(std::size_t i) {
        Pending& file = *files_[i];
        const auto [batch, j] = entry_of(i);
        const int folder = file.place.folder.get(), journal = batch->journal.folder();
        const char* name = file.place.name.c_str();
        const std::string staged = Journal::staged(j);
        naming_step("replace");
        if (const int fault = injected(faults_.rename, i); fault != 0)
            return (file.replaced ? "cannot replace " : "cannot name ") + file.shown + ": " + errno_text(fault);
        if (!file.replaced) {
            if (!rename_to_free_name(journal, staged.c_str(), folder, name))
                return errno == EEXIST ? file.shown + " appeared while the pictures were made, so it is not replaced"
                                       : "cannot name " + file.shown + ": " + errno_text(errno);
        } else if (std::string why = exchange_names(file, folder, journal, staged, Journal::aside(j)); !why.empty()) {
            return why;
        }
        file.named = true;
        naming_step("replaced");
        return {};
    }

    // The new file takes the target's name and the old one goes into the
    // journal, in one exchange, or, where the file system has none, aside
    // first; the file displaced must be the one checked.
    std::string exchange_names(Pending& file, int folder, int journal, const std::string& staged,
                               const std::string& aside) {
        const char* name = file.place.name.c_str();
        const int fault = injected(faults_.exchange, i_of(file));
        if (fault == 0 && exchange(journal, staged, folder, name)) {
            if (std::string why = displaced_problem(file, journal, staged); !why.empty()) {
                exchange(journal, staged, folder, name);  // the file that took the name gets it back
                return why;
            }
            return {};
        }
        const int failed = fault != 0 ? fault : errno;
        if (failed == ENOENT) {
            file.replaced = false;  // removed since the check
            if (rename_to_free_name(journal, staged.c_str(), folder, name)) return {};
            return "cannot name " + file.shown + ": " + errno_text(errno);
        }
        if (failed != EINVAL) return "cannot replace " + file.shown + ": " + errno_text(failed);
        const int target_folder = folder;  // the old file goes from there into the journal
        if (!rename_to_free_name(target_folder, name, journal, aside.c_str()))
            return "cannot replace " + file.shown + ": " + errno_text(errno);
        naming_step("moved-aside");
        std::string why = displaced_problem(file, journal, aside);
        if (why.empty() && !rename_to_free_name(journal, staged.c_str(), folder, name))
            why = "cannot replace " + file.shown + ": " + errno_text(errno);
        if (!why.empty()) rename_to_free_name(journal, aside.c_str(), folder, name);
        return why;
    }

    std::size_t i_of(const Pending& file) const {
        return static_cast<std::size_t>(std::find(files_.begin(), files_.end(), &file) - files_.begin());
    }

    // The old files' journals go, and the names themselves are made
    // durable.
    std::string save_names() {
        std::vector<Pending*> unsaved;
        std::string sync_error;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            Pending& file = *files_[i];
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

    std::string drop_journals(const std::string& why) {
        for (Batch& batch : batches_)
            if (!batch.kept) batch.journal.remove(batch.entries.size() + 1);  // and one staged, unlisted
        return why;
    }

    std::string undo(const std::string& why) {
        std::string state;
        std::vector<Pending*> not_restored;
        for (std::size_t i = files_.size(); i-- > 0;) {
            Pending& file = *files_[i];
            if (!file.named) continue;
            const auto [batch, j] = entry_of(i);
            const int fault = injected(faults_.restore, i);
            if (fault == 0 && undo_entry(file.place.folder.get(), batch->journal.folder(), j, batch->entries[j])) {
                file.named = false;
                naming_step("restored");
                continue;
            }
            not_restored.insert(not_restored.begin(), &file);
            state.insert(0, where_the_old_file_is(file, *batch, j));
        }
        drop_journals({});
        if (not_restored.empty()) return why + "; nothing changed";
        std::vector<Pending*> unchanged;
        for (Pending* file : files_)
            if (std::find(not_restored.begin(), not_restored.end(), file) == not_restored.end())
                unchanged.push_back(file);
        return why + "; " + state +
               (unchanged.empty() ? "nothing else changed" : listed_names(unchanged) + " did not change");
    }

    // The old picture of a file that could not be put back, moved out of
    // the journal to a name of its own beside it, and where that is.
    static std::string where_the_old_file_is(const Pending& file, Batch& batch, std::size_t j) {
        const JournalEntry& entry = batch.entries[j];
        const std::string held = file.shown + " holds the new picture";
        if (entry.old_file == 0) return held + "; ";
        const int journal = batch.journal.folder();
        std::string old_name = Journal::staged(j);
        if (inode_at(journal, old_name) != entry.old_file) old_name = Journal::aside(j);
        int error_number = 0, unused = -1;
        TemporarySlot* kept = make_temporary_name(
            file.place.folder.get(), {.existing = old_name.c_str(), .existing_folder = journal}, unused, error_number);
        if (kept == nullptr) {
            batch.kept = true;  // the next run puts it back
            return held + " and its old one is in a hidden folder beside it, which the next export there puts back; ";
        }
        const std::string shown = shown_name(file.place.folder_shown + "/" + kept->name);
        drop_temporary_name(kept, false);  // kept: the only name of the old picture
        return held + " and its old one is " + shown + "; ";
    }

    std::vector<Pending*> files_;
    std::vector<Batch> batches_;
    std::vector<std::pair<std::size_t, std::size_t>> where_;  // each file's batch and entry
    const NamingFaults& faults_;
};

}  // namespace

std::string hold_target(Pending& file) {
    Place& place = file.place;
    if (place.exists) {
        file.target = Descriptor(openat(place.folder.get(), place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat held{};
        if (file.target.get() >= 0 && fstat(file.target.get(), &held) == 0) {
            place.status = held;
        } else if (errno == ENOENT) {
            place.exists = false;  // removed since the path was walked
            file.target.reset();
        } else {
            return "cannot reach " + file.shown + ": " + errno_text(errno);
        }
    }
    if (std::string problem = place_problem(place, file.path, file.extension, file.replace_protected); !problem.empty())
        return problem;
    file.replaced = place.exists;
    file.lends = file.replaced && lends_permissions(place.status);
    return {};
}

std::string name_all(std::vector<Pending>& all, const NamingFaults& faults) { return Renamer(all, faults).name_all(); }

}  // namespace output_files
