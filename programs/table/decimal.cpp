/*
 * Reads a typed number digit by digit into whole hundredths, without any binary rounding. The
 * checks run in a fixed order and the first that fails gives the verdict, so "-abc" is not a
 * number rather than negative.
 */
#include "decimal.h"

#include "suffix.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

HundredthsReading read_hundredths(std::string_view text, std::string_view unit) {
    using Verdict = HundredthsReading::Verdict;
    if (text.empty()) return {Verdict::empty};
    const bool negative = text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (!unit.empty() && ends_with_in_any_case(text, unit)) text.remove_suffix(unit.size());

    const std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    bool any_digit = false;
    for (std::string_view part : {whole, fraction})
        for (char c : part) {
            if (!is_digit(c)) return {Verdict::not_a_number};
            any_digit = true;
        }
    if (!any_digit) return {Verdict::not_a_number};
    if (negative) return {Verdict::negative};

    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    long value = 0;
    for (char c : whole) {
        value = value * 10 + (c - '0');
        // Tested after each digit, so the value never passes 99,999 and a long text cannot
        // overflow it.
        if (value > largest_whole) return {Verdict::too_large};
    }
    for (std::size_t i = 2; i < fraction.size(); ++i)
        if (fraction[i] != '0') return {Verdict::too_many_decimals};
    const long tenths = fraction.size() > 0 ? fraction[0] - '0' : 0;
    // A missing decimal counts as 0: ".5" gives 0 * 100 + 5 * 10 + 0 = 50.
    const long hundredths = fraction.size() > 1 ? fraction[1] - '0' : 0;
    return {Verdict::read, value * 100 + tenths * 10 + hundredths};
}
