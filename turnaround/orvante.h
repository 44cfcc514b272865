// orvante: the turnaround diagram for one velocity at a time.
#pragma once

// The whole program: opens the screen and runs until the space bar.
void orvante();

// The still spacetime picture for one velocity, on the screen and window that
// orvante() sets. Keeps nothing between calls.
void draw_turnaround_diagram(float velocity);
