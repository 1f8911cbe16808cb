/*
 * Runs validateAdm on documents built in memory and checks its three results: the summary it
 * returns, the findings it logs and the exceptions it throws. Most tests start from one consistent
 * document and change a single thing, so that a difference in the result has one cause. The code
 * of the first finding is kept in the document, while the texts go through the document's logger
 * into the fixture's messages. Both happen only in validation mode; structural faults throw in
 * either mode. The last tests follow speaker labels from writing to reading.
 */
#include "adm/AdmValidation.h"

#include "adm/AdmExceptions.h"
#include "adm/SpeakerLabels.h"
#include "support/HostFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace sphyr_storage_adm;

namespace {

// The five decimals matter for a start time: "00:00:00.000" is reported as non-zero, although its
// value is zero.
const char* const kZero = "00:00:00.00000";
const char* const kTenSeconds = "00:00:10.00000";

// Adds a track UID with its own track, stream and channel format. A bed
// channel (typeLabel "0001") carries speakerLabel; an object channel has
// typeLabel "0003".
void addTrack(AdmDocument& document, const std::string& uid, const std::string& channelId,
              const std::string& typeLabel, const std::string& speakerLabel = "", const std::string& rate = "48000",
              const std::string& bitDepth = "24") {
    // The format ids are derived from the channel id by dropping its first three characters:
    // AC_00011001 gives AT_00011001_01 and AS_00011001. The channel id must therefore be at least
    // three characters long, or substr throws.
    const std::string trackFormatId = "AT_" + channelId.substr(3) + "_01";
    const std::string streamFormatId = "AS_" + channelId.substr(3);
    // These records form the chain that validateAdm follows: track UID, track format, stream
    // format, channel format. Leaving one out makes it throw, as the structural tests below show.
    document.trackUids[uid] = AudioTrackUID(uid, rate, bitDepth, trackFormatId, "");
    document.trackFormats[trackFormatId] = AudioTrackFormat(trackFormatId, "0001", "", "", streamFormatId);
    document.streamFormats[streamFormatId] =
        AudioStreamFormat(streamFormatId, "0001", "", "", channelId, "", trackFormatId);
    // Bed and object channels live in separate maps, so the typeLabel decides both the map and the
    // kind of channel. A label other than "0003", even an empty one, makes a bed channel.
    if (typeLabel == "0003")
        document.objectChannelFormats[channelId] = AudioChannelFormat(channelId, "Object", typeLabel);
    else
        document.channelFormats[channelId] = AudioChannelFormat(channelId, "Bed", typeLabel, speakerLabel);
}

// The programme's references are left alone. A test that wants the content to belong to the
// programme must add the id to audioContentIDRefs as well.
void addContent(AdmDocument& document, const std::string& id, const std::string& name, const IdList& objectIds) {
    AudioContent content(id, name);
    content.audioObjectIDRefs = objectIds;
    document.contents[id] = content;
}

// A consistent ten-second document: a stereo bed object AO_1001 in content
// ACO_1001, and two object tracks (AO_1002, AO_1003) in content ACO_1002.
AdmDocument consistentDocument() {
    AdmDocument document;
    document.programme = AudioProgramme("APR_1001", "Prog", kZero, kTenSeconds, kTenSeconds);
    document.programme.audioContentIDRefs = {"ACO_1001", "ACO_1002"};
    addContent(document, "ACO_1001", "Beds", {"AO_1001"});
    addContent(document, "ACO_1002", "Objects", {"AO_1002", "AO_1003"});
    // The references name track 2 before track 1, so a summary that sorted the bed's channels by
    // UID would differ from one that keeps the order of the references.
    document.objects["AO_1001"] =
        AudioObject("AO_1001", "Bed 1", kZero, kTenSeconds, "AP_00011001", {"ATU_00000002", "ATU_00000001"});
    // Object ids and track UIDs run in opposite directions here: AO_1002 has track 4 and AO_1003
    // has track 3. Sorting by track UID thus gives another order than sorting by object id.
    document.objects["AO_1002"] = AudioObject("AO_1002", "Object 1", kZero, kTenSeconds, "", {"ATU_00000004"});
    document.objects["AO_1003"] = AudioObject("AO_1003", "Object 2", kZero, kTenSeconds, "", {"ATU_00000003"});
    addTrack(document, "ATU_00000001", "AC_00011001", "0001", "RC_L");
    // The rate and bit depth differ from those of the other tracks, so a summary that took them
    // from this first-referenced track would show 96000 and 16.
    addTrack(document, "ATU_00000002", "AC_00011002", "0001", "RC_R", "96000", "16");
    addTrack(document, "ATU_00000003", "AC_00031001", "0003");
    addTrack(document, "ATU_00000004", "AC_00031002", "0003");
    return document;
}

class ValidateAdmTest : public sphyr_test::HostTest {
protected:
    void enableValidation(AdmDocument& document) {
        document.validationMode = true;
        // The document keeps a pointer to the fixture's logger, so it must not be used after the
        // fixture is gone.
        document.validationLogger = &logger;
    }

