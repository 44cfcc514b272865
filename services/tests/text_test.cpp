// The numeric field of print_field, and the text cells it paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "twin/headless.h"
#include "twin/picture.h"
#include "twin/services.h"

using namespace twin;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

struct FieldCase {
    const char* format;
    float value;
    const char* text;
};

TEST(PrintField, FillsTheFieldFromTheFloatsExactValue) {
    const FieldCase cases[] = {
        {"velocity: ##.##c", 0.6f, "velocity:  0.60c"},
        {"    max. distance: ###.# LYs)", 30, "    max. distance:  30.0 LYs)"},
        {"age voyager : ###.# Ys", 0, "age voyager :   0.0 Ys"},
        {"velocity: ##.##c", 0.98999965f, "velocity:  0.99c"},
        {"velocity: ##.##c", 0.0100003f, "velocity:  0.01c"},
        // Halves away from zero, but only true halves: 0.35f lies just below.
        {"##.#", 0.35f, " 0.3"},
        {"##.##", 0.125f, " 0.13"},
        {"##.#", 0.25f, " 0.3"},
        {"###", 2.5f, "  3"},
        {"###", -2.5f, " -3"},
        {"##.##", 9.995f, " 9.99"},  // 9.99499988...
        {"##.##", 0.995f, " 1.00"},  // 0.99500000476...
        {"#.#", 0.96f, "1.0"},
        {"###", 0.4f, "  0"},
        {"##.##", 12.5f, "12.50"},
        {"#", 7, "7"},
        {"###########", 1e10f, "10000000000"},
        {"#.###", 1e-45f, "0.000"},
        // "-" right before the first digit; a "0" only where there is room.
        {"##.##", -0.5f, "-0.50"},
        {"#.##", -0.5f, "-.50"},
        {"#.##", 0.5f, "0.50"},
        {"###.#", -12.34f, "-12.3"},
        {"####.#", -12.34f, " -12.3"},
        {"###", -0.4f, "  0"},
        // Too wide for the field.
        {"##", 123, "%123"},
        {"#.##", 10, "%10.00"},
        {"##.#", -99.96f, "%-100.0"},
        {"v = ##.## c", std::numeric_limits<float>::quiet_NaN(), "v = %nan c"},
        {"##.##", inf, "%inf"},
        {"##.##", -inf, "%-inf"},
        // Only the first field is one; "." without "#" after it is text.
        {"## and ##", 5, " 5 and ##"},
        {"##. done", 5, " 5. done"},
        {"no field here", 5, "no field here"},
        {"", 5, ""},
    };
    for (const auto& [format, value, text] : cases)
        EXPECT_EQ(format_field(format, value), text) << "\"" << format << "\" with " << value;
}

TEST(FormatNumber, IsTheFieldsNumberWithoutItsPadding) {
    const FieldCase cases[] = {
        {"velocity: ##.##c", 0.6f, "0.60"}, {"#.##", -0.5f, "-.50"}, {"##.#", -99.96f, "%-100.0"},
        {"##.##", 12.5f, "12.50"},          {"## and ##", 5, "5"},   {"no field here", 5, ""},
    };
    for (const auto& [format, value, text] : cases)
        EXPECT_EQ(format_number(format, value), text) << "\"" << format << "\" with " << value;
}

// One text cell's pixels, row by row.
using Pixels = std::vector<std::uint8_t>;

void on_screen(const std::function<void()>& program) {
    headless::run(
        [&] {
            set_screen_mode(12);
            program();
        },
        {});
}

// The 128 pixels of text cell (row, column), row by row.
Pixels cell(int row, int column) {
    const Picture screen = headless::screen();
    Pixels pixels;
    for (int y = cell_height * (row - 1); y < cell_height * row; ++y)
        for (int x = cell_width * (column - 1); x < cell_width * column; ++x)
            pixels.push_back(std::uint8_t(screen.at(x, y)));
    return pixels;
}

