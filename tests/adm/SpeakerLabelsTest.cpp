/*
 * Checks the mapping between speaker labels and the host's channel numbers, and the room-centric
 * names and positions derived from labels. Reading accepts aliases while writing picks one label
 * per channel, so the tests cover both directions and the round trip. The last test compares the
 * rows of the room-centric table with the functions.
 */
#include "adm/SpeakerLabels.h"

#include <sphyr_storage/Host.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace sphyr_storage_adm {
namespace {

TEST(SpeakerLabels, ChannelIdOfLabelsAndAliases) {
    struct Case {
        std::string label;
        std::optional<int> id;
    };
    // Several labels may share a number: Ltm, Lts and Lc all give 12. Matching is exact, so "lts"
    // and "L " give no value. An unknown label is an empty optional because -1 is already the
    // answer for "object".
    const Case cases[] = {
        {"object", -1}, {"L", 0},    {"LFE", 3},  {"Ltm", 12}, {"Rtm", 13},  {"LFE2", 18},
        {"Lts", 12},    {"Rts", 13}, {"Lb", 8},   {"Rb", 9},   {"Lc", 12},   {"Rc", 13},
        {"Lvh", 10},    {"Rvh", 11}, {"lts", {}}, {"", {}},    {"RC_L", {}}, {"L ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(channelIdForLabel(c.label), c.id) << "'" << c.label << "'";
    EXPECT_EQ(speakerLabelIndex.size(), 20u);
    EXPECT_EQ(speakerLabelAliases.size(), 8u);
}

TEST(SpeakerLabels, EveryHostChannelTypeReadsBackToItself) {
    // The round trip must hold even where the written label is an alias: 12 is written as Lts,
    // which reads back as 12.
    for (int type = 0; type <= 18; ++type) {
        std::string label = speakerLabelForChannelType(static_cast<std::uint8_t>(type));
        EXPECT_EQ(channelIdForLabel(label), type) << label;
    }
}

TEST(SpeakerLabels, TopMiddleNamesAreWrittenAsTopSurround) {
    EXPECT_EQ(speakerLabelForChannelType(12), "Lts");
    EXPECT_EQ(speakerLabelForChannelType(13), "Rts");
    EXPECT_EQ(speakerLabelForChannelType(0), "L");
    EXPECT_EQ(speakerLabelForChannelType(18), "LFE2");
    // A number outside the known channels falls back to the host's own name for it.
    EXPECT_EQ(speakerLabelForChannelType(200), sphyr_storage_chan_type_get_name(200));
}

TEST(SpeakerLabels, RoomCentricNames) {
    EXPECT_EQ(roomCentricName("Lts"), "RoomCentricLeftTopSurround");
    EXPECT_EQ(roomCentricName("LFE2"), "RoomCentricLFE2");
    EXPECT_EQ(roomCentricName("C"), "RoomCentricCenter");
    // Ltm is a valid channel label but has no room-centric name; only Lts does. Reaching the line
    // after the call means nothing was thrown, which is reported as a failure.
    for (const char* unsupported : {"Ltm", "l", "", "RC_L"}) {
        try {
            roomCentricName(unsupported);
            ADD_FAILURE() << unsupported;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Unsupported speaker label");
        }
    }
    EXPECT_EQ(addRoomCentricPrefix("Lw"), "RC_Lw");
    EXPECT_EQ(addRoomCentricPrefix(""), "RC_");
}

TEST(SpeakerLabels, RoomCentricPositions) {
    struct Case {
        std::string speakerLabel;
        double x, y, z;
    };
    // The 7.0 rows are labels that must leave the outputs as they were: a missing RC_ prefix, Ltm
    // and the empty text. Callers therefore have to set x, y and z beforehand.
    const Case cases[] = {
        {"RC_LFE", -1.0, 1.0, -1.0},   {"RC_LFE2", 1.0, 1.0, -1.0}, {"RC_Ls", -1.0, -0.36397, 0.0},
        {"RC_Rw", 1.0, 0.677419, 0.0}, {"RC_Lts", -1.0, 0.0, 1.0},  {"RC_C", 0.0, 1.0, 0.0},
        {"LFE2", 7.0, 7.0, 7.0},       {"RC_Ltm", 7.0, 7.0, 7.0},   {"", 7.0, 7.0, 7.0},
    };
    for (const Case& c : cases) {
        double x = 7.0, y = 7.0, z = 7.0;
        roomCentricPosition(c.speakerLabel, x, y, z);
        EXPECT_EQ(x, c.x) << c.speakerLabel;
        EXPECT_EQ(y, c.y) << c.speakerLabel;
        EXPECT_EQ(z, c.z) << c.speakerLabel;
    }
}

TEST(SpeakerLabels, RoomCentricRowsAreConsistent) {
    EXPECT_EQ(std::size(roomCentricTable), 19u);
    // A new row needs its prefixed label, its name and a label known to the channel lookup to
    // agree, and the row count above must be raised.
    for (const RoomCentricEntry& entry : roomCentricTable) {
        EXPECT_EQ(addRoomCentricPrefix(entry.label), entry.speakerLabel);
        EXPECT_EQ(roomCentricName(entry.label), entry.name);
        EXPECT_TRUE(channelIdForLabel(entry.label).has_value()) << entry.label;
    }
}

}  // namespace
}  // namespace sphyr_storage_adm
