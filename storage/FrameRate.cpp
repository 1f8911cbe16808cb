/*
 * Translates frame-rate texts to codes and back by scanning one table from the top, so a row added
 * there serves both directions. Spellings may share a code: "29.97 DF" parses to 4, which reads
 * back as "29.97df".
 */
#include "storage/FrameRate.h"

#include <cstring>

namespace sphyr_storage {

namespace {

// Each code's texts in a row, its name first.
struct FrameRateText {
    const char* text;
    std::int32_t code;
};

const FrameRateText kFrameRateTexts[] = {
    {"23.976", 0},   {"24", 1},       {"25", 2},        {"29.97", 3},   {"29.97df", 4}, {"29.97DF", 4},
    {"29.97 df", 4}, {"29.97 DF", 4}, {"30", 5},        {"30df", 6},    {"30DF", 6},    {"30 df", 6},
    {"30 DF", 6},    {"48", 7},       {"50", 8},        {"60", 9},      {"96", 10},     {"100", 11},
    {"120", 12},
};

}  // namespace

std::int32_t parseFrameRate(const char* text) {
    if (!text) return -1;
    for (const FrameRateText& entry : kFrameRateTexts)
        if (std::strcmp(entry.text, text) == 0) return entry.code;
    return -1;
}

std::uint32_t& applyFrameRateText(std::uint32_t& code, const char* text) {
    // An unrecognised or null text overwrites the old code with 0xFFFFFFFF, for which
    // frameRateName finds no row.
    code = static_cast<std::uint32_t>(parseFrameRate(text));
    return code;
}

const char* frameRateName(std::uint32_t code) {
    for (const FrameRateText& entry : kFrameRateTexts)
        if (static_cast<std::uint32_t>(entry.code) == code) return entry.text;
    return nullptr;
}

}  // namespace sphyr_storage
