// What the page says in words about the picture a program shows, for a
// student who does not see the canvas: handed to the page as data with the
// screen's lines at every wait for a key, so that the page formats it in its
// own language and never reads numbers back out of the screen's text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "twin/program_facts.h"

namespace twin {

// One figure of the picture: its value, and the text the screen shows of it
// ("30.0" of "max. distance: ###.# LYs"), empty when the screen does not.
struct PictureFigure {
    std::string_view name;
    float value;
    std::string shown;
};

// The figure as `format`'s field shows it.
PictureFigure shown_figure(std::string_view name, std::string_view format, float value);

// The velocity the printed text grid shows where `program` prints it, as its
// ladder has it; nothing before the program has printed one.
std::optional<ReachedVelocity> shown_velocity(const ProgramFacts& program, std::string_view printed);

// The words as JSON, for the screen the core holds now:
//   {"velocity": {"value": 0.6, "shown": "0.60"} or null,
//    "figures": {NAME: {"value": V, "shown": TEXT or absent}, ...}}
// `figures_at` gives the picture's figures at the velocity shown. The text
// stays valid until the next call.
const char* page_words(const ProgramFacts& program, std::vector<PictureFigure> (*figures_at)(float velocity));

}  // namespace twin
