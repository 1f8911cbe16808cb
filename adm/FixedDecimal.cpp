#include "adm/FixedDecimal.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace sphyr_storage_adm {

namespace {

__extension__ typedef unsigned __int128 Unsigned128;

constexpr int kFastMaxDecimals = 10;
// Values below 2^20 times 10^10 stay below 2^54, so the scaled value fits in
// 64 bits and the product of mantissa and power of ten in 128.
constexpr int kFastMaxIntegerBits = 20;

constexpr std::uint64_t kPowersOfTen[kFastMaxDecimals + 1] = {1ull,         10ull,         100ull,        1000ull,
                                                              10000ull,     100000ull,     1000000ull,    10000000ull,
                                                              100000000ull, 1000000000ull, 10000000000ull};

// |value| × 10^decimals rounded to the nearest integer, ties to even, from the
// exact binary value. False when value is not finite or not small enough.
bool scaledMagnitude(std::uint64_t bits, int decimals, std::uint64_t& scaled) {
    const int biasedExponent = static_cast<int>((bits >> 52) & 0x7FF);
    if (biasedExponent == 0x7FF) return false;
    std::uint64_t mantissa = bits & ((1ull << 52) - 1);
    int exponent = -1074;
    if (biasedExponent != 0) {
        mantissa |= 1ull << 52;
        exponent = biasedExponent - 1075;
    }
    // value = mantissa × 2^exponent; 2^(exponent + 53) bounds it.
    if (mantissa != 0 && exponent + 53 > kFastMaxIntegerBits) return false;
    // Hence exponent is at most -33 for every non-zero value.
    const int shift = -exponent;
    const Unsigned128 product = static_cast<Unsigned128>(mantissa) * kPowersOfTen[decimals];
    // product < 2^87, so a shift past 88 leaves less than a half.
    if (shift > 88) {
        scaled = 0;
        return true;
    }
    const Unsigned128 one = 1;
    std::uint64_t quotient = static_cast<std::uint64_t>(product >> shift);
    const Unsigned128 remainder = product & ((one << shift) - 1);
    const Unsigned128 half = one << (shift - 1);
    if (remainder > half || (remainder == half && (quotient & 1u))) ++quotient;
    scaled = quotient;
    return true;
}

// "00" to "99", for writing two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes value below 10^count as exactly count digits, leading zeros kept.
void writeDigits(char* out, std::uint32_t value, int count) {
    for (; count >= 2; count -= 2) {
        std::memcpy(out + count - 2, kDigitPairs + 2 * (value % 100u), 2);
        value /= 100u;
    }
    if (count == 1) *out = static_cast<char>('0' + value);
}

// The fast path's text: |value| scaled by 10^decimals and rounded.
char* writeScaled(char* out, bool negative, std::uint64_t scaled, int decimals) {
    if (negative) *out++ = '-';
    const std::uint64_t power = kPowersOfTen[decimals];
    out = std::to_chars(out, out + 24, scaled / power).ptr;
    if (decimals == 0) return out;
    *out++ = '.';
    const std::uint64_t fraction = scaled % power;
    // Up to ten digits: the last eight in 32-bit arithmetic, then the rest.
    constexpr std::uint64_t kLowDigitsPower = 100000000u;
    const int low = decimals < 8 ? decimals : 8;
    writeDigits(out + decimals - low, static_cast<std::uint32_t>(fraction % kLowDigitsPower), low);
    writeDigits(out, static_cast<std::uint32_t>(fraction / kLowDigitsPower), decimals - low);
    return out + decimals;
}

}  // namespace

char* writeFixedDecimal(char* out, double value, int decimals) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::uint64_t scaled = 0;
    if (decimals <= kFastMaxDecimals && scaledMagnitude(bits, decimals, scaled))
        return writeScaled(out, (bits >> 63) != 0, scaled, decimals);
    return std::to_chars(out, out + kFixedDecimalMaxChars, value, std::chars_format::fixed, decimals).ptr;
}

void appendFixedDecimal(std::string& out, double value, int decimals) {
    if (decimals >= 0 && decimals <= kFixedDecimalMaxDecimals) {
        char buffer[kFixedDecimalMaxChars];
        out.append(buffer, writeFixedDecimal(buffer, value, decimals));
        return;
    }
    // Wide enough for any finite double in fixed notation with a few more decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    out.append(buffer, result.ptr);
}

}  // namespace sphyr_storage_adm
