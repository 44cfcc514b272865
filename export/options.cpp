/*
 * Turns the command line into checked options, or into one message and an exit status. Reading has
 * two stages: getopt_long first sorts the words into typed text, refusing repeated and missing
 * values, and then each text is converted and checked against the chosen program. Combinations are
 * checked after the single values, and the output paths last, so a mistake in the arguments is
 * reported before the file system is consulted. The problem functions share one convention: an
 * empty string means all is well, anything else is the message to show. The help text is built
 * from the same program list and limits that the checks use.
 */
#include "options.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "decimal.h"
#include "output_files.h"
#include "png_writer.h"
#include "quoted.h"

namespace {

// getopt_long's codes: the long options' own, above every character, so that
// a long option given a value it does not take is told from an unknown letter.
enum Code : int {
    word = 1,  // a word that is not an option, in its place on the command line
    velocity_code = 256,
    output_code,
    gif_code,
    all_code,
    scale_code,
    print_code,
    palette_code,
    hold_code,
    quiet_code,
    force_code,
    help_code,
    version_code,
};

const std::array<option, 13> long_options{{
    {"velocity", required_argument, nullptr, velocity_code},
    {"output", required_argument, nullptr, output_code},
    {"gif", required_argument, nullptr, gif_code},
    {"all", no_argument, nullptr, all_code},
    {"scale", required_argument, nullptr, scale_code},
    {"print", no_argument, nullptr, print_code},
    {"palette", required_argument, nullptr, palette_code},
    {"hold", required_argument, nullptr, hold_code},
    {"quiet", no_argument, nullptr, quiet_code},
    {"force", no_argument, nullptr, force_code},
    {"help", no_argument, nullptr, help_code},
    {"version", no_argument, nullptr, version_code},
    {nullptr, 0, nullptr, 0},
}};
// "-": words come back in order as code 1, whatever POSIXLY_CORRECT says;
// ":": a missing value comes back as ':' rather than '?'.
constexpr const char* short_options = "-:o:qh";

// Short letters become the codes of their long forms, so -o and --output fill the same field and
// giving both counts as giving the option twice. Other values pass through unchanged.
Code code_of(int returned) {
    switch (returned) {
        case 'o': return output_code;
        case 'q': return quiet_code;
        case 'h': return help_code;
        default: return static_cast<Code>(returned);
    }
}

// Messages call the output option -o even when --output was typed; codes without a case here are
// looked up in the option table.
std::string name_of(Code code) {
    switch (code) {
        case output_code: return "-o";
        case quiet_code: return "--quiet";
        case help_code: return "--help";
        default:
            for (const option& long_option : long_options)
                if (long_option.val == code) return std::string("--") + long_option.name;
            return "?";
    }
}

// A value that is one of our own options means the value itself was left out.
bool is_an_option(std::string_view value) {
    // Anything starting with two dashes counts, known or not. A lone "-" does not, since it stands
    // for standard output, and neither does "-1", which goes on to the number check to be reported
    // as negative.
    if (value.starts_with("--")) return true;
    return value.size() == 2 && value[0] == '-' && std::strchr("oqh", value[1]) != nullptr;
}

// Stores one option, or returns what is wrong with it. The switch picks either a text field or a
// flag, and an unknown code returns at once, so exactly one of the two pointers is set after it.
std::string typed_value(Code code, const char* value, TypedOptions& typed) {
    std::optional<std::string>* field = nullptr;
    bool* flag = nullptr;
    switch (code) {
        case velocity_code: field = &typed.velocity; break;
        case output_code: field = &typed.output; break;
        case gif_code: field = &typed.gif; break;
        case scale_code: field = &typed.scale; break;
        case hold_code: field = &typed.hold; break;
        case palette_code: field = &typed.palette; break;
        case all_code: flag = &typed.all; break;
        case print_code: flag = &typed.print; break;
        case quiet_code: flag = &typed.quiet; break;
        case force_code: flag = &typed.force; break;
        default: return "unknown option (see --help)";
    }
    // Flags may not be repeated either, although a second --all would change nothing.
    if (flag != nullptr) {
        if (*flag) return name_of(code) + " is given twice";
        *flag = true;
        return {};
    }
    if (field->has_value()) return name_of(code) + " is given twice";
    const std::string text = value != nullptr ? value : "";
    // Refusing empty values here lets an empty path in Options mean that the option was not given.
    if (text.empty()) return name_of(code) + " needs a value";
    if (is_an_option(text)) return name_of(code) + " needs a value before " + in_quotes(text);
    *field = text;
    return {};
}

// What is wrong with one number, said after the value itself: ("-1" is negative).
std::string number_problem(std::string_view rule, std::string_view text, const HundredthsReading& reading, long lowest,
                           long highest, std::string_view lowest_text, std::string_view highest_text) {
    using Verdict = HundredthsReading::Verdict;
    // The limits are compared in hundredths, while their texts come separately so that the message
    // can show them as the user would type them. With a largest scale of 8, the text 9 reads as
    // 900, above 800, and the message ends with ("9" is above 8).
    std::string problem;
    switch (reading.verdict) {
        case Verdict::read:
            if (reading.hundredths < lowest)
                problem = "is below " + std::string(lowest_text);
            else if (reading.hundredths > highest)
                problem = "is above " + std::string(highest_text);
            break;
        case Verdict::empty: problem = "is empty"; break;
        case Verdict::negative: problem = "is negative"; break;
        case Verdict::not_a_number: problem = "is not a number"; break;
        case Verdict::too_many_decimals: problem = "has more than two decimals"; break;
        // A number too large to be read gets the same words as one that was read and lies over the
        // limit.
        case Verdict::too_large: problem = "is above " + std::string(highest_text); break;
    }
    // A number that was read and lies within the limits leaves the problem empty; this is the one
    // way to pass.
    if (problem.empty()) return {};
    return std::string(rule) + " (" + in_quotes(text) + " " + problem + ")";
}

// Checks in three steps: the text must be a number, it must lie between the program's ends, and it
// must be one of its steps. The rule is worded once and starts every message.
std::string velocity_problem(const Program& program, const std::string& text, Options& options) {
    const std::string rule = std::string(program.name) + "'s velocity is one it shows, " + velocity_range(program) +
                             ", with at most two decimals";
    const HundredthsReading reading = read_hundredths(text, twin::velocity_unit);
    // The first and last entries serve as the limits, so a program's velocities must be listed
    // from lowest to highest.
    const Velocity& lowest = program.velocities.front();
    const Velocity& highest = program.velocities.back();
    if (std::string problem =
            number_problem(rule, text, reading, lowest.hundredths, highest.hundredths, lowest.text, highest.text);
        !problem.empty())
        return problem;
    // A number within the limits may still fall between two steps. The lookup then gives null, and
    // the message says so.
    options.velocity = find_velocity(program, reading.hundredths);
    if (!options.velocity) return rule + " (" + in_quotes(text) + " is between two of its steps)";
    return {};
}

std::string scale_problem(const std::string& text, Options& options) {
    const std::string largest = std::to_string(largest_scale);
    const std::string rule = "--scale takes a whole number from 1 to " + largest;
    // The reading is in hundredths, so the limits are too: 1 is 100.
    const HundredthsReading reading = read_hundredths(text);
    if (std::string problem = number_problem(rule, text, reading, 100, largest_scale * 100L, "1", largest);
        !problem.empty())
        return problem;
    // The text 2.5 reads as 250, which is within the limits, so this remainder test is what
    // refuses it. The text 2 reads as 200 and gives a scale of 2.
    if (reading.hundredths % 100 != 0) return rule + " (" + in_quotes(text) + " is not whole)";
    options.scale = static_cast<int>(reading.hundredths / 100);
    return {};
}

// --print is another spelling of --palette light, kept from before there were palettes.
std::string palette_problem(const TypedOptions& typed, Options& options) {
    // --palette must be settled first, because --print is compared with its result below. With
    // neither given, the palette already in the options stays.
    if (typed.palette) {
        options.palette = twin::find_palette(*typed.palette);
        if (options.palette == nullptr)
            return "--palette is " + twin::palette_list() + " (not " + in_quotes(*typed.palette) + ")";
    }
    if (typed.print) {
        // The pointer can be followed here because an unknown palette name has returned above.
        // Giving --print along with --palette light is accepted, since both ask for the same
        // thing.
        if (typed.palette && options.palette->name != "light")
            return "--print is --palette light; give one of them, not --print with --palette " + *typed.palette;
        options.palette = twin::find_palette("light");
    }
    return {};
}

std::string hold_problem(const std::string& text, Options& options) {
    const std::string largest = std::to_string(largest_hold_seconds);
    const std::string rule = "--hold takes seconds from 0 to " + largest + ", with at most two decimals";
    const HundredthsReading reading = read_hundredths(text, "s");
    if (std::string problem = number_problem(rule, text, reading, 0, largest_hold_seconds * 100L, "0", largest);
        !problem.empty())
        return problem;
    // A hundredth of a second is a centisecond, so the reading needs no conversion: 1.5 reads as
    // 150 and holds the frame for 150 centiseconds.
    options.hold_centiseconds = static_cast<int>(reading.hundredths);
    return {};
}

std::string file_problem(const std::string& path, std::string_view option, std::string_view extension,
                         bool replace_protected) {
    // An empty path means the option was not given, and standard output has no file name or target
    // to check.
    if (path.empty() || path == standard_output) return {};
    if (!ends_with_extension(path, extension))
        return std::string(option) + " takes a file name ending in " + std::string(extension) + " (not " +
               shown_name(path) + ")";
    return target_problem(path, extension, replace_protected);
}

// The programs' names joined by `joint`: "orvante|pelumis", "orvante or pelumis".
std::string program_names(std::string_view joint, bool animated_only = false) {
    // The joint goes before each name except the first one taken, so leaving out still programs
    // cannot leave a stray joint at the start.
    std::string names;
    for (const Program& program : all_programs())
        if (!animated_only || program.animates)
            names += (names.empty() ? "" : std::string(joint)) + std::string(program.name);
    return names;
}

std::string animated_programs() { return program_names(" or ", true); }

// Help text wrapped to the terminal's customary 79 columns, each line after
// the first indented by `indent`, which the first line has already used.
std::string wrapped(std::string_view text, std::size_t indent) {
    constexpr std::size_t width = 79;
    std::string out;
    // Counting starts at the indent because the caller has already filled those columns of the
    // first line.
    std::size_t used = indent;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        // The extra 1 is the space before the word: at column 70 a word of 8 letters ends at 79
        // and fits, while one of 9 moves to the next line. The first word on a line skips this
        // test, so a word wider than the line is printed as it is, not put after an empty line.
        if (used > indent && used + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            used = indent;
        } else if (used > indent) {
            out += ' ';
            ++used;
        }
        out += word;
        used += word.size();
        // After the last word this steps past the end of the text, which ends the loop.
        at = end + 1;
    }
    return out + "\n";
}

