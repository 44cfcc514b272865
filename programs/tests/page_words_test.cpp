// What the page says in words, taken from the programs' own runs: the
// velocity where each program prints it, and figures as their fields show them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvante.h"
#include "pelumis.h"
#include "twin/backend.h"
#include "twin/headless.h"
#include "twin/page_words.h"
#include "twin/services.h"

using namespace twin;

namespace {

struct VelocityCase {
    const ProgramFacts* program;
    std::vector<std::string> keys;
    float value;
    std::string shown;
};

TEST(PageWords, TheVelocityIsReadWhereTheProgramPrintsIt) {
    const VelocityCase cases[] = {
        {&orvante::facts, {}, 0.6f, "0.60"},          {&orvante::facts, {"+", "+", "+"}, 0.63f, "0.63"},
        {&orvante::facts, {"-", "x"}, 0.59f, "0.59"}, {&pelumis::facts, {}, 0.6f, "0.60"},
        {&pelumis::facts, {"+"}, 0.7f, "0.70"},       {&pelumis::facts, {"-", "-", "-", "-", "-", "-"}, 0.1f, "0.10"},
    };
    for (const VelocityCase& test : cases) {
        // Each press long after the last, when the program waits for it, past a pass of pelumis.
        std::vector<headless::Press> presses;
        for (const std::string& key : test.keys) presses.push_back({10'000.0 * double(presses.size() + 1), key});
        headless::run(test.program->main_loop, presses);
        const auto shown = shown_velocity(*test.program, printed_text());
        ASSERT_TRUE(shown.has_value()) << test.program->name << " " << test.shown;
        EXPECT_FLOAT_EQ(shown->value, test.value) << test.program->name << " " << test.shown;
        EXPECT_EQ(shown->text, test.shown) << test.program->name;
    }
}

TEST(PageWords, NoVelocityWhereNoneIsPrinted) {
    const std::string blank(text_rows * text_columns, ' ');
    EXPECT_FALSE(shown_velocity(orvante::facts, blank).has_value());
    // Another program's line in that place is not a velocity of this one.
    headless::run(pelumis::facts.main_loop, {});
    EXPECT_FALSE(shown_velocity(orvante::facts, printed_text()).has_value());
    EXPECT_FALSE(shown_velocity(orvante::facts, "").has_value());
    // A place past the end of its row is in no row, not at the start of the next.
    ProgramFacts past_its_row = orvante::facts;
    past_its_row.velocity_row = 1;
    past_its_row.velocity_column = text_columns + 1;
    std::string next_row_shows_it = blank;
    const std::string line = format_field(orvante::facts.velocity_format, orvante::facts.start_velocity);
    next_row_shows_it.replace(text_columns, line.size(), line);
    EXPECT_FALSE(shown_velocity(past_its_row, next_row_shows_it).has_value());
}

TEST(PageWords, FiguresAsTheirFieldsShowThem) {
    struct FigureCase {
        std::string_view format;
        float value;
        std::string shown;
    };
    const FigureCase cases[] = {
        {pelumis::max_distance_format, 30, "30.0"},
        {pelumis::homebody_age_format, 100, "100.0"},
        {pelumis::voyager_age_format, pelumis::voyager_age(100, 0.6f), "80.0"},
        {"##.##", 0.125f, "0.13"},  // half away from zero, as printed
        {"no field", 3, ""},
    };
    for (const FigureCase& test : cases) {
        const PictureFigure figure = shown_figure("a", test.format, test.value);
        EXPECT_EQ(figure.shown, test.shown) << test.format;
        EXPECT_EQ(figure.value, test.value) << test.format;
    }
}

TEST(PageWords, WordsAsJson) {
    headless::run(pelumis::facts.main_loop, {});
    const std::string words = page_words(pelumis::facts, [](float velocity) {
        return std::vector<PictureFigure>{{"half", velocity / 2, ""}, shown_figure("x", "#.#", velocity)};
    });
    EXPECT_EQ(words,
              "{\"velocity\": {\"value\": 0.60000002384185791, \"shown\": \"0.60\"}, \"figures\": "
              "{\"half\": {\"value\": 0.30000001192092896}, \"x\": {\"value\": 0.60000002384185791, "
              "\"shown\": \"0.6\"}}}");
    headless::run(orvante::facts.main_loop, {});
    EXPECT_STREQ(page_words(pelumis::facts, nullptr), "{\"velocity\": null, \"figures\": {}}");
}

}  // namespace
