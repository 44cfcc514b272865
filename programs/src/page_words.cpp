/*
 * Turns what the text grid shows now into JSON for the page. The velocity is found by matching the
 * printed line against the rungs of the program's ladder; the rung's own float, not the printed
 * digits, then goes to figures_at. Without a match the velocity is null and the figures stay
 * empty.
 */
#include "twin/page_words.h"

#include <cstdio>

#include "twin/backend.h"
#include "twin/services.h"

namespace twin {

namespace {

// Every float, exactly, so that the page rounds it as the screen would.
std::string json_number(float value) {
    char text[32];
    // Seventeen significant digits identify any double, so the float 0.6 appears as
    // 0.60000002384185791.
    std::snprintf(text, sizeof text, "%.17g", double{value});
    return text;
}

// The shown texts are digits, signs and points; a quote or backslash is escaped all the same.
std::string json_string(std::string_view text) {
    std::string json = "\"";
    for (const char character : text) {
        if (character == '"' || character == '\\') json += '\\';
        json += character;
    }
    return json + "\"";
}

std::string json_figure(const PictureFigure& figure) {
    std::string json = "{\"value\": " + json_number(figure.value);
    if (!figure.shown.empty()) json += ", \"shown\": " + json_string(figure.shown);
    return json + "}";
}

}  // namespace

PictureFigure shown_figure(std::string_view name, std::string_view format, float value) {
    // The field keeps its place and width in the formatted text.
    const std::size_t first = format.find('#');
    const std::size_t end = format.find_last_of('#') + 1;
    std::string shown = first == std::string_view::npos ? "" : format_field(format, value).substr(first, end - first);
    // For "max. distance: ###.# LYs" and 30 the field is characters 15 to 19, " 30.0", and the
    // padding goes here. A field of blanks alone becomes empty.
    shown.erase(0, shown.find_first_not_of(' '));
    return {name, value, shown};
}

std::optional<ReachedVelocity> shown_velocity(const ProgramFacts& program, std::string_view printed) {
    const std::string line = shown_velocity_line(program, printed);
    if (line.empty()) return std::nullopt;
    // The loop keeps the temporary ladder alive until it ends, so the matching rung can be moved
    // out instead of copied.
    for (ReachedVelocity& rung : velocity_ladder(program).rungs)
        if (format_field(program.velocity_format, rung.value) == line) return std::move(rung);
    return std::nullopt;
}

const char* page_words(const ProgramFacts& program, std::vector<PictureFigure> (*figures_at)(float velocity)) {
    static std::string json;
    const std::optional<ReachedVelocity> velocity = shown_velocity(program, printed_text());
    json = "{\"velocity\": ";
    json += velocity ? json_figure({"velocity", velocity->value, velocity->text}) : "null";
    json += ", \"figures\": {";
    if (velocity) {
        const char* separator = "";
        for (const PictureFigure& figure : figures_at(velocity->value)) {
            json += separator + json_string(figure.name) + ": " + json_figure(figure);
            separator = ", ";
        }
    }
    json += "}}";
    return json.c_str();
}

}  // namespace twin
