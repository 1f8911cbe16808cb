/*
 * Checks the ADM XML writer by comparing the text it puts on a stream with expected text, mostly
 * character for character. The helpers build one small master, a bed of two channels and one
 * object, whose whole document is kHead, one of the two object sections and kTail. The calls run
 * in document order: document, channel format, block, setters, then the matching ends. Tests of a
 * single block empty the stream after the opening calls, so that only the lines under test remain.
 * The last tests swap the stream's buffer for one that counts flushes and can refuse text.
 */
#include "adm/AdmXmlWriter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <functional>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace sphyr_storage_adm;

namespace {

// Expected texts are written with two spaces per tab of indentation.
std::string tabbed(const std::string& text) {
    // Only pairs of spaces at the start of a line become tabs: four spaces before a tag give two
    // tabs, while spaces inside a tag or a text stay. An odd space left over before the text is
    // copied as it is.
    std::string out;
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lineStart && text.compare(i, 2, "  ") == 0) {
            out += '\t';
            // Steps over the second space of the pair. The continue leaves lineStart true, so the
            // next pair of the same indentation is converted too.
            ++i;
            continue;
        }
        // The first character that is not part of an indentation pair ends the indentation, and a
        // newline opens the next one.
        lineStart = text[i] == '\n';
        out += text[i];
    }
    return out;
}

// The times, IDs and names here reappear literally in kHead, the object sections and kTail, so a
// change to one needs the same change in the others.
AdmContentInfo smallMaster() {
    AdmContentInfo info(48000.0, 24);
    info.start = "00:00:00.00000";
    info.duration = "00:00:02.00000";
    info.end = "00:00:02.00000";
    // The bed's name and content name are empty, so the expected document has the writer's own
    // "Sphyr_Bed_1" and "Sphyr_Master_Content". The object does have a name, "Fly-by", yet only
    // its audioObject carries it; its pack and channel formats are called "Sphyr_Obj_1".
    AdmBedInfo bed("", "", "AO_1001");
    bed.channels.push_back({"ATU_00000001", "L"});
    bed.channels.push_back({"ATU_00000002", "R"});
    info.beds.push_back(bed);
    info.objects.push_back(
        AdmObjectInfo("AO_1002", "ATU_00000003", "Fly-by", "", "00:00:00.00000", "00:00:02.00000"));
    return info;
}

// What beginDocument writes: everything up to and including the channel formats of the bed. Their
// fixed speaker positions need no events, so they are complete here, while the object's channel
// format is left to the calls that follow. The space in "<audioFormatExtended >" is part of the
// exact comparison.
const char* const kHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<ebuCoreMain xmlns="urn:ebu:metadata-schema:ebuCore_2016" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="urn:ebu:metadata-schema:ebuCore_2016 ebucore.xsd" xml:lang="en">
  <coreMetadata>
    <format>
      <audioFormatExtended >
        <audioProgramme audioProgrammeID="APR_1001" audioProgrammeName="Sphyr_Master" start="00:00:00.00000" end="00:00:02.00000">
          <audioContentIDRef>ACO_1001</audioContentIDRef>
        </audioProgramme>
        <audioContent audioContentID="ACO_1001" audioContentName="Sphyr_Master_Content">
          <audioObjectIDRef>AO_1001</audioObjectIDRef>
          <audioObjectIDRef>AO_1002</audioObjectIDRef>
          <dialogue mixedContentKind="0">2</dialogue>
        </audioContent>
        <audioObject audioObjectID="AO_1001" audioObjectName="Sphyr_Bed_1" start="00:00:00.00000" duration="00:00:02.00000">
          <audioPackFormatIDRef>AP_00011001</audioPackFormatIDRef>
          <audioTrackUIDRef>ATU_00000001</audioTrackUIDRef>
          <audioTrackUIDRef>ATU_00000002</audioTrackUIDRef>
        </audioObject>
        <audioObject audioObjectID="AO_1002" audioObjectName="Fly-by" start="00:00:00.00000" duration="00:00:02.00000">
          <audioPackFormatIDRef>AP_00031001</audioPackFormatIDRef>
          <audioTrackUIDRef>ATU_00000003</audioTrackUIDRef>
        </audioObject>
        <audioPackFormat audioPackFormatID="AP_00011001" audioPackFormatName="SphyrCustomPackFormat1" typeDefinition="DirectSpeakers" typeLabel="0001">
          <audioChannelFormatIDRef>AC_00011001</audioChannelFormatIDRef>
          <audioChannelFormatIDRef>AC_00011002</audioChannelFormatIDRef>
        </audioPackFormat>
        <audioPackFormat audioPackFormatID="AP_00031001" audioPackFormatName="Sphyr_Obj_1" typeDefinition="Objects" typeLabel="0003">
          <audioChannelFormatIDRef>AC_00031001</audioChannelFormatIDRef>
        </audioPackFormat>
        <audioChannelFormat audioChannelFormatID="AC_00011001" audioChannelFormatName="RoomCentricLeft" typeDefinition="DirectSpeakers" typeLabel="0001">
          <audioBlockFormat audioBlockFormatID="AB_00011001_00000001">
            <speakerLabel>RC_L</speakerLabel>
            <cartesian>1</cartesian>
            <position coordinate="X">-1.0000000000</position>
            <position coordinate="Y">1.0000000000</position>
            <position coordinate="Z">0.0000000000</position>
          </audioBlockFormat>
        </audioChannelFormat>
        <audioChannelFormat audioChannelFormatID="AC_00011002" audioChannelFormatName="RoomCentricRight" typeDefinition="DirectSpeakers" typeLabel="0001">
          <audioBlockFormat audioBlockFormatID="AB_00011002_00000001">
            <speakerLabel>RC_R</speakerLabel>
            <cartesian>1</cartesian>
            <position coordinate="X">1.0000000000</position>
            <position coordinate="Y">1.0000000000</position>
            <position coordinate="Z">0.0000000000</position>
          </audioBlockFormat>
        </audioChannelFormat>
)";

