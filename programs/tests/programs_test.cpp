// The table of both programs: the velocities each reaches, named as a user
// types them, and its runs to a velocity on the headless screen.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "decimal.h"
#include "programs.h"
#include "twin/headless.h"
#include "twin/services.h"

using namespace twin;

namespace {

// The grid's characters in `cells`.
std::string text_in(std::string_view grid, TextCells cells) {
    return std::string(grid.substr(static_cast<std::size_t>((cells.row - 1) * text_columns + cells.column - 1),
                                   static_cast<std::size_t>(cells.count)));
}

}  // namespace

TEST(ProgramTable, HoldsTheVelocitiesEachProgramReaches) {
    struct Case {
        std::string name;
        std::size_t count;
        std::string lowest, start, highest, range;
    };
    const std::vector<Case> cases = {
        {"orvante", 99, "0.01", "0.60", "0.99", "0.01 to 0.99"},
        {"pelumis", 9, "0.10", "0.60", "0.90", "0.10 to 0.90 in steps of 0.1"},
    };
    ASSERT_EQ(all_programs().size(), cases.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Program* program = find_program(c.name);
        ASSERT_NE(program, nullptr);
        ASSERT_EQ(program->velocities.size(), c.count);
        EXPECT_EQ(program->velocities.front().text, c.lowest);
        EXPECT_EQ(program->velocities[program->start].text, c.start);
        EXPECT_EQ(program->velocities.back().text, c.highest);
        EXPECT_EQ(velocity_range(*program), c.range);
        // Each is found again by what a user types for it.
        for (const Velocity& velocity : program->velocities) {
            EXPECT_EQ(find_velocity(*program, read_hundredths(velocity.text + "c", velocity_unit).hundredths),
                      &velocity)
                << velocity.text;
        }
    }
    EXPECT_EQ(find_velocity(*find_program("pelumis"), 75), nullptr);
    EXPECT_EQ(find_program("twin-export"), nullptr);
}

// Each program prints its velocity where its facts say, at the start and at
// the ends of its ladder.
TEST(ProgramTable, VelocityLineIsWhereEachProgramPrintsIt) {
    for (const Program& program : all_programs())
        for (const Velocity* velocity :
             {&program.velocities[program.start], &program.velocities.front(), &program.velocities.back()}) {
            SCOPED_TRACE(std::string(program.name) + " at " + velocity->text);
            headless::run(program.main_loop, presses_for(*velocity));
            EXPECT_EQ(shown_velocity_text(program), expected_velocity_text(program, *velocity));
            EXPECT_EQ(text_in(headless::text_grid(), velocity_digits(program, velocity->value)), velocity->text);
        }
}
