#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sphyr_bench {

// A generated ADM BWF master: one bed over bedLabels (none when empty), then
// the objects, each with blocks of blockFrames frames at 48 kHz moving around
// the room, every block carrying blockExtraXml as well. 24-bit samples.
struct MasterLayout {
    std::vector<std::string> bedLabels;
    std::uint32_t objects = 0;
    std::uint64_t blocks = 0;  // per object
    std::uint64_t blockFrames = 480;
    std::string blockExtraXml;
};

// Writes the master to path; the samples are a pattern streamed to the file,
// so only the ADM text is held in memory.
void writeMaster(const std::string& path, const MasterLayout& layout);

}  // namespace sphyr_bench