// A block for which no setter was called. X, Y and jumpPosition are written even at their
// defaults; Z, gain, size and the other optional lines are left out.
const char* const kObjectWithoutEvents =
    R"(        <audioChannelFormat audioChannelFormatID="AC_00031001" audioChannelFormatName="Sphyr_Obj_1" typeDefinition="Objects" typeLabel="0003">
          <audioBlockFormat audioBlockFormatID="AB_00031001_00000001" rtime="00:00:00.00000" duration="00:00:02.00000">
            <cartesian>1</cartesian>
            <position coordinate="X">0.0000000000</position>
            <position coordinate="Y">0.0000000000</position>
            <jumpPosition interpolationLength="0.000000">1</jumpPosition>
          </audioBlockFormat>
        </audioChannelFormat>
)";

// The first block sets only X and Y, the second sets every value. The single size 0.3 comes out as
// equal width, height and depth, and zone 0 without elevation gives ZM1 together with ZB and ZT.
const char* const kObjectWithEvents =
    R"(        <audioChannelFormat audioChannelFormatID="AC_00031001" audioChannelFormatName="Sphyr_Obj_1" typeDefinition="Objects" typeLabel="0003">
          <audioBlockFormat audioBlockFormatID="AB_00031001_00000001" rtime="00:00:00.00000" duration="00:00:01.00000">
            <cartesian>1</cartesian>
            <position coordinate="X">-0.5000000000</position>
            <position coordinate="Y">1.0000000000</position>
            <jumpPosition interpolationLength="0.000000">1</jumpPosition>
          </audioBlockFormat>
          <audioBlockFormat audioBlockFormatID="AB_00031001_00000002" rtime="00:00:01.00000" duration="00:00:01.00000">
            <cartesian>1</cartesian>
            <position coordinate="X">0.2500000000</position>
            <position coordinate="Y">-0.1250000000</position>
            <position coordinate="Z">0.7500000000</position>
            <gain>0.5011872336</gain>
            <diffuse>1.000000</diffuse>
            <width>0.3000000000</width>
            <height>0.3000000000</height>
            <depth>0.3000000000</depth>
            <channelLock>1</channelLock>
            <jumpPosition interpolationLength="0.020833">1</jumpPosition>
            <zoneExclusion>
              <zone maxX="1.000000" maxY="-0.419340" maxZ="0.499000" minX="-1.000000" minY="-1.000000" minZ="-0.499000">ZM1</zone>
              <zone maxX="1.000000" maxY="1.000000" maxZ="-0.499500" minX="-1.000000" minY="-1.000000" minZ="-1.000000">ZB</zone>
              <zone maxX="1.000000" maxY="1.000000" maxZ="1.000000" minX="-1.000000" minY="-1.000000" minZ="0.499500">ZT</zone>
            </zoneExclusion>
            <importance>7</importance>
          </audioBlockFormat>
        </audioChannelFormat>
)";

