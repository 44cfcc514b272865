#include "orvante.h"

void draw_turnaround_diagram(float /*velocity*/) {}
