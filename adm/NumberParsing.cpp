#include "NumberParsing.h"

#include "DigitPairs.h"

#include "adm/AdmExceptions.h"

#include <locale.h>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace sphyr_storage_adm {

namespace {

// The C locale object; newlocale gives glibc's built-in one without
// allocating.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

// strtol is 64-bit here: errno is set to ERANGE also when the value does not
// fit a 32-bit signed integer, which it is then clamped to.
std::int32_t parseInt32Clamped(const char* text, const char*& end) {
    char* stop = nullptr;
    errno = 0;
    long value = strtol_l(text, &stop, 10, cLocale());
    end = stop;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        errno = ERANGE;
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        errno = ERANGE;
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A plain decimal text ([-]digits[.digits][e[+-]digits]) read with
// from_chars, which rounds exactly as strtod does and is much faster. False
// for every other text, and for every result strtod would flag as out of
// range (infinite, subnormal, or zero from a non-zero mantissa), so that
// strtod decides those.
bool parsePlainDecimal(const char* text, const char* last, double& value) {
    const char* digits = text[0] == '-' ? text + 1 : text;
    if (!isDigit(digits[0])) return false;
    std::from_chars_result read = std::from_chars(text, last, value, std::chars_format::general);
    if (read.ec != std::errc() || *read.ptr == 'x' || *read.ptr == 'X') return false;
    if (!std::isfinite(value)) return false;
    if (value != 0.0) return std::fabs(value) >= std::numeric_limits<double>::min();
    for (const char* c = digits; c < read.ptr && *c != 'e' && *c != 'E'; ++c)
        if (*c >= '1' && *c <= '9') return false;
    return true;
}

// Every power of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t kLargestExactWhole = std::uint64_t{1} << 53;
// Digits that a u64 accumulates without wrapping.
constexpr int kMostAccumulatedDigits = 19;

// Whether the eight characters at text are all decimal digits; their value
// goes into value. The digits are tested and combined as one 64-bit word, the
// first in its lowest byte, in pairs, then fours, then all eight.
bool readEightDigits(const char* text, std::uint32_t& value) {
    const std::uint64_t digits = characterWord(text);
    if (!allDecimalDigits(digits)) return false;
    // The pairs at bytes 0, 2, 4 and 6 weighed into the eight digits' value.
    const std::uint64_t pairs = digitPairValues(digits);
    value = static_cast<std::uint32_t>((((pairs & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
                                        (((pairs >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
                                       32);
    return true;
}

// A short plain decimal, [-]digits[.digits] with no exponent, whose digits
// make a whole number of at most 2^53 with at most 22 of them after the
// point, as ADM positions and gains are written. Whole number and power of
// ten are then both exact doubles, and the one rounding of their quotient
// gives the double nearest the decimal, as strtod does. False for every
// other text, and for a number that strtod would read on past (a second
// point, an exponent, a hexadecimal "0x"), so that the longer roads decide.
bool parseShortDecimal(const char* text, const char* last, double& value) {
    const bool negative = text[0] == '-';
    const char* at = negative ? text + 1 : text;
    if (!isDigit(*at)) return false;
    std::uint64_t whole = 0;
    const char* const first = at;
    for (; isDigit(*at); ++at) whole = whole * 10 + static_cast<unsigned>(*at - '0');
    int fractionDigits = 0;
    if (*at == '.') {
        const char* const fraction = ++at;
        // The fraction's digits, ten of them in a position, eight at a time.
        for (std::uint32_t eight = 0; last - at >= 8 && readEightDigits(at, eight); at += 8)
            whole = whole * 100000000u + eight;
        for (; isDigit(*at); ++at) whole = whole * 10 + static_cast<unsigned>(*at - '0');
        fractionDigits = static_cast<int>(at - fraction);
        if (fractionDigits == 0) return false;
    }
    const auto digits = at - first - (fractionDigits > 0 ? 1 : 0);
    if (digits > kMostAccumulatedDigits || whole > kLargestExactWhole || fractionDigits > 22) return false;
    if (*at == '.' || *at == 'e' || *at == 'E' || *at == 'x' || *at == 'X') return false;
    const double magnitude = static_cast<double>(whole) / kExactPowersOfTen[fractionDigits];
    value = negative ? -magnitude : magnitude;
    return true;
}

// A signed decimal of at most nine digits, which no 32-bit value overflows,
// read as strtol reads it. False for every other text (blanks, a plus sign,
// more digits), which strtol then decides.
bool parseShortInteger(const char* text, std::int32_t& value) {
    const bool negative = text[0] == '-';
    const char* at = negative ? text + 1 : text;
    std::int32_t magnitude = 0;
    int digits = 0;
    for (; digits < 10 && isDigit(*at); ++at, ++digits) {
        if (digits == 9) return false;
        magnitude = magnitude * 10 + (*at - '0');
    }
    if (digits == 0) return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

// text runs to last, where a NUL follows.
double parseDoubleUpTo(const char* text, const char* last) {
    double fast = 0.0;
    if (parseShortDecimal(text, last, fast) || parsePlainDecimal(text, last, fast)) return fast;
    char* end = nullptr;
    errno = 0;
    double value = strtod_l(text, &end, cLocale());
    if (end == text) throw InvalidDocumentFormat("Expecting a floating point number");
    if (errno == ERANGE) throw InvalidDocumentFormat("Floating point number out of range");
    return value;
}

}  // namespace

double parseDouble(const char* text) {
    return parseDoubleUpTo(text, text + std::strlen(text));
}

double parseDouble(const std::string& text) {
    // Reading stops at a NUL as it would at the end, so the value is that of
    // the text up to its first NUL, as for the other overload.
    return parseDoubleUpTo(text.c_str(), text.c_str() + text.size());
}

std::int32_t parseInt(const char* text) {
    std::int32_t fast = 0;
    if (parseShortInteger(text, fast)) return fast;
    const char* end = text;
    std::int32_t value = parseInt32Clamped(text, end);
    if (end == text) throw InvalidDocumentFormat("Expecting integer value");
    if (errno == ERANGE) throw InvalidDocumentFormat("Integer value out of range");
    return value;
}

float narrowToFloat(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    if (std::isfinite(value) && value > largest) return std::numeric_limits<float>::max();
    if (std::isfinite(value) && value < -largest) return std::numeric_limits<float>::lowest();
    return static_cast<float>(value);
}

}  // namespace sphyr_storage_adm
