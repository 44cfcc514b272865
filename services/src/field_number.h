// The number of a text field, for the core's own use beside format_field.
#pragma once

#include <string>
#include <string_view>

namespace twin {

// The number alone that format_field puts in `format`'s field, without the
// label or the spaces that pad it: "0.60" of "velocity: ##.##c"; empty when
// `format` has no field.
std::string format_number(std::string_view format, float value);

}  // namespace twin
