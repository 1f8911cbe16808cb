#include "NumberParsing.h"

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

// text runs to last, where a NUL follows.
double parseDoubleUpTo(const char* text, const char* last) {
    double fast = 0.0;
    if (parsePlainDecimal(text, last, fast)) return fast;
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
