/*
 * Feeds ADM elements through the parser's content pass and checks which records end up in the
 * document. Tests usually append elements to a shared master through read or readDocument and then
 * look into document(). Tests that need another element order, an empty start or a failing parse
 * build a new Parser and call parseContent themselves. The fixture's parser is the state that ties
 * these steps together, so a test that replaces it must do so before it sets the mode or the
 * input.
 */
#include "adm/TopLevelParsers.h"

#include "ParserTestSupport.h"
#include "adm/AdmExceptions.h"
#include "adm/ChannelFormatParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace sphyr_storage_adm {
namespace {

using sphyr_test::masterElements;
using sphyr_test::objectBlock;
using sphyr_test::wrapAdm;

// The master already holds a programme, the content ACO_1001, the object channel format
// AC_00031001 and the track UID ATU_00000001. An added element with one of these ids replaces the
// master's record instead of standing beside it.
const std::string kMaster = masterElements(objectBlock(""));

class TopLevelParsers : public sphyr_test::ParserTest {
protected:
    // The content pass over the master's elements followed by extra ones.
    void read(const std::string& extra) { ASSERT_TRUE(content(wrapAdm(kMaster + extra)).has_value()); }
    // The same for elements the summary may reject: only the document counts.
    void readDocument(const std::string& extra) {
        // The summary runs after the elements have been stored, so the document can still be
        // examined when the summary throws. Exceptions of other types are not caught here and fail
        // the test.
        try {
            content(wrapAdm(kMaster + extra));
        } catch (const AudioContentMismatchAudioObject&) {
        } catch (const InvalidDocumentFormatMissingAudioBlockFormat& error) {
            // The same exception type is thrown for a channel format without blocks, which stops
            // the parse early. The text tells the two apart, so a parse that stopped halfway
            // cannot pass as a rejected summary.
            EXPECT_EQ(std::string(error.what()), "Unknown audioChannelFormatIDRef");
        }
    }
};

// The added programme is the second one, after the master's own. The document has room for a
// single programme, so the fields checked below must all come from the later element.
TEST_F(TopLevelParsers, ReadsAProgramme) {
    read(
        "<audioProgramme audioProgrammeID=\"APR_1002\" audioProgrammeName=\"Second\" start=\"00:00:01.00000\" "
        "end=\"00:00:03.00000\" duration=\"00:00:02.00000\" typeLabel=\"x\">\n"
        "  <audioContentIDRef>ACO_1001</audioContentIDRef>\n"
        "  <audioContentIDRef>ACO_<!-- one text -->1002</audioContentIDRef>\n"
        "  <audioContentIDRef></audioContentIDRef><loudnessMetadata/>\n"
        "</audioProgramme>");
    const AudioProgramme& programme = document().programme;
    EXPECT_EQ(programme.id, "APR_1002") << "the last programme wins";
    EXPECT_EQ(programme.name, "Second");
    EXPECT_EQ(programme.start, "00:00:01.00000");
    EXPECT_EQ(programme.end, "00:00:03.00000");
    EXPECT_EQ(programme.duration, "00:00:02.00000");
    // Three references go in and two come out. The XML comment splits the second one into "ACO_"
    // and "1002", which must be joined to one id, and the empty reference is dropped.
    EXPECT_EQ(programme.audioContentIDRefs, (IdList{"ACO_1001", "ACO_1002"}));
}

// Without validation a second programme passes silently. With validation it is still accepted, but
// it leaves a finding and a code.
TEST_F(TopLevelParsers, ASecondProgrammeIsAFindingInValidationMode) {
    const std::string second = "<audioProgramme audioProgrammeID=\"APR_1002\"/>";
    read(second);
    EXPECT_EQ(parser->validationCode(), 0);
    EXPECT_TRUE(textsOf("ADM validation").empty());

    // A new parser has seen no programme yet, so the count starts again with the master's own.
    parser = std::make_unique<Parser>(sys);
    setValidation(true);
    read(second + second);
    EXPECT_EQ(parser->validationCode(), 31);
    std::vector<std::string> findings = textsOf("ADM validation");
    // The master and the two copies make three programmes, and each one after the first is
    // reported, which gives two equal findings. Counting this one text leaves room for other
    // findings in the log.
    EXPECT_EQ(std::count(findings.begin(), findings.end(),
                         "ADM has more than one audioProgramme object -- there must be only one"),
              2);
}

// The added objects point at track UIDs that none of the added elements define, so the summary may
// throw and readDocument is used.
TEST_F(TopLevelParsers, ReadsContentsAndObjects) {
    readDocument(
        "<audioContent audioContentID=\"ACO_1002\" audioContentName=\"Music\">"
        "<audioObjectIDRef>AO_1002</audioObjectIDRef><audioObjectIDRef>AO_1003</audioObjectIDRef></audioContent>"
        "<audioObject audioObjectID=\"AO_1002\" audioObjectName=\"Late\" start=\"\" startTime=\"00:00:01.00000\" "
        "duration=\"00:00:02.00000\"><audioPackFormatIDRef>AP_00031001</audioPackFormatIDRef>"
        "<audioPackFormatIDRef>AP_00031002</audioPackFormatIDRef>"
        "<audioTrackUIDRef>ATU_00000002</audioTrackUIDRef><audioTrackUIDRef>ATU_00000003</audioTrackUIDRef>"
        "</audioObject>"
        "<audioObject audioObjectID=\"AO_1003\" start=\"00:00:00.50000\" startTime=\"00:00:01.00000\"/>");
    const AudioContent& music = document().contents.at("ACO_1002");
    EXPECT_EQ(music.name, "Music");
    EXPECT_EQ(music.audioObjectIDRefs, (IdList{"AO_1002", "AO_1003"}));
    const AudioObject& late = document().objects.at("AO_1002");
    EXPECT_EQ(late.name, "Late");
    EXPECT_EQ(late.start, "00:00:01.00000") << "startTime stands in for an empty start";
    EXPECT_EQ(late.duration, "00:00:02.00000");
    // The record has one pack reference, so the second element overwrites the first. Track UID
    // references are collected in a list and keep their order.
    EXPECT_EQ(late.audioPackFormatIDRef, "AP_00031002");
    EXPECT_EQ(late.audioTrackUIDRefs, (IdList{"ATU_00000002", "ATU_00000003"}));
    const AudioObject& early = document().objects.at("AO_1003");
    // A start that has text takes precedence: 0.5 seconds is kept and the startTime of 1 second is
    // ignored.
    EXPECT_EQ(early.start, "00:00:00.50000");
    EXPECT_EQ(early.name, "");
    EXPECT_TRUE(early.audioTrackUIDRefs.empty());
}

// The pack collects its channel references in a list, whereas the stream format has one field for
// each kind of reference.
TEST_F(TopLevelParsers, ReadsFormats) {
    read(
        "<audioPackFormat audioPackFormatID=\"AP_00011001\" audioPackFormatName=\"Bed\" typeLabel=\"0001\">"
        "<audioChannelFormatIDRef>AC_00011001</audioChannelFormatIDRef>"
        "<audioChannelFormatIDRef>AC_00011002</audioChannelFormatIDRef></audioPackFormat>"
        "<audioStreamFormat audioStreamFormatID=\"AS_00011001\" audioStreamFormatName=\"PCM\" formatLabel=\"0001\" "
        "formatDefinition=\"PCM\"><audioChannelFormatIDRef>AC_00011001</audioChannelFormatIDRef>"
        "<audioPackFormatIDRef>AP_00011001</audioPackFormatIDRef>"
        "<audioTrackFormatIDRef>AT_00011001_01</audioTrackFormatIDRef></audioStreamFormat>"
        "<audioTrackFormat audioTrackFormatID=\"AT_00011001_01\" formatLabel=\"0001\">"
        "<audioStreamFormatIDRef>AS_00011001</audioStreamFormatIDRef></audioTrackFormat>");
    const AudioPackFormat& pack = document().packFormats.at("AP_00011001");
    EXPECT_EQ(pack.typeLabel, "0001");
    EXPECT_EQ(pack.name, "") << "the pack's name is not read";
    EXPECT_EQ(pack.audioChannelFormatIDRefs, (IdList{"AC_00011001", "AC_00011002"}));
    const AudioStreamFormat& stream = document().streamFormats.at("AS_00011001");
    // The formatLabel attribute "0001" is stored in the formatDefinition field. The attribute
    // formatDefinition="PCM" is not kept, and the formatLabel field stays empty; the track format
    // below behaves alike.
    EXPECT_EQ(stream.formatDefinition, "0001");
    EXPECT_EQ(stream.formatLabel, "");
    EXPECT_EQ(stream.name, "");
    EXPECT_EQ(stream.audioChannelFormatIDRef, "AC_00011001");
    EXPECT_EQ(stream.audioPackFormatIDRef, "AP_00011001");
    EXPECT_EQ(stream.audioTrackFormatIDRef, "AT_00011001_01");
    const AudioTrackFormat& track = document().trackFormats.at("AT_00011001_01");
    EXPECT_EQ(track.formatDefinition, "0001");
    EXPECT_EQ(track.formatLabel, "");
    EXPECT_EQ(track.audioStreamFormatIDRef, "AS_00011001");
}

TEST_F(TopLevelParsers, ALaterElementOfTheSameIdReplacesTheEarlier) {
    read(
        "<audioContent audioContentID=\"ACO_1001\" audioContentName=\"Again\">"
        "<audioObjectIDRef>AO_1001</audioObjectIDRef></audioContent>");
    // One record shows that the id was already taken by the master's content and that the later
    // element went into the same slot.
    EXPECT_EQ(document().contents.size(), 1u);
    EXPECT_EQ(document().contents.at("ACO_1001").name, "Again");
    EXPECT_EQ(document().contents.at("ACO_1001").audioObjectIDRefs, IdList{"AO_1001"});
}

TEST_F(TopLevelParsers, IndexesTrackUidsByTheirChannelFormat) {
    read("");
    const AudioTrackUID& uid = document().trackUids.at("ATU_00000001");
    EXPECT_EQ(uid.sampleRate, "48000");
    EXPECT_EQ(uid.bitDepth, "24");
    EXPECT_EQ(uid.audioTrackFormatIDRef, "AT_00031001_01");
    EXPECT_EQ(uid.audioPackFormatIDRef, "AP_00031001");
    // The key is found by following the references: ATU_00000001 names AT_00031001_01, which names
    // AS_00031001, which names AC_00031001. This works here because the formats come before the
    // track UID in the master.
    EXPECT_EQ(document().trackUidByChannelFormat,
              (std::map<std::string, std::string>{{"AC_00031001", "ATU_00000001"}}));
}

TEST_F(TopLevelParsers, ATrackUidBeforeItsFormatsLeavesEmptyRecords) {
    // Other tools write the track UIDs first: the index then lands under the
    // empty key and empty records stand in until the real ones come.
    std::string elements = kMaster;
    // The space and the UID attribute keep the search from stopping at an audioTrackUIDRef inside
    // an object. Everything from the match to the end is moved, so the track UID must come last in
    // the master.
    std::size_t uid = elements.find("<audioTrackUID UID");
    std::string uidElement = elements.substr(uid);
    elements.erase(uid);
    // The trailing space is needed here too, or an audioPackFormatIDRef could match first and the
    // element would land inside another one.
    std::size_t pack = elements.find("<audioPackFormat ");
    elements.insert(pack, uidElement);
    parser = std::make_unique<Parser>(sys);
    useAxml(wrapAdm(elements));
    std::optional<AdmContentInfo> out;
    try {
        parser->parseContent(out, nullptr, nullptr, false);
    } catch (const AdmException&) {
        // The summary may reject the leftovers; the document is what is tested.
    }
    // When the track UID is read its track format is not known yet, so the chain of references
    // ends in an empty channel id.
    EXPECT_EQ(document().trackUidByChannelFormat, (std::map<std::string, std::string>{{"", "ATU_00000001"}}));
    EXPECT_EQ(document().trackFormats.at("AT_00031001_01").audioStreamFormatIDRef, "AS_00031001")
        << "the real track format replaced the stand-in";
    EXPECT_EQ(document().streamFormats.count(""), 1u);
    // The index holds no entry for this channel format, so the lookup has to find the track UID by
    // another way than a direct hit in it.
    EXPECT_EQ(document().trackUidOfChannelFormat("AC_00031001"), "ATU_00000001");
}

// The typeLabel picks the map: "0003" goes to objectChannelFormats and "0001" to channelFormats.
// The speaker label is taken from the block of a bed channel but not from that of an object
// channel.
TEST_F(TopLevelParsers, ReadsChannelFormats) {
    read(
        "<audioChannelFormat audioChannelFormatID=\"AC_00011001\" audioChannelFormatName=\"Left\" "
        "typeLabel=\"0001\" typeDefinition=\"DirectSpeakers\"><frequency>100</frequency>"
        "<audioBlockFormat audioBlockFormatID=\"AB_00011001_00000001\"><speakerLabel>RC_L</speakerLabel>"
        "</audioBlockFormat></audioChannelFormat>"
        "<audioChannelFormat audioChannelFormatID=\"AC_00031002\" audioChannelFormatName=\"Object 2\" "
        "typeLabel=\"0003\"><audioBlockFormat audioBlockFormatID=\"AB_00031002_00000001\">"
        "<gain>not read in this pass</gain><speakerLabel>RC_C</speakerLabel></audioBlockFormat>"
        "</audioChannelFormat>");
    const AudioChannelFormat& left = document().channelFormats.at("AC_00011001");
    EXPECT_EQ(left.name, "Left");
    EXPECT_EQ(left.typeLabel, "0001");
    EXPECT_EQ(left.speakerLabel, "RC_L");
    const AudioChannelFormat& object = document().objectChannelFormats.at("AC_00031002");
    EXPECT_EQ(object.name, "Object 2");
    EXPECT_EQ(object.typeLabel, "0003");
    EXPECT_EQ(object.speakerLabel, "");
    EXPECT_EQ(document().channelFormats.count("AC_00031002"), 0u);
    EXPECT_EQ(document().objectChannelFormats.count("AC_00031001"), 1u);
}

// The speakerLabel directly under the channel format does not count as a block. Both modes throw,
// and validation only adds the finding.
TEST_F(TopLevelParsers, AChannelFormatWithoutBlocksStopsThePass) {
    const std::string blockless =
        "<audioChannelFormat audioChannelFormatID=\"AC_00011001\" audioChannelFormatName=\"Left\" "
        "typeLabel=\"0001\"><speakerLabel>RC_L</speakerLabel></audioChannelFormat>";
    for (bool validation : {false, true}) {
        parser = std::make_unique<Parser>(sys);
        setValidation(validation);
        messages.clear();
        useAxml(wrapAdm(kMaster + blockless));
        std::optional<AdmContentInfo> out;
        EXPECT_THROW(parser->parseContent(out, nullptr, nullptr, false),
                     InvalidDocumentFormatMissingAudioBlockFormat);
        // The exception comes before the record is stored, so no half-read channel format is left
        // behind.
        EXPECT_EQ(document().channelFormats.count("AC_00011001"), 0u);
        std::vector<std::string> findings;
        if (validation)
            findings = {"Channel format object Left has no block format objects -- it must have at least one"};
        EXPECT_EQ(textsOf("ADM validation"), findings);
        // The finding is logged without setting a code, so the code is 0 in both modes.
        EXPECT_EQ(parser->validationCode(), 0);
    }
}

TEST_F(TopLevelParsers, MissingIdsThrow) {
    const char* const elements[] = {
        "<audioProgramme/>",     "<audioContent/>",      "<audioObject/>",      "<audioPackFormat/>",
        "<audioChannelFormat/>", "<audioStreamFormat/>", "<audioTrackFormat/>", "<audioTrackUID/>",
    };
    for (const char* element : elements) {
        parser = std::make_unique<Parser>(sys);
        // The element stands alone, without the master, so the missing id is the first thing that
        // can fail.
        useAxml(wrapAdm(element));
        std::optional<AdmContentInfo> out;
        EXPECT_EQ(sphyr_test::failureOf([&] { parser->parseContent(out, nullptr, nullptr, false); }),
                  "InvalidDocumentFormat: Missing required XML element attribute")
            << element;
    }
}

}  // namespace
}  // namespace sphyr_storage_adm
