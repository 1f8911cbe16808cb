#include "adm/NumberParsing.h"

#include "adm/AdmExceptions.h"

#include <locale.h>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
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

double parseDouble(const char* text) {
    char* end = nullptr;
    errno = 0;
    double value = strtod_l(text, &end, cLocale());
    if (end == text) throw InvalidDocumentFormat("Expecting a floating point number");
    if (errno == ERANGE) throw InvalidDocumentFormat("Floating point number out of range");
    return value;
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
