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

}  // namespace

void appendFixedDecimal(std::string& out, double value, int decimals) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::uint64_t scaled = 0;
    if (decimals < 0 || decimals > kFastMaxDecimals || !scaledMagnitude(bits, decimals, scaled)) {
        // Wide enough for any finite double in fixed notation.
        char buffer[400];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        out.append(buffer, result.ptr);
        return;
    }
    char buffer[48];
    char* cursor = buffer;
    if (bits >> 63) *cursor++ = '-';
    const std::uint64_t power = kPowersOfTen[decimals];
    cursor = std::to_chars(cursor, buffer + sizeof buffer, scaled / power).ptr;
    if (decimals > 0) {
        *cursor++ = '.';
        std::uint64_t fraction = scaled % power;
        for (int i = decimals - 1; i >= 0; --i) {
            cursor[i] = static_cast<char>('0' + fraction % 10u);
            fraction /= 10u;
        }
        cursor += decimals;
    }
    out.append(buffer, cursor);
}

}  // namespace sphyr_storage_adm
