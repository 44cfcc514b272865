// Reads a fuzzer's input as a stream of small values; past the end every read
// gives zero, so any input decodes to something.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

struct FuzzBytes {
    const std::uint8_t* data;
    std::size_t size;
};

inline bool bytes_left(const FuzzBytes& bytes) { return bytes.size > 0; }

inline std::uint8_t take_byte(FuzzBytes& bytes) {
    if (bytes.size == 0) return 0;
    --bytes.size;
    return *bytes.data++;
}

inline std::uint32_t take_u32(FuzzBytes& bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(take_byte(bytes)) << (8 * i);
    return value;
}

// Any bit pattern: NaNs, infinities, subnormals and negative zero included.
inline float take_float(FuzzBytes& bytes) { return std::bit_cast<float>(take_u32(bytes)); }

inline double take_double(FuzzBytes& bytes) {
    const std::uint64_t low = take_u32(bytes);
    return std::bit_cast<double>(low | static_cast<std::uint64_t>(take_u32(bytes)) << 32);
}

inline int take_int(FuzzBytes& bytes) { return std::bit_cast<int>(take_u32(bytes)); }

inline std::string take_rest(FuzzBytes& bytes) {
    std::string rest(reinterpret_cast<const char*>(bytes.data), bytes.size);
    bytes.size = 0;
    return rest;
}

// A broken expectation: stop here so the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (false)