// The option descriptions start at this column.
constexpr std::size_t description_column = 19;
std::string wrapped_on(std::string_view text) { return wrapped(text, description_column); }

// The velocity the program reaches nearest to `hundredths`.
const Velocity& nearest(const Program& program, long hundredths) {
    // The comparison is strict, so of two equally near velocities the earlier one in the list
    // wins. The list must not be empty.
    const Velocity* best = &program.velocities.front();
    for (const Velocity& velocity : program.velocities)
        if (std::labs(velocity.hundredths - hundredths) < std::labs(best->hundredths - hundredths)) best = &velocity;
    return *best;
}

// Examples at velocities the programs reach, whatever their steps.
std::string examples() {
    const Program* still = &all_programs().front();
    const Program* animated = still;
    // Of several programs of one kind, the last in the list is used. Both pointers start at the
    // first program, so neither is null when every program is of the same kind.
    for (const Program& program : all_programs()) (program.animates ? animated : still) = &program;
    const std::string still_name(still->name), animated_name(animated->name);
    // The numbers asked for are only aims; taking the nearest real step keeps the examples valid
    // when a program's steps change.
    const Velocity& still_velocity = nearest(*still, 75);
    const Velocity& animated_velocity = nearest(*animated, 80);
    const std::string animated_file = std::string(animated->picture_name) + "-" + animated_velocity.text;
    return "  twin-export " + still_name + " --velocity " + still_velocity.text + " -o " +
           all_file_name(*still, still_velocity) +
           "\n"
           "  twin-export " +
           animated_name + " --velocity " + animated_velocity.text + " --gif " + animated_file +
           ".gif\n"
           "  twin-export " +
           animated_name + " --velocity " + animated_velocity.text + " -o " + animated_file +
           ".png --scale 2 --print\n"
           "  twin-export " +
           still_name + " --velocity " + still->velocities[still->start].text + " -o " +
           all_file_name(*still, still->velocities[still->start]) +
           " --palette colour-safe\n"
           "  twin-export " +
           still_name +
           " --all -o pictures/\n"
           "  twin-export " +
           still_name + " --velocity " + nearest(*still, 50).text + " --print -o - | lpr\n";
}

}  // namespace

