// Numbers typed on the command line, read exactly in hundredths: velocities
// and seconds are both shown with at most two decimals, so no binary float is
// needed to tell which value the user meant.
#pragma once

#include <string_view>

struct HundredthsReading {
    enum class Verdict {
        read,  // `hundredths` holds the value
        empty,
        negative,           // a minus sign before an otherwise readable number
        not_a_number,       // anything but digits, one point and the unit
        too_many_decimals,  // a digit other than 0 after the second decimal
        too_large,          // more than `largest_whole` before the point
    };
    Verdict verdict = Verdict::empty;
    long hundredths = 0;
};

// Reads "0.75", ".75", "0.750", "00.75" and, when `unit` is given, "0.75c"
// (the unit in either case). Nothing with spaces, exponents, a plus sign, more
// than one point or no digit is read.
inline constexpr long largest_whole = 9999;
HundredthsReading read_hundredths(std::string_view text, std::string_view unit = {});
