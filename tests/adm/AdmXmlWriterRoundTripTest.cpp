// The writer's axml text read back by the parser: the same content summary
// and the same block values.

#include "adm/AdmXmlWriter.h"

#include "ParserTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace sphyr_storage_adm {
namespace {

// Two beds and two objects; the second of each has no names, so the writer's defaults are what
// reads back, and the ampersand and angle brackets in the first ones have to survive escaping.
AdmContentInfo roundTripMaster() {
    AdmContentInfo info(96000.0, 24);
    info.start = "00:00:00.00000";
    info.duration = "00:00:03.00000";
    info.end = "00:00:03.00000";
    AdmBedInfo surround("Main bed", "Music & Effects", "AO_1001");
    const char* labels[] = {"L", "R", "C", "LFE", "Ls", "Rs"};
    int uid = 1;
    // Works up to UID 9, as the prefix holds seven of the eight digits.
    for (const char* label : labels) surround.channels.push_back({"ATU_0000000" + std::to_string(uid++), label});
    AdmBedInfo stereo("", "", "AO_1002");
    stereo.channels.push_back({"ATU_00000007", "L"});
    stereo.channels.push_back({"ATU_00000008", "R"});
    info.beds = {surround, stereo};
    info.objects.push_back(
        AdmObjectInfo("AO_1003", "ATU_00000009", "Fly-by <1>", "Dialog", "00:00:00.00000", "00:00:03.00000"));
    info.objects.push_back(AdmObjectInfo("AO_1004", "ATU_0000000a", "", "", "00:00:00.00000", "00:00:03.00000"));
    return info;
}

// One block of the first object; set makes the setter calls between its begin and end.
struct Block {
    const char* rtime;
    const char* duration;
    void (*set)(AdmXmlWriter&);
};

// Writes a whole document. flyBy gives the blocks of the first object; the second gets one block
// of defaults over the full three seconds, so that both channel formats are present between the
// head and the tail.
std::string writeMaster(const AdmContentInfo& info, const std::vector<Block>& flyBy) {
    std::ostringstream out;
    AdmXmlWriter writer(info, &out);
    writer.beginDocument();
    writer.beginChannelFormat("ATU_00000009");
    for (const Block& block : flyBy) {
        writer.beginBlockFormat("ATU_00000009", block.rtime, block.duration);
        // Setters have to come between begin and end, because endBlockFormat writes the pending
        // values.
        block.set(writer);
        writer.endBlockFormat();
    }
    writer.endChannelFormat();
    writer.beginChannelFormat("ATU_0000000a");
    writer.beginBlockFormat("ATU_0000000a", "00:00:00.00000", "00:00:03.00000");
    writer.endBlockFormat();
    writer.endChannelFormat();
    writer.finishDocument();
    return out.str();
}

class AdmXmlWriterRoundTrip : public sphyr_test::ParserTest {};

TEST_F(AdmXmlWriterRoundTrip, ContentSummaryReadsBackUnchanged) {
    const AdmContentInfo written = roundTripMaster();
    const std::string xml = writeMaster(written, {{"00:00:00.00000", "00:00:03.00000", [](AdmXmlWriter&) {}}});
    // Validation is switched on before reading, so code 0 below means that the written text gave
    // no finding.
    setValidation(true);
    const std::optional<AdmContentInfo> read = content(xml);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->validationCode, 0);
    EXPECT_EQ(read->start, written.start);
    // The programme's duration is not written; its end is.
    EXPECT_EQ(read->duration, "");
    EXPECT_EQ(read->end, written.end);
    EXPECT_EQ(read->sampleRate, 96000.0);
    EXPECT_EQ(read->bitDepth, 24u);

    // Stops here on a wrong count, since the loop below indexes into the list.
    ASSERT_EQ(read->beds.size(), 2u);
    // The empty names come back as defaults; the number counts beds, so the second bed is
    // Sphyr_Bed_2.
    const std::string bedNames[] = {"Main bed", "Sphyr_Bed_2"};
    const std::string bedContents[] = {"Music & Effects", "Sphyr_Master_Content"};
    for (std::size_t b = 0; b < 2; ++b) {
        const AdmBedInfo& bed = read->beds[b];
        EXPECT_EQ(bed.audioObjectId, written.beds[b].audioObjectId);
        EXPECT_EQ(bed.name, bedNames[b]);
        EXPECT_EQ(bed.contentName, bedContents[b]);
        ASSERT_EQ(bed.channels.size(), written.beds[b].channels.size());
        for (std::size_t c = 0; c < bed.channels.size(); ++c) {
            EXPECT_EQ(bed.channels[c].audioTrackUid, written.beds[b].channels[c].audioTrackUid);
            EXPECT_EQ(bed.channels[c].speakerLabel, written.beds[b].channels[c].speakerLabel);
        }
    }

