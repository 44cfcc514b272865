// The velocities a program reaches, from its own published facts, for its
// help and the exporter alike.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "twin/program_facts.h"
#include "twin/services.h"

namespace twin {

namespace {

// A guard against a next_velocity that never settles; far more keys than
// either program's ladder has rungs.
constexpr int most_presses = 10'000;

ReachedVelocity shown(const ProgramFacts& program, float velocity, int presses) {
    return {velocity, format_number(program.velocity_format, velocity), presses};
}

// Steps next_velocity with one key from the start until it changes nothing.
void step_out(const ProgramFacts& program, std::string_view key, std::vector<ReachedVelocity>& found) {
    const int direction = key == "+" ? 1 : -1;
    float velocity = program.start_velocity;
    for (int presses = 1; presses <= most_presses; ++presses) {
        const float next = program.next_velocity(velocity, key);
        if (next == velocity || next != next) return;
        velocity = next;
        found.push_back(shown(program, velocity, direction * presses));
    }
}

// A shown number as a whole number of its last decimal: 75 of "0.75", -10 of
// "-0.10"; none for a field too narrow for it ("%123.00").
std::optional<long> in_last_place(std::string text) {
    std::erase(text, '.');
    long units = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), units);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return units;
}

std::size_t decimals_of(const std::string& text) {
    const std::size_t point = text.find('.');
    return point == std::string::npos ? 0 : text.size() - point - 1;
}

// `units` of the last decimal of `decimals`, as briefly as it reads: 10 of
// two decimals is "0.1", 1 is "0.01", 100 is "1".
std::string briefly(long units, std::size_t decimals) {
    std::string digits = std::to_string(units);
    if (decimals == 0) return digits;
    if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - decimals, ".");
    digits.erase(digits.find_last_not_of('0') + 1);
    if (digits.back() == '.') digits.pop_back();
    return digits;
}

VelocityStep step_between(const std::vector<ReachedVelocity>& rungs) {
    if (rungs.size() < 2) return {};
    std::optional<long> step;
    for (std::size_t i = 1; i < rungs.size(); ++i) {
        const std::optional<long> lower = in_last_place(rungs[i - 1].text);
        const std::optional<long> upper = in_last_place(rungs[i].text);
        if (!lower || !upper || (step && *upper - *lower != *step)) return {};
        step = *upper - *lower;
    }
    return {briefly(*step, decimals_of(rungs.front().text)), *step};
}

}  // namespace

VelocityLadder velocity_ladder(const ProgramFacts& program) {
    std::vector<ReachedVelocity> found{shown(program, program.start_velocity, 0)};
    step_out(program, "+", found);
    step_out(program, "-", found);
    std::stable_sort(found.begin(), found.end(),
                     [](const ReachedVelocity& a, const ReachedVelocity& b) { return a.value < b.value; });
    // Sorted by value, velocities that show alike are neighbours: of those,
    // the one the fewest presses reach.
    VelocityLadder ladder;
    for (ReachedVelocity& velocity : found) {
        if (ladder.rungs.empty() || ladder.rungs.back().text != velocity.text)
            ladder.rungs.push_back(std::move(velocity));
        else if (std::abs(velocity.presses) < std::abs(ladder.rungs.back().presses))
            ladder.rungs.back() = std::move(velocity);
    }
    ladder.start = static_cast<std::size_t>(std::find_if(ladder.rungs.begin(), ladder.rungs.end(),
                                                         [](const ReachedVelocity& v) { return v.presses == 0; }) -
                                            ladder.rungs.begin());
    ladder.step = step_between(ladder.rungs);
    return ladder;
}

std::string velocity_keys_in_words(const ProgramFacts& program) {
    const VelocityLadder ladder = velocity_ladder(program);
    const std::string by = ladder.step.text.empty() ? "" : "by " + ladder.step.text + " ";
    const std::string unit(velocity_unit);
    return "+ and - change the velocity " + by + "(" + ladder.rungs.front().text + unit + " to " +
           ladder.rungs.back().text + unit + ")";
}

}  // namespace twin
