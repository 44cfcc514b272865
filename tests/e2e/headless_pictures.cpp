/*
 * Reads text back from 640 x 480 captures and builds the pictures a window is expected to show.
 * Text is read cell by cell, each compared with a table of glyphs that a headless run prints on
 * first use. That run shares the backend's one screen with headless_after and headless_screen, so
 * a screen still needed has to be captured before the first text is read. The awaiting functions
 * capture the window again and again until the row meets their condition or the time is up.
 */
#include "headless_pictures.h"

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

constexpr int width = 640;
constexpr int height = 480;
constexpr int cell_width = 8;
constexpr int cell_height = 16;

// Which pixels of one text cell are ink.
using Glyph = std::array<bool, cell_width * cell_height>;

// Row and column count from 1: row 2, column 3 starts at pixel (16, 16). `unknown_colour` is set
// but not cleared here, so the caller starts it at false for each cell.
Glyph glyph_at(const Capture& screen, int row, int column, bool& unknown_colour) {
    Glyph glyph{};
    for (int y = 0; y < cell_height; ++y)
        for (int x = 0; x < cell_width; ++x) {
            const int colour = screen.at((column - 1) * cell_width + x, (row - 1) * cell_height + y);
            if (colour < 0) unknown_colour = true;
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
                // Without '#' there are 94 characters: 80 fill the first row and 14 the second,
                // where the loop below finds them by i / 80 and i % 80.
                print_field(characters.substr(0, 80), 0);
                print_field(characters.substr(80), 0);
            },
            {});
        const Capture printed = headless_screen();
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

Capture headless_screen() {
    Capture screen{width, height, {}};
    // The pixels are copied, one byte to one int, so the Capture keeps its picture when a later
    // run changes the screen.
    const std::uint8_t* pixels = headless::pixels();
    screen.colours.assign(pixels, pixels + width * height);
    return screen;
}

Capture headless_after(const std::function<void()>& program, std::vector<headless::Press> presses) {
    headless::run(program, std::move(presses));
    return headless_screen();
}

Capture scaled(const Capture& screen, int scale, int to_width, int to_height) {
    Capture result{to_width, to_height, std::vector<int>(static_cast<std::size_t>(to_width * to_height), 0)};
    // The scaled picture has to fit the target, or the margins turn negative. At scale 2 in 1300 x
    // 1000 it is 1280 x 960, with margins of 10 and 20.
    const int left = (to_width - screen.width * scale) / 2;
    const int top = (to_height - screen.height * scale) / 2;
    for (int row = 0; row < screen.height * scale; ++row)
        for (int column = 0; column < screen.width * scale; ++column)
            result.colours[static_cast<std::size_t>((top + row) * to_width + left + column)] =
                screen.at(column / scale, row / scale);
    return result;
}

std::string text_in_row(const Capture& screen, int row) {
    std::string text;
    // A capture of another size, such as the empty one of a window that is gone, gives an empty
    // text.
    if (screen.width != width || screen.height != height) return text;
    for (int column = 1; column <= width / cell_width; ++column) {
        bool unknown_colour = false;
        const Glyph glyph = glyph_at(screen, row, column, unknown_colour);
        char character = '?';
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
        std::string text = text_in_row(capture(server, window), row);
        // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
        // is erased.
        text.erase(text.find_last_not_of(' ') + 1);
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
