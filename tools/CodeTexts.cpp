/*
 * Turns the codes, counts and times of a master into text for people, each function working from
 * its arguments alone.
 */
#include "CodeTexts.h"

#include <sphyr_storage/ValidationCode.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace sphyr_tool {

std::string sampleFormatText(std::uint32_t code) {
    switch (code) {
        case 1:
            return "32-bit float";
        case 2:
            return "16-bit PCM";
        case 3:
            return "24-bit PCM";
        case 4:
            return "32-bit PCM";
        default:
            return "unknown";
    }
}

std::string countText(std::uint64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string timecodeText(double seconds) {
    // Rounding comes before the split so that a carry reaches every field: 59.999999 gives 6000000
    // units and prints 00:01:00.00000.
    const double scaled = std::round(seconds * 100000.0);
    // Stays 0 for NaN too, which fails both comparisons; casting NaN, a negative value or one from
    // 2^64 up would be undefined.
    std::uint64_t units = 0;
    if (scaled >= 18446744073709551615.0)
        units = UINT64_MAX;
    else if (scaled > 0.0)
        units = static_cast<std::uint64_t>(scaled);
    const std::uint64_t fraction = units % 100000;
    units /= 100000;
    char text[40];
    std::snprintf(text, sizeof text, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%05" PRIu64, units / 3600,
                  units / 60 % 60, units % 60, fraction);
    return text;
}

std::string validationCodeText(std::uint8_t code) {
    return "code " + std::to_string(code) + " (" + sphyr_storage::validationCodeMeaning(code) + ")";
}

}  // namespace sphyr_tool