// What finishDocument writes: all stream formats, then all track formats, then the track UIDs,
// each group with the bed channels before the object, and last the closing tags. The IDs tie the
// groups together: ATU_00000003 refers to AT_00031001_01, which refers to AS_00031001, which
// refers to AC_00031001.
const char* const kTail =
    R"(        <audioStreamFormat audioStreamFormatID="AS_00011001" audioStreamFormatName="PCM_RoomCentricLeft" formatDefinition="PCM" formatLabel="0001">
          <audioChannelFormatIDRef>AC_00011001</audioChannelFormatIDRef>
          <audioPackFormatIDRef>AP_00011001</audioPackFormatIDRef>
          <audioTrackFormatIDRef>AT_00011001_01</audioTrackFormatIDRef>
        </audioStreamFormat>
        <audioStreamFormat audioStreamFormatID="AS_00011002" audioStreamFormatName="PCM_RoomCentricRight" formatDefinition="PCM" formatLabel="0001">
          <audioChannelFormatIDRef>AC_00011002</audioChannelFormatIDRef>
          <audioPackFormatIDRef>AP_00011001</audioPackFormatIDRef>
          <audioTrackFormatIDRef>AT_00011002_01</audioTrackFormatIDRef>
        </audioStreamFormat>
        <audioStreamFormat audioStreamFormatID="AS_00031001" audioStreamFormatName="PCM_Sphyr_Obj_1" formatDefinition="PCM" formatLabel="0001">
          <audioChannelFormatIDRef>AC_00031001</audioChannelFormatIDRef>
          <audioPackFormatIDRef>AP_00031001</audioPackFormatIDRef>
          <audioTrackFormatIDRef>AT_00031001_01</audioTrackFormatIDRef>
        </audioStreamFormat>
        <audioTrackFormat audioTrackFormatID="AT_00011001_01" audioTrackFormatName="PCM_RoomCentricLeft" formatDefinition="PCM" formatLabel="0001">
          <audioStreamFormatIDRef>AS_00011001</audioStreamFormatIDRef>
        </audioTrackFormat>
        <audioTrackFormat audioTrackFormatID="AT_00011002_01" audioTrackFormatName="PCM_RoomCentricRight" formatDefinition="PCM" formatLabel="0001">
          <audioStreamFormatIDRef>AS_00011002</audioStreamFormatIDRef>
        </audioTrackFormat>
        <audioTrackFormat audioTrackFormatID="AT_00031001_01" audioTrackFormatName="PCM_Sphyr_Obj_1" formatDefinition="PCM" formatLabel="0001">
          <audioStreamFormatIDRef>AS_00031001</audioStreamFormatIDRef>
        </audioTrackFormat>
        <audioTrackUID UID="ATU_00000001" bitDepth="24" sampleRate="48000">
          <audioTrackFormatIDRef>AT_00011001_01</audioTrackFormatIDRef>
          <audioPackFormatIDRef>AP_00011001</audioPackFormatIDRef>
        </audioTrackUID>
        <audioTrackUID UID="ATU_00000002" bitDepth="24" sampleRate="48000">
          <audioTrackFormatIDRef>AT_00011002_01</audioTrackFormatIDRef>
          <audioPackFormatIDRef>AP_00011001</audioPackFormatIDRef>
        </audioTrackUID>
        <audioTrackUID UID="ATU_00000003" bitDepth="24" sampleRate="48000">
          <audioTrackFormatIDRef>AT_00031001_01</audioTrackFormatIDRef>
          <audioPackFormatIDRef>AP_00031001</audioPackFormatIDRef>
        </audioTrackUID>
      </audioFormatExtended>
    </format>
  </coreMetadata>
</ebuCoreMain>
)";

// Writes the small master's object the way the storage does: either one
// block of defaults over the whole length, or one block per event.
std::string writeSmallMaster(bool withEvents) {
    // The channel format has to lie between beginDocument and finishDocument, because its text
    // belongs between kHead and kTail.
    std::ostringstream out;
    AdmXmlWriter writer(smallMaster(), &out);
    writer.beginDocument();
    writer.beginChannelFormat("ATU_00000003");
    if (!withEvents) {
        writer.beginBlockFormat("ATU_00000003", "00:00:00.00000", "00:00:02.00000");
        writer.endBlockFormat();
    } else {
        writer.beginBlockFormat("ATU_00000003", "00:00:00.00000", "00:00:01.00000");
        // Setters only store a pending value; the block's child lines are written by
        // endBlockFormat. The order of the setter calls therefore does not decide the order of the
        // lines.
        writer.setX(-0.5);
        writer.setY(1.0);
        writer.endBlockFormat();
        // Starts where the first block ends, so that the two blocks of one second fill the
        // object's two seconds.
        writer.beginBlockFormat("ATU_00000003", "00:00:01.00000", "00:00:01.00000");
        writer.setX(0.25);
        writer.setY(-0.125);
        writer.setZ(0.75);
        // A gain of -6 dB as a linear factor, 10^(-6/20). With ten decimals it is written as
        // 0.5011872336.
        writer.setGain(0.50118723362727224);
        writer.setDiffuse(1);
        writer.setSize(0.3);
        writer.setChannelLock(1);
        // 1000 samples at 48 kHz, given in seconds: 0.0208333..., written with six decimals as
        // 0.020833.
        writer.setInterpolationLength(1000.0 / 48000.0);
        writer.setZoneExclusion(0, 0);
        writer.setImportance(7);
        writer.endBlockFormat();
    }
    writer.endChannelFormat();
    writer.finishDocument();
    return out.str();
}

