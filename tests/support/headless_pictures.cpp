/*
 * Compares what windows show with what the headless backend draws, going both ways between the two
 * forms. scaled and scaled_to enlarge a headless Picture to the Capture a window should give, and
 * shown_picture samples a window's Capture back down to a Picture. text_in_row reads a Picture
 * against glyphs printed by a headless run on first use, and the awaiting functions repeat
 * capture, shown_picture and text_in_row until the row fits or the time is up.
 */
#include "headless_pictures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "twin/headless.h"
#include "twin/services.h"

using namespace twin;

namespace e2e {
namespace {

// Which pixels of one text cell are ink.
using Glyph = std::array<bool, cell_width * cell_height>;

Glyph glyph_at(const Picture& screen, int row, int column, bool& unknown_colour) {
    Glyph glyph{};
    for (int y = 0; y < cell_height; ++y)
        for (int x = 0; x < cell_width; ++x) {
            const int colour = screen.at((column - 1) * cell_width + x, (row - 1) * cell_height + y);
            // Colours above 15 are no VGA number, like the 255 that shown_picture stores; such a
            // pixel counts as ink, but its cell will not be matched.
            if (colour > 15) unknown_colour = true;
            glyph[static_cast<std::size_t>(y * cell_width + x)] = colour != 0;
        }
    return glyph;
}

// Every printable character but '#', which print_field takes for a field,
// printed headless and cut out again.
const std::vector<std::pair<char, Glyph>>& known_glyphs() {
    static const std::vector<std::pair<char, Glyph>> glyphs = [] {
        std::string characters;
        for (char c = ' '; c <= '~'; ++c)
            if (c != '#') characters += c;
        headless::run(
            [&] {
                set_screen_mode(12);
                // A row holds 80 cells, so the 94 characters take two rows: '~', at index 93, is
                // cut out of row 2, column 14.
                print_field(characters.substr(0, 80), 0);
                print_field(characters.substr(80), 0);
            },
            {});
        const Picture printed = headless::screen();
        std::vector<std::pair<char, Glyph>> table;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            bool unknown_colour = false;
            table.emplace_back(characters[i], glyph_at(printed, static_cast<int>(i / 80) + 1,
                                                       static_cast<int>(i % 80) + 1, unknown_colour));
        }
        return table;
    }();
    return glyphs;
}

}  // namespace

Picture headless_after(const std::function<void()>& program, std::vector<headless::Press> presses) {
    headless::run(program, std::move(presses));
    return headless::screen();
}

Capture scaled(const Picture& screen, int scale, int to_width, int to_height) {
    return scaled_to(screen, screen_width * scale, screen_height * scale, to_width, to_height);
}

Capture scaled_to(const Picture& screen, int width, int height, int to_width, int to_height) {
    Capture result{to_width, to_height, std::vector<int>(static_cast<std::size_t>(to_width * to_height), 0)};
    // The stretched picture must fit the window, since negative margins would index outside
    // `result`.
    const int left = (to_width - width) / 2;
    const int top = (to_height - height) / 2;
    // Stretching 640 to 960 maps x = 0, 1, 2 to 0, 0, 1, so the screen's columns come out
    // alternately two and one pixels wide.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            result.colours[static_cast<std::size_t>((top + y) * to_width + left + x)] =
                screen.at(x * screen_width / width, y * screen_height / height);
    return result;
}

Picture shown_picture(const Capture& window) {
    Picture picture;
    // The smaller ratio decides: 1300 x 1000 gives min(2, 2) = 2 with margins of 10 and 20, while
    // 1300 x 700 gives min(2, 1) = 1.
    const int scale = std::min(window.width / screen_width, window.height / screen_height);
    // A window smaller than the screen, or an empty capture, yields a default Picture.
    if (scale < 1) return picture;
    const int left = (window.width - screen_width * scale) / 2;
    const int top = (window.height - screen_height * scale) / 2;
    for (int row = 0; row < screen_height; ++row)
        for (int column = 0; column < screen_width; ++column) {
            const int colour = window.at(left + column * scale + scale / 2, top + row * scale + scale / 2);
            // Picture pixels are bytes, so the capture's -1 becomes 255, outside 0-15.
            picture.pixels[static_cast<std::size_t>(row * screen_width + column)] =
                static_cast<std::uint8_t>(colour < 0 ? 255 : colour);
        }
    return picture;
}

std::string text_in_row(const Picture& screen, int row) {
    std::string text;
    for (int column = 1; column <= text_columns; ++column) {
        bool unknown_colour = false;
        const Glyph glyph = glyph_at(screen, row, column, unknown_colour);
        char character = '?';
        // A blank cell equals the first entry, the space. '#' is not in the table and reads as
        // '?'.
        for (const auto& [known, known_glyph] : known_glyphs())
            if (!unknown_colour && known_glyph == glyph) {
                character = known;
                break;
            }
        text += character;
    }
    return text;
}

namespace {

std::string await_text_row_where(const XServer& server, XWindow window, int row, milliseconds timeout,
                                 const std::function<bool(const std::string&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::string text = text_in_row(shown_picture(capture(server, window)), row);
        text.erase(text.find_last_not_of(' ') + 1);
        // The row is read before the clock, so even a zero timeout reads once, and a wait that
        // runs out returns the last text for the test to show.
        if (done(text) || std::chrono::steady_clock::now() >= deadline) return text;
        std::this_thread::sleep_for(milliseconds{5});
    }
}

}  // namespace

std::string await_text_row(const XServer& server, XWindow window, int row, milliseconds timeout) {
    return await_text_row_where(server, window, row, timeout, [](const std::string& text) { return !text.empty(); });
}

std::string await_text_row(const XServer& server, XWindow window, int row, const std::string& expected,
                           milliseconds timeout) {
    return await_text_row_where(server, window, row, timeout,
                                [&](const std::string& text) { return text == expected; });
}

}  // namespace e2e
