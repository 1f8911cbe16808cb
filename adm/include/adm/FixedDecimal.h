#pragma once

#include <cstddef>
#include <string>

// Fixed-notation decimal text of a double, byte for byte as
// std::to_chars(fixed, decimals) writes it (exact value, ties to even, a
// minus sign on every negative value including -0), with a fast exact path
// for the small values and few decimals that ADM documents carry.
namespace sphyr_storage_adm {

// Room for the text of any double with up to kFixedDecimalMaxDecimals
// decimals: a sign, 309 integer digits, the point and the decimals.
constexpr int kFixedDecimalMaxDecimals = 18;
constexpr std::size_t kFixedDecimalMaxChars = 1 + 309 + 1 + kFixedDecimalMaxDecimals;

// Appends value with decimals digits after the point (none and no point for 0).
void appendFixedDecimal(std::string& out, double value, int decimals);
// The same text written at out, which has room for kFixedDecimalMaxChars;
// decimals from 0 to kFixedDecimalMaxDecimals. Returns the end of the text.
char* writeFixedDecimal(char* out, double value, int decimals);

// The text of value as "%f" writes it in the C locale, six decimals after a
// point, whatever locale the host has set: the numbers of log messages.
inline std::string fixedSixDecimals(double value) {
    std::string text;
    appendFixedDecimal(text, value, 6);
    return text;
}

}  // namespace sphyr_storage_adm