// A locale whose numbers would read 48.000,5 if any stream used it.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with value 3, not the digit: groups of three digits, which turns 48000 into
    // 48.000.
    std::string do_grouping() const override { return "\3"; }
};

// Replaces the global C++ locale for as long as the object lives. The destructor puts the old one
// back even when a test returns early, so the tests that run later are not affected.
class GlobalLocale {
public:
    // std::locale::global returns the locale it replaces, which is the one to restore.
    explicit GlobalLocale(const std::locale& locale) : previous(std::locale::global(locale)) {}
    ~GlobalLocale() { std::locale::global(previous); }

private:
    std::locale previous;
};

// The child lines of one block written after the given setter calls.
std::string blockChildren(const std::function<void(AdmXmlWriter&)>& set) {
    // Runs one block on a fresh writer, so no pending value can pass from one case to the next.
    // The result has tabs for indentation, so callers compare it with tabbed text.
    std::ostringstream out;
    AdmXmlWriter writer(smallMaster(), &out);
    // No document or channel format has been begun: the track UID is looked up in the master given
    // to the constructor, which is enough for a block.
    writer.beginBlockFormat("ATU_00000003", "00:00:00.00000", "00:00:01.00000");
    // Drops the block's start tag. Anything a setter wrote by itself would stay in the stream and
    // show up in the result.
    out.str("");
    set(writer);
    writer.endBlockFormat();
    const std::string text = out.str();
    const std::string end = tabbed("          </audioBlockFormat>\n");
    // The text must end with the block's end tag. When it is shorter than that tag, the
    // subtraction would wrap around, so the whole text is compared instead and the check fails
    // with a readable message.
    EXPECT_EQ(text.size() >= end.size() ? text.substr(text.size() - end.size()) : text, end);
    // The min keeps the unsigned length from wrapping when the text is shorter than the end tag;
    // the result is then empty.
    return text.substr(0, text.size() - std::min(text.size(), end.size()));
}

// The lines of a block without pending values, still indented with spaces. Expected texts built
// from it have to go through tabbed.
const char* const kDefaultChildren = R"(            <cartesian>1</cartesian>
            <position coordinate="X">0.0000000000</position>
            <position coordinate="Y">0.0000000000</position>
            <jumpPosition interpolationLength="0.000000">1</jumpPosition>
)";

// The default children with extra lines before and after jumpPosition.
std::string defaultsWith(const std::string& beforeJump, const std::string& afterJump) {
    // Splits the defaults at the indentation of the jumpPosition line, so that the inserted text
    // falls between whole lines. Each inserted piece must bring its own indentation and newline.
    const std::string defaults = kDefaultChildren;
    const std::size_t jump = defaults.find("            <jumpPosition");
    return defaults.substr(0, jump) + beforeJump + defaults.substr(jump) + afterJump;
}

