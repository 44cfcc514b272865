// Where the velocity line stands on the text grid, from a program's facts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "made_up_program.h"
#include "twin/program_facts.h"
#include "twin/services.h"

using namespace twin;

namespace {

// Made-up facts that vary in the line's format and place are put to two functions:
// velocity_digits, which gives the cells the number takes, and shown_velocity_line, which cuts the
// printed line out of a grid. Rows and columns count from 1, and a grid is one string, row after
// row.
ProgramFacts printing(std::string_view format, int row, int column) {
    return made_up({.format = format, .row = row, .column = column});
}

bool operator==(const TextCells& a, const TextCells& b) {
    return a.row == b.row && a.column == b.column && a.count == b.count;
}

// The '*' filling makes a cell read from outside the text show up in the result. Text too long for
// its row runs on into the next, as the case cut at the row's end needs.
std::string grid_with(int row, int column, const std::string& text) {
    std::string grid(text_rows * text_columns, '*');
    grid.replace(static_cast<std::size_t>((row - 1) * text_columns + column - 1), text.size(), text);
    return grid;
}

}  // namespace

TEST(VelocityDigits, AreTheCellsOfTheNumberAlone) {
    struct Case {
        std::string_view format;
        int row, column;
        float velocity;
        TextCells digits;
    };
    // In the first case the field begins at column 11 and prints " 0.60"; the leading blank is not
    // counted, so the digits start at column 12 and take 4 cells. Without a field, the count is 0
    // at the line's own place.
    const std::vector<Case> cases = {
        {"velocity: ##.##c", 1, 1, 0.6f, {1, 12, 4}},
        {"(velocity: ##.##c", 3, 25, 0.6f, {3, 37, 4}},
        {"v ##.##", 2, 5, 0.6f, {2, 8, 4}},      // nothing after the field
        {"v: ##.##c", 1, 1, -0.5f, {1, 4, 5}},   // the sign is the number's
        {"v: #.#c", 1, 1, 12.5f, {1, 4, 5}},     // too wide: "%12.5"
        {"v: ##.##c", 1, 1, 10.25f, {1, 4, 5}},  // fills the field
        {"v: ## of ##", 1, 1, 5, {1, 5, 1}},     // the first field is the one
        {"v: none", 2, 3, 5, {2, 3, 0}},
    };
    for (const Case& c : cases) {
        const TextCells digits = velocity_digits(printing(c.format, c.row, c.column), c.velocity);
        EXPECT_TRUE(digits == c.digits) << c.format << " with " << c.velocity << ": row " << digits.row << ", column "
                                        << digits.column << ", " << digits.count << " cells";
    }
}

TEST(ShownVelocityLine, IsReadWhereTheFactsPlaceIt) {
    struct Case {
        std::string what;
        ProgramFacts program;
        std::string grid;
        std::string shown;
    };
    // In the last case the place, taken as a plain offset, would land on the "v:" that opens row
    // 2, so an empty result shows the column is checked against its row.
    const std::vector<Case> cases = {
        {"at the grid's start", printing("v: ##.##c", 1, 1), grid_with(1, 1, "v:  0.25c"), "v:  0.25c"},
        {"inside a row", printing("v: ##.##c", 3, 25), grid_with(3, 25, "v:  0.90c"), "v:  0.90c"},
        {"cut at the row's end", printing("v: ##.##c", 29, 76), grid_with(29, 76, "v:  0.90c"), "v:  0"},
        {"a grid short of the row", printing("v: ##.##c", 30, 1), std::string(29 * text_columns, ' '), ""},
        {"a column past the row's end", printing("v: ##.##c", 1, text_columns + 1), grid_with(2, 1, "v:"), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(shown_velocity_line(c.program, c.grid), c.shown) << c.what;
}
