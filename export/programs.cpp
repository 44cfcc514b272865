#include "programs.h"

#include <array>
#include <cstdlib>

#include "decimal.h"
#include "orvante.h"
#include "pelumis.h"
#include "twin/services.h"

using namespace twin;
using namespace orvante;
using namespace pelumis;

namespace {

const std::array<Program, 2> programs{{
    {"orvante", "turnaround", orvante::main_loop, 60, 1, 1, 99, "0.01 to 0.99", 1, 1, "velocity: ##.##c", false},
    {"pelumis", "ages", pelumis::main_loop, 60, 10, 10, 90, "0.10 to 0.90 in steps of 0.1", 3, 25, "(velocity: ##.##c", true},
}};

// Far apart on the virtual clock, so every press arrives while the loop waits
// for a key, after whatever animation the previous press started.
constexpr double press_spacing_ms = 3'600'000;

}  // namespace

const Program* find_program(std::string_view name) {
    for (const Program& program : programs)
        if (program.name == name) return &program;
    return nullptr;
}

std::optional<int> parse_velocity(const Program& program, std::string_view text) {
    const HundredthsReading reading = read_hundredths(text, velocity_unit);
    if (reading.verdict != HundredthsReading::Verdict::read || !reaches(program, reading.hundredths))
        return std::nullopt;
    return static_cast<int>(reading.hundredths);
}

bool reaches(const Program& program, long hundredths) {
    return hundredths >= program.lowest && hundredths <= program.highest &&
           (hundredths - program.start_velocity) % program.step == 0;
}

std::vector<int> reachable_velocities(const Program& program) {
    std::vector<int> velocities;
    for (int v = program.lowest; v <= program.highest; v += program.step) velocities.push_back(v);
    return velocities;
}

std::string velocity_text(int hundredths) {
    return std::string{'0', '.', static_cast<char>('0' + hundredths / 10), static_cast<char>('0' + hundredths % 10)};
}

std::vector<headless::Press> presses_for(const Program& program, int hundredths) {
    const int steps = (hundredths - program.start_velocity) / program.step;
    const std::string key = steps > 0 ? "+" : "-";
    std::vector<headless::Press> presses;
    for (int i = 1; i <= std::abs(steps); ++i) presses.push_back({i * press_spacing_ms, key});
    return presses;
}

std::string expected_velocity_text(const Program& program, int hundredths) {
    return format_field(program.velocity_format, static_cast<float>(hundredths) / 100.0f);
}

std::string shown_velocity_text(const Program& program) {
    const std::string row = headless::text_row(program.velocity_row);
    const auto column = static_cast<std::size_t>(program.velocity_column - 1);
    if (row.size() < column) return {};
    return row.substr(column, expected_velocity_text(program, program.start_velocity).size());
}