const std::string kZoneStart = "            <zoneExclusion>\n";
const std::string kZoneEnd = "            </zoneExclusion>\n";
// Each zone's line by name, without indentation or newline, which zoneExclusion adds. Left and
// right zones mirror each other in X: ZM2L spans -1 to -0.758060 and ZM2R spans 0.758060 to 1.
const std::map<std::string, std::string> kZoneLines = {
    {"ZM1",
     R"(<zone maxX="1.000000" maxY="-0.419340" maxZ="0.499000" minX="-1.000000" minY="-1.000000" minZ="-0.499000">ZM1</zone>)"},
    {"ZM2L",
     R"(<zone maxX="-0.758060" maxY="0.838710" maxZ="0.499000" minX="-1.000000" minY="-0.419340" minZ="-0.499000">ZM2L</zone>)"},
    {"ZM2R",
     R"(<zone maxX="1.000000" maxY="0.838710" maxZ="0.499000" minX="0.758060" minY="-0.419340" minZ="-0.499000">ZM2R</zone>)"},
    {"ZM3L",
     R"(<zone maxX="-0.161290" maxY="1.000000" maxZ="0.499000" minX="-1.000000" minY="0.500000" minZ="-0.499000">ZM3L</zone>)"},
    {"ZM3R",
     R"(<zone maxX="1.000000" maxY="1.000000" maxZ="0.499000" minX="0.161290" minY="0.500000" minZ="-0.499000">ZM3R</zone>)"},
    {"ZM3Lss",
     R"(<zone maxX="-0.516110" maxY="0.499990" maxZ="0.499000" minX="-1.000000" minY="-0.707000" minZ="-0.499000">ZM3Lss</zone>)"},
    {"ZM3Rss",
     R"(<zone maxX="1.000000" maxY="0.499990" maxZ="0.499000" minX="0.516110" minY="-0.707000" minZ="-0.499000">ZM3Rss</zone>)"},
    {"ZM4",
     R"(<zone maxX="1.000000" maxY="0.838710" maxZ="0.499000" minX="-1.000000" minY="-1.000000" minZ="-0.499000">ZM4</zone>)"},
    {"ZM5",
     R"(<zone maxX="1.000000" maxY="1.000000" maxZ="0.499000" minX="-1.000000" minY="0.500000" minZ="-0.499000">ZM5</zone>)"},
    {"ZB",
     R"(<zone maxX="1.000000" maxY="1.000000" maxZ="-0.499500" minX="-1.000000" minY="-1.000000" minZ="-1.000000">ZB</zone>)"},
    {"ZT",
     R"(<zone maxX="1.000000" maxY="1.000000" maxZ="1.000000" minX="-1.000000" minY="-1.000000" minZ="0.499500">ZT</zone>)"},
};

// Keeps the order of the names given, as the writer's order is part of the comparison. An empty
// list gives just the start and end tags, and a name not in the table makes at() throw.
std::string zoneExclusion(const std::vector<std::string>& zones) {
    std::string text = kZoneStart;
    for (const std::string& zone : zones) text += "              " + kZoneLines.at(zone) + "\n";
    return text + kZoneEnd;
}

}  // namespace

TEST(AdmXmlWriterTest, SmallMasterIsWrittenExactly) {
    EXPECT_EQ(writeSmallMaster(false), tabbed(std::string(kHead) + kObjectWithoutEvents + kTail));
    EXPECT_EQ(writeSmallMaster(true), tabbed(std::string(kHead) + kObjectWithEvents + kTail));
}

TEST(AdmXmlWriterTest, OutputIgnoresTheGlobalLocale) {
    // The locale owns the new facet and deletes it. This object has to exist before
    // writeSmallMaster runs, because a string stream takes the global locale at the moment it is
    // constructed.
    const GlobalLocale comma(std::locale(std::locale::classic(), new CommaDecimals));
    EXPECT_EQ(writeSmallMaster(true), tabbed(std::string(kHead) + kObjectWithEvents + kTail));
}

// A block whose numbers are all -DBL_MAX, as "%f" writes them, beside every
// optional line.
std::string longestChildren() {
    // -DBL_MAX has 309 digits before the point, so "%.10f" gives 1 + 309 + 1 + 10 = 321
    // characters, which fit the 400 with the terminator.
    auto number = [](const char* format) {
        char text[400];
        std::snprintf(text, sizeof text, format, -DBL_MAX);
        return std::string(text);
    };
    auto line = [](const std::string& open, const std::string& value, const std::string& close) {
        return "            " + open + value + close + "\n";
    };
    // Positions, gain and size are written with ten decimals; the interpolation length is the one
    // long number with six.
    const std::string ten = number("%.10f");
    return line("<cartesian>", "1", "</cartesian>") + line("<position coordinate=\"X\">", ten, "</position>") +
           line("<position coordinate=\"Y\">", ten, "</position>") +
           line("<position coordinate=\"Z\">", ten, "</position>") + line("<gain>", ten, "</gain>") +
           line("<diffuse>", "1.000000", "</diffuse>") + line("<width>", ten, "</width>") +
           line("<height>", ten, "</height>") + line("<depth>", ten, "</depth>") +
           line("<channelLock>", "1", "</channelLock>") +
           line("<jumpPosition interpolationLength=\"", number("%.6f"), "\">1</jumpPosition>") +
           zoneExclusion({"ZM2L", "ZM2R", "ZB", "ZT"}) + line("<importance>", "4294967295", "</importance>");
}

