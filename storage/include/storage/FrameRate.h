#pragma once

#include <cstdint>

namespace sphyr_storage {

// Frame-rate codes 0..12; an unrecognised text gives -1 (0xFFFFFFFF in a code field).
enum FrameRateCode : std::uint32_t {
    kFrameRate23_976 = 0,
    kFrameRate24 = 1,
    kFrameRate25 = 2,
    kFrameRate29_97 = 3,
    kFrameRate29_97Drop = 4,
    kFrameRate30 = 5,
    kFrameRate30Drop = 6,
    kFrameRate48 = 7,
    kFrameRate50 = 8,
    kFrameRate60 = 9,
    kFrameRate96 = 10,
    kFrameRate100 = 11,
    kFrameRate120 = 12,
    kFrameRateUnknown = 0xFFFFFFFFu,
};

// The code whose accepted texts contain the whole text (exact, case-sensitive), or -1.
std::int32_t parseFrameRate(const char* text);
// Stores parseFrameRate(text) into code and returns code.
std::uint32_t& applyFrameRateText(std::uint32_t& code, const char* text);
// The first accepted text of a code ("24", "29.97df"); null for a code that is no frame rate.
const char* frameRateName(std::uint32_t code);

}  // namespace sphyr_storage
