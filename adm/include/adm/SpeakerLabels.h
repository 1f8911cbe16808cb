#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// Translation between the loudspeaker labels of ADM bed channels and the
// host's bed-channel ids, and the room-centric names and positions under which
// bed channels are written. Every comparison is exact and case-sensitive.
namespace sphyr_storage_adm {

// Label -> host channel id; "object" (-1) stands for an object channel.
extern const std::map<std::string, int> speakerLabelIndex;
// Alternative labels read back to the same ids.
extern const std::map<std::string, int> speakerLabelAliases;

struct RoomCentricEntry {
    const char* label;
    const char* name;
    const char* speakerLabel;
    double x;
    double y;
    double z;
};

inline constexpr RoomCentricEntry roomCentricTable[] = {
    {"L", "RoomCentricLeft", "RC_L", -1.0, 1.0, 0.0},
    {"R", "RoomCentricRight", "RC_R", 1.0, 1.0, 0.0},
    {"C", "RoomCentricCenter", "RC_C", 0.0, 1.0, 0.0},
    {"LFE", "RoomCentricLFE", "RC_LFE", -1.0, 1.0, -1.0},
    {"Ls", "RoomCentricLeftSurround", "RC_Ls", -1.0, -0.36397, 0.0},
    {"Rs", "RoomCentricRightSurround", "RC_Rs", 1.0, -0.36397, 0.0},
    {"Lss", "RoomCentricLeftSideSurround", "RC_Lss", -1.0, 0.0, 0.0},
    {"Rss", "RoomCentricRightSideSurround", "RC_Rss", 1.0, 0.0, 0.0},
    {"Lrs", "RoomCentricLeftRearSurround", "RC_Lrs", -1.0, -1.0, 0.0},
    {"Rrs", "RoomCentricRightRearSurround", "RC_Rrs", 1.0, -1.0, 0.0},
    {"Lfh", "RoomCentricLeftFrontHigh", "RC_Lfh", -1.0, 1.0, 1.0},
    {"Rfh", "RoomCentricRightFrontHigh", "RC_Rfh", 1.0, 1.0, 1.0},
    {"Lts", "RoomCentricLeftTopSurround", "RC_Lts", -1.0, 0.0, 1.0},
    {"Rts", "RoomCentricRightTopSurround", "RC_Rts", 1.0, 0.0, 1.0},
    {"Lrh", "RoomCentricLeftRearHigh", "RC_Lrh", -1.0, -1.0, 1.0},
    {"Rrh", "RoomCentricRightRearHigh", "RC_Rrh", 1.0, -1.0, 1.0},
    {"Lw", "RoomCentricLeftWide", "RC_Lw", -1.0, 0.677419, 0.0},
    {"Rw", "RoomCentricRightWide", "RC_Rw", 1.0, 0.677419, 0.0},
    {"LFE2", "RoomCentricLFE2", "RC_LFE2", 1.0, 1.0, -1.0},
};

// The id of label in speakerLabelIndex, else in speakerLabelAliases; no value
// when neither knows it.
std::optional<int> channelIdForLabel(const std::string& label);
// The host's name of the channel type, with "Ltm" and "Rtm" written as "Lts"
// and "Rts".
std::string speakerLabelForChannelType(std::uint8_t channelType);
// The room-centric channel-format name of label; std::runtime_error
// "Unsupported speaker label" for a label outside the table.
std::string roomCentricName(const std::string& label);
std::string addRoomCentricPrefix(const std::string& label);
// Sets x, y, z from the row whose "RC_" label equals speakerLabel; leaves them
// unchanged when there is none.
void roomCentricPosition(const std::string& speakerLabel, double& x, double& y, double& z);

}  // namespace sphyr_storage_adm
