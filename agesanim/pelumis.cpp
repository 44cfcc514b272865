#include "pelumis.h"

#include "twin/services.h"

void pelumis() {
    set_screen_mode(12);
    end_program();
}