TEST(PrintField, PaintsWholeCellsGlyphInTextColourTheRestBlack) {
    on_screen([] {
        for (int y = 0; y < 48; ++y) draw_line({0, float(y)}, {639, float(y)}, 3);
        set_text_colour(12);
        move_text_cursor(2, 1);
        print_field("A8 #", 8, true);
        set_text_colour(9);
        print_field("A", 0);
    });
    const Pixels a = cell(2, 1), eight = cell(2, 2), space = cell(2, 3), digit = cell(2, 4), blue_a = cell(2, 5);
    for (const Pixels* glyph : {&a, &eight, &digit}) {
        EXPECT_GT(std::count(glyph->begin(), glyph->end(), 12), 8);
        EXPECT_EQ(std::count(glyph->begin(), glyph->end(), 12) + std::count(glyph->begin(), glyph->end(), 0), 128);
    }
    EXPECT_EQ(eight, digit);
    EXPECT_NE(a, eight);
    EXPECT_EQ(space, Pixels(128, 0));
    Pixels a_in_blue = a;
    std::replace(a_in_blue.begin(), a_in_blue.end(), std::uint8_t{12}, std::uint8_t{9});
    EXPECT_EQ(blue_a, a_in_blue);
    // Cells not printed keep what was drawn.
    EXPECT_EQ(cell(2, 6), Pixels(128, 3));
    EXPECT_EQ(cell(1, 1), Pixels(128, 3));
    EXPECT_EQ(cell(3, 1), Pixels(128, 3));
}

TEST(PrintField, MovesTheCursorToTheNextLineOrStaysOnIt) {
    on_screen([] {
        move_text_cursor(3, 5);
        print_field("ab", 0);
        print_field("cd", 0, true);
        print_field("e#", 7, true);
        print_field("f", 0);
        print_field("g", 0);
    });
    EXPECT_EQ(headless::text_row(3).substr(0, 8), "    ab  ");
    EXPECT_EQ(headless::text_row(4).substr(0, 6), "cde7f ");
    EXPECT_EQ(headless::text_row(5).substr(0, 2), "g ");
}

TEST(PrintField, TextOutsideTheGridIsNotPainted) {
    on_screen([] {
        move_text_cursor(1, 78);
        print_field("abcdef", 0);  // "abc" fits, the rest does not wrap
        move_text_cursor(5, -1);
        print_field("wxyz", 0);  // "yz" lands in columns 1 and 2
        move_text_cursor(30, 1);
        print_field("last", 0);
        print_field("below", 0);
    });
    EXPECT_EQ(headless::text_row(1).substr(77), "abc");
    EXPECT_EQ(headless::text_row(2), std::string(80, ' '));
    EXPECT_EQ(headless::text_row(5).substr(0, 3), "yz ");
    EXPECT_EQ(headless::text_row(30).substr(0, 5), "last ");
    // The whole grid is its rows one after another.
    const std::string_view grid = headless::text_grid();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(text_rows * text_columns));
    for (int row = 1; row <= text_rows; ++row)
        EXPECT_EQ(grid.substr(static_cast<std::size_t>((row - 1) * text_columns), text_columns),
                  headless::text_row(row))
            << "row " << row;
    // Nothing painted past column 80 or below row 30, none of it wrapped round.
    const Picture screen = headless::screen();
    for (int y = 16; y < 64; ++y)
        for (int x = 0; x < screen_width; ++x) ASSERT_EQ(screen.at(x, y), 0) << x << ", " << y;

    for (const auto& cell : {std::pair{31, 1},
                             {0, 1},
                             {-5, 3},
                             {1, 81},
                             {12, -20},
                             {std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
                             {std::numeric_limits<int>::min(), std::numeric_limits<int>::min()}}) {
        // Named variables, not a structured binding: newer clang warns that
        // init-captures of one shadow it, and older clang cannot capture one.
        const int row = cell.first;
        const int column = cell.second;
        on_screen([&] {
            move_text_cursor(row, column);
            print_field("off the grid", 0, true);
            print_field("still off", 0, true);
        });
        EXPECT_TRUE(headless::screen() == Picture{}) << row << ", " << column;
    }
}

}  // namespace
