#include "adm/FixedDecimal.h"

#include "DigitPairs.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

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

// Writes the Count digits of value below 10^Count, leading zeros kept. The
// value is split in halves of constant size, so every division is by a
// constant and the halves' digits do not wait on one another.
template <int Count>
void writeDigits(char* out, std::uint64_t value) {
    if constexpr (Count > 8) {
        writeDigits<Count - 8>(out, value / 100000000u);
        writeDigits<8>(out + Count - 8, value % 100000000u);
    } else if constexpr (Count > 4) {
        const auto small = static_cast<std::uint32_t>(value);
        writeDigits<Count - 4>(out, small / 10000u);
        writeDigits<4>(out + Count - 4, small % 10000u);
    } else if constexpr (Count > 2) {
        const auto small = static_cast<std::uint32_t>(value);
        writeDigits<Count - 2>(out, small / 100u);
        writeDigitPair(out + Count - 2, small % 100u);
    } else if constexpr (Count == 2) {
        writeDigitPair(out, static_cast<std::uint32_t>(value));
    } else if constexpr (Count == 1) {
        *out = static_cast<char>('0' + value);
    }
}

// The fast path's text: |value| scaled by 10^Decimals and rounded.
template <int Decimals>
char* writeScaled(char* out, bool negative, std::uint64_t scaled) {
    constexpr std::uint64_t power = kPowersOfTen[Decimals];
    if (negative) *out++ = '-';
    out = std::to_chars(out, out + 24, scaled / power).ptr;
    if constexpr (Decimals > 0) {
        *out++ = '.';
        writeDigits<Decimals>(out, scaled % power);
        out += Decimals;
    }
    return out;
}

// writeScaled for each decimal count of the fast path, by count.
using ScaledWriter = char* (*)(char*, bool, std::uint64_t);
template <std::size_t... Decimals>
constexpr std::array<ScaledWriter, sizeof...(Decimals)> scaledWriters(std::index_sequence<Decimals...>) {
    return {&writeScaled<static_cast<int>(Decimals)>...};
}
constexpr auto kScaledWriters = scaledWriters(std::make_index_sequence<kFastMaxDecimals + 1>());

}  // namespace

char* writeFixedDecimal(char* out, double value, int decimals) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::uint64_t scaled = 0;
    if (decimals >= 0 && decimals <= kFastMaxDecimals && scaledMagnitude(bits, decimals, scaled))
        return kScaledWriters[static_cast<std::size_t>(decimals)](out, (bits >> 63) != 0, scaled);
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
