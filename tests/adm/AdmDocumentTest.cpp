/*
 * Checks the in-memory ADM document: maps from ID to record, and lookups that step from one record
 * to the next through the IDs the records hold. Several tests start from objectChain, which builds
 * one complete path of track UID, track format, stream format and channel format, and then take
 * records away or add some to see how a lookup answers. A lookup that finds nothing gives a null
 * pointer or an empty string and leaves the maps as they were. The remaining tests pin the
 * constructors, copying and moving, problem logging in validation mode and how the exception types
 * relate.
 */
#include "adm/AdmDocument.h"

#include "adm/AdmExceptions.h"
#include "support/HostFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace sphyr_storage_adm {
namespace {

// One Objects channel reached from its track UID through a track and a
// stream format, as written by this system.
AdmDocument objectChain(const std::string& channel, const std::string& uid) {
    // The index trackUidByChannelFormat stays empty, so a reverse lookup on this document has to
    // search unless the test adds an entry.
    AdmDocument document;
    document.objectChannelFormats[channel] = AudioChannelFormat(channel, "Object 1", "0003");
    // The stream format is the joint of the chain: it names both the channel format and the track
    // format, so a search can pass it in either direction.
    document.streamFormats["AS_00031001"] =
        AudioStreamFormat("AS_00031001", "PCM", "0003", "PCM_Object 1", channel, "AP_00031001", "AT_00031001_01");
    document.trackFormats["AT_00031001_01"] =
        AudioTrackFormat("AT_00031001_01", "PCM", "0003", "PCM_Object 1", "AS_00031001");
    document.trackUids[uid] = AudioTrackUID(uid, "48000", "24", "AT_00031001_01", "AP_00031001");
    return document;
}

TEST(AdmDocument, RecordConstructorsFillTheirFieldsInOrder) {
    AudioProgramme programme("APR_1001", "Sphyr_Master", "00:00:00.00000", "00:00:10.00000", "00:00:10.00000");
    EXPECT_EQ(programme.start, "00:00:00.00000");
    EXPECT_EQ(programme.duration, "00:00:10.00000");
    EXPECT_EQ(programme.end, "00:00:10.00000");
    EXPECT_TRUE(programme.audioContentIDRefs.empty());

    AudioObject object("AO_1001", "Obj", "00:00:01.00000", "00:00:02.00000", "AP_00031001", {"ATU_00000001"});
    EXPECT_EQ(object.audioPackFormatIDRef, "AP_00031001");
    EXPECT_EQ(object.audioTrackUIDRefs, IdList{"ATU_00000001"});

    // The four-argument form looks up a position for the speaker label: RC_LFE2 gives (1, 1, -1).
    // The bare label LFE2 below is unknown and ends at the origin without an error.
    AudioChannelFormat bed("AC_00011001", "RoomCentricLFE2", "0001", "RC_LFE2");
    EXPECT_EQ(bed.speakerLabel, "RC_LFE2");
    EXPECT_EQ(bed.x, 1.0);
    EXPECT_EQ(bed.y, 1.0);
    EXPECT_EQ(bed.z, -1.0);
    AudioChannelFormat unknownBed("AC_00011002", "X", "0001", "LFE2");
    EXPECT_EQ(unknownBed.x, 0.0);
    EXPECT_EQ(unknownBed.y, 0.0);
    EXPECT_EQ(unknownBed.z, 0.0);
    AudioChannelFormat objectChannel("AC_00031001", "Obj", "0003");
    EXPECT_EQ(objectChannel.speakerLabel, "");
    EXPECT_EQ(objectChannel.x, 0.0);
}

TEST(AdmDocument, MapsWalkInByteOrderAndLaterRecordsReplace) {
    AdmDocument document;
    // Inserted out of order, so the walk below can only get its order from the keys. Digits sort
    // before upper case and upper case before lower case, and AC_00011010 comes last because its
    // seventh digit is 1 where the others have 0.
    for (const char* id : {"AC_0001100a", "AC_00011009", "AC_00011010", "AC_0001100A"})
        document.channelFormats[id] = AudioChannelFormat(id, id, "0001");
    document.objects["AO_1001"] = AudioObject("AO_1001", "first", "", "", "", {});
    document.objects["AO_1001"] = AudioObject("AO_1001", "second", "", "", "", {});

    std::vector<std::string> order;
    for (const auto& [id, channel] : document.channelFormats) order.push_back(id);
    EXPECT_EQ(order, (std::vector<std::string>{"AC_00011009", "AC_0001100A", "AC_0001100a", "AC_00011010"}));
    ASSERT_EQ(document.objects.size(), 1u);
    EXPECT_EQ(document.objects.at("AO_1001").name, "second");
}

TEST(AdmDocument, ChannelFormatOfTrackUidFollowsTheChain) {
    const AdmDocument document = objectChain("AC_00031001", "ATU_00000001");
    const AudioChannelFormat* channel = document.channelFormatOfTrackUid("ATU_00000001");
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->id, "AC_00031001");

