#pragma once

#include <cstring>

namespace sphyr_storage_adm {

// "00" to "99": decimal text is written two digits at a time.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the two digits of value, below 100, at out.
inline void writeDigitPair(char* out, unsigned value) {
    std::memcpy(out, kDigitPairs + 2 * value, 2);
}

}  // namespace sphyr_storage_adm
