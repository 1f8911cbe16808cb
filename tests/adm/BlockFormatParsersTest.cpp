/*
 * Feeds small ADM documents to the parser and checks what audioBlockFormat elements turn into:
 * handler calls, a validation code with logged findings, or an exception. The Objects tests need
 * two passes in order, a content pass that ties the channel to its track UID and then a metadata
 * pass that reports to a recording handler. Parser, validation mode and captured messages live in
 * the fixture, so what ran earlier in a test can show up later unless they are reset.
 * DirectSpeakers blocks reach no handler and are checked through the parsed document.
 */
#include "adm/BlockFormatParsers.h"

#include "CommaLocale.h"
#include "ParserTestSupport.h"
#include "adm/AdmExceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sphyr_storage_adm {
namespace {

using sphyr_test::objectBlock;
using sphyr_test::objectMaster;
using sphyr_test::wrapAdm;
using Lines = std::vector<std::string>;

const std::string kBlockId = "AB_00031001_00000001";

// The value comes as text because findings print six decimals: 1.5 has to be given as "1.500000",
// and a non-finite value as "inf" or "nan". Importance findings do not go through here, as they
// print integers.
std::string outOfRange(const std::string& what, const std::string& value, const std::string& bounds) {
    return "Block format " + kBlockId + " has " + what + " " + value + " out of range " + bounds;
}
// Both bounds belong to the range: a height of 1 and a depth of 0 pass.
const std::string kUnit = "[0.000000, 1.000000]";
const std::string kPosition = "[-1.000000, 1.000000]";

// The metadata pass over one Objects block, after a content pass that links
// the channel to its track UID.
class ObjectBlocks : public sphyr_test::ParserTest {
protected:
    // The block is empty because this pass is only there for the link; run() brings the blocks
    // under test.
    ObjectBlocks() { content(objectMaster(objectBlock(""))); }

