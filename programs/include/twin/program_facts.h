// What a program says of itself in its header, and what follows from it: the
// velocities it reaches and its keys in words. The services know nothing of
// velocity; the programs, their help and the tools that drive them read it here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace twin {

// What a program says of itself in its header, for the exporter, its help,
// the tests and the measurements: nothing there restates it.
struct ProgramFacts {
    std::string_view name;          // as typed on the command line: "orvante"
    std::string_view summary;       // a few words: "the turnaround diagram"
    std::string_view picture_name;  // the start of exported file names: "turnaround"
    bool animates;                  // has a pass worth writing as a GIF
    void (*main_loop)();
    float start_velocity;
    // The velocity after one key, "+", "-" or any other.
    float (*next_velocity)(float velocity, std::string_view key);
    // Where and how the loop prints the velocity: a format for print_field at
    // row and column of the text grid.
    std::string_view velocity_format;
    int velocity_row;
    int velocity_column;
};

// A span of cells in one row of the text grid, counted from 1.
struct TextCells {
    int row;
    int column;  // the first cell
    int count;
};

// The cells of the number in the velocity line when the program holds
// `velocity`: columns 12 to 15, "0.60", of "velocity:  0.60c" at row 1.
TextCells velocity_digits(const ProgramFacts& program, float velocity);

// The text where the velocity line stands, as many characters as the line has
// at the start velocity, read from `text_grid`, the grid row by row,
// text_columns to a row, as a backend's core hands it (printed_text); empty
// when the grid is short of it.
std::string shown_velocity_line(const ProgramFacts& program, std::string_view text_grid);

// The unit the programs print after a velocity, "c" for the speed of light.
inline constexpr std::string_view velocity_unit = "c";

// A velocity a program reaches: as it holds it, as it shows it ("0.75"), and
// the presses of "+" from the start velocity that reach it (of "-" when
// negative).
struct ReachedVelocity {
    float value;
    std::string text;
    int presses;
};

// The difference between neighbouring velocities as shown: as briefly as it
// reads ("0.1"), and as a whole number of the last decimal shown (10, of
// "0.10"); "" and 0 when the differences are not all alike.
struct VelocityStep {
    std::string text;
    long in_last_place = 0;
};

struct VelocityLadder {
    std::vector<ReachedVelocity> rungs;  // lowest first
    std::size_t start = 0;               // the start velocity, in `rungs`
    VelocityStep step;
};

// Every velocity a program reaches, found by stepping its own next_velocity
// with "+" and with "-" from its start until the key changes nothing more. Of
// two that show alike, which are one for the user, the fewer presses away stays.
VelocityLadder velocity_ladder(const ProgramFacts& program);

// Its keys in words for --help: "+ and - change the velocity by 0.01 (0.01c
// to 0.99c)".
std::string velocity_keys_in_words(const ProgramFacts& program);

}  // namespace twin
