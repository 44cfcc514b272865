// pelumis: both twins' ages, animated year by year.
#pragma once

// The whole program: opens the screen and runs until the space bar.
void pelumis();

// One pass of the outbound and return legs for one velocity, on the screen and
// window that pelumis() sets; leaves the final picture standing.
void animate_two_legs(float velocity);
