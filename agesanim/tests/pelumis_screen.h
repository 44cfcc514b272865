// pelumis on the headless screen: its window's pixel mapping, the screen as it
// stands at a chosen pause, and the picture expected below the text lines.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "twin/headless.h"

inline constexpr int width = 640;
inline constexpr int height = 480;
// Text rows 1 to 3 end here; the animation's picture lies below.
inline constexpr int picture_top = 48;

struct PixelPosition {
    int column;
    int row;
};

// pelumis's window, x -12.5 to 62.5 and y 150 down to -50, to the nearest pixel.
inline PixelPosition pixel_of(float x, float y) {
    const double column = (double{x} + 12.5) * 639 / 75;
    const double row = (150 - double{y}) * 479 / 200;
    return {static_cast<int>(std::floor(column + 0.5)), static_cast<int>(std::floor(row + 0.5))};
}

struct Screenshot {
    std::vector<std::uint8_t> pixels;
    std::array<std::string, 31> text;  // rows 1 to 30

    int at(PixelPosition p) const { return pixels[static_cast<std::size_t>(p.row * width + p.column)]; }
    int at(float x, float y) const { return at(pixel_of(x, y)); }
};

inline Screenshot screenshot() {
    Screenshot shot;
    shot.pixels.assign(twin::headless::pixels(), twin::headless::pixels() + width * height);
    for (int row = 1; row <= 30; ++row) shot.text[static_cast<std::size_t>(row)] = twin::headless::text_row(row);
    return shot;
}

// Pauses come one per frame, so pause n shows frame n (counted from 0) just drawn.
inline Screenshot screen_at_pause(int pause, const std::function<void()>& program,
                                  std::vector<twin::headless::Press> presses = {}) {
    Screenshot shot;
    int pauses = 0;
    twin::headless::run(program, std::move(presses), {.on_pause = [&](double) {
                            if (pauses++ == pause) shot = screenshot();
                        }});
    return shot;
}

struct CountedRun {
    twin::headless::Outcome outcome;
    int pauses;  // 102 for each pass of the animation
};

inline CountedRun run_counting_pauses(const std::function<void()>& program, std::vector<twin::headless::Press> presses) {
    int pauses = 0;
    const twin::headless::Outcome outcome =
        twin::headless::run(program, std::move(presses), {.on_pause = [&](double) { ++pauses; }});
    return {outcome, pauses};
}

// Empty when every pixel of the cells from `column` on, `length` cells of text
// row `row`, is 0 or `colour`, and every non-blank cell shows some `colour`.
inline std::string cells_in_colour(const Screenshot& shot, int row, int column, int length, int colour) {
    for (int c = column; c < column + length; ++c) {
        bool inked = false;
        for (int y = (row - 1) * 16; y < row * 16; ++y)
            for (int x = (c - 1) * 8; x < c * 8; ++x) {
                const int found = shot.at(PixelPosition{x, y});
                if (found != 0 && found != colour)
                    return "colour " + std::to_string(found) + " in row " + std::to_string(row) +
                           ", column " + std::to_string(c);
                inked = inked || found == colour;
            }
        const char character = shot.text[static_cast<std::size_t>(row)][static_cast<std::size_t>(c - 1)];
        if (character != ' ' && !inked)
            return "no ink in row " + std::to_string(row) + ", column " + std::to_string(c);
    }
    return "";
}

// The picture below the text, painted stroke by stroke in the program's order.
struct FramePicture {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(width * height, 0);

    void put(PixelPosition p, int colour) {
        if (p.row >= picture_top) pixels[static_cast<std::size_t>(p.row * width + p.column)] = static_cast<std::uint8_t>(colour);
    }
    void dot(float x, float y, int colour) { put(pixel_of(x, y), colour); }
    // A vertical line from y = 0 up to `top`.
    void bar(float x, float top, int colour) {
        const PixelPosition bottom = pixel_of(x, 0);
        for (int row = pixel_of(x, top).row; row <= bottom.row; ++row) put({bottom.column, row}, colour);
    }
};

// Empty when the screen below the text lines is exactly `expected`; else the first few differences.
inline std::string picture_differences(const Screenshot& shot, const FramePicture& expected) {
    std::string differences;
    int shown = 0;
    for (int row = picture_top; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const int found = shot.at(PixelPosition{column, row});
            const int wanted = expected.pixels[static_cast<std::size_t>(row * width + column)];
            if (found != wanted && shown++ < 8)
                differences += "(" + std::to_string(column) + ", " + std::to_string(row) + ") is " +
                               std::to_string(found) + ", not " + std::to_string(wanted) + "; ";
        }
    return differences;
}