// Sorts the words into `typed` without judging their values, and stops at the first problem. It
// uses getopt's global state, so two calls must not run at the same time.
std::string read_typed_options(const std::vector<std::string>& arguments, TypedOptions& typed) {
    // getopt_long may reorder what it is given, so it gets copies.
    std::vector<std::string> words{"twin-export"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `words`, so `words` must not grow or change its
    // strings' storage from here on. The null that follows ends the list as getopt_long expects.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    optind = 0;  // glibc: start afresh, so the parser can be called again
    opterr = 0;  // the messages are ours
    for (;;) {
        const int returned = getopt_long(argc, argv.data(), short_options, long_options.data(), nullptr);
        if (returned == -1) break;
        std::string problem;
        if (returned == word) {
            typed.programs.emplace_back(optarg);
        } else if (returned == ':') {
            problem = name_of(code_of(optopt)) + " needs a value";
        } else if (returned == '?') {
            // getopt_long has already stepped past a faulty long option, so its text is the word
            // before optind. The range test keeps the index inside `words`.
            const std::string typed_text =
                optind > 0 && optind <= argc ? words[static_cast<std::size_t>(optind - 1)] : "";
            // optopt tells three cases apart. For --all=3 it holds all_code, 259, as that option
            // takes no value; for an unknown letter it holds the character; for an unknown long
            // option it is 0, so the whole word is quoted.
            if (optopt >= velocity_code)
                problem = name_of(static_cast<Code>(optopt)) + " takes no value (not " + in_quotes(typed_text) + ")";
            else if (optopt != 0)
                problem = "unknown option " + in_quotes(std::string{'-', static_cast<char>(optopt)}) + " (see --help)";
            else
                problem = "unknown option " + in_quotes(typed_text) + " (see --help)";
        } else if (code_of(returned) == help_code) {
            // Help and version end the reading at once. Later words are not looked at, but a
            // mistake before them has already been reported.
            typed.help = true;
            return {};
        } else if (returned == version_code) {
            typed.version = true;
            return {};
        } else {
            problem = typed_value(code_of(returned), optarg, typed);
        }
        if (!problem.empty()) return problem;
    }
    // Reading stops early at a "--", and the words after it are taken as program names even when
    // they start with a dash.
    for (int i = optind; i < argc; ++i) typed.programs.push_back(words[static_cast<std::size_t>(i)]);
    return {};
}

// Checks which options go together, whatever their values. The order matters: the cases of --all
// come before the demand for an output, so that --all without -o asks for a folder and not for a
// PNG file.
std::string combination_problem(const TypedOptions& typed, const Program& program) {
    // An option that was not given compares unequal to standard output, so no separate test is
    // needed.
    const bool png_to_output = typed.output == standard_output;
    if (typed.velocity && typed.all) return "give either --velocity or --all, not both";
    if (typed.gif && !program.animates)
        return std::string(program.name) + " draws a still picture; --gif is for " + animated_programs();
    if (typed.gif && typed.all) return "--gif takes one --velocity, not --all";
    if (typed.all && !typed.output) return "--all needs -o FOLDER";
    if (typed.all && png_to_output)
        return "--all writes a file for every velocity into a folder, not to standard output";
    if (!typed.output && !typed.gif)
        return program.animates ? "give -o FILE.png or --gif FILE.gif" : "give -o FILE.png";
    if (png_to_output && typed.gif == standard_output) return "-o - and --gif - cannot both go to standard output";
    if (typed.hold && !typed.gif) return "--hold is for the GIF's last frame; give --gif FILE.gif";
    return {};
}

// Runs the stages in order and returns at the first mistake. Either the options are filled and
// checked, or the message or the text to show is set with its exit status.
CommandLine read_command_line(const std::vector<std::string>& arguments) {
    CommandLine line;
    // The line is reset first, so a mistake found late does not return half-filled options along
    // with its message.
    auto mistake = [&line](std::string message) {
        line = {};
        line.status = exit_bad_arguments;
        line.message = std::move(message);
        return line;
    };
    TypedOptions typed;
    if (std::string problem = read_typed_options(arguments, typed); !problem.empty()) return mistake(problem);
    // This comes before the program name is required, so --help works alone.
    if (typed.help || typed.version) {
        line.status = 0;
        line.shown = typed.help ? help_text() : "twin-export " TWIN_VERSION "\n";
        return line;
    }
    if (typed.programs.empty())
        return mistake("name a program: twin-export " + program_names("|") + " ... (see --help)");
    // The first word is judged before the number of words, so a misspelt program name is reported
    // even when more words follow it.
    const Program* program = find_program(typed.programs.front());
    if (program == nullptr)
        return mistake("unknown program " + in_quotes(typed.programs.front()) + ": choose " + program_names(" or "));
    if (typed.programs.size() > 1)
        return mistake("unexpected argument " + in_quotes(typed.programs[1]) + " (see --help)");

    Options& options = line.options;
    options.program = program;
    std::string problem;
    if (typed.velocity) problem = velocity_problem(*program, *typed.velocity, options);
    // Without either, the velocity the program starts at, as a lesson begins.
    if (!typed.velocity && !typed.all) options.velocity = &program->velocities[program->start];
    // Each check runs only while no problem has been found, so the earliest one is kept. The
    // palette check has no condition of its own because --print can set the palette without
    // --palette.
    if (problem.empty() && typed.scale) problem = scale_problem(*typed.scale, options);
    if (problem.empty() && typed.hold) problem = hold_problem(*typed.hold, options);
    if (problem.empty()) problem = palette_problem(typed, options);
    if (problem.empty()) problem = combination_problem(typed, *program);
    if (!problem.empty()) return mistake(problem);

    // The text of -o goes to the folder with --all and to the PNG file without it. output_problem
    // relies on this split, so it has to run after these assignments.
    options.all = typed.all;
    (options.all ? options.png_folder : options.png_file) = typed.output.value_or("");
    options.gif_file = typed.gif.value_or("");
    options.quiet = typed.quiet;
    options.force = typed.force;
    if (std::string where = output_problem(options); !where.empty()) return mistake(where);
    return line;
}

// Checks every path that would be written, so that a foreseeable failure is reported before the
// first file is made. It needs the program, the paths and the force flag to be set already.
std::string output_problem(const Options& options) {
    if (options.all) {
        if (std::string problem = folder_problem(options.png_folder); !problem.empty()) return problem;
        // One picture that could not be replaced refuses the whole set, and so avoids leaving a
        // folder with part of the pictures.
        for (const Velocity& velocity : options.program->velocities) {
            const std::filesystem::path file =
                std::filesystem::path(options.png_folder) / all_file_name(*options.program, velocity);
            if (std::string problem = target_problem(file.string(), ".png", options.force); !problem.empty())
                return problem;
        }
        return {};
    }
    if (std::string problem = file_problem(options.png_file, "-o", ".png", options.force); !problem.empty())
        return problem;
    if (std::string problem = file_problem(options.gif_file, "--gif", ".gif", options.force); !problem.empty())
        return problem;
    // An empty path or "-" names no file, so the two are compared only when both are real file
    // names.
    const bool both_files = !options.png_file.empty() && !options.gif_file.empty() &&
                            options.png_file != standard_output && options.gif_file != standard_output;
    if (both_files && same_target(options.png_file, options.gif_file)) return "-o and --gif name the same file";
    // file_problem lets standard output through unchecked, so the terminal is caught here; picture
    // bytes would only garble it.
    if ((options.png_file == standard_output || options.gif_file == standard_output) && isatty(STDOUT_FILENO) != 0)
        return "standard output is a terminal; send the picture to a file or a pipe";
    return {};
}

// The check of the targets and the help text both take their names from here, so a change shows in
// both. A picture name of "wave" and a velocity text of 0.75 give wave-0.75.png.
std::string all_file_name(const Program& program, const Velocity& velocity) {
    return std::string(program.picture_name) + "-" + velocity.text + ".png";
}

// Builds the lists that depend on the programs, wraps them to the layout, and puts them in place
// of the markers in a fixed text.
std::string help_text() {
    const std::string animated = animated_programs();
    std::string program_line, velocities, all_files;
    for (const Program& program : all_programs()) {
        // The last program is recognised by its address, so all_programs() must give the same list
        // on each call. Three programs are then joined as "A, B or C" in one list and "A, B and C"
        // in the others.
        const bool last = &program == &all_programs().back();
        const std::string joint = program_line.empty() ? "" : last ? " or " : ", ";
        const std::string list_joint = velocities.empty() ? "" : last ? " and " : ", ";
        program_line += joint + std::string(program.name) + " (" + std::string(program.summary) + ")";
        velocities += list_joint + velocity_range(program) + " for " + std::string(program.name);
        all_files += list_joint + all_file_name(program, program.velocities.front()) + " to " +
                     all_file_name(program, program.velocities.back()) + " for " + std::string(program.name);
    }
    // Each {name} of the text below, which says what the programs and writers decide.
    const std::pair<std::string_view, std::string> parts[] = {
        {"{animated}", animated},
        {"{programs}", program_names(" or ")},
        {"{program_line}", wrapped("PROGRAM is " + program_line + ".", 0)},
        {"{velocity}", wrapped_on("the velocity as the program shows it, 0.75, .75, 0.750 or 0.75c alike, with at "
                                  "most two decimals: " +
                                  velocities + "; without --velocity or --all, the one the program starts at")},
        {"{gif}", wrapped_on(animated +
                             " only: the whole animation as a looping GIF, each frame shown for as "
                             "long as " +
                             animated + " pauses on it; - for standard output")},
        {"{hold}",
         wrapped_on("with --gif: show the final picture for SECONDS, 0 to " + std::to_string(largest_hold_seconds) +
                    ", before the animation starts again (default " + std::to_string(default_hold_seconds) +
                    "; never less than " + animated + "'s own pause)")},
        {"{all}", wrapped_on("one PNG for every velocity the program reaches, into the existing folder given with "
                             "-o: " +
                             all_files)},
        {"{largest_scale}", std::to_string(largest_scale)},
        {"{palettes}",
         wrapped_on("the colours: " +
                    twin::palette_list({"(the screen's own, the default)", "(told apart with any colour vision)",
                                        "(for paper and bright rooms: white background, black for "
                                        "white, and every colour dark enough to read on white)",
                                        "(for paper and bright rooms, told apart with any colour vision)"}))},
        {"{examples}", examples()},
    };
    // Wrapped parts end with their own line break, so the next option follows such a marker on the
    // same line here. Their markers stand at column 19, which must stay equal to
    // description_column or the wrapped lines will not line up.
    std::string text = R"(Usage: twin-export PROGRAM [--velocity V] -o FILE.png [--scale N] [--palette P] [--quiet]
       twin-export {animated} [--velocity V] --gif FILE.gif [-o FILE.png] [--hold SECONDS]
                   [--scale N] [--palette P] [--quiet]
       twin-export PROGRAM --all -o FOLDER [--scale N] [--palette P] [--quiet]

Writes what {programs} shows on its screen, as pictures for slides,
handouts and web pages. The program's own loop runs without a window, with
the "+" or "-" presses that reach the velocity, so the pictures are exactly
what the program shows.

{program_line}
  --velocity V     {velocity}  -o, --output FILE.png
                   the screen at that velocity as a 16-colour PNG; for {animated}
                   the final picture of the animation; - for standard output
  --gif FILE.gif   {gif}  --hold SECONDS   {hold}  --all            {all}  --scale N        enlarge every pixel to N x N pixels, N from 1 to {largest_scale}
  --palette P      {palettes}  --print          the same as --palette light
  -q, --quiet      do not list the files written
  --force          replace files you may not write to (write-protected)
  -h, --help       this text
  --version        the version, the same as the programs'

Each option may be given once. On success the name of every file written is
listed on standard output, as "wrote FILE" or, where a file of that name was
there before, "replaced FILE" (on standard error when standard output
carries a picture). A replaced file that had other names (hard links) is
listed as "replaced FILE; its other names keep the old picture".

Files are written whole or not at all: a new file gets its name only once it
is complete, and an existing file of the same name keeps its permissions
(but never setuid, setgid or sticky bits) and is replaced in one step. With
both -o and --gif, both files change or neither does.

A symbolic link is written through to its target, which must end in .png or
.gif too. In a shared sticky folder such as /tmp, a link is followed only if
it is yours or the folder owner's, and a file of another user's is not
replaced.

Mistakes in the arguments, and folders or files that cannot be written (one
that does not exist, /proc or /sys, a name longer than the file system
allows, a write-protected file without --force), are reported in one line
with exit status 2 before anything is written; a failed export exits with 1.

Examples:
{examples})";
    // A marker may occur several times, as {animated} does, so the search goes on after each
    // replacement. It resumes behind the inserted text, so a part holding its own marker could not
    // make it run for ever.
    for (const auto& [name, part] : parts)
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + part.size()))
            text.replace(at, name.size(), part);
    return text;
}