    struct Case {
        const char* name;
        void (*breakChain)(AdmDocument&);
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case.
    const Case broken[] = {
        {"unknown uid", [](AdmDocument&) {}},
        {"no track format", [](AdmDocument& d) { d.trackFormats.clear(); }},
        {"no stream format", [](AdmDocument& d) { d.streamFormats.clear(); }},
        {"bed channel only",
         [](AdmDocument& d) {
             // Same record and ID, but held in the bed map: the lookup must not fall back to
             // channelFormats.
             d.channelFormats = d.objectChannelFormats;
             d.objectChannelFormats.clear();
         }},
    };
    for (const Case& c : broken) {
        AdmDocument copy = document;
        c.breakChain(copy);
        // The case name also picks the UID, so renaming the first case without changing this line
        // would ask for the intact chain and fail.
        const char* uid = std::string(c.name) == "unknown uid" ? "ATU_00000002" : "ATU_00000001";
        // Reading a map with operator[] would add an empty record for a missing key; comparing the
        // sizes before and after the query shows that.
        auto sizes = [](const AdmDocument& d) {
            return std::vector<std::size_t>{d.trackUids.size(), d.trackFormats.size(), d.streamFormats.size(),
                                            d.objectChannelFormats.size(), d.channelFormats.size()};
        };
        auto before = sizes(copy);
        EXPECT_EQ(copy.channelFormatOfTrackUid(uid), nullptr) << c.name;
        EXPECT_EQ(sizes(copy), before) << c.name << ": the query inserted a record";
    }
}

TEST(AdmDocument, TrackUidOfChannelFormatPrefersTheIndex) {
    AdmDocument document = objectChain("AC_00031001", "ATU_00000001");
    // This UID is not in trackUids and differs from the one a search would find, so the answer
    // shows that the index entry is used as it stands.
    document.trackUidByChannelFormat["AC_00031001"] = "ATU_000000ff";
    EXPECT_EQ(document.trackUidOfChannelFormat("AC_00031001"), "ATU_000000ff");
}

TEST(AdmDocument, TrackUidOfChannelFormatSearchesWithoutAnIndex) {
    // Track UIDs that came before their formats leave no index entry.
    AdmDocument document = objectChain("AC_00031001", "ATU_00000002");
    // This UID sorts first but belongs to a track format outside the chain, so taking the first
    // UID met would give a wrong answer.
    document.trackUids["ATU_00000001"] = AudioTrackUID("ATU_00000001", "", "", "AT_00031002_01", "");
    // A first stream format of the channel whose track format no UID uses:
    // the search goes on to the next stream format.
    document.streamFormats["AS_00031000"] =
        AudioStreamFormat("AS_00031000", "", "", "", "AC_00031001", "", "AT_0003ffff_01");
    EXPECT_EQ(document.trackUidOfChannelFormat("AC_00031001"), "ATU_00000002");
    EXPECT_EQ(document.trackUidOfChannelFormat("AC_00039999"), "");
    EXPECT_TRUE(document.trackUidByChannelFormat.empty());
    EXPECT_EQ(document.streamFormats.size(), 2u);
}

TEST(AdmDocument, FindContentOfObject) {
    AdmDocument document;
    document.contents["ACO_1002"] = AudioContent("ACO_1002", "second");
    document.contents["ACO_1002"].audioObjectIDRefs = {"AO_1001", "AO_1002"};
    document.contents["ACO_1001"] = AudioContent("ACO_1001", "first");
    // AO_1002 is now listed in both contents; the lookup answers with ACO_1001, the first in key
    // order, although it was added last.
    document.contents["ACO_1001"].audioObjectIDRefs = {"AO_1002"};
    ASSERT_NE(document.findContentOfObject("AO_1001"), nullptr);
    EXPECT_EQ(document.findContentOfObject("AO_1001")->id, "ACO_1002");
    EXPECT_EQ(document.findContentOfObject("AO_1002")->id, "ACO_1001");
    EXPECT_EQ(document.findContentOfObject("AO_1003"), nullptr);
}

TEST(AdmDocument, CopiesAreIndependentAndCarryTheValidationState) {
    Logger logger(nullptr, "ADM validation");
    AdmDocument document = objectChain("AC_00031001", "ATU_00000001");
    document.validationMode = true;
    // The document holds a bare pointer, so copies share this logger and it has to outlive the
    // documents that log through it.
    document.validationLogger = &logger;
    document.validationCode = 31;

    AdmDocument copy(document);
    document.objects["AO_1001"] = AudioObject();
    document.trackUids.clear();
    EXPECT_TRUE(copy.objects.empty());
    EXPECT_EQ(copy.trackUids.size(), 1u);
    EXPECT_TRUE(copy.validationMode);
    EXPECT_EQ(copy.validationLogger, &logger);
    EXPECT_EQ(copy.validationCode, 31);

    AdmDocument moved;
    moved = std::move(copy);
    EXPECT_EQ(moved.trackUids.size(), 1u);
    EXPECT_TRUE(moved.validationMode);
    EXPECT_EQ(moved.validationLogger, &logger);
    EXPECT_EQ(moved.validationCode, 31);
}

class AdmDocumentReport : public sphyr_test::HostTest {};

TEST_F(AdmDocumentReport, LogsOnlyInValidationModeAndKeepsTheCode) {
    Logger logger = sphyr_storage_get_logger(sys, "ADM validation");
    AdmDocument document;
    // A logger alone is not enough: validationMode is still off, so nothing is logged.
    document.validationLogger = &logger;
    document.reportProblem("quiet");
    EXPECT_TRUE(textsOf("ADM validation").empty());

    document.validationMode = true;
    document.reportProblem("ADM has more than one audioProgramme object -- there must be only one");
    EXPECT_EQ(textsOf("ADM validation"),
              std::vector<std::string>{"ADM has more than one audioProgramme object -- there must be only one"});
    EXPECT_TRUE(
        logged("ADM has more than one audioProgramme object -- there must be only one", "ADM validation", kLogError));
    EXPECT_EQ(document.validationCode, 0);

    // With the mode on but no logger set, the report is dropped.
    AdmDocument noLogger;
    noLogger.validationMode = true;
    noLogger.reportProblem("nowhere");
    EXPECT_FALSE(logged("nowhere"));
}

TEST(AdmExceptions, StructuralFailuresAreNoFormatErrors) {
    // Handlers are tried in order, so true means InvalidDocumentFormat or a type derived from it,
    // and false means another AdmException or no throw at all.
    auto caughtAsFormatError = [](auto thrower) {
        try {
            thrower();
        } catch (const InvalidDocumentFormat&) {
            return true;
        } catch (const AdmException&) {
            return false;
        }
        return false;
    };
    EXPECT_TRUE(caughtAsFormatError([] { throw InvalidDocumentFormat("fatal parsing errors"); }));
    EXPECT_FALSE(caughtAsFormatError([] {
        // Despite its longer name this type does not derive from InvalidDocumentFormat, so a
        // handler for that type lets it pass.
        throw InvalidDocumentFormatMissingAudioBlockFormat(
            "AudioChannelFormat is missing audioBlockFormat sub-element");
    }));
    EXPECT_FALSE(caughtAsFormatError(
        [] { throw AudioContentMismatchAudioObject("AudioObject without matching audioContent"); }));
    EXPECT_FALSE(caughtAsFormatError([] { throw InvalidTimecodeFormat("Invalid field delimeter"); }));
    InvalidTimecodeFormat original("Invalid field delimeter");
    InvalidTimecodeFormat copy(original);
    EXPECT_STREQ(copy.what(), "Invalid field delimeter");
}

}  // namespace
}  // namespace sphyr_storage_adm
