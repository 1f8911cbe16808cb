/*
 * Checks how AdmDocumentBuilder turns a summary of beds and objects into ADM records that refer to
 * each other by ID. The helpers bed, object and summary make the input, build runs a builder over
 * it, and the tests look up the resulting records by their expected IDs. Between them they cover
 * the default names, the numbering, the sharing of formats and contents, the texts for rate and
 * depth, and the labels that are refused. Many expected IDs depend on the order of beds, channels
 * and objects in the input, so reordering a test's input changes what it must expect.
 */
#include "adm/AdmDocumentBuilder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace sphyr_storage_adm;

namespace {

// Gives the labels consecutive track UIDs from firstUid on: {"L", "R"} with 3 yields ATU_00000003
// and ATU_00000004. The number is written in hexadecimal, so a tenth UID would end in a, not 10.
AdmBedInfo bed(const std::string& objectId, const std::vector<std::string>& labels, std::uint32_t firstUid,
               std::string name = "", std::string contentName = "") {
    AdmBedInfo info(std::move(name), std::move(contentName), objectId);
    for (const std::string& label : labels) {
        // The longest text is 4 characters of prefix, 8 digits and the terminator, 13 bytes in
        // all.
        char uid[16];
        std::snprintf(uid, sizeof uid, "ATU_%08x", firstUid++);
        info.channels.push_back({uid, label});
    }
    return info;
}

AdmObjectInfo object(const std::string& objectId, const std::string& uid, std::string name = "",
                     std::string contentName = "") {
    return AdmObjectInfo(objectId, uid, std::move(name), std::move(contentName), "00:00:00.00000", "00:00:10.00000");
}

// The 48000 Hz and 24 bits set here are what the stereo test expects back as texts; the rate and
// depth test overwrites both.
AdmContentInfo summary(std::vector<AdmBedInfo> beds, std::vector<AdmObjectInfo> objects) {
    // A programme that does not start at 0, so its duration and end differ.
    AdmContentInfo info(48000.0, 24);
    info.start = "00:00:05.00000";
    info.duration = "00:00:10.00000";
    info.end = "00:00:15.00000";
    info.beds = std::move(beds);
    info.objects = std::move(objects);
    return info;
}

// The builder lives only for this call. A test that also wants its search methods has to keep a
// builder of its own.
AdmDocument build(const AdmContentInfo& info) {
    return AdmDocumentBuilder(info).build();
}

// A map iterates in ascending key order, so the result is sorted and says nothing about the order
// in which the packs were made.
std::vector<std::string> keys(const std::map<std::string, AudioPackFormat>& packs) {
    std::vector<std::string> ids;
    for (const auto& entry : packs) ids.push_back(entry.first);
    return ids;
}

}  // namespace

TEST(AdmDocumentBuilderTest, EmptySummaryHoldsOnlyTheProgramme) {
    const AdmDocument document = build(summary({}, {}));
    EXPECT_EQ(document.programme.id, "APR_1001");
    EXPECT_EQ(document.programme.name, "Sphyr_Master");
    EXPECT_EQ(document.programme.start, "00:00:05.00000");
    EXPECT_EQ(document.programme.duration, "00:00:10.00000");
    EXPECT_EQ(document.programme.end, "00:00:15.00000");
    // The default content must not appear either: a content exists only once a bed or an object
    // uses it.
    EXPECT_TRUE(document.programme.audioContentIDRefs.empty());
    EXPECT_TRUE(document.contents.empty());
    EXPECT_TRUE(document.objects.empty());
    EXPECT_TRUE(document.packFormats.empty());
    EXPECT_TRUE(document.trackUids.empty());
}

