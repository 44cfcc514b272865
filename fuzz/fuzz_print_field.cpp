// print_field and format_field with any format text and any float, checked
// against the field's rules: digits right-aligned in the field's width, rounded
// half away from zero from the float's exact value, "%" in front when too wide.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_bytes.h"
#include "twin/headless.h"
#include "twin/picture.h"
#include "twin/services.h"

using namespace twin;

namespace {

// The place of a format's first field, which check_format uses to cut the result and check_number
// to judge the digits. A start of npos means no field. The length counts the point too, decimals
// just the "#" behind it: "a##.#b" gives start 1, length 4, decimals 1.
struct FieldSpan {
    std::size_t start = std::string_view::npos;
    std::size_t length = 0;
    std::size_t decimals = 0;
};

// One or more "#", and "." with more "#" when they follow.
FieldSpan field_of(std::string_view format) {
    FieldSpan field;
    field.start = format.find('#');
    if (field.start == std::string_view::npos) return field;
    std::size_t end = field.start;
    while (end < format.size() && format[end] == '#') ++end;
    // A point belongs to the field only with a "#" right behind it: in "##." it stays outside and
    // opens the suffix. The size test keeps format[end + 1] in range.
    if (end + 1 < format.size() && format[end] == '.' && format[end + 1] == '#') {
        std::size_t after = end + 1;
        while (after < format.size() && format[after] == '#') ++after;
        // Here end is still at the point, so this must come before end moves: for "#.##" end is 1
        // and after is 4, giving 2 decimals.
        field.decimals = after - end - 1;
        end = after;
    }
    field.length = end - field.start;
    return field;
}

// Empty text passes too, so check_number tests for emptiness where a digit is required.
bool all_digits(std::string_view text) { return text.find_first_not_of("0123456789") == std::string_view::npos; }

// Zero, and empty text, come out as "0", the form std::to_string gives, so both sides of the
// comparison agree.
std::string without_leading_zeros(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

// The digits of |value| rounded to `decimals` places, point left out, when
// they can be found exactly in long double; "" otherwise.
std::string exact_rounded_digits(float value, std::size_t decimals) {
    const long double magnitude = std::fabs(static_cast<long double>(value));
    // A float has 24 significant bits, so from 2^23 on it has no fraction. The largest has 39
    // digits, which fit the buffer.
    if (magnitude >= 0x1p23L) {  // an integer: its exact digits, then zeros
        char integer[64];
        std::snprintf(integer, sizeof integer, "%.0Lf", magnitude);
        return std::string(integer) + std::string(decimals, '0');
    }
    if (decimals > 15) return "";
    // magnitude < 2^24 times 10^15 < 2^74 would not fit; keep below 2^62.
    const long double scaled = magnitude * std::pow(10.0L, static_cast<int>(decimals));
    if (scaled >= 0x1p62L) return "";
    const long double whole = std::floor(scaled);
    // Rounding the magnitude up from one half gives half away from zero for both signs: 2.5 with
    // no decimals becomes 3, and 0.125 with two is scaled to 12.5 and becomes 13.
    const auto rounded = static_cast<unsigned long long>(whole) + (scaled - whole >= 0.5L ? 1 : 0);
    return std::to_string(rounded);
}

// Takes a finite value and its number without padding or "%". The shape is checked first, then the
// digits against the value.
void check_number(std::string_view number, float value, const FieldSpan& field) {
    const bool negative = !number.empty() && number[0] == '-';
    const std::string_view unsigned_part = number.substr(negative ? 1 : 0);
    const std::size_t point = unsigned_part.find('.');
    const std::string_view integer = unsigned_part.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : unsigned_part.substr(point + 1);
    FUZZ_CHECK(all_digits(integer) && all_digits(fraction));
    if (field.decimals == 0) {
        FUZZ_CHECK(point == std::string_view::npos && !integer.empty());
    } else {
        FUZZ_CHECK(point != std::string_view::npos && fraction.size() == field.decimals);
    }
    // No leading zeros, except one "0" before the point for a value below 1.
    FUZZ_CHECK(integer.empty() || integer == "0" || integer[0] != '0');
    // The zero before the point may be missing only when it had no room. In "#.#", of length 3,
    // ".5" fails because "0.5" fits, while "-.5" passes because "-0.5" needs 4.
    if (integer.empty()) FUZZ_CHECK(number.size() + 1 > field.length);
    // The reverse: a number too wide for its field must have given up that zero.
    if (integer == "0" && field.decimals > 0) FUZZ_CHECK(number.size() <= field.length);

    // Without the point, the digits count steps of the last decimal place: "0.05" becomes "005",
    // then "5", as exact_rounded_digits gives for two decimals.
    const std::string digits = without_leading_zeros(std::string(integer) + std::string(fraction));
    // A negative value that rounds to zero carries no sign: -0.04 in "#.#" must not show "-".
    FUZZ_CHECK(negative == (value < 0 && digits != "0"));
    const std::string expected = exact_rounded_digits(value, field.decimals);
    if (!expected.empty()) {
        FUZZ_CHECK(digits == expected);
    } else {
        // With no exact digits to compare, the printed number must lie within half a step of the
        // value. The small relative term allows for long double's own rounding.
        const long double printed = std::strtold(std::string(unsigned_part).c_str(), nullptr);
        const long double magnitude = std::fabs(static_cast<long double>(value));
        const long double half_step = 0.5L * std::pow(10.0L, -static_cast<int>(field.decimals));
        FUZZ_CHECK(std::fabs(printed - magnitude) <= half_step + magnitude * 0x1p-60L);
    }
}

void check_format(std::string_view format, float value, std::string_view result) {
    const FieldSpan field = field_of(format);
    if (field.start == std::string_view::npos) {
        FUZZ_CHECK(result == format);
        return;
    }
    const std::string_view prefix = format.substr(0, field.start);
    // The rest of the format must come back unchanged, so a later "#" is plain text here.
    const std::string_view suffix = format.substr(field.start + field.length);
    // At least one character must stand between prefix and suffix, which also makes reading
    // filled[0] valid.
    FUZZ_CHECK(result.size() > prefix.size() + suffix.size());
    FUZZ_CHECK(result.substr(0, prefix.size()) == prefix);
    FUZZ_CHECK(result.substr(result.size() - suffix.size()) == suffix);
    const std::string_view filled = result.substr(prefix.size(), result.size() - prefix.size() - suffix.size());
    if (!std::isfinite(value)) {
        // NaN and infinities have no digits to check, so this returns before check_number.
        FUZZ_CHECK(filled[0] == '%');
        return;
    }
    if (filled[0] == '%') {
        // "%" is right only if the number really is too wide: 123 in "##" gives "%123", and 3 is
        // more than 2.
        FUZZ_CHECK(filled.size() - 1 > field.length);
        check_number(filled.substr(1), value, field);
        return;
    }
    // Padding is cut from the left alone, so a space behind the number would fail the digit check.
    FUZZ_CHECK(filled.size() == field.length);
    const std::size_t first = filled.find_first_not_of(' ');
    FUZZ_CHECK(first != std::string_view::npos);
    check_number(filled.substr(first), value, field);
}

// The printed text stands in the grid cells from the cursor on, each cell
// painted in the text colour on colour 0; the cursor then moves as documented.
void check_printed(std::string_view text, int row, int column, int colour, bool stay_on_line) {
    const bool row_on_grid = row >= 1 && row <= text_rows;
    const Picture& screen = headless::screen();
    int cursor = column;
    for (const char character : text) {
        // Characters off the grid still move the cursor: from column -2 three are lost and the
        // fourth lands in column 1.
        if (row_on_grid && cursor >= 1 && cursor <= text_columns) {
            FUZZ_CHECK(headless::text_row(row)[static_cast<std::size_t>(cursor - 1)] == character);
            for (int y = (row - 1) * cell_height; y < row * cell_height; ++y)
                for (int x = (cursor - 1) * cell_width; x < cursor * cell_width; ++x) {
                    const int painted = screen.at(x, y);
                    FUZZ_CHECK(painted == 0 || painted == (colour & 15));
                }
        }
        // The cursor stops one past the last column, so text beyond the edge is not looked for on
        // the next row.
        if (cursor <= text_columns) ++cursor;
    }
    const int next_row = stay_on_line ? row : (row <= text_rows ? row + 1 : row);
    const int next_column = stay_on_line ? cursor : 1;
    // The cursor's place is found by printing a 7 and looking where it lands. This comes after the
    // cell checks because it writes on the screen.
    print_field("#", 7);
    if (next_row >= 1 && next_row <= text_rows && next_column >= 1 && next_column <= text_columns)
        FUZZ_CHECK(headless::text_row(next_row)[static_cast<std::size_t>(next_column - 1)] == '7');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzBytes bytes{data, size};
    const float value = take_float(bytes);
    // Signed bytes give -128 to 127, so rows and columns off the grid are tried too.
    const int row = static_cast<std::int8_t>(take_byte(bytes));
    const int column = static_cast<std::int8_t>(take_byte(bytes));
    const int colour = take_byte(bytes);
    const bool stay_on_line = (take_byte(bytes) & 1) != 0;
    const std::string format = take_rest(bytes);

    const std::string result = format_field(format, value);
    // The result is checked first, because check_printed then takes it as the text print_field
    // should have put on the screen.
    check_format(format, value, result);

    const auto outcome = headless::run(
        [&] {
            set_screen_mode(12);
            set_text_colour(colour);
            move_text_cursor(row, column);
            print_field(format, value, stay_on_line);
            check_printed(result, row, column, colour, stay_on_line);
        },
        {});
    FUZZ_CHECK(outcome == headless::Outcome::ended);
    return 0;
}
