#include <gtest/gtest.h>

#include "pelumis.h"
#include "twin/headless.h"

TEST(PelumisLoop, Starts) { EXPECT_EQ(headless::run(pelumis, {}), headless::Outcome::ended); }
