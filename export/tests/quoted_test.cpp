// How names appear in messages: the characters that would hide or turn part
// of a name are escaped, their neighbours shown as they are.
#include "quoted.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

namespace {

// Only for codes from 0x80 to 0xFFFF, which is all the lists below hold: 0x061C gives the two
// bytes D8 9C, 0x200B the three bytes E2 80 8B.
std::string utf8(char32_t code) {
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (code < 0x800) return {byte(0xC0 | (code >> 6)), byte(0x80 | (code & 0x3F))};
    return {byte(0xE0 | (code >> 12)), byte(0x80 | ((code >> 6) & 0x3F)), byte(0x80 | (code & 0x3F))};
}

std::string escapes(const std::string& bytes) {
    std::string result;
    for (const char c : bytes) {
        // Room for one escape, such as \xD8, and its closing null.
        char escape[5];
        // Where char is signed, a byte such as D8 passed without the cast would print as FFFFFFD8
        // and be cut to \xFF.
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(c));
        result += escape;
    }
    return result;
}

TEST(ShownName, EscapesEveryDirectionControlAndInvisibleCharacter) {
    for (const char32_t code : std::initializer_list<char32_t>{
             0x061C, 0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x2028, 0x2029, 0x202A, 0x202B, 0x202C,
             0x202D, 0x202E, 0x2060, 0x2061, 0x2064, 0x2066, 0x2067, 0x2068, 0x2069, 0xFEFF}) {
        const std::string name = "zw" + utf8(code) + "x.png";
        // An escaped name gains quotes here, while the same bytes within a message, below, are
        // escaped without any.
        EXPECT_EQ(shown_name(name), "\"zw" + escapes(utf8(code)) + "x.png\"")
            << std::hex << static_cast<unsigned>(code);
        EXPECT_EQ(one_line("cannot write " + name), "cannot write zw" + escapes(utf8(code)) + "x.png")
            << std::hex << static_cast<unsigned>(code);
    }
}

TEST(ShownName, ShowsTheNeighboursOfTheEscapedCharactersAsTheyAre) {
    // Codes just outside the escaped runs, 0x200A and 0x2010 around 0x200B to 0x200F for one, so a
    // range drawn too wide fails here.
    for (const char32_t code : std::initializer_list<char32_t>{0x00E9, 0x061B, 0x061D, 0x200A, 0x2010, 0x2027, 0x202F,
                                                               0x2065, 0x2070, 0xFEFC, 0xFF01}) {
        const std::string name = "zw" + utf8(code) + "x.png";
        EXPECT_EQ(shown_name(name), name) << std::hex << static_cast<unsigned>(code);
    }
}

}  // namespace
