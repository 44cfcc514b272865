// pelumis on the headless screen: its window's pixel mapping, the screen as it
// stands at a chosen pause, and the picture expected below the text lines.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "twin/headless.h"
#include "twin/picture.h"
#include "twin/services.h"

// Text rows 1 to 3 end here; the animation's picture lies below.
inline constexpr int picture_top = 3 * twin::cell_height;

struct PixelPosition {
    int column;
    int row;
};

// pelumis's window, x -12.5 to 62.5 and y 150 down to -50, to the nearest pixel.
inline PixelPosition pixel_of(float x, float y) {
    const double column = (double{x} + 12.5) * (twin::screen_width - 1) / 75;
    const double row = (150 - double{y}) * (twin::screen_height - 1) / 200;
    return {static_cast<int>(std::floor(column + 0.5)), static_cast<int>(std::floor(row + 0.5))};
}

inline int colour_at(const twin::Picture& picture, PixelPosition p) { return picture.at(p.column, p.row); }
inline int colour_at(const twin::Picture& picture, float x, float y) { return colour_at(picture, pixel_of(x, y)); }

// Text rows 1 to 30, as the run left them; index 0 is unused.
using TextRows = std::array<std::string, twin::text_rows + 1>;

inline TextRows text_rows() {
    TextRows rows;
    for (int row = 1; row <= twin::text_rows; ++row)
        rows[static_cast<std::size_t>(row)] = twin::headless::text_row(row);
    return rows;
}

// What the screen showed at one moment: its pixels and its text.
struct ShownScreen {
    twin::Picture picture;
    TextRows text;
};

inline ShownScreen shown_screen() { return {twin::headless::screen(), text_rows()}; }

// Pauses come one per frame, so pause n shows frame n (counted from 0) just drawn.
inline ShownScreen screen_at_pause(int pause, const std::function<void()>& program,
                                   std::vector<twin::headless::Press> presses = {}) {
    ShownScreen shown;
    int pauses = 0;
    twin::headless::run(program, std::move(presses), {.on_pause = [&](double) {
                            if (pauses++ == pause) shown = shown_screen();
                        }});
    return shown;
}

struct CountedRun {
    twin::headless::Outcome outcome;
    int pauses;  // 102 for each pass of the animation
};

inline CountedRun run_counting_pauses(const std::function<void()>& program,
                                      std::vector<twin::headless::Press> presses) {
    int pauses = 0;
    const twin::headless::Outcome outcome =
        twin::headless::run(program, std::move(presses), {.on_pause = [&](double) { ++pauses; }});
    return {outcome, pauses};
}

// Empty when every pixel of the cells from `column` on, `length` cells of text
// row `row`, is 0 or `colour`, and every non-blank cell shows some `colour`.
inline std::string cells_in_colour(const ShownScreen& shown, int row, int column, int length, int colour) {
    using twin::cell_height, twin::cell_width;
    for (int c = column; c < column + length; ++c) {
        bool inked = false;
        for (int y = (row - 1) * cell_height; y < row * cell_height; ++y)
            for (int x = (c - 1) * cell_width; x < c * cell_width; ++x) {
                const int found = shown.picture.at(x, y);
                if (found != 0 && found != colour)
                    return "colour " + std::to_string(found) + " in row " + std::to_string(row) + ", column " +
                           std::to_string(c);
                inked = inked || found == colour;
            }
        const char character = shown.text[static_cast<std::size_t>(row)][static_cast<std::size_t>(c - 1)];
        if (character != ' ' && !inked) return "no ink in row " + std::to_string(row) + ", column " + std::to_string(c);
    }
    return "";
}

// The picture below the text, painted stroke by stroke in the program's order.
inline void put(twin::Picture& picture, PixelPosition p, int colour) {
    if (p.row >= picture_top && picture.at(p.column, p.row) >= 0)
        picture.pixels[static_cast<std::size_t>(p.row * twin::screen_width + p.column)] =
            static_cast<std::uint8_t>(colour);
}
inline void dot(twin::Picture& picture, float x, float y, int colour) { put(picture, pixel_of(x, y), colour); }
// A vertical line from y = 0 up to `top`.
inline void bar(twin::Picture& picture, float x, float top, int colour) {
    const PixelPosition bottom = pixel_of(x, 0);
    for (int row = pixel_of(x, top).row; row <= bottom.row; ++row) put(picture, {bottom.column, row}, colour);
}

// Empty when the screen below the text lines is exactly `expected`; else the first few differences.
inline std::string picture_differences(const twin::Picture& found, const twin::Picture& expected) {
    std::string differences;
    int shown = 0;
    for (int row = picture_top; row < twin::screen_height; ++row)
        for (int column = 0; column < twin::screen_width; ++column) {
            const int is = found.at(column, row);
            const int wanted = expected.at(column, row);
            if (is != wanted && shown++ < 8)
                differences += "(" + std::to_string(column) + ", " + std::to_string(row) + ") is " +
                               std::to_string(is) + ", not " + std::to_string(wanted) + "; ";
        }
    return differences;
}
