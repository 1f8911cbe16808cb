#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sphyr_tool {

// Texts for the codes and times a master's description holds.

// The frame-rate text of a code ("24", "29.97df"); none for an unknown code.
std::optional<std::string> frameRateText(std::uint32_t code);
// "24-bit PCM" for 3, and so on; "unknown" outside 1 to 4.
std::string sampleFormatText(std::uint32_t code);
// What an ADM validation code means.
std::string validationMeaning(std::uint8_t code);
// "HH:MM:SS.fffff" in units of 10 microseconds; negative seconds count as 0.
std::string timecodeText(double seconds);

}  // namespace sphyr_tool
