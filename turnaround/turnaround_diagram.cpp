// The turnaround diagram: the journey's quantities for one velocity, then the
// axes, the two figures and the turnaround mark. Every call paints at once, so
// the order of the calls decides the colour of each shared pixel.
#include <cmath>

#include "orvante.h"
#include "twin/services.h"
#include "twin/vga_palette.h"

namespace orvante {

using namespace twin;

namespace {

using namespace colour;

constexpr float turnaround_mark_radius = 1;

}  // namespace

// Each formula reads the stored 32-bit values and works in double, rounding
// once when the result is stored: 32-bit intermediates would move about half
// of the reachable velocities' pictures.
TurnaroundQuantities turnaround_quantities(float velocity) {
    const double v = velocity;
    TurnaroundQuantities q{};
    q.lorentz_factor = static_cast<float>(1.0 / std::sqrt(1.0 - v * v));
    q.home_turn_time = 50;
    q.voyager_turn_time = static_cast<float>(double{q.home_turn_time} / q.lorentz_factor);
    q.sighting_time = static_cast<float>(q.voyager_turn_time / (1.0 + v));
    q.sighting_x = static_cast<float>(-v * q.sighting_time);
    q.jump_time = static_cast<float>((1.0 - 2.0 * v) / (1.0 - v) * q.voyager_turn_time);
    q.jump_x = static_cast<float>(-double{q.voyager_turn_time} + q.jump_time);
    q.reunion_time = 2 * q.voyager_turn_time;  // exact in 32 bits
    return q;
}

void draw_turnaround_diagram(float velocity) {
    const TurnaroundQuantities q = turnaround_quantities(velocity);
    const float T = q.home_turn_time;
    const float tau = q.voyager_turn_time;
    const float t1 = q.sighting_time;
    const float x1 = q.sighting_x;
    const float y2 = q.jump_time;
    const float x2 = q.jump_x;
    const float reunion = q.reunion_time;

    // Doubling and negating are exact in 32 bits.
    draw_line({-2 * T, 0}, {2 * T, 0});
    draw_line({0, -2 * T}, {0, 2 * T});

    // Left: the homebody in the voyager's coordinates. The light ray to the
    // turnaround is drawn black and then back in dark grey, which leaves the
    // current point at the sighting point for the jump.
    draw_line({0, 0}, {0, tau}, brown);
    draw_line_to({0, reunion}, green);
    draw_line({0, 0}, {x1, t1}, brown);
    draw_line_to({0, tau}, black);
    draw_line_to({x1, t1}, dark_grey);
    draw_line_to({x2, y2}, magenta);
    draw_line_to({0, reunion}, green);

    // Right: the distance from which the light the voyager sees left home.
    draw_line({0, 0}, {-x1, tau}, light_red);
    draw_line_to({0, tau}, black);
    draw_line_to({-x1, tau}, dark_grey);
    draw_line_to({-x2, tau}, magenta);
    draw_line_to({0, reunion}, light_blue);

    draw_circle({0, tau}, turnaround_mark_radius, light_magenta);
}

}  // namespace orvante
