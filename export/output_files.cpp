// The public face of the files written whole; the steps are in
// output_files/: the temporary names, the path walk, the checks and the
// renaming.
#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

#include "output_files/checks.h"
#include "output_files/journal.h"
#include "output_files/place.h"
#include "output_files/renaming.h"
#include "output_files/temporary_names.h"
#include "quoted.h"
#include "suffix.h"
#include "twin/process.h"

using namespace output_files;

namespace {

// Opens the folder, finishes what a killed run left there, holds and checks
// the target again, and opens the file that becomes it; "" or why not. A
// new file is made as any file there would be, so the umask or the folder's
// default ACL applies as the kernel applies it.
std::string open_pending(Pending& file, const OutputFile& output, TemporaryFiles temporaries) {
    if (std::string problem = find_place(output.path, file.place, false); !problem.empty()) return problem;
    const int folder = file.place.folder.get();
    finish_interrupted(folder);
    file.path = output.path;
    file.extension = output.extension;
    file.replace_protected = output.replace_protected;
    if (std::string problem = hold_target(file); !problem.empty()) return problem;
    if (temporaries == TemporaryFiles::unnamed) {
        file.fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (file.fd < 0 && !unnamed_files_unsupported(errno))
            return "cannot create a file beside " + file.shown + ": " + errno_text(errno);
    }
    if (file.fd < 0) {
        // A name others might open: private until it takes the target's permissions.
        int error_number = 0;
        file.temporary =
            make_temporary_name(folder, {.mode = static_cast<mode_t>(file.lends ? 0600 : 0666)}, file.fd, error_number);
        if (file.temporary == nullptr)
            return "cannot create a file beside " + file.shown + ": " + errno_text(error_number);
    }
    return {};
}

void close_pending(Pending& file) {
    if (file.fd >= 0 && !file.to_output) close(file.fd);
    file.fd = -1;
    file.place.folder.reset();
}

// Standard output as it is, every other file opened beside its target;
// "" or why not.
std::string open_all(std::vector<Pending>& pending, const std::vector<OutputFile>& files, TemporaryFiles temporaries) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        Pending& file = pending[i];
        file.to_output = files[i].path == "-";
        file.shown = file.to_output ? "standard output" : shown_name(files[i].path);
        if (file.to_output) {
            file.fd = STDOUT_FILENO;
            continue;
        }
        if (std::string why = open_pending(file, files[i], temporaries); !why.empty()) return why;
    }
    return {};
}

// Files first, standard output after them: what goes out on the pipe cannot
// be taken back, so it goes only when the files are whole. "" or why not.
std::string write_contents(std::vector<Pending>& pending, const std::vector<OutputFile>& files) {
    for (bool output_pass : {false, true})
        for (std::size_t i = 0; i < files.size(); ++i) {
            Pending& file = pending[i];
            if (file.to_output != output_pass) continue;
            std::string why;
            if (!files[i].write(file.fd, why)) return "cannot write " + file.shown + ": " + why;
            if (!file.to_output && fsync(file.fd) != 0) return "cannot write " + file.shown + ": " + errno_text(errno);
        }
    return {};
}

}  // namespace

bool write_files(const std::vector<OutputFile>& files, std::vector<WrittenFile>& written, std::string& error,
                 TemporaryFiles temporaries, const NamingFaults& faults) {
    std::vector<Pending> pending(files.size());
    const auto drop_all = [&pending] {
        for (Pending& file : pending) {
            drop_temporary_name(file.temporary, true);
            close_pending(file);
        }
    };
    std::string why;
    try {
        why = open_all(pending, files, temporaries);
        if (why.empty()) why = write_contents(pending, files);
        if (why.empty()) why = name_all(pending, faults);  // names last
    } catch (...) {
        drop_all();  // running out of memory leaves no file behind either
        throw;
    }
    if (!why.empty()) {
        drop_all();
        error = std::move(why);
        return false;
    }
    written.clear();
    for (std::size_t i = 0; i < files.size(); ++i) {
        written.push_back({files[i].path, pending[i].replaced, pending[i].other_names});
        close_pending(pending[i]);
    }
    return true;
}

void prepare_signals_for_files() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    remove_temporary_names_on_signals();
}

void prepare_files() {
    twin::hold_closed_standard_descriptors(twin::StandIn::nothing);
    prepare_signals_for_files();
}

std::string folder_problem(const std::string& folder) {
    Place place;
    if (std::string problem = find_place(folder, place, true); !problem.empty()) return problem;
    return place_folder_problem(place);
}

bool ends_with_extension(std::string_view path, std::string_view extension) {
    return path.size() > extension.size() && ends_with_in_any_case(path, extension) &&
           path[path.size() - extension.size() - 1] != '/';
}

std::string target_problem(const std::string& path, std::string_view extension, bool replace_protected) {
    Place place;
    if (std::string problem = find_place(path, place, false); !problem.empty()) return problem;
    return place_problem(place, path, extension, replace_protected);
}

bool same_target(const std::string& first, const std::string& second) {
    Place first_place, second_place;
    if (!find_place(first, first_place, false).empty() || !find_place(second, second_place, false).empty())
        return false;
    return first_place.name == second_place.name &&
           first_place.folder_status.st_dev == second_place.folder_status.st_dev &&
           first_place.folder_status.st_ino == second_place.folder_status.st_ino;
}