    // The consistent document after change, with the log cleared.
    AdmDocument changedDocument(const std::function<void(AdmDocument&)>& change, bool validation) {
        // Loops call this for case after case within one test, and messages left from the previous
        // run would be counted as findings of the next.
        messages.clear();
        AdmDocument document = consistentDocument();
        if (validation) enableValidation(document);
        change(document);
        return document;
    }

    std::vector<std::string> findings() const { return textsOf("ADM validation"); }

    // The name must be the same as the one findings() asks for, or the findings would be missed.
    // The logger is made from sys, which belongs to the base class and is therefore there before
    // this member is initialised.
    Logger logger = sphyr_storage_get_logger(sys, "ADM validation");
};

TEST_F(ValidateAdmTest, SummarisesConsistentDocument) {
    AdmDocument document = consistentDocument();
    // The programme is moved by one second but stays ten seconds long, since 11 minus 1 is 10. The
    // objects keep a start of zero and still cause no finding, so their start is not compared with
    // the programme's.
    document.programme.start = "00:00:01.00000";
    document.programme.end = "00:00:11.00000";
    enableValidation(document);
    const AdmContentInfo info = validateAdm(sys, document);

    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(document.validationCode, 0);
    EXPECT_EQ(info.validationCode, 0);
    EXPECT_EQ(info.sampleRate, 48000.0);  // from the smallest UID, ATU_00000001
    EXPECT_EQ(info.bitDepth, 24u);
    EXPECT_EQ(info.start, "00:00:01.00000");
    EXPECT_EQ(info.duration, kTenSeconds);
    EXPECT_EQ(info.end, "00:00:11.00000");

    ASSERT_EQ(info.beds.size(), 1u);
    const AdmBedInfo& bed = info.beds[0];
    EXPECT_EQ(bed.name, "Bed 1");
    EXPECT_EQ(bed.contentName, "Beds");
    EXPECT_EQ(bed.audioObjectId, "AO_1001");
    ASSERT_EQ(bed.channels.size(), 2u);  // in track-reference order, prefix removed
    EXPECT_EQ(bed.channels[0].audioTrackUid, "ATU_00000002");
    EXPECT_EQ(bed.channels[0].speakerLabel, "R");
    EXPECT_EQ(bed.channels[1].audioTrackUid, "ATU_00000001");
    EXPECT_EQ(bed.channels[1].speakerLabel, "L");

    // AO_1003 comes first because its track UID is the smaller one.
    ASSERT_EQ(info.objects.size(), 2u);  // sorted by track UID
    EXPECT_EQ(info.objects[0].audioTrackUid, "ATU_00000003");
    EXPECT_EQ(info.objects[0].audioObjectId, "AO_1003");
    EXPECT_EQ(info.objects[0].name, "Object 2");
    EXPECT_EQ(info.objects[0].contentName, "Objects");
    EXPECT_EQ(info.objects[0].start, kZero);
    EXPECT_EQ(info.objects[0].duration, kTenSeconds);
    EXPECT_EQ(info.objects[1].audioTrackUid, "ATU_00000004");
    EXPECT_EQ(info.objects[1].audioObjectId, "AO_1002");
}

TEST_F(ValidateAdmTest, TakesSampleRateAndBitDepthFromSmallestTrackUid) {
    struct Case {
        const char* rate;
        const char* bitDepth;
        double expectedRate;
        std::uint32_t expectedBitDepth;
    };
    // The number at the front of the text is read and the rest ignored, so "48000Hz" gives 48000.
    // Text without such a number gives 0, and so do "inf", "nan" and a rate too large for a
    // double. A bit depth that is too large stops at 2147483647, and "-1" wraps to 4294967295 in
    // the unsigned field.
    const Case cases[] = {
        {"96000", "16", 96000.0, 16},
        {"44100.5", "32", 44100.5, 32},
        {"48000Hz", "24bit", 48000.0, 24},
        {"abc", "x24", 0.0, 0},
        {"", "", 0.0, 0},
        {"1e999", "99999999999", 0.0, 2147483647},
        {"48000e", " 24", 48000.0, 24},  // an exponent mark without digits ends the number
        {"96000E+kHz", "+16", 96000.0, 16},
        {" \t4.41e4", "32", 44100.0, 32},
        {"+.5e1", "8", 5.0, 8},
        {"-48000", "-1", -48000.0, 4294967295u},
        {"inf", "24", 0.0, 24},
        {"nan", "24", 0.0, 24},
        {"0x1p4", "24", 0.0, 24},
        {".", "24", 0.0, 24},
    };
    for (const Case& c : cases) {
        AdmDocument document;
        // The larger UID is added first and has other values, so taking the first track added
        // would give 8000 and 8 and fail.
        addTrack(document, "ATU_00000009", "AC_00031009", "0003", "", "8000", "8");
        addTrack(document, "ATU_00000001", "AC_00031001", "0003", "", c.rate, c.bitDepth);
        const AdmContentInfo info = validateAdm(sys, document);
        EXPECT_EQ(info.sampleRate, c.expectedRate) << c.rate;
        EXPECT_EQ(info.bitDepth, c.expectedBitDepth) << c.bitDepth;
    }

    // A document without track UIDs gets the defaults 48000 and 24. This differs from a track UID
    // whose texts are unreadable, which gives 0 for both.
    AdmDocument empty;
    const AdmContentInfo info = validateAdm(sys, empty);
    EXPECT_EQ(info.sampleRate, 48000.0);
    EXPECT_EQ(info.bitDepth, 24u);
    EXPECT_TRUE(info.beds.empty());
    EXPECT_TRUE(info.objects.empty());
}

// Expected messages are listed in the order in which they are logged, and the expected code
// belongs to the first of them.
TEST_F(ValidateAdmTest, ReportsFindingsAndKeepsTheFirstCode) {
    struct Case {
        const char* name;
        std::function<void(AdmDocument&)> change;
        std::uint8_t expectedCode;
        std::vector<std::string> expectedMessages;
    };
    // Durations are compared in whole samples at the document's 48000 Hz. Ten seconds are 480000
    // samples; 10.00001 seconds are 480000.48 and count as equal, while 9.99998 seconds are
    // 479999.04 and count as different.
    const Case cases[] = {
        {"content without objects",
         [](AdmDocument& d) { addContent(d, "ACO_1003", "Empty", {}); },
         22,
         {"ADM does not have a required audioObject object -- there must be at least one"}},
        {"content missing from the programme",
         [](AdmDocument& d) { d.programme.audioContentIDRefs = {"ACO_1001"}; },
         21,
         {"audioProgramme object does not have a required audioContent object -- there must be at least one",
          "audioObject Object 1 is not included in audioProgramme Prog",
          "audioObject Object 2 is not included in audioProgramme Prog"}},
        {"programme with refs but no ID still exists",
         [](AdmDocument& d) {
             // The name and the references are still there, so the programme counts as present and
             // the code is 21 for the missing content, not 23 for a missing programme.
             d.programme.id.clear();
             d.programme.audioContentIDRefs = {"ACO_1002"};
         },
         21,
         {"audioProgramme object does not have a required audioContent object -- there must be at least one",
          "audioObject Bed 1 is not included in audioProgramme Prog"}},
        {"no programme",
         [](AdmDocument& d) {
             // Resetting the programme also clears its name, which is why the last three messages
             // end after "audioProgramme ". With the objects' durations cleared too, no duration
             // findings are expected beside them.
             d.programme = AudioProgramme();
             for (auto& entry : d.objects) entry.second.duration.clear();
         },
         23,
         {"ADM does not have a required audioProgramme object", "ADM does not have a required audioProgramme object",
          "audioObject Bed 1 is not included in audioProgramme ",
          "audioObject Object 1 is not included in audioProgramme ",
          "audioObject Object 2 is not included in audioProgramme "}},
        {"start with three decimals",
         [](AdmDocument& d) { d.objects["AO_1002"].start = "00:00:00.000"; },
         3,
         {"Audio object Object 1 has a non-zero start time"}},
        {"start and duration wrong: only the start is reported",
         [](AdmDocument& d) {
             // Both values are wrong, but the start is checked first and an object with a wrong
             // start is not checked for its duration.
             d.objects["AO_1002"].start = "00:00:01.00000";
             d.objects["AO_1002"].duration = "00:00:09.00000";
         },
         3,
         {"Audio object Object 1 has a non-zero start time"}},
        {"duration differs",
         [](AdmDocument& d) { d.objects["AO_1003"].duration = "00:00:09.99998"; },
         2,
         {"Audio object Object 2 duration is not equal to the full program duration"}},
        {"duration equal in samples",
         [](AdmDocument& d) { d.objects["AO_1003"].duration = "00:00:10.00001"; },
         0,
         {}},
        {"programme length is end minus start, not its duration",
         [](AdmDocument& d) {
             // The length is 12 minus 2, so it matches the ten-second objects and the stated
             // duration of 5 is not used. In the next case the start stays at zero, the length
             // becomes 12 seconds and all three objects differ from it.
             d.programme.start = "00:00:02.00000";
             d.programme.duration = "00:00:05.00000";
             d.programme.end = "00:00:12.00000";
         },
         0,
         {}},
        {"programme duration alone does not set the length",
         [](AdmDocument& d) { d.programme.end = "00:00:12.00000"; },
         2,
         {"Audio object Bed 1 duration is not equal to the full program duration",
          "Audio object Object 1 duration is not equal to the full program duration",
          "Audio object Object 2 duration is not equal to the full program duration"}},
        {"first finding wins",
         [](AdmDocument& d) {
             // Objects are checked in id order, so the duration of AO_1001 sets code 2 before the
             // start of AO_1003 is seen. The second finding is logged but does not change the
             // code.
             d.objects["AO_1001"].duration = "00:00:01.00000";
             d.objects["AO_1003"].start = "00:00:01.00000";
         },
         2,
         {"Audio object Bed 1 duration is not equal to the full program duration",
          "Audio object Object 2 has a non-zero start time"}},
        {"earlier code of the document is kept",
         [](AdmDocument& d) {
             // The empty content would give code 22, as in the first case, but a code that is
             // already set is not overwritten. The finding is still logged.
             d.validationCode = 5;
             addContent(d, "ACO_1000", "Empty", {});
         },
         5,
         {"ADM does not have a required audioObject object -- there must be at least one"}},
    };
    for (const Case& c : cases) {
        for (bool validation : {true, false}) {
            AdmDocument document = changedDocument(c.change, validation);
            // The code is not 0 in advance for every case: the last one sets it to 5, and a run
            // without validation has to leave that as it is.
            const std::uint8_t codeBefore = document.validationCode;
            const AdmContentInfo info = validateAdm(sys, document);
            // The summary's own code stays 0 even when the document's code reports a finding, so a
            // caller has to read the code from the document.
            EXPECT_EQ(info.validationCode, 0) << c.name;
            if (validation) {
                EXPECT_EQ(document.validationCode, c.expectedCode) << c.name;
                EXPECT_EQ(findings(), c.expectedMessages) << c.name;
            } else {
                EXPECT_EQ(document.validationCode, codeBefore) << c.name << " (not validating)";
                EXPECT_TRUE(messages.empty()) << c.name << " (not validating)";
            }
        }
    }
}

TEST_F(ValidateAdmTest, ThrowsForStructuralFaultsInEveryMode) {
    struct Case {
        const char* name;
        std::function<void(AdmDocument&)> change;
        // Selects which of the two exception types the case must raise.
        bool contentMismatch;  // else an unknown channel format
        std::string expectedMessage;
    };
    // The message shows where the chain of references broke. Without a track UID or track format
    // the stream format id is empty too; without the stream format its id is known and only the
    // channel id is empty. The pack format is added to the text only for an object that refers to
    // one, here AO_1001.
    const Case cases[] = {
        {"object without content",
         [](AdmDocument& d) { d.objects["AO_1004"] = AudioObject("AO_1004", "Orphan", kZero, kTenSeconds, "", {}); },
         true, "audioContent object Orphan does not have parent audioProgramme Prog"},
        {"stream format names an unknown channel format",
         [](AdmDocument& d) { d.streamFormats["AS_00031001"].audioChannelFormatIDRef = "AC_00031099"; }, false,
         "Cannot find audioChannelFormatIDRef reference 'AC_00031099' for audioStreamFormat/AS_00031001."},
        {"with the object's pack format",
         [](AdmDocument& d) { d.streamFormats["AS_00011001"].audioChannelFormatIDRef = "AC_00011099"; }, false,
         "Cannot find audioChannelFormatIDRef reference 'AC_00011099' for audioStreamFormat/AS_00011001 and "
         "audioPackFormat/AP_00011001."},
        {"track UID without record",
         [](AdmDocument& d) { d.objects["AO_1002"].audioTrackUIDRefs = {"ATU_00000099"}; }, false,
         "Cannot find audioChannelFormatIDRef reference '' for audioStreamFormat/."},
        {"track format without record", [](AdmDocument& d) { d.trackFormats.erase("AT_00031002_01"); }, false,
         "Cannot find audioChannelFormatIDRef reference '' for audioStreamFormat/."},
        {"stream format without record", [](AdmDocument& d) { d.streamFormats.erase("AS_00031002"); }, false,
         "Cannot find audioChannelFormatIDRef reference '' for audioStreamFormat/AS_00031002."},
    };
    for (const Case& c : cases) {
        for (bool validation : {true, false}) {
            AdmDocument document = changedDocument(c.change, validation);
            // A map lookup with operator[] would add an empty record for an unknown id such as
            // ATU_00000099. The count taken before the call reveals that.
            const std::size_t trackUidCount = document.trackUids.size();
            try {
                validateAdm(sys, document);
                ADD_FAILURE() << c.name << ": no exception";
            } catch (const AudioContentMismatchAudioObject& e) {
                EXPECT_TRUE(c.contentMismatch) << c.name;
                EXPECT_STREQ(e.what(), "AudioObject without matching audioContent") << c.name;
            } catch (const InvalidDocumentFormatMissingAudioBlockFormat& e) {
                EXPECT_FALSE(c.contentMismatch) << c.name;
                // The exception carries a fixed text. The ids that could not be found appear only
                // in the logged finding.
                EXPECT_STREQ(e.what(), "Unknown audioChannelFormatIDRef") << c.name;
            }
            EXPECT_EQ(document.trackUids.size(), trackUidCount) << c.name << ": lookups add no records";
            // Just one finding is expected because the exception ends the check at the first
            // fault. Without validation the exception is the only sign of it.
            if (validation)
                EXPECT_EQ(findings(), std::vector<std::string>{c.expectedMessage}) << c.name;
            else
                EXPECT_TRUE(messages.empty()) << c.name;
        }
    }
}

TEST_F(ValidateAdmTest, GroupsBedChannelsByObject) {
    AdmDocument document = consistentDocument();
    // Content and object are added last, but the object's id AO_1000 is smaller than AO_1001, so
    // its bed comes first in the summary.
    addContent(document, "ACO_1003", "More beds", {"AO_1000"});
    document.programme.audioContentIDRefs.push_back("ACO_1003");
    document.objects["AO_1000"] =
        AudioObject("AO_1000", "Bed 0", kZero, kTenSeconds, "", {"ATU_00000007", "ATU_00000005"});
    document.objects["AO_1001"].audioTrackUIDRefs.push_back("ATU_00000006");
    addTrack(document, "ATU_00000005", "AC_00011005", "0001", "LFE2");
    addTrack(document, "ATU_00000006", "AC_00011006", "", "Lss");  // any typeLabel but 0003 is a bed channel
    addTrack(document, "ATU_00000007", "AC_00011007", "0001", "RC_Lss");
    const AdmContentInfo info = validateAdm(sys, document);

    ASSERT_EQ(info.beds.size(), 2u);  // in object ID order
    EXPECT_EQ(info.beds[0].audioObjectId, "AO_1000");
    EXPECT_EQ(info.beds[0].contentName, "More beds");
    ASSERT_EQ(info.beds[0].channels.size(), 2u);
    EXPECT_EQ(info.beds[0].channels[0].speakerLabel, "Lss");
    // The label "LFE2" becomes "2": it is longer than three characters and so loses its first
    // three, whether or not they are "RC_". "Lss" is exactly three long and stays whole.
    EXPECT_EQ(info.beds[0].channels[1].speakerLabel, "2");
    EXPECT_EQ(info.beds[1].audioObjectId, "AO_1001");
    ASSERT_EQ(info.beds[1].channels.size(), 3u);
    EXPECT_EQ(info.beds[1].channels[2].audioTrackUid, "ATU_00000006");
    EXPECT_EQ(info.beds[1].channels[2].speakerLabel, "Lss");
}

// Bytes are compared, not letters by language: "ATU_" comes before longer ids that begin with it,
// digits come before capitals, and capitals before small letters. The byte C3 must count as 195,
// because as a negative char it would sort to the front.
TEST_F(ValidateAdmTest, SortsObjectsByTrackUidBytes) {
    AdmDocument document = consistentDocument();
    const std::vector<std::string> uids = {"ATU_a", "ATU_10", "ATU_B", "ATU_1", "ATU_\xC3\xA9", "ATU_"};
    // This replaces the reference to ATU_00000004, while AO_1003 keeps ATU_00000003. The summary
    // therefore lists seven objects: the six given here and that one.
    document.objects["AO_1002"].audioTrackUIDRefs = uids;
    // The value is 16, and to_string writes it in decimal, so the ids run from AC_00031016 to
    // AC_00031021. They do not collide with AC_00031001 and AC_00031002 of the consistent
    // document.
    int channel = 0x10;
    for (const std::string& uid : uids) addTrack(document, uid, "AC_000310" + std::to_string(channel++), "0003");
    const AdmContentInfo info = validateAdm(sys, document);

    std::vector<std::string> sorted;
    for (const AdmObjectInfo& object : info.objects) sorted.push_back(object.audioTrackUid);
    const std::vector<std::string> expected = {"ATU_",  "ATU_00000003", "ATU_1",       "ATU_10",
                                               "ATU_B", "ATU_a",        "ATU_\xC3\xA9"};
    EXPECT_EQ(sorted, expected);
}

// Bed channels are written with "RC_" and the host's channel-type name; the
// summary's label must lead back to the same channel type.
TEST_F(ValidateAdmTest, WrittenBedLabelsReadBackToTheirChannelTypes) {
    // Covers the channel types 0 to 18, both ends included.
    for (int type = 0; type <= 18; ++type) {
        const std::string label = speakerLabelForChannelType(static_cast<std::uint8_t>(type));
        AdmDocument document = consistentDocument();
        document.channelFormats["AC_00011001"].speakerLabel = addRoomCentricPrefix(label);
        const AdmContentInfo info = validateAdm(sys, document);
        ASSERT_EQ(info.beds.size(), 1u);
        // AC_00011001 belongs to ATU_00000001, which the bed refers to second, so its label is
        // found at index 1.
        const std::string& readLabel = info.beds[0].channels[1].speakerLabel;
        EXPECT_EQ(readLabel, label) << type;
        // The lookup returns an optional, so a label that leads to no channel type fails here even
        // for type 0.
        EXPECT_EQ(channelIdForLabel(readLabel), std::optional<int>(type)) << label;
    }
}

TEST(StripRoomCentricPrefixTest, DropsThreeCharactersOfLongerLabels) {
    struct Case {
        const char* label;
        const char* expected;
    };
    // The length alone decides: labels of up to three characters stay as they are, and longer ones
    // lose three characters without a look at what these are.
    const Case cases[] = {{"RC_Lss", "Lss"}, {"Lss", "Lss"}, {"LFE2", "2"}, {"RC_L", "L"}, {"", ""}, {"C", "C"}};
    for (const Case& c : cases) EXPECT_EQ(stripRoomCentricPrefix(c.label), c.expected) << c.label;
}

}  // namespace
