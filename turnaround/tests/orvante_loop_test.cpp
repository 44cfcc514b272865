#include <gtest/gtest.h>

#include "orvante.h"
#include "twin/headless.h"

TEST(OrvanteLoop, PrintsTheStartVelocity) {
    EXPECT_EQ(headless::run(orvante, {}), headless::Outcome::script_done);
    EXPECT_EQ(headless::text_row(1).substr(0, 16), "velocity:  0.60c");
}
