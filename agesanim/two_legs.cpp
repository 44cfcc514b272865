// The two legs of the journey, a frame per year of the homebody's age: his
// white line, the voyager's brown bar at his distance and his own age, the
// dark grey trail, both ages as text, then a pause. Each frame draws over the
// last in a fixed order; nothing is redrawn from scratch within a pass.
#include <cmath>

#include "pelumis.h"
#include "twin/services.h"
#include "twin/vga_palette.h"

namespace pelumis {

using namespace twin;

namespace {

using namespace colour;

// One homebody year a frame. An empty counting loop is over in well under a
// millisecond on today's machines, so each frame waits a fixed delay instead,
// measured from the previous frame's deadline: a pass of 102 frames takes 5.1 s.
constexpr int frame_delay_ms = 50;

void pause_after_frame() { pause_until_next_frame(frame_delay_ms); }

void print_ages(float homebody, float voyager) {
    set_text_colour(light_grey);
    move_text_cursor(2, 1);
    print_field(homebody_age_format, homebody);
    set_text_colour(brown);
    move_text_cursor(3, 1);
    print_field(voyager_age_format, voyager);
}

// t / g and the like, worked in double and rounded once.
float ratio(double numerator, float denominator) { return static_cast<float>(numerator / denominator); }

float lorentz_factor_at(float velocity) {
    return static_cast<float>(1.0 / std::sqrt(1.0 - double{velocity} * velocity));
}

}  // namespace

float voyager_age(float homebody_age, float velocity) { return ratio(homebody_age, lorentz_factor_at(velocity)); }

void animate_two_legs(float velocity) {
    const float lorentz_factor = lorentz_factor_at(velocity);
    const float voyager_leg_age = ratio(leg_length, lorentz_factor);
    const float erase_top = static_cast<float>(2.0 * voyager_leg_age);
    // Still the previous frame's bar column when a frame starts, so the erase
    // stroke and the trail dot go there before it moves.
    float voyager_x = 0;

    const float outbound_end = leg_length;
    for (float homebody_age = 0; homebody_age <= outbound_end; homebody_age = homebody_age + 1) {
        const float voyager_age_now = voyager_age(homebody_age, velocity);
        draw_line({0, 0}, {0, homebody_age}, white);
        draw_line({voyager_x, 0}, {voyager_x, erase_top}, black);
        // At his age now, not the age he had in that column.
        plot_point({voyager_x, voyager_age_now}, dark_grey);
        voyager_x = velocity * homebody_age;
        draw_line({voyager_x, 0}, {voyager_x, voyager_age_now}, brown);
        print_ages(homebody_age, voyager_age_now);
        pause_after_frame();
    }

    // The turnaround frame plays again here: its erase and redraw leave one
    // dot at the turnaround age in that column.
    const float return_end = homebody_age_at_reunion;
    for (float homebody_age = leg_length; homebody_age <= return_end; homebody_age = homebody_age + 1) {
        const float voyager_age_now = voyager_age(homebody_age, velocity);
        draw_line({0, 0}, {0, homebody_age}, white);
        draw_line({voyager_x, 0}, {voyager_x, erase_top}, black);
        // The ages he had in this column on the way back and on the way out.
        plot_point({voyager_x, ratio(homebody_age - 1.0, lorentz_factor)}, dark_grey);
        plot_point({voyager_x, ratio(2.0 * leg_length - (homebody_age - 1.0), lorentz_factor)}, dark_grey);
        voyager_x = static_cast<float>((2.0 * leg_length - homebody_age) * velocity);
        draw_line({voyager_x, 0}, {voyager_x, voyager_age_now}, brown);
        print_ages(homebody_age, voyager_age_now);
        pause_after_frame();
    }
}

}  // namespace pelumis