// Each case names its setter calls and the child lines they must give. Together they fix when an
// optional line appears, in what order, and what happens to values out of the ordinary.
TEST(AdmXmlWriterTest, BlockChildrenFollowThePendingValues) {
    struct Case {
        const char* what;
        std::function<void(AdmXmlWriter&)> set;
        std::string expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"defaults", [](AdmXmlWriter&) {}, kDefaultChildren},
        {"values equal to the defaults",
         [](AdmXmlWriter& w) {
             // Setting a default explicitly is the same as not setting it: the optional lines
             // depend on the value, not on whether the setter was called.
             w.setZ(0.0);
             w.setGain(1.0);
             w.setSize(0.0);
             w.setDiffuse(0);
             w.setChannelLock(0);
             w.setImportance(10);
             // Zone 5 with elevation enabled excludes nothing, so no zoneExclusion element is
             // written at all. With elevation disabled the same zone writes ZB and ZT, as a later
             // case shows.
             w.setZoneExclusion(5, 1);
         },
         kDefaultChildren},
        {"non-finite values are written as their defaults",
         [=](AdmXmlWriter& w) {
             // NaN and both infinities are covered, because "%f" formatting would otherwise put
             // words such as "nan" or "inf" into the document.
             w.setX(nan);
             w.setY(inf);
             w.setZ(-inf);
             w.setGain(nan);
             w.setSize(inf);
             w.setInterpolationLength(nan);
         },
         kDefaultChildren},
        {"a non-finite value replaces an earlier one",
         [=](AdmXmlWriter& w) {
             w.setX(0.5);
             // The NaN does not leave the earlier 0.5 standing; X goes back to 0.
             w.setX(nan);
         },
         kDefaultChildren},
        {"negative z, zero gain, size -1000",
         [](AdmXmlWriter& w) {
             // Zero gain is written because the default is 1, and a finite size is written as it
             // is, with no clamping of -1000 to a range.
             w.setZ(-1.0);
             w.setGain(0.0);
             w.setSize(-1000.0);
         },
         R"(            <cartesian>1</cartesian>
            <position coordinate="X">0.0000000000</position>
            <position coordinate="Y">0.0000000000</position>
            <position coordinate="Z">-1.0000000000</position>
            <gain>0.0000000000</gain>
            <width>-1000.0000000000</width>
            <height>-1000.0000000000</height>
            <depth>-1000.0000000000</depth>
            <jumpPosition interpolationLength="0.000000">1</jumpPosition>
)"},
        {"every number at its longest, with every optional line",
         [](AdmXmlWriter& w) {
             // The loop over member pointers compiles only while the six setters share one
             // signature, since the braced list needs a single element type.
             for (auto set : {&AdmXmlWriter::setX, &AdmXmlWriter::setY, &AdmXmlWriter::setZ, &AdmXmlWriter::setGain,
                              &AdmXmlWriter::setSize, &AdmXmlWriter::setInterpolationLength})
                 (w.*set)(-DBL_MAX);
             w.setDiffuse(1);
             w.setChannelLock(1);
             w.setZoneExclusion(1, 0);
             // The largest 32-bit value, which must be printed as unsigned and not as -1.
             w.setImportance(4294967295u);
         },
         longestChildren()},
        {"any non-zero flag writes 1", [](AdmXmlWriter& w) { w.setChannelLock(7); },
         defaultsWith("            <channelLock>1</channelLock>\n", "")},
        {"importance 0", [](AdmXmlWriter& w) { w.setImportance(0); },
         defaultsWith("", "            <importance>0</importance>\n")},
        {"zone 5 without elevation", [](AdmXmlWriter& w) { w.setZoneExclusion(5, 0); },
         defaultsWith("", zoneExclusion({"ZB", "ZT"}))},
        {"zone 0", [](AdmXmlWriter& w) { w.setZoneExclusion(0, 1); }, defaultsWith("", zoneExclusion({"ZM1"}))},
        {"zone 1 without elevation", [](AdmXmlWriter& w) { w.setZoneExclusion(1, 0); },
         defaultsWith("", zoneExclusion({"ZM2L", "ZM2R", "ZB", "ZT"}))},
        {"zone 2", [](AdmXmlWriter& w) { w.setZoneExclusion(2, 1); },
         defaultsWith("", zoneExclusion({"ZM3L", "ZM3R", "ZM3Lss", "ZM3Rss"}))},
        {"zone 3", [](AdmXmlWriter& w) { w.setZoneExclusion(3, 1); }, defaultsWith("", zoneExclusion({"ZM4"}))},
        {"zone 4 and importance",
         [](AdmXmlWriter& w) {
             // Both lines follow jumpPosition, the zones before the importance.
             w.setZoneExclusion(4, 1);
             w.setImportance(3);
         },
         defaultsWith("", zoneExclusion({"ZM5"}) + "            <importance>3</importance>\n")},
        {"an unknown zone writes no zone line", [](AdmXmlWriter& w) { w.setZoneExclusion(9, 1); },
         defaultsWith("", zoneExclusion({}))},
    };
    // The case's text is added to a failure message, since every case fails on this same line.
    for (const Case& c : cases) EXPECT_EQ(blockChildren(c.set), tabbed(c.expected)) << c.what;
}