TEST(AdmDocumentBuilderTest, StereoBedAndOneObject) {
    const AdmDocument document = build(summary({bed("AO_1001", {"L", "R"}, 1)}, {object("AO_1002", "ATU_00000003")}));

    ASSERT_EQ(document.contents.size(), 1u);
    const AudioContent& content = document.contents.at("ACO_1001");
    EXPECT_EQ(content.name, "Sphyr_Master_Content");
    // Neither the bed nor the object names a content, so both land in the default one, the bed
    // first.
    EXPECT_EQ(content.audioObjectIDRefs, (IdList{"AO_1001", "AO_1002"}));
    EXPECT_EQ(document.programme.audioContentIDRefs, IdList{"ACO_1001"});

    const AudioPackFormat& bedPack = document.packFormats.at("AP_00011001");
    EXPECT_EQ(bedPack.name, "SphyrCustomPackFormat1");
    EXPECT_EQ(bedPack.typeLabel, "0001");
    EXPECT_EQ(bedPack.audioChannelFormatIDRefs, (IdList{"AC_00011001", "AC_00011002"}));

    const AudioChannelFormat& left = document.channelFormats.at("AC_00011001");
    EXPECT_EQ(left.name, "RoomCentricLeft");
    EXPECT_EQ(left.typeLabel, "0001");
    // The input label "L" comes out in three forms: the name RoomCentricLeft, the speaker label
    // RC_L and a position at the front left.
    EXPECT_EQ(left.speakerLabel, "RC_L");
    EXPECT_EQ(left.x, -1.0);
    EXPECT_EQ(left.y, 1.0);
    EXPECT_EQ(left.z, 0.0);
    EXPECT_EQ(document.channelFormats.at("AC_00011002").name, "RoomCentricRight");

    // Track, stream and channel format of one channel share the digits 00011001; the track format
    // adds the suffix _01.
    const AudioTrackFormat& leftTrack = document.trackFormats.at("AT_00011001_01");
    EXPECT_EQ(leftTrack.name, "PCM_RoomCentricLeft");
    EXPECT_EQ(leftTrack.audioStreamFormatIDRef, "AS_00011001");
    const AudioStreamFormat& leftStream = document.streamFormats.at("AS_00011001");
    EXPECT_EQ(leftStream.name, "PCM_RoomCentricLeft");
    EXPECT_EQ(leftStream.formatDefinition, "PCM");
    EXPECT_EQ(leftStream.formatLabel, "0001");
    EXPECT_EQ(leftStream.audioChannelFormatIDRef, "AC_00011001");
    EXPECT_EQ(leftStream.audioPackFormatIDRef, "AP_00011001");
    EXPECT_EQ(leftStream.audioTrackFormatIDRef, "AT_00011001_01");
    EXPECT_EQ(document.streamFormats.at("AS_00011002").audioTrackFormatIDRef, "AT_00011002_01");

    const AudioObject& bedObject = document.objects.at("AO_1001");
    EXPECT_EQ(bedObject.name, "Sphyr_Bed_1");
    // The bed starts at zero although the programme starts at 5 seconds, while its duration is the
    // programme's 10 seconds.
    EXPECT_EQ(bedObject.start, "00:00:00.00000");
    EXPECT_EQ(bedObject.duration, "00:00:10.00000");
    EXPECT_EQ(bedObject.audioPackFormatIDRef, "AP_00011001");
    EXPECT_EQ(bedObject.audioTrackUIDRefs, (IdList{"ATU_00000001", "ATU_00000002"}));

    const AudioTrackUID& leftUid = document.trackUids.at("ATU_00000001");
    EXPECT_EQ(leftUid.sampleRate, "48000");
    EXPECT_EQ(leftUid.bitDepth, "24");
    EXPECT_EQ(leftUid.audioTrackFormatIDRef, "AT_00011001_01");
    EXPECT_EQ(leftUid.audioPackFormatIDRef, "AP_00011001");

    // Channel formats of objects sit in a map of their own, whereas their packs, streams and
    // tracks share the maps of the beds. The digits 0003 in the IDs and type labels mark the
    // object type, 0001 the bed channels.
    const AudioChannelFormat& objectChannel = document.objectChannelFormats.at("AC_00031001");
    EXPECT_EQ(objectChannel.name, "Sphyr_Obj_1");
    EXPECT_EQ(objectChannel.typeLabel, "0003");
    const AudioStreamFormat& objectStream = document.streamFormats.at("AS_00031001");
    EXPECT_EQ(objectStream.name, "PCM_Sphyr_Obj_1");
    EXPECT_EQ(objectStream.formatLabel, "0003");
    EXPECT_EQ(objectStream.audioPackFormatIDRef, "AP_00031001");
    EXPECT_EQ(document.trackFormats.at("AT_00031001_01").audioStreamFormatIDRef, "AS_00031001");
    const AudioPackFormat& objectPack = document.packFormats.at("AP_00031001");
    EXPECT_EQ(objectPack.name, "Sphyr_Obj_1");
    EXPECT_EQ(objectPack.typeLabel, "0003");
    EXPECT_EQ(objectPack.audioChannelFormatIDRefs, IdList{"AC_00031001"});
    const AudioObject& objectRecord = document.objects.at("AO_1002");
    // The default name counts objects alone, so AO_1002 is Sphyr_Obj_1 even though a bed precedes
    // it.
    EXPECT_EQ(objectRecord.name, "Sphyr_Obj_1");
    EXPECT_EQ(objectRecord.audioPackFormatIDRef, "AP_00031001");
    EXPECT_EQ(objectRecord.audioTrackUIDRefs, IdList{"ATU_00000003"});
    EXPECT_EQ(document.trackUids.at("ATU_00000003").audioTrackFormatIDRef, "AT_00031001_01");

    // The writer follows this chain from the object's track UID.
    const AudioChannelFormat* linked = document.channelFormatOfTrackUid("ATU_00000003");
    // This has to be an assertion, since the pointer is dereferenced next. The track UID names
    // AT_00031001_01 and that names AS_00031001, from which the lookup must reach the object's
    // channel format.
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->id, "AC_00031001");
}

