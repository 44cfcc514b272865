// Where a program's velocity line stands on the text grid, from the format
// and the place its facts give, for whatever reads the line back: the tests,
// the exporter, the page's words and the measurements of a window.
#include <algorithm>
#include <cstddef>

#include "twin/program_facts.h"
#include "twin/services.h"

namespace twin {

TextCells velocity_digits(const ProgramFacts& program, float velocity) {
    const std::size_t field = program.velocity_format.find('#');
    if (field == std::string_view::npos) return {program.velocity_row, program.velocity_column, 0};
    // In the field the number follows only the blanks that pad it.
    const std::string number = format_number(program.velocity_format, velocity);
    const std::size_t first = format_field(program.velocity_format, velocity).find(number, field);
    return {program.velocity_row, program.velocity_column + static_cast<int>(first), static_cast<int>(number.size())};
}

std::string shown_velocity_line(const ProgramFacts& program, std::string_view text_grid) {
    const std::size_t length = format_field(program.velocity_format, program.start_velocity).size();
    const auto start =
        static_cast<std::size_t>((program.velocity_row - 1) * text_columns + program.velocity_column - 1);
    const auto row_end = static_cast<std::size_t>(program.velocity_row * text_columns);
    if (text_grid.size() < row_end || start >= row_end) return {};
    return std::string(text_grid.substr(start, std::min(length, row_end - start)));
}

}  // namespace twin
