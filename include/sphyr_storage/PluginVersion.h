#pragma once

#include <cstdint>

namespace sphyr_storage {

// The record a plug-in's version export points to; it and its texts live as
// long as the library.
struct PluginVersion {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t patch;
    std::uint32_t reserved;  // 0
    const char* build;       // the build text
    const char* text;        // "major.minor.patch_build"
};

}  // namespace sphyr_storage
