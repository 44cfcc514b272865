/*
 * Finds out which velocities each program can reach by running its next_velocity from the start in
 * both directions, and keeps each distinct shown value with the signed number of presses that
 * leads to it. The table is built on first use; the lookups by name and by hundredths point into
 * it. presses_for turns a kept count into timed keys, and the last two functions give the text
 * expected on the screen and the text found there.
 */
#include "programs.h"

#include <algorithm>
#include <cstdlib>

#include "decimal.h"
#include "orvante.h"
#include "pelumis.h"
#include "twin/services.h"

using namespace twin;

namespace {

// Far apart on the virtual clock, so every press arrives while the loop waits
// for a key, after whatever animation the previous press started.
constexpr double press_spacing_ms = 3'600'000;

// A guard against a next_velocity that never settles; far more keys than
// either program's ladder has rungs.
constexpr int most_presses = 10'000;

// The numeric field of a format, "##.##" of "velocity: ##.##c".
std::string_view field_of(std::string_view format) {
    const std::size_t start = format.find('#');
    if (start == std::string_view::npos) return {};
    const std::size_t end = format.find_first_not_of("#.", start);
    return format.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The hundredths are read back from the shown text, not computed from the float, so they agree
// with what the user sees. A text that cannot be read gets -1.
Velocity named(float value, int presses, std::string_view format) {
    std::string text = format_field(field_of(format), value);
    text.erase(0, text.find_first_not_of(' '));
    const HundredthsReading reading = read_hundredths(text);
    return {value, text, reading.verdict == HundredthsReading::Verdict::read ? reading.hundredths : -1, presses};
}

// Steps next_velocity with one key from the start until it changes nothing.
void step_out(Program& program, std::string_view key) {
    const int direction = key == "+" ? 1 : -1;
    float velocity = program.start_velocity;
    for (int presses = 1; presses <= most_presses; ++presses) {
        const float next = program.next_velocity(velocity, key);
        // An unchanged value is the end of the ladder. The second test catches NaN, which equals
        // nothing, itself included, and would otherwise run on to most_presses.
        if (next == velocity || next != next) return;
        velocity = next;
        // The sign holds the key: the third "-" is stored as -3.
        program.velocities.push_back(named(velocity, direction * presses, program.velocity_format));
    }
}

Program program_of(const twin::ProgramFacts& facts) {
    Program program{facts, {}, 0};
    std::vector<Velocity>& found = program.velocities;
    found.push_back(named(facts.start_velocity, 0, facts.velocity_format));
    step_out(program, "+");
    step_out(program, "-");
    std::stable_sort(found.begin(), found.end(),
                     [](const Velocity& a, const Velocity& b) { return a.value < b.value; });
    // Two velocities that show alike are one for the user: the nearer to the start stays.
    std::vector<Velocity> kept;
    // If presses 3 and -2 show the same text, -2 takes over the entry in place. The start, with 0
    // presses, wins over any other and cannot be displaced, so the search for it below succeeds.
    for (const Velocity& velocity : found) {
        auto same = std::find_if(kept.begin(), kept.end(), [&](const Velocity& k) { return k.text == velocity.text; });
        if (same == kept.end())
            kept.push_back(velocity);
        else if (std::abs(velocity.presses) < std::abs(same->presses))
            *same = velocity;
    }
    found = std::move(kept);
    program.start = static_cast<std::size_t>(
        std::find_if(found.begin(), found.end(), [](const Velocity& v) { return v.presses == 0; }) - found.begin());
    return program;
}

}  // namespace

const std::vector<Program>& all_programs() {
    // Built once and const from then on, so pointers handed out by find_program and find_velocity
    // stay valid.
    static const std::vector<Program> programs{
        program_of(orvante::facts),
        program_of(pelumis::facts),
    };
    return programs;
}

const Program* find_program(std::string_view name) {
    for (const Program& program : all_programs())
        if (program.name == name) return &program;
    return nullptr;
}

const Velocity* find_velocity(const Program& program, long hundredths) {
    for (const Velocity& velocity : program.velocities)
        if (velocity.hundredths == hundredths) return &velocity;
    return nullptr;
}

std::string velocity_range(const Program& program) {
    const std::vector<Velocity>& all = program.velocities;
    // Shown values 0.70, 0.80 and 0.90 have equal gaps of 10 and become "0.70 to 0.90 in steps of
    // 0.1". Fewer than three values, or uneven gaps, are listed one by one.
    const long step = all.size() > 1 ? all[1].hundredths - all[0].hundredths : 0;
    bool even = true;
    for (std::size_t i = 1; i < all.size(); ++i) even = even && all[i].hundredths - all[i - 1].hundredths == step;
    if (all.size() < 3 || !even) {
        std::string list;
        for (const Velocity& velocity : all) list += (list.empty() ? "" : ", ") + velocity.text;
        return list;
    }
    const std::string range = all.front().text + " to " + all.back().text;
    if (step == 1) return range;
    // The step as briefly as it reads: 0.1, 0.02.
    std::string step_text = format_field(step % 10 == 0 ? "#.#" : "#.##", static_cast<float>(step) / 100);
    step_text.erase(0, step_text.find_first_not_of(' '));
    return range + " in steps of " + step_text;
}

std::vector<headless::Press> presses_for(const Velocity& velocity) {
    // For the start velocity the key chosen here is unused, since zero presses leave the list
    // empty.
    const std::string key = velocity.presses > 0 ? "+" : "-";
    std::vector<headless::Press> presses;
    // Counting from 1 puts the first press one full spacing after time 0, the second at two.
    for (int i = 1; i <= std::abs(velocity.presses); ++i) presses.push_back({i * press_spacing_ms, key});
    return presses;
}

// Keeps the format's padding and surrounding text, unlike Velocity's `text`, which has its leading
// spaces removed.
std::string expected_velocity_text(const Program& program, const Velocity& velocity) {
    return format_field(program.velocity_format, velocity.value);
}

std::string shown_velocity_text(const Program& program) {
    const std::string row = headless::text_row(program.velocity_row);
    // The column counts from 1, the string from 0.
    const auto column = static_cast<std::size_t>(program.velocity_column - 1);
    // substr throws when it starts past the end, so a shorter row gives an empty text instead.
    if (row.size() < column) return {};
    return row.substr(column, expected_velocity_text(program, program.velocities[program.start]).size());
}