    // Swaps in a new document but keeps the parser, and with it the link from the content pass.
    // The validation mode in force is the one set before the call.
    sphyr_test::RecordingHandler run(const std::string& blocks) {
        useAxml(objectMaster(blocks));
        sphyr_test::RecordingHandler handler;
        parser->parseMetadata(&handler, nullptr, nullptr, false);
        return handler;
    }
};

// An out-of-range position, width or importance still reaches the handler: Y 1.5 gives "y 1.5" in
// both modes, and validation only adds code 8 and the finding. The code tells the kind of value: 5
// diffuse, 7 importance, 8 position, 9 size, 12 polar coordinates.
TEST_F(ObjectBlocks, ValuesBecomeHandlerCallsAndFindings) {
    struct Case {
        std::string children;
        bool validation;
        Lines values;
        int code;
        Lines findings;
    };
    // In the gain rows, -6.020599913 dB becomes 10^(-6.020599913 / 20) = 0.5 and 0 dB becomes 1. A
    // linear 1e300 is held to the largest float, 3.40282e+38, but 1e300 dB overflows to infinity
    // in the conversion and so makes no call.
    const Case cases[] = {
        // Positions: only the upper-case cartesian coordinates.
        {"<position coordinate=\"X\">0.25</position><position coordinate=\"Y\">-0.5</position>"
         "<position coordinate=\"Z\">1</position>",
         false,
         {"x 0.25", "y -0.5", "z 1"},
         0,
         {}},
        {"<position coordinate=\"x\">0.25</position><position coordinate=\"azimuth\">left</position>"
         "<position>0.5</position>",
         true,
         {},
         0,
         {}},
        {"<position coordinate=\"X\">1.0</position><position coordinate=\"Y\">-1.0</position>",
         true,
         {"x 1", "y -1"},
         0,
         {}},
        {"<position coordinate=\"Y\">1.5</position>",
         true,
         {"y 1.5"},
         8,
         {outOfRange("Y position", "1.500000", kPosition)}},
        {"<position coordinate=\"Y\">1.5</position>", false, {"y 1.5"}, 0, {}},
        // A non-finite value keeps the block's default, and fails the check.
        {"<position coordinate=\"X\">inf</position><position coordinate=\"Y\">nan</position>",
         true,
         {},
         8,
         {outOfRange("X position", "inf", kPosition), outOfRange("Y position", "nan", kPosition)}},
        {"<position coordinate=\"X\">-inf</position>", false, {}, 0, {}},
        // Sizes: width is reported, height and depth only checked.
        {"<width>0.5</width>", false, {"size 0.5"}, 0, {}},
        {"<width>1.5</width>", true, {"size 1.5"}, 9, {outOfRange("width", "1.500000", kUnit)}},
        {"<width>inf</width>", true, {}, 9, {outOfRange("width", "inf", kUnit)}},
        {"<width>nan</width>", false, {}, 0, {}},
        {"<height>not a number</height><depth>2</depth>", false, {}, 0, {}},
        {"<height>2</height><depth>-0.5</depth>",
         true,
         {},
         9,
         {outOfRange("height", "2.000000", kUnit), outOfRange("depth", "-0.500000", kUnit)}},
        {"<height>1</height><depth>0</depth>", true, {}, 0, {}},
        // Diffuse: the flag is any non-zero value.
        {"<diffuse>0.5</diffuse><diffuse>0</diffuse>", true, {"diffuse 1", "diffuse 0"}, 0, {}},
        {"<diffuse>1.5</diffuse>", true, {"diffuse 1"}, 5, {outOfRange("difusseness", "1.500000", kUnit)}},
        {"<channelLock>1</channelLock><channelLock>0</channelLock>",
         false,
         {"channelLock 1", "channelLock 0"},
         0,
         {}},
        // Gain: linear, or converted from dB; never a non-finite value.
        {"<gain>0.5</gain>", false, {"gain 0.5"}, 0, {}},
        {"<gain gainUnit=\"dB\">-6.020599913</gain><gain>0.25</gain>", false, {"gain 0.5", "gain 0.25"}, 0, {}},
        {"<gain gainUnit=\"linear\">0.25</gain><gain gainUnit=\"dB\">0</gain>",
         false,
         {"gain 0.25", "gain 1"},
         0,
         {}},
        {"<gain>1e300</gain><gain>-1e300</gain>", false, {"gain 3.40282e+38", "gain -3.40282e+38"}, 0, {}},
        {"<gain>inf</gain><gain>nan</gain><gain gainUnit=\"dB\">1e300</gain><gain gainUnit=\"dB\">-inf</gain>",
         false,
         {},
         0,
         {}},
        {"<gain></gain><gain/>", false, {}, 0, {}},
        // Importance, with its bounds printed as integers.
        {"<importance>10</importance><importance>0</importance>", true, {"importance 10", "importance 0"}, 0, {}},
        {"<importance>-1</importance>",
         true,
         {"importance -1"},
         7,
         {"Block format " + kBlockId + " has importance -1 out of range [0, 10]"}},
        {"<importance>11</importance>", false, {"importance 11"}, 0, {}},
        // jumpPosition: only its interpolationLength attribute.
        {"<jumpPosition interpolationLength=\"0.25\">1</jumpPosition><jumpPosition>1</jumpPosition>"
         "<jumpPosition length=\"3\">0</jumpPosition>",
         false,
         {"interpolation 0.25"},
         0,
         {}},
        // cartesian: checked, never reported.
        {"<cartesian>1</cartesian>", true, {}, 0, {}},
        {"<cartesian>0</cartesian>",
         true,
         {},
         12,
         {"Block format " + kBlockId + " has polar position and size coordinates"}},
        {"<cartesian>0</cartesian>", false, {}, 0, {}},
        // Unknown elements are ignored with everything inside them.
        {"<headLocked>1</headLocked><objectDivergence><gain>0.1</gain></objectDivergence>", true, {}, 0, {}},
        // Text anywhere inside a value element is its text.
        {"<gain>0.<!-- c -->5<extra>0</extra></gain>", false, {"gain 0.5"}, 0, {}},
        // Every failure is logged; the first code is kept.
        {"<importance>20</importance><diffuse>2</diffuse>",
         true,
         {"importance 20", "diffuse 1"},
         7,
         {"Block format " + kBlockId + " has importance 20 out of range [0, 10]",
          outOfRange("difusseness", "2.000000", kUnit)}},
    };
    for (const Case& c : cases) {
        // Validation is off for the content pass and the messages are cleared after it, so the
        // findings compared below come from the metadata pass alone.
        parser->setValidationMode(false, nullptr);
        // After the first row the parser is new and knows no track UID, so the link has to be made
        // again.
        content(objectMaster(objectBlock("")));
        setValidation(c.validation);
        messages.clear();
        sphyr_test::RecordingHandler handler = run(objectBlock(c.children));
        EXPECT_EQ(handler.values(), c.values) << c.children;
        EXPECT_EQ(parser->validationCode(), c.code) << c.children;
        EXPECT_EQ(textsOf("ADM validation"), c.findings) << c.children;
        // A parser keeps its first validation code, so reusing this one could show the next row a
        // code it did not cause.
        parser = std::make_unique<Parser>(sys);
    }
}

// Calls follow the elements as written, so gain comes before x here. blockBegin carries the track
// UID while blockEnd carries the block ID, and channelEnd repeats the ID of the last block. The
// second block has no duration attribute and is reported with an empty one.
TEST_F(ObjectBlocks, ReportsEachBlockInDocumentOrder) {
    std::string blocks = objectBlock("<gain>0.5</gain><position coordinate=\"X\">0.1</position>") +
                         "<audioBlockFormat audioBlockFormatID=\"AB_00031001_00000002\" rtime=\"00:00:01.00000\">"
                         "<position coordinate=\"Y\">0.2</position></audioBlockFormat>";
    Lines expected = {"channelBegin ATU_00000001",
                      "blockBegin ATU_00000001",
                      "rtime 00:00:00.00000",
                      "duration 00:00:01.00000",
                      "gain 0.5",
                      "x 0.1",
                      "blockEnd AB_00031001_00000001",
                      "blockBegin ATU_00000001",
                      "rtime 00:00:01.00000",
                      "duration ",
                      "y 0.2",
                      "blockEnd AB_00031001_00000002",
                      "channelEnd AB_00031001_00000002"};
    EXPECT_EQ(run(blocks).calls, expected);
}

// The empty second argument leaves out both timing attributes. The handler gets empty texts for
// them, and validation counts a missing duration as zero, with code 6.
TEST_F(ObjectBlocks, ABlockWithoutDurationHasZeroDurationInValidationMode) {
    setValidation(true);
    sphyr_test::RecordingHandler handler = run(objectBlock("", ""));
    EXPECT_EQ(handler.calls[2], "rtime ");
    EXPECT_EQ(handler.calls[3], "duration ");
    EXPECT_EQ(parser->validationCode(), 6);
    EXPECT_EQ(textsOf("ADM validation"), Lines{"Block format " + kBlockId + " has zero duration"});
    EXPECT_TRUE(logged("Block format " + kBlockId + " has zero duration", "ADM validation", kLogError));

    // A new parser starts without code 6, but also without the link, hence the second content
    // pass.
    parser = std::make_unique<Parser>(sys);
    content(objectMaster(objectBlock("")));
    messages.clear();
    run(objectBlock("", " duration=\"00:00:00.00000\""));
    EXPECT_EQ(parser->validationCode(), 0) << "checked only in validation mode";
    EXPECT_TRUE(textsOf("ADM validation").empty());
}

// A formatter that obeys the numeric locale would print 1,500000 here. The findings also come in
// element order, width before X, whatever their codes.
TEST_F(ObjectBlocks, FindingsPrintNumbersWithADecimalPointInAnyLocale) {
    sphyr_test::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma could be made";
    setValidation(true);
    run(objectBlock("<width>1.5</width><position coordinate=\"X\">-2</position>"));
    EXPECT_EQ(textsOf("ADM validation"),
              (Lines{outOfRange("width", "1.500000", kUnit), outOfRange("X position", "-2.000000", kPosition)}));
}

// Text that is no number ends the pass with an exception, while a number out of range is at most a
// finding. 1e999 is beyond a double and throws, though 1e300 and inf are read as numbers. Height
// has no row, because without validation its text is not read.
TEST_F(ObjectBlocks, MalformedValuesThrowInEveryMode) {
    struct Case {
        std::string children;
        std::string message;
    };
    const Case cases[] = {
        {"<position coordinate=\"X\">left</position>", "Expecting a floating point number"},
        {"<width>wide</width>", "Expecting a floating point number"},
        {"<gain>1e999</gain>", "Floating point number out of range"},
        {"<channelLock>yes</channelLock>", "Expecting integer value"},
        {"<importance>high</importance>", "Expecting integer value"},
        {"<cartesian>x</cartesian>", "Expecting integer value"},
        {"<jumpPosition interpolationLength=\"soon\">1</jumpPosition>", "Expecting a floating point number"},
    };
    // One parser serves all the rows, so each parse also shows that the exception before it left
    // nothing in the way.
    for (bool validation : {false, true}) {
        setValidation(validation);
        for (const Case& c : cases) {
            useAxml(objectMaster(objectBlock(c.children)));
            sphyr_test::RecordingHandler handler;
            EXPECT_EQ(sphyr_test::failureOf([&] { parser->parseMetadata(&handler, nullptr, nullptr, false); }),
                      "InvalidDocumentFormat: " + c.message)
                << c.children;
        }
    }
}

// The start time is reported before the missing ID is noticed, the duration is not. The calls
// already made stand, so a handler can see a channel and a block begin that never end.
TEST_F(ObjectBlocks, AMissingBlockIdThrowsAfterTheBlockBegan) {
    useAxml(objectMaster("<audioBlockFormat rtime=\"00:00:00.00000\"/>"));
    sphyr_test::RecordingHandler handler;
    EXPECT_EQ(sphyr_test::failureOf([&] { parser->parseMetadata(&handler, nullptr, nullptr, false); }),
              "InvalidDocumentFormat: Missing required XML element attribute");
    EXPECT_EQ(handler.calls, (Lines{"channelBegin ATU_00000001", "blockBegin ATU_00000001", "rtime 00:00:00.00000"}));
}

// The unlinked channel still begins and ends, but with an empty UID and an empty block ID, and its
// two gains are not reported. An ID left over from the first channel would show up in the last
// channelEnd.
TEST_F(ObjectBlocks, AChannelWithoutTrackUidReportsNoBlocks) {
    // After a linked channel, so that nothing of its blocks carries over.
    std::string xml =
        wrapAdm(sphyr_test::masterElements(objectBlock("")) +
                "<audioChannelFormat audioChannelFormatID=\"AC_00031002\" audioChannelFormatName=\"Unlinked\" "
                "typeLabel=\"0003\">" +
                objectBlock("<gain>0.5</gain>") + objectBlock("<gain>0.25</gain>") + "</audioChannelFormat>");
    useAxml(xml);
    sphyr_test::RecordingHandler handler;
    parser->parseMetadata(&handler, nullptr, nullptr, false);
    // Guards the size() - 3 below, which would wrap around on a shorter list.
    ASSERT_GE(handler.calls.size(), 3u);
    EXPECT_EQ(handler.calls[handler.calls.size() - 3], "channelEnd " + kBlockId);
    EXPECT_EQ(Lines(handler.calls.end() - 2, handler.calls.end()), (Lines{"channelBegin ", "channelEnd "}));
}

// Even the gain in this block makes no call. The speaker label goes into the document's channel
// format instead, although the fixture's content pass never saw this channel.
TEST_F(ObjectBlocks, DirectSpeakersChannelsMakeNoCalls) {
    std::string xml = wrapAdm(
        "<audioChannelFormat audioChannelFormatID=\"AC_00011001\" audioChannelFormatName=\"Left\" typeLabel=\"0001\">"
        "<audioBlockFormat audioBlockFormatID=\"AB_00011001_00000001\"><speakerLabel>RC_L</speakerLabel>"
        "<gain>0.5</gain></audioBlockFormat></audioChannelFormat>");
    useAxml(xml);
    sphyr_test::RecordingHandler handler;
    parser->parseMetadata(&handler, nullptr, nullptr, false);
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_EQ(document().channelFormats.at("AC_00011001").speakerLabel, "RC_L");
}

class SpeakerBlocks : public sphyr_test::ParserTest {};

// A later label replaces an earlier one unless it is empty: RC_L then RC_R keeps RC_R, but RC_L
// then an empty element keeps RC_L. A position is not even parsed, as "not read" would throw in an
// Objects block.
TEST_F(SpeakerBlocks, KeepOnlyTheSpeakerLabel) {
    struct Case {
        std::string children;
        std::string label;
    };
    const Case cases[] = {
        {"<speakerLabel>RC_L</speakerLabel><position coordinate=\"X\">-1</position>", "RC_L"},
        {"<speakerLabel>RC_<!-- comment -->Ls</speakerLabel>", "RC_Ls"},
        {"<speakerLabel>RC_L</speakerLabel><speakerLabel>RC_R</speakerLabel>", "RC_R"},
        {"<speakerLabel>RC_L</speakerLabel><speakerLabel></speakerLabel>", "RC_L"},
        {"<position coordinate=\"X\">not read</position>", ""},
    };
    for (const Case& c : cases) {
        std::string xml = wrapAdm(
            "<audioChannelFormat audioChannelFormatID=\"AC_00011001\" audioChannelFormatName=\"Left\" "
            "typeLabel=\"0001\"><audioBlockFormat audioBlockFormatID=\"AB_00011001_00000001\">" +
            c.children + "</audioBlockFormat></audioChannelFormat>");
        // The channel has the same ID in each row, so a fresh parser keeps one row's label from
        // standing in for the next.
        parser = std::make_unique<Parser>(sys);
        content(xml);
        const AudioChannelFormat& channel = document().channelFormats.at("AC_00011001");
        EXPECT_EQ(channel.speakerLabel, c.label) << c.children;
        // The first row gives X as -1, so a zero here shows that the coordinate was left alone.
        EXPECT_EQ(channel.x, 0.0);
        EXPECT_EQ(channel.y, 0.0);
        EXPECT_EQ(channel.z, 0.0);
    }
}

}  // namespace
}  // namespace sphyr_storage_adm
