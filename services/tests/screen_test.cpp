#include <gtest/gtest.h>

#include "twin/headless.h"
#include "twin/services.h"

TEST(Screen, MapsWorldPointsToNearestPixel) {
    headless::run([] {
        set_screen_mode(12);
        set_world_window(-160, 120, 160, -120);
        plot_point({-100, 100}, 4);
    }, {});
    EXPECT_EQ(headless::pixel(120, 40), 4);
}
