#pragma once

#include <cstdint>
#include <string>

namespace sphyr_tool {

// Texts for the codes and times a master's description holds.

// "24-bit PCM" for 3, and so on; "unknown" outside 1 to 4.
std::string sampleFormatText(std::uint32_t code);
// "1 sample", "2 samples": the count and the noun, plural unless the count is 1.
std::string countText(std::uint64_t count, const std::string& noun);
// "HH:MM:SS.fffff" in units of 10 microseconds; negative seconds count as 0.
std::string timecodeText(double seconds);
// "code 20 (the ADM sample rate differs from the 'fmt ' chunk's)": a validation code and its meaning.
std::string validationCodeText(std::uint8_t code);

}  // namespace sphyr_tool