TEST(AdmDocumentBuilderTest, SecondBedWithTheSameLabelsSharesItsFormats) {
    const AdmDocument document = build(summary({bed("AO_1001", {"L", "R"}, 1), bed("AO_1002", {"L", "R"}, 3)}, {}));
    EXPECT_EQ(keys(document.packFormats), IdList{"AP_00011001"});
    // Four bed channels need only two formats of each kind, because the second bed finds those of
    // the first.
    EXPECT_EQ(document.channelFormats.size(), 2u);
    EXPECT_EQ(document.streamFormats.size(), 2u);
    EXPECT_EQ(document.trackFormats.size(), 2u);
    const AudioObject& second = document.objects.at("AO_1002");
    EXPECT_EQ(second.name, "Sphyr_Bed_2");
    EXPECT_EQ(second.audioPackFormatIDRef, "AP_00011001");
    // The second bed's UIDs start at 3, so 3 is its L and 4 its R, and both point at the track
    // formats made for the first bed.
    EXPECT_EQ(document.trackUids.at("ATU_00000003").audioTrackFormatIDRef, "AT_00011001_01");
    EXPECT_EQ(document.trackUids.at("ATU_00000004").audioTrackFormatIDRef, "AT_00011002_01");
    EXPECT_EQ(document.trackUids.at("ATU_00000004").audioPackFormatIDRef, "AP_00011001");
}

TEST(AdmDocumentBuilderTest, BedPackNamesCountPacksNotBeds) {
    const AdmDocument document =
        build(summary({bed("AO_1001", {"L", "R"}, 1), bed("AO_1002", {"L", "R"}, 3), bed("AO_1003", {"C"}, 5)}, {}));
    EXPECT_EQ(keys(document.packFormats), (IdList{"AP_00011001", "AP_00011002"}));
    // The third bed brings the second distinct channel list, so its pack is number 2 while its
    // object is still named as bed 3.
    EXPECT_EQ(document.packFormats.at("AP_00011002").name, "SphyrCustomPackFormat2");
    EXPECT_EQ(document.objects.at("AO_1003").name, "Sphyr_Bed_3");
}

