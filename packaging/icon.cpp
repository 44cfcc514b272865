/*
 * Reduces a square of a 16-colour picture to a small icon and writes that icon out as C++ source.
 * The shrinking counts colours twice, over the whole square to find its background and then over
 * each block to choose one icon pixel. The pixels go row by row into a vector, which the source
 * writer prints as an array of the same side.
 */
#include "icon.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace icon {

namespace {

using Counts = std::array<long, 16>;

// Gives -1 when no colour but left_out was counted; on a tie the lower colour number wins.
int most_common(const Counts& counts, int left_out) {
    int best = -1;
    for (int colour = 0; colour < 16; ++colour) {
        if (colour == left_out || counts[static_cast<std::size_t>(colour)] == 0) continue;
        if (best < 0 || counts[static_cast<std::size_t>(colour)] > counts[static_cast<std::size_t>(best)]) best = colour;
    }
    return best;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> shrink(const twin::Picture& picture, Square square, int size) {
    // Subtracting the side keeps the sum from overflowing on a huge left or top. With size no
    // larger than side, each block holds at least one pixel.
    if (square.side < 1 || square.left < 0 || square.top < 0 || square.left > twin::screen_width - square.side ||
        square.top > twin::screen_height - square.side || size < 1 || size > square.side)
        return std::nullopt;

    Counts whole{};
    for (int row = square.top; row < square.top + square.side; ++row)
        for (int column = square.left; column < square.left + square.side; ++column)
            ++whole[static_cast<std::size_t>(picture.at(column, row) & 15)];
    const int background = most_common(whole, -1);

    std::vector<std::uint8_t> icon(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (int y = 0; y < size; ++y) {
        // Block edges rounded down, so that the blocks tile the square exactly.
        const int top = square.top + y * square.side / size;
        const int bottom = square.top + (y + 1) * square.side / size;
        for (int x = 0; x < size; ++x) {
            const int left = square.left + x * square.side / size;
            const int right = square.left + (x + 1) * square.side / size;
            Counts block{};
            for (int row = top; row < bottom; ++row)
                for (int column = left; column < right; ++column)
                    ++block[static_cast<std::size_t>(picture.at(column, row) & 15)];
            // Any other colour beats the background, however few its pixels: eight of background
            // and one white give white, so thin lines survive. Only a block wholly of background
            // gives -1.
            const int colour = most_common(block, background);
            icon[static_cast<std::size_t>(y * size + x)] = static_cast<std::uint8_t>(colour < 0 ? background : colour);
        }
    }
    return icon;
}

std::string registering_source(const std::vector<std::uint8_t>& pixels, int size) {
    const std::string side = std::to_string(size);
    std::string text =
        "// Made by make_icon from the program's picture: its window icon, handed to\n"
        "// the window backend before main.\n"
        "#include <cstdint>\n\n#include \"twin/window.h\"\n\nnamespace {\n\n"
        "constexpr std::uint8_t colours[" + side + " * " + side + "] = {\n";
    // The size must not be zero here unless there are no pixels, as it divides the index.
    for (std::size_t at = 0; at < pixels.size(); ++at) {
        text += at % static_cast<std::size_t>(size) == 0 ? "    " : " ";
        text += std::to_string(pixels[at] & 15) + ",";
        if ((at + 1) % static_cast<std::size_t>(size) == 0) text += "\n";
    }
    text += "};\n\n[[maybe_unused]] const bool registered = (twin::set_window_icon(colours, " + side +
            "), true);\n\n}  // namespace\n";
    return text;
}

}  // namespace icon