    ASSERT_EQ(read->objects.size(), 2u);
    // Objects are numbered apart from beds: AO_1004 has the fourth object ID but is named
    // Sphyr_Obj_2.
    const std::string objectNames[] = {"Fly-by <1>", "Sphyr_Obj_2"};
    const std::string objectContents[] = {"Dialog", "Sphyr_Master_Content"};
    for (std::size_t o = 0; o < 2; ++o) {
        const AdmObjectInfo& object = read->objects[o];
        EXPECT_EQ(object.audioObjectId, written.objects[o].audioObjectId);
        EXPECT_EQ(object.audioTrackUid, written.objects[o].audioTrackUid);
        EXPECT_EQ(object.name, objectNames[o]);
        EXPECT_EQ(object.contentName, objectContents[o]);
        EXPECT_EQ(object.start, written.objects[o].start);
        EXPECT_EQ(object.duration, written.objects[o].duration);
    }
}

TEST_F(AdmXmlWriterRoundTrip, BlockValuesReadBackUnchanged) {
    // Block one sets nothing, block two calls ten setters and block three just a few, which shows
    // that values from block two do not carry over.
    const std::vector<Block> flyBy = {
        {"00:00:00.00000", "00:00:01.00000", [](AdmXmlWriter&) {}},
        {"00:00:01.00000", "00:00:01.00000",
         [](AdmXmlWriter& w) {
             w.setX(-0.5);
             w.setY(0.75);
             w.setZ(0.25);
             w.setGain(0.5);
             w.setSize(0.125);
             w.setDiffuse(1);
             w.setChannelLock(1);
             w.setInterpolationLength(0.5);
             w.setImportance(3);
             w.setZoneExclusion(1, 0);
         }},
        {"00:00:02.00000", "00:00:01.00000",
         [](AdmXmlWriter& w) {
             w.setX(1.0);
             w.setY(-1.0);
             w.setZoneExclusion(2, 1);
         }},
    };
    const std::string xml = writeMaster(roundTripMaster(), flyBy);
    ASSERT_TRUE(content(xml).has_value());
    // Expected events in the order the parser reports them. Position x, y and interpolation appear
    // in each block, the rest where the writer put out a non-default value. Elevation is reported
    // when it is excluded: zone 1 with flag 0 gives "elevation 0" before "zone 1", while zone 2
    // with flag 1 gives just "zone 2". Block numbers restart per channel, and channelEnd carries
    // the ID of its last block.
    const std::vector<std::string> expected = {
        "channelBegin ATU_00000009",
        "blockBegin ATU_00000009",
        "rtime 00:00:00.00000",
        "duration 00:00:01.00000",
        "x 0",
        "y 0",
        "interpolation 0",
        "blockEnd AB_00031001_00000001",
        "blockBegin ATU_00000009",
        "rtime 00:00:01.00000",
        "duration 00:00:01.00000",
        "x -0.5",
        "y 0.75",
        "z 0.25",
        "gain 0.5",
        "diffuse 1",
        "size 0.125",
        "channelLock 1",
        "interpolation 0.5",
        "elevation 0",
        "zone 1",
        "importance 3",
        "blockEnd AB_00031001_00000002",
        "blockBegin ATU_00000009",
        "rtime 00:00:02.00000",
        "duration 00:00:01.00000",
        "x 1",
        "y -1",
        "interpolation 0",
        "zone 2",
        "blockEnd AB_00031001_00000003",
        "channelEnd AB_00031001_00000003",
        "channelBegin ATU_0000000a",
        "blockBegin ATU_0000000a",
        "rtime 00:00:00.00000",
        "duration 00:00:03.00000",
        "x 0",
        "y 0",
        "interpolation 0",
        "blockEnd AB_00031002_00000001",
        "channelEnd AB_00031002_00000001",
    };
    EXPECT_EQ(metadata(xml), expected);
}

}  // namespace
}  // namespace sphyr_storage_adm