TEST(AdmDocumentBuilderTest, FiveOneBedAfterStereoBedSharesLeftAndRight) {
    const AdmDocument document =
        build(summary({bed("AO_1001", {"L", "R"}, 1), bed("AO_1002", {"L", "R", "C", "LFE", "Ls", "Rs"}, 3)}, {}));
    EXPECT_EQ(keys(document.packFormats), (IdList{"AP_00011001", "AP_00011002"}));
    const AudioPackFormat& surround = document.packFormats.at("AP_00011002");
    EXPECT_EQ(surround.name, "SphyrCustomPackFormat2");
    // L and R reuse the formats 1001 and 1002, and the four new labels continue from 1003 in the
    // order of the bed, which makes 2 + 4 = 6 channel formats.
    EXPECT_EQ(surround.audioChannelFormatIDRefs,
              (IdList{"AC_00011001", "AC_00011002", "AC_00011003", "AC_00011004", "AC_00011005", "AC_00011006"}));
    EXPECT_EQ(document.channelFormats.size(), 6u);
    EXPECT_EQ(document.channelFormats.at("AC_00011004").name, "RoomCentricLFE");
    // The shared stream formats name the pack of the last bed that used them.
    EXPECT_EQ(document.streamFormats.at("AS_00011001").audioPackFormatIDRef, "AP_00011002");
    EXPECT_EQ(document.streamFormats.at("AS_00011002").audioPackFormatIDRef, "AP_00011002");
    // The first bed's track UIDs keep their pack.
    EXPECT_EQ(document.trackUids.at("ATU_00000001").audioPackFormatIDRef, "AP_00011001");
    EXPECT_EQ(document.trackUids.at("ATU_00000003").audioPackFormatIDRef, "AP_00011002");
    // UID 5 is the third channel of the second bed, C, whose UIDs start at 3; C is the first label
    // that needed a new format.
    EXPECT_EQ(document.trackUids.at("ATU_00000005").audioTrackFormatIDRef, "AT_00011003_01");
}

TEST(AdmDocumentBuilderTest, NamesAndContents) {
    const AdmDocument document =
        build(summary({bed("AO_1001", {"C"}, 1, "Dialog bed", "Dialog"), bed("AO_1002", {"L"}, 2)},
                      {object("AO_1003", "ATU_00000003", "Fly-by", "Effects"),
                       object("AO_1004", "ATU_00000004", "", "Dialog"), object("AO_1005", "ATU_00000005")}));
    EXPECT_EQ(document.objects.at("AO_1001").name, "Dialog bed");
    // A bed without a name is numbered by its position, so the named bed before it still uses up
    // number 1. Objects follow the same rule: the second of three is Sphyr_Obj_2.
    EXPECT_EQ(document.objects.at("AO_1002").name, "Sphyr_Bed_2");
    EXPECT_EQ(document.objects.at("AO_1003").name, "Fly-by");
    EXPECT_EQ(document.objects.at("AO_1004").name, "Sphyr_Obj_2");
    EXPECT_EQ(document.objects.at("AO_1005").name, "Sphyr_Obj_3");
    EXPECT_EQ(document.objectChannelFormats.at("AC_00031003").name, "Sphyr_Obj_3");

    // Contents in first-use order, shared by name across beds and objects.
    EXPECT_EQ(document.programme.audioContentIDRefs, (IdList{"ACO_1001", "ACO_1002", "ACO_1003"}));
    EXPECT_EQ(document.contents.at("ACO_1001").name, "Dialog");
    // The second object names the content that the first bed opened, so it joins ACO_1001 instead
    // of opening another.
    EXPECT_EQ(document.contents.at("ACO_1001").audioObjectIDRefs, (IdList{"AO_1001", "AO_1004"}));
    EXPECT_EQ(document.contents.at("ACO_1002").name, "Sphyr_Master_Content");
    // The unnamed content is shared in the same way, here by the second bed and the third object.
    EXPECT_EQ(document.contents.at("ACO_1002").audioObjectIDRefs, (IdList{"AO_1002", "AO_1005"}));
    EXPECT_EQ(document.contents.at("ACO_1003").name, "Effects");
    EXPECT_EQ(document.contents.at("ACO_1003").audioObjectIDRefs, IdList{"AO_1003"});
}

