// The plug-in library's exported C entry points.

#include <sphyr_storage/Export.h>

#include <cstdint>

namespace {

struct PluginVersion {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t patch;
    std::uint32_t reserved;
    const char* build;
    const char* text;
};

const PluginVersion kPluginVersion = {2, 0, 0, 0, "5935457", "2.0.0_5935457"};

}  // namespace

extern "C" SPHYR_API const void* sphyr_storage_adm_bwf_get_version() { return &kPluginVersion; }
