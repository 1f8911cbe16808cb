/*
 * Looks up the zone tables by index, by name and by exact box, and checks at compile time the row
 * order that the index lookup relies on.
 */
#include "adm/ZonePresets.h"

#include <stdexcept>

namespace sphyr_storage_adm {

namespace {

// Wants the indexes 0 to 5 in sequence and six rows in all, so a missing, swapped or extra row
// stops the build.
constexpr bool rowsAreInIndexOrder() {
    std::uint32_t row = 0;
    for (const ZoneSelection& selection : zoneSelections)
        if (selection.index != row++) return false;
    return row == kNoZoneSelection + 1;
}
static_assert(rowsAreInIndexOrder(), "zoneSelections is indexed by its index");

}  // namespace

const ZoneSelection& zoneSelection(std::uint32_t index) {
    // An index of 5 or more lands on the last row: 9 gives the no-zone selection and the access
    // stays in bounds.
    return zoneSelections[index < kNoZoneSelection ? index : kNoZoneSelection];
}

const ZonePreset& zonePreset(const std::string& name) {
    for (const ZonePreset& preset : zonePresets)
        if (name == preset.name) return preset;
    throw std::out_of_range("No zone preset named " + name);
}

bool matchesPreset(const ZoneBox& box, const ZonePreset& preset) {
    return box.minX == preset.minX && box.minY == preset.minY && box.minZ == preset.minZ &&
           box.maxX == preset.maxX && box.maxY == preset.maxY && box.maxZ == preset.maxZ;
}

bool isKnownZoneName(const std::string& name) {
    for (const char* known : zoneNames)
        if (name == known) return true;
    return false;
}

}  // namespace sphyr_storage_adm