TEST(AdmDocumentBuilderTest, SampleRateAndBitDepthTexts) {
    struct Case {
        double rate;
        std::uint32_t bits;
        const char* rateText;
        const char* bitText;
    };
    // Whole rates must come out without a decimal point, while 48000.5 must keep its fraction.
    const Case cases[] = {{96000.0, 24, "96000", "24"}, {44100.0, 16, "44100", "16"}, {48000.5, 32, "48000.5", "32"}};
    for (const Case& c : cases) {
        AdmContentInfo info = summary({bed("AO_1001", {"L"}, 1)}, {object("AO_1002", "ATU_00000002")});
        info.sampleRate = c.rate;
        info.bitDepth = c.bits;
        const AdmDocument document = build(info);
        // The loop covers the UID of the bed and that of the object, so both ways of making a
        // record are checked; the UID in the message tells which one failed.
        for (const auto& [uid, record] : document.trackUids) {
            EXPECT_EQ(record.sampleRate, c.rateText) << uid;
            EXPECT_EQ(record.bitDepth, c.bitText) << uid;
        }
    }
}

TEST(AdmDocumentBuilderTest, UnsupportedLabelsThrow) {
    // Labels are matched exactly: a lower-case "l" is refused, and so is "RC_L", the speaker label
    // that the builder itself writes for "L".
    for (const char* label : {"Ltm", "l", "", "RC_L"}) {
        // Also as the second bed, where the pack search meets the label first.
        for (bool second : {false, true}) {
            std::vector<AdmBedInfo> beds;
            if (second) beds.push_back(bed("AO_1001", {"L"}, 1));
            beds.push_back(bed("AO_1002", {label}, 2));
            try {
                // The document is discarded, as only the exception matters. One that is not a
                // runtime_error passes this handler and fails the test through GoogleTest.
                build(summary(beds, {}));
                ADD_FAILURE() << label;
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Unsupported speaker label") << label;
            }
        }
    }
}

TEST(AdmDocumentBuilderTest, PackSearchFindsBedsByRoomCentricNames) {
    const AdmContentInfo info = summary({bed("AO_1001", {"L", "R"}, 1), bed("AO_1002", {"R", "L"}, 3)}, {});
    // The builder is kept because its search methods are called after build(), to find by name
    // what that call has made.
    AdmDocumentBuilder builder(info);
    const AdmDocument document = builder.build();
    // Order matters: R, L is a pack of its own.
    EXPECT_EQ(keys(document.packFormats), (IdList{"AP_00011001", "AP_00011002"}));
    EXPECT_EQ(builder.findPackFormatIdOfBed(info.beds[0]), "AP_00011001");
    // Both beds use the same two channel formats, so only the order of the channels tells their
    // packs apart.
    EXPECT_EQ(builder.findPackFormatIdOfBed(info.beds[1]), "AP_00011002");
    // Neither bed has a center channel, so this search and the one for the center track format
    // below must report no match without throwing.
    EXPECT_EQ(builder.findPackFormatIdOfBed(bed("AO_1003", {"C"}, 5)), "");
    // The second bed lists R first but adds no formats, so Right keeps the number 1002 that it got
    // as the second channel of the first bed.
    EXPECT_EQ(builder.findChannelFormatIdByName("RoomCentricRight"), "AC_00011002");
    EXPECT_EQ(builder.findStreamFormatIdByName("PCM_RoomCentricRight"), "AS_00011002");
    EXPECT_EQ(builder.findTrackFormatIdByName("PCM_RoomCentricLeft"), "AT_00011001_01");
    EXPECT_EQ(builder.findTrackFormatIdByName("PCM_RoomCentricCenter"), "");
    // A pack without channels matches a default bed; its ID and type label play no part in the
    // comparison.
    EXPECT_TRUE(builder.packFormatMatchesBed(AudioPackFormat("AP_00011009", "0001", "", {}), AdmBedInfo()));
}
