#include "adm/FixedDecimal.h"

#include "adm/DigitPairs.h"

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

// The ten digits of value below 10^10, leading zeros kept: five pairs, found
// in two independent halves rather than one long chain of divisions.
void writeTenDigits(char* out, std::uint64_t value) {
    constexpr std::uint64_t kLowDigitsPower = 100000000u;
    const auto high = static_cast<std::uint32_t>(value / kLowDigitsPower);
    const auto low = static_cast<std::uint32_t>(value % kLowDigitsPower);
    const std::uint32_t lowHigh = low / 10000u;
    const std::uint32_t lowLow = low % 10000u;
    writeDigitPair(out, high);
    writeDigitPair(out + 2, lowHigh / 100u);
    writeDigitPair(out + 4, lowHigh % 100u);
    writeDigitPair(out + 6, lowLow / 100u);
    writeDigitPair(out + 8, lowLow % 100u);
}

// The fast path's text: |value| scaled by 10^decimals and rounded.
char* writeScaled(char* out, bool negative, std::uint64_t scaled, int decimals) {
    if (negative) *out++ = '-';
    const std::uint64_t power = kPowersOfTen[decimals];
    out = std::to_chars(out, out + 24, scaled / power).ptr;
    if (decimals == 0) return out;
    *out++ = '.';
    // Ten digits, of which the last `decimals` are the fraction's; copied as a
    // whole, so that the copy has a fixed size, into the room after the point.
    char digits[2 * kFastMaxDecimals] = {};
    writeTenDigits(digits, scaled % power);
    std::memcpy(out, digits + kFastMaxDecimals - decimals, kFastMaxDecimals);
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