// Pending values have to be at their defaults in a new writer and again in the block after one
// that changed them.
TEST(AdmXmlWriterTest, PendingValuesStartAndRestartAtTheDefaults) {
    std::ostringstream out;
    AdmXmlWriter writer(smallMaster(), &out);
    // Ends a block that was never begun: the children are still written, which shows the values
    // the constructor set.
    writer.endBlockFormat();
    EXPECT_EQ(out.str(), tabbed(std::string(kDefaultChildren) + "          </audioBlockFormat>\n"));
    writer.beginBlockFormat("ATU_00000003", "00:00:00.00000", "00:00:01.00000");
    writer.setX(0.5);
    writer.setZoneExclusion(0, 0);
    writer.setImportance(2);
    writer.endBlockFormat();
    // X, zone and importance of the previous block must not reappear in this one. The stream is
    // emptied after its start tag, so only the children and the end tag are compared.
    writer.beginBlockFormat("ATU_00000003", "00:00:01.00000", "00:00:01.00000");
    out.str("");
    writer.endBlockFormat();
    EXPECT_EQ(out.str(), tabbed(std::string(kDefaultChildren) + "          </audioBlockFormat>\n"));
}

TEST(AdmXmlWriterTest, BlockIdsCountPerChannelFormat) {
    AdmContentInfo info(48000.0, 24);
    // Eleven objects are needed to tell hexadecimal from decimal numbering: the last one gets
    // ATU_0000000b and AO_100b.
    for (int i = 1; i <= 11; ++i) {
        char uid[16];
        std::snprintf(uid, sizeof uid, "ATU_%08x", i);
        char objectId[16];
        std::snprintf(objectId, sizeof objectId, "AO_%04x", 0x1000 + i);
        info.objects.push_back(AdmObjectInfo(objectId, uid, "", "", "", ""));
    }
    std::ostringstream out;
    AdmXmlWriter writer(info, &out);
    // Returns just the start tag of the block it begins, as the stream is emptied first. The empty
    // duration is still written as duration="", unlike the empty timecodes of a programme or an
    // object, whose attributes are left out.
    auto blockStart = [&](const std::string& uid) {
        out.str("");
        writer.beginBlockFormat(uid, "00:00:00.00000", "");
        return out.str();
    };
    writer.beginChannelFormat("ATU_00000001");
    EXPECT_EQ(blockStart("ATU_00000001"),
              tabbed("          <audioBlockFormat audioBlockFormatID=\"AB_00031001_00000001\" "
                     "rtime=\"00:00:00.00000\" duration=\"\">\n"));
    // Begins blocks 2 to 16, so the next one is number 17, which is 00000011 in hexadecimal.
    for (int i = 2; i < 17; ++i) blockStart("ATU_00000001");
    EXPECT_NE(blockStart("ATU_00000001").find("\"AB_00031001_00000011\""), std::string::npos);

    out.str("");
    // The eleventh object has a hexadecimal ID, AC_0003100b, but a decimal name, Sphyr_Obj_11.
    writer.beginChannelFormat("ATU_0000000b");
    EXPECT_EQ(out.str(), tabbed("        <audioChannelFormat audioChannelFormatID=\"AC_0003100b\" "
                                "audioChannelFormatName=\"Sphyr_Obj_11\" typeDefinition=\"Objects\" "
                                "typeLabel=\"0003\">\n"));
    // Beginning another channel format has set the block counter back to 1.
    EXPECT_NE(blockStart("ATU_0000000b").find("\"AB_0003100b_00000001\""), std::string::npos);
    // The block ID follows the track UID passed, the counter the channel begun.
    EXPECT_NE(blockStart("ATU_00000002").find("\"AB_00031002_00000002\""), std::string::npos);
    // The counter has gone on through the block of the other track, so this is the third block
    // since the channel format was begun.
    EXPECT_NE(blockStart("ATU_0000000b").find("\"AB_0003100b_00000003\""), std::string::npos);
}

