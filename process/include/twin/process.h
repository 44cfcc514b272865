// What a program of this house does at the level of its process, the same
// way in the window programs and in twin-export: writing whole buffers,
// knowing which signals would end it, holding the standard descriptors a
// caller closed, and its one-line error messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace twin {

// Every byte to the descriptor, through short writes and interruptions.
// False with errno set when a write fails, or 0 when one takes nothing.
// Safe in a signal handler.
bool write_all(int fd, const void* data, std::size_t size) noexcept;

// The same, with `error` saying why not.
bool write_all(int fd, const void* data, std::size_t size, std::string& error);

// Whether a handler may catch the signal and its default action ends the
// process: what a program that must tidy up before it ends catches. The
// numbers the C library keeps for itself, between the classic signals and
// the real-time ones, are not among them.
bool ends_the_process(int signal_number) noexcept;

// What holds a standard descriptor (0, 1 or 2) the caller closed.
enum class StandIn {
    null_device,  // /dev/null: reading ends at once, writes vanish
    nothing,      // a descriptor no byte can be read from or written to
};

// Once, at the start: each closed standard descriptor is held by a stand-in,
// so that no file opened later takes its number and receives what was meant
// for standard output or error.
void hold_closed_standard_descriptors(StandIn stand_in) noexcept;

// "program: message" and a newline, in one write to the descriptor, so that
// lines from several processes never mix.
void write_error_line(int fd, std::string_view program, std::string_view message);

}  // namespace twin
