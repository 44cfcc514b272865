#include "options.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>

using namespace twin;

namespace {

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::optional<int> parse_scale(std::string_view text) {
    if (text.size() != 1 || text[0] < '1' || text[0] > '8') return std::nullopt;
    return text[0] - '0';
}

bool ends_with_extension(std::string_view path, std::string_view extension) {
    if (path.size() <= extension.size()) return false;
    const std::string_view end = path.substr(path.size() - extension.size());
    for (std::size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(end[i])) != extension[i]) return false;
    return path[path.size() - extension.size() - 1] != '/';
}

std::string folder_problem(const std::filesystem::path& folder) {
    std::error_code failed;
    if (!std::filesystem::exists(folder, failed)) return "the folder " + in_quotes(folder.string()) + " does not exist";
    if (!std::filesystem::is_directory(folder, failed)) return in_quotes(folder.string()) + " is not a folder";
    if (access(folder.c_str(), W_OK | X_OK) != 0) return "cannot write to the folder " + in_quotes(folder.string());
    return {};
}

std::string file_problem(const std::string& path, std::string_view option, std::string_view extension) {
    if (!ends_with_extension(path, extension))
        return std::string(option) + " takes a file name ending in " + std::string(extension) + " (not " +
               in_quotes(path) + ")";
    std::error_code failed;
    if (std::filesystem::is_directory(path, failed)) return in_quotes(path) + " is a folder; give a file name";
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder_problem(folder.empty() ? "." : folder);
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string_view>& arguments) {
    ParsedOptions parsed;
    Options& options = parsed.options;
    std::string velocity_text, scale_text;
    bool velocity_given = false, scale_given = false, png_given = false, gif_given = false;

    auto fail = [&](std::string error) {
        parsed = {};
        parsed.error = std::move(error);
        return parsed;
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options = {};
            options.help = true;
            return parsed;
        }
        std::optional<std::string_view> inline_value;
        if (argument.starts_with("--") && argument.find('=') != std::string_view::npos) {
            inline_value = argument.substr(argument.find('=') + 1);
            argument = argument.substr(0, argument.find('='));
        }
        auto take_value = [&](std::string& into, bool& given) -> std::string {
            if (given) return std::string(argument) + " is given twice";
            given = true;
            if (inline_value) {
                into = *inline_value;
            } else if (i + 1 < arguments.size() && !(arguments[i + 1].size() > 1 && arguments[i + 1][0] == '-')) {
                into = arguments[++i];
            } else {
                return std::string(argument) + " needs a value";
            }
            if (into.empty()) return std::string(argument) + " needs a value";
            return {};
        };

        std::string problem;
        if (argument == "--velocity") {
            problem = take_value(velocity_text, velocity_given);
        } else if (argument == "-o" || argument == "--output") {
            problem = take_value(options.png_path, png_given);
        } else if (argument == "--gif") {
            problem = take_value(options.gif_path, gif_given);
        } else if (argument == "--scale") {
            problem = take_value(scale_text, scale_given);
        } else if (inline_value) {
            problem = "unknown option " + in_quotes(arguments[i]) + " (see --help)";
        } else if (argument == "--all") {
            options.all = true;
        } else if (argument == "--print") {
            options.print = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            problem = "unknown option " + in_quotes(argument) + " (see --help)";
        } else if (options.program != nullptr) {
            problem = "unexpected argument " + in_quotes(argument) + " (see --help)";
        } else if ((options.program = find_program(argument)) == nullptr) {
            problem = "unknown program " + in_quotes(argument) + ": choose orvante or pelumis";
        }
        if (!problem.empty()) return fail(problem);
    }

    if (options.program == nullptr) return fail("name a program: twin-export orvante|pelumis ... (see --help)");
    const Program& program = *options.program;
    if (velocity_given) {
        options.velocity = parse_velocity(program, velocity_text);
        if (!options.velocity)
            return fail(std::string(program.name) + "'s velocity must be one it shows, " +
                        std::string(program.valid_velocities) + " (not " + in_quotes(velocity_text) + ")");
    }
    if (scale_given) {
        const std::optional<int> scale = parse_scale(scale_text);
        if (!scale) return fail("--scale takes a whole number from 1 to 8 (not " + in_quotes(scale_text) + ")");
        options.scale = *scale;
    }
    if (velocity_given && options.all) return fail("give either --velocity or --all, not both");
    if (!velocity_given && !options.all) return fail("give --velocity V, or --all for every velocity");
    if (!options.gif_path.empty() && !program.animates)
        return fail(std::string(program.name) + " draws a still picture; --gif is for pelumis");
    if (!options.gif_path.empty() && options.all) return fail("--gif takes one --velocity, not --all");
    if (options.all && options.png_path.empty()) return fail("--all needs -o FOLDER");
    if (options.png_path.empty() && options.gif_path.empty())
        return fail(program.animates ? "give -o FILE.png or --gif FILE.gif" : "give -o FILE.png");
    return parsed;
}

std::string output_problem(const Options& options) {
    if (options.all) return folder_problem(options.png_path);
    if (!options.png_path.empty() && !options.gif_path.empty() &&
        std::filesystem::path(options.png_path).lexically_normal() ==
            std::filesystem::path(options.gif_path).lexically_normal())
        return "-o and --gif name the same file";
    if (!options.png_path.empty()) {
        if (std::string problem = file_problem(options.png_path, "-o", ".png"); !problem.empty()) return problem;
    }
    if (!options.gif_path.empty()) return file_problem(options.gif_path, "--gif", ".gif");
    return {};
}

std::string all_file_name(const Program& program, int hundredths) {
    return std::string(program.picture_name) + "-" + velocity_text(hundredths) + ".png";
}

std::string help_text() {
    return R"(Usage: twin-export PROGRAM --velocity V -o FILE.png [--scale N] [--print]
       twin-export pelumis --velocity V --gif FILE.gif [-o FILE.png] [--scale N] [--print]
       twin-export PROGRAM --all -o FOLDER [--scale N] [--print]

Writes what orvante or pelumis shows on its screen, as pictures for slides,
handouts and web pages. The program's own loop runs without a window, with
the "+" or "-" presses that reach the velocity, so the pictures are exactly
what the program shows.

PROGRAM is orvante (the turnaround diagram) or pelumis (the ages animation).

  --velocity V   the velocity as the program shows it: 0.01 to 0.99 for
                 orvante::main_loop, 0.10 to 0.90 in steps of 0.1 for pelumis
  -o FILE.png    the screen at that velocity as a 16-colour PNG; for pelumis
                 the final picture of the animation
  --gif FILE.gif pelumis only: the whole animation as a looping GIF, each
                 frame shown for as long as pelumis pauses on it
  --all          one PNG for every velocity the program reaches, into the
                 existing folder given with -o: turnaround-0.01.png to
                 turnaround-0.99.png for orvante::main_loop, ages-0.10.png to
                 ages-0.90.png for pelumis
  --scale N      enlarge every pixel to N x N pixels, N from 1 to 8
  --print        swap black and white, for printing on white paper
  -h, --help     this text

Files are written whole or not at all: an existing file of the same name is
replaced only once the new one is complete. Mistakes in the arguments, and
folders that do not exist or cannot be written, are reported in one line with
exit status 2 before anything is written; a failed export exits with 1.

Examples:
  twin-export orvante --velocity 0.75 -o turnaround-0.75.png
  twin-export pelumis --velocity 0.8 --gif ages-0.80.gif
  twin-export pelumis --velocity 0.8 -o ages-0.80.png --scale 2 --print
  twin-export orvante --all -o pictures/
)";
}
