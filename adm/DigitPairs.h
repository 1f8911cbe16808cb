#pragma once

#include <cstddef>
#include <cstdint>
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

// Decimal text is read up to eight characters at a time, as one word: count
// characters at text, at most eight, the first in the word's lowest byte and
// the bytes past them zero.
inline std::uint64_t characterWord(const char* text, std::size_t count = 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text, count);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

// Whether every byte of word is a decimal digit.
inline bool allDecimalDigits(std::uint64_t word) {
    return ((word & 0xF0F0F0F0F0F0F0F0ull) | (((word + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ==
           0x3333333333333333ull;
}

// From a word of decimal digits, a word whose byte i is the value of the
// pair of digits at bytes i and i + 1 (the last byte's digit alone).
inline std::uint64_t digitPairValues(std::uint64_t digits) {
    const std::uint64_t values = digits - 0x3030303030303030ull;
    return values * 10 + (values >> 8);
}

}  // namespace sphyr_storage_adm
