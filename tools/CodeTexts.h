#pragma once

#include <cstdint>
#include <string>

namespace sphyr_tool {

// Texts for the codes and times a master's description holds.

// "24-bit PCM" for 3, and so on; "unknown" outside 1 to 4.
std::string sampleFormatText(std::uint32_t code);
// "HH:MM:SS.fffff" in units of 10 microseconds; negative seconds count as 0.
std::string timecodeText(double seconds);

}  // namespace sphyr_tool
