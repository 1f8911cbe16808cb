#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The fixed vocabulary of excluded loudspeaker zones. A zoneExclusion list is
// reduced to one zone selection (0 to 5) plus an elevation flag by matching its
// boxes against these presets; the writer writes the same presets back, so a
// written selection reads back unchanged.
namespace sphyr_storage_adm {

struct ZoneBox {
    float minX = 0.0f;
    float minY = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    float maxZ = 0.0f;
    std::string name;
};

struct ZonePreset {
    const char* name;
    float minX;
    float minY;
    float minZ;
    float maxX;
    float maxY;
    float maxZ;
};

inline constexpr ZonePreset zonePresets[] = {
    {"ZM1", -1.0f, -1.0f, -0.499f, 1.0f, -0.41934f, 0.499f},
    {"ZM2L", -1.0f, -0.41934f, -0.499f, -0.75806f, 0.83871f, 0.499f},
    {"ZM2R", 0.75806f, -0.41934f, -0.499f, 1.0f, 0.83871f, 0.499f},
    {"ZM3L", -1.0f, 0.5f, -0.499f, -0.16129f, 1.0f, 0.499f},
    {"ZM3R", 0.16129f, 0.5f, -0.499f, 1.0f, 1.0f, 0.499f},
    {"ZM3Lss", -1.0f, -0.707f, -0.499f, -0.51611f, 0.49999f, 0.499f},
    {"ZM3Rss", 0.51611f, -0.707f, -0.499f, 1.0f, 0.49999f, 0.499f},
    {"ZM4", -1.0f, -1.0f, -0.499f, 1.0f, 0.83871f, 0.499f},
    {"ZM5", -1.0f, 0.5f, -0.499f, 1.0f, 1.0f, 0.499f},
    {"ZB", -1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -0.4995f},
    {"ZT", -1.0f, -1.0f, 0.4995f, 1.0f, 1.0f, 1.0f},
};

// The known zone names; ZM6 is known but has no preset box.
inline constexpr const char* zoneNames[] = {"ZM1", "ZM2L", "ZM2R", "ZM3L", "ZM3Lss", "ZM3R",
                                            "ZM3Rss", "ZM4", "ZM5", "ZM6", "ZB", "ZT"};

// A zone selection: its number, the presets it excludes and the host's zone
// mask for it. Rows are in index order; the last is the selection of no zone.
struct ZoneSelection {
    std::uint32_t index;
    std::size_t presetCount;
    std::array<const char*, 4> presetNames;
    std::uint32_t zoneMask;
};

inline constexpr std::uint32_t kNoZoneSelection = 5;

// clang-format off
inline constexpr ZoneSelection zoneSelections[] = {
    {0, 1, {"ZM1"}, 0x30},
    {1, 2, {"ZM2L", "ZM2R"}, 0x0C},
    {2, 4, {"ZM3L", "ZM3R", "ZM3Lss", "ZM3Rss"}, 0x03},
    {3, 1, {"ZM4"}, 0x3C},
    {4, 1, {"ZM5"}, 0x33},
    {kNoZoneSelection, 0, {}, 0},
};
// clang-format on

// Excluding both of these zones switches elevation off; it is no selection.
inline constexpr const char* elevationZoneNames[] = {"ZB", "ZT"};

// The selection of that index; any index without one is the no-zone selection.
const ZoneSelection& zoneSelection(std::uint32_t index);

// The preset of that name; throws std::out_of_range for a name without one.
const ZonePreset& zonePreset(const std::string& name);
// True when all six coordinates equal the preset's exactly (NaN equals nothing).
bool matchesPreset(const ZoneBox& box, const ZonePreset& preset);
// Exact, case-sensitive comparison of the whole text with zoneNames.
bool isKnownZoneName(const std::string& name);

}  // namespace sphyr_storage_adm