TEST(AdmXmlWriterTest, BeginCallsWithoutALinkThrowAndWriteNothing) {
    std::ostringstream out;
    AdmXmlWriter writer(smallMaster(), &out);
    writer.beginDocument();
    // Drops the head, so that any text written before one of the exceptions would be seen below.
    out.str("");
    // A bed channel has no Objects channel format.
    for (const char* uid : {"ATU_00000001", "ATU_00000009", ""})
        EXPECT_THROW(writer.beginChannelFormat(uid), std::runtime_error) << uid;
    EXPECT_THROW(writer.beginBlockFormat("ATU_00000009", "00:00:00.00000", "00:00:01.00000"), std::runtime_error);
    EXPECT_EQ(out.str(), "");
    // The exception itself is already demanded above for this same UID; here the message has to
    // name it.
    try {
        writer.beginChannelFormat("ATU_00000009");
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("ATU_00000009"), std::string::npos) << error.what();
    }
}

TEST(AdmXmlWriterTest, NamesAreEscaped) {
    AdmContentInfo info = smallMaster();
    // Carriage return and line feed must become character references, because an XML parser turns
    // raw ones inside an attribute value into spaces.
    info.beds[0].name = "Bed \"A\"\r\n";
    info.beds[0].contentName = "Music & Effects";
    info.objects[0].name = "Bird & <Bee>\n";
    info.objects[0].contentName = "it's";
    std::ostringstream out;
    AdmXmlWriter writer(info, &out);
    writer.beginDocument();
    const std::string text = out.str();
    for (const char* expected :
         {"audioContentName=\"Music &amp; Effects\"", "audioContentName=\"it&apos;s\"",
          "audioObjectName=\"Bed &quot;A&quot;&#xD;&#xA;\"", "audioObjectName=\"Bird &amp; &lt;Bee&gt;&#xA;\""})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

TEST(AdmXmlWriterTest, EmptyTimecodesLeaveTheirAttributesOut) {
    AdmContentInfo info = smallMaster();
    info.start.clear();
    info.end.clear();
    info.objects[0].start.clear();
    info.objects[0].duration.clear();
    std::ostringstream out;
    AdmXmlWriter writer(info, &out);
    writer.beginDocument();
    const std::string text = out.str();
    // The tag closes straight after the name, which shows that neither start nor end was written,
    // not even as an empty attribute.
    EXPECT_NE(text.find("<audioProgramme audioProgrammeID=\"APR_1001\" audioProgrammeName=\"Sphyr_Master\">\n"),
              std::string::npos);
    EXPECT_NE(text.find("<audioObject audioObjectID=\"AO_1002\" audioObjectName=\"Fly-by\">\n"), std::string::npos);
}

namespace {

// A string buffer that counts the flushes reaching it and, once refusing,
// takes no more text.
class CountingBuffer : public std::stringbuf {
public:
    int syncs = 0;
    bool refusing = false;

protected:
    // Reached through the stream's flush or a direct pubsync on the buffer; a count of calls shows
    // flushes even when no text is pending.
    int sync() override {
        ++syncs;
        return std::stringbuf::sync();
    }
    // Taking fewer characters than offered makes the stream set badbit, so refusing imitates a
    // device that stops accepting data.
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return refusing ? 0 : std::stringbuf::xsputn(text, count);
    }
};

}  // namespace

TEST(AdmXmlWriterTest, FailedStreamEndsWithoutTheTailButIsFlushed) {
    CountingBuffer buffer;
    std::ostream out(&buffer);
    AdmXmlWriter writer(smallMaster(), &out);
    writer.beginDocument();
    writer.beginChannelFormat("ATU_00000003");
    writer.beginBlockFormat("ATU_00000003", "00:00:00.00000", "00:00:02.00000");
    writer.endBlockFormat();
    writer.endChannelFormat();
    // Everything up to the end of the channel format has caused a single flush, which is the base
    // for the count after finishDocument.
    EXPECT_EQ(buffer.syncs, 1);
    // Sets the failure from outside, while the buffer itself would still accept text. A missing
    // tail is therefore the writer's doing and not the buffer's.
    out.setstate(std::ios::failbit);
    writer.finishDocument();
    // Text written before the failure still gets flushed, though the stream is no longer good.
    EXPECT_EQ(buffer.syncs, 2);
    EXPECT_EQ(buffer.str(), tabbed(std::string(kHead) + kObjectWithoutEvents));
}

TEST(AdmXmlWriterTest, StreamFailingInTheTailIsStillFlushed) {
    CountingBuffer buffer;
    std::ostream out(&buffer);
    AdmXmlWriter writer(smallMaster(), &out);
    writer.beginDocument();
    // The head has been accepted; from here on the tail's text is turned away, so the failure
    // arises inside finishDocument.
    buffer.refusing = true;
    writer.finishDocument();
    EXPECT_TRUE(out.bad());
    // One flush over both calls, although the stream went bad in between.
    EXPECT_EQ(buffer.syncs, 1);
}
