/*
 * Looks up labels in two maps and in the room-centric table. For writing, a channel type becomes a
 * label, which roomCentricName turns into a name and addRoomCentricPrefix into the key for
 * roomCentricPosition.
 */
#include "adm/SpeakerLabels.h"

#include <sphyr_storage/Host.h>

#include <stdexcept>

namespace sphyr_storage_adm {

const std::map<std::string, int> speakerLabelIndex = {
    {"object", -1}, {"L", 0},    {"R", 1},    {"C", 2},   {"LFE", 3},  {"Ls", 4},    {"Rs", 5},
    {"Lss", 6},     {"Rss", 7},  {"Lrs", 8},  {"Rrs", 9}, {"Lfh", 10}, {"Rfh", 11},  {"Ltm", 12},
    {"Rtm", 13},    {"Lrh", 14}, {"Rrh", 15}, {"Lw", 16}, {"Rw", 17},  {"LFE2", 18},
};

// No label here is also in speakerLabelIndex. Several may share an id: "Lc" and "Lts" both give
// 12, the id of "Ltm".
const std::map<std::string, int> speakerLabelAliases = {
    {"Lb", 8}, {"Rb", 9}, {"Lc", 12}, {"Rc", 13}, {"Lts", 12}, {"Rts", 13}, {"Lvh", 10}, {"Rvh", 11},
};

// "object" yields a present value of -1, which callers must tell apart from no value.
std::optional<int> channelIdForLabel(const std::string& label) {
    auto found = speakerLabelIndex.find(label);
    if (found != speakerLabelIndex.end()) return found->second;
    found = speakerLabelAliases.find(label);
    if (found != speakerLabelAliases.end()) return found->second;
    return std::nullopt;
}

// The renaming matters for roomCentricName: its table has "Lts" and "Rts" but no "Ltm" or "Rtm",
// which would throw.
std::string speakerLabelForChannelType(std::uint8_t channelType) {
    std::string name = sphyr_storage_chan_type_get_name(channelType);
    if (name == "Ltm") return "Lts";
    if (name == "Rtm") return "Rts";
    return name;
}

std::string roomCentricName(const std::string& label) {
    for (const RoomCentricEntry& entry : roomCentricTable)
        if (label == entry.label) return entry.name;
    throw std::runtime_error("Unsupported speaker label");
}

// Does not check the label; an unknown one only shows later, when roomCentricPosition finds no
// row.
std::string addRoomCentricPrefix(const std::string& label) {
    return "RC_" + label;
}

// Needs the prefixed form: "RC_LFE2" gives 1, 1, -1, while "LFE2" matches nothing. Callers should
// set the coordinates beforehand.
void roomCentricPosition(const std::string& speakerLabel, double& x, double& y, double& z) {
    for (const RoomCentricEntry& entry : roomCentricTable) {
        if (speakerLabel != entry.speakerLabel) continue;
        x = entry.x;
        y = entry.y;
        z = entry.z;
        return;
    }
}

}  // namespace sphyr_storage_adm
