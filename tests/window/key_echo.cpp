// A program for the tests: shows each key that read_key gives, one text row
// each, as its length and then its character codes. Space ends it.
#include <string>

#include "twin/program.h"
#include "twin/services.h"

using namespace twin;

const ProgramAbout twin::program_about = {
    "key_echo", [] { return std::string("key_echo shows each key read_key gives, one row each.\n"); }};

void twin::program_main() {
    set_screen_mode(12);
    for (int row = 1;; row = row % 30 + 1) {
        wait_for_key();
        const std::string key = read_key();
        move_text_cursor(row, 1);
        print_field("### ", static_cast<float>(key.size()), true);
        for (const char c : key) print_field("### ", static_cast<float>(static_cast<unsigned char>(c)), true);
        if (key == " ") end_program();
    }
}
