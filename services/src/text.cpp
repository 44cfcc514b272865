// Text output: the numeric field of print_field and the 8 x 16 cells it paints.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "screen_state.h"
#include "twin/backend.h"
#include "twin/services.h"

namespace twin {

namespace {

#include "../font/font_8x16.inc"

struct Field {
    std::size_t start = std::string_view::npos;
    std::size_t length = 0;
    int decimals = 0;
    bool has_point = false;
};

// The first run of "#", with "." and more "#" after it when they follow.
Field find_field(std::string_view format) {
    Field field;
    field.start = format.find('#');
    if (field.start == std::string_view::npos) return field;
    std::size_t end = format.find_first_not_of('#', field.start);
    if (end == std::string_view::npos) end = format.size();
    if (end + 1 < format.size() && format[end] == '.' && format[end + 1] == '#') {
        field.has_point = true;
        const std::size_t after_point = format.find_first_not_of('#', end + 1);
        const std::size_t decimals_end = after_point == std::string_view::npos ? format.size() : after_point;
        field.decimals = static_cast<int>(decimals_end - end - 1);
        end = decimals_end;
    }
    field.length = end - field.start;
    return field;
}

// Digits and a point, as the field shows them: no leading zeros, "" for a zero
// integer part unless there are no decimals.
std::string digits_with_point(std::string integer_part, std::string_view fraction) {
    const std::size_t first_nonzero = integer_part.find_first_not_of('0');
    integer_part = first_nonzero == std::string::npos ? "" : integer_part.substr(first_nonzero);
    if (fraction.empty()) return integer_part.empty() ? "0" : integer_part;
    return integer_part + "." + std::string(fraction);
}

// |value| rounded to `decimals` places, half away from zero, from the float's
// exact value: 0.35f, just below 0.35, rounds down, and 0.125f up. glibc
// prints a double's exact decimal expansion, so the rounding is done by hand
// on its digits.
std::string rounded_magnitude(double magnitude, int decimals) {
    // A float has at most 149 fractional digits, so this precision never rounds.
    const int precision = std::max(decimals + 1, 150);
    std::string digits(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.*f", precision, magnitude)), '\0');
    std::snprintf(digits.data(), digits.size() + 1, "%.*f", precision, magnitude);
    const std::size_t point = digits.find('.');
    std::string kept = digits.substr(0, point) + digits.substr(point + 1, static_cast<std::size_t>(decimals));
    const bool round_up = digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
    if (round_up) {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i == 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[i - 1];
    }
    const std::size_t integer_digits = kept.size() - static_cast<std::size_t>(decimals);
    return digits_with_point(kept.substr(0, integer_digits), std::string_view(kept).substr(integer_digits));
}

std::string fill_field(const Field& field, float value) {
    const std::size_t width = field.length;
    if (std::isnan(value)) return "%nan";
    if (std::isinf(value)) return value < 0 ? "%-inf" : "%inf";
    const std::string digits = rounded_magnitude(std::fabs(static_cast<double>(value)), field.decimals);
    const bool below_one = digits[0] == '.';
    const bool is_zero = digits.find_first_not_of("0.") == std::string::npos;
    const std::string sign = value < 0 && !is_zero ? "-" : "";
    const bool room_for_zero = below_one && sign.size() + digits.size() + 1 <= width;
    const std::string number = sign + (room_for_zero ? "0" : "") + digits;
    if (number.size() > width) return "%" + number;
    return std::string(width - number.size(), ' ') + number;
}

// Each glyph row as its cell's eight pixels, 0xFF where the row's bit is set
// (the leftmost pixel is the high bit), so a row paints with one 8-byte store.
static_assert(cell_width == 8);
constexpr auto glyph_row_masks = [] {
    std::array<std::array<std::uint8_t, cell_width>, 256> masks{};
    for (unsigned bits = 0; bits < 256; ++bits)
        for (unsigned x = 0; x < cell_width; ++x) masks[bits][x] = (bits & (0x80u >> x)) ? 0xFF : 0;
    return masks;
}();

void paint_cell(Screen& screen, int row, int column, char character) {
    if (row < 1 || row > text_rows || column < 1 || column > text_columns) return;
    const std::span<const unsigned char, 16> glyph = font_glyph(character);
    const std::uint64_t ink = 0x0101010101010101u * screen.text_colour;
    std::uint8_t* top_left =
        &screen.picture
             .pixels[static_cast<std::size_t>((row - 1) * cell_height * screen_width + (column - 1) * cell_width)];
    for (int y = 0; y < cell_height; ++y) {
        std::uint64_t mask;
        std::memcpy(&mask, glyph_row_masks[glyph[static_cast<std::size_t>(y)]].data(), sizeof mask);
        const std::uint64_t line = mask & ink;
        std::memcpy(top_left + y * screen_width, &line, sizeof line);
    }
    mark_rows_painted(screen, (row - 1) * cell_height, row * cell_height - 1);
    screen.text[static_cast<std::size_t>((row - 1) * text_columns + (column - 1))] = character;
}

}  // namespace

std::span<const unsigned char, 16> font_glyph(char character) {
    const auto code = static_cast<unsigned char>(character);
    return std::span<const unsigned char, 16>(font_8x16[code < 128 ? code : 0], 16);
}

std::string format_field(std::string_view format, float value) {
    const Field field = find_field(format);
    if (field.start == std::string_view::npos) return std::string(format);
    return std::string(format.substr(0, field.start)) + fill_field(field, value) +
           std::string(format.substr(field.start + field.length));
}

std::string format_number(std::string_view format, float value) {
    const Field field = find_field(format);
    if (field.start == std::string_view::npos) return {};
    std::string number = fill_field(field, value);
    return number.erase(0, number.find_first_not_of(' '));
}

void set_text_colour(int colour) { the_screen().text_colour = static_cast<std::uint8_t>(colour & 15); }

void move_text_cursor(int row, int column) {
    Screen& screen = the_screen();
    screen.text_row = row;
    screen.text_column = column;
}

void print_field(std::string_view format, float value, bool stay_on_line) {
    Screen& screen = the_screen();
    if (!screen.mode_set) backend_fail("printing before set_screen_mode");
    for (const char character : format_field(format, value)) {
        paint_cell(screen, screen.text_row, screen.text_column, character);
        if (screen.text_column <= text_columns) ++screen.text_column;
    }
    if (!stay_on_line) {
        if (screen.text_row <= text_rows) ++screen.text_row;
        screen.text_column = 1;
    }
    drawing_done(screen);
}

}  // namespace twin
