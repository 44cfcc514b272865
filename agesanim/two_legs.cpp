#include "pelumis.h"

void animate_two_legs(float /*velocity*/) {}
