/*
 * Feeds zoneExclusion lists to the ADM parser and checks the zone index and elevation value it
 * hands on. run() wraps a list in one object block, parses it and returns the recorded values.
 * Matching goes by the six coordinates of a box against the presets, not by the zone's name; names
 * matter in validation mode, where unknown ones become findings.
 */
#include "adm/ZoneExclusionParser.h"

#include "ParserTestSupport.h"
#include "adm/AdmExceptions.h"
#include "adm/ZonePresets.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace sphyr_storage_adm {
namespace {

using sphyr_test::objectBlock;
using sphyr_test::objectMaster;
using Lines = std::vector<std::string>;

std::string number(float value) {
    // 64 characters are enough: the largest float has 39 digits before the point, so %f needs 46
    // and the terminator, one more with a sign.
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

// A zone line as the writer writes it: six decimals, max before min.
std::string zoneLine(const ZonePreset& box, const std::string& name) {
    return "<zone maxX=\"" + number(box.maxX) + "\" maxY=\"" + number(box.maxY) + "\" maxZ=\"" + number(box.maxZ) +
           "\" minX=\"" + number(box.minX) + "\" minY=\"" + number(box.minY) + "\" minZ=\"" + number(box.minZ) +
           "\">" + name + "</zone>";
}

std::string preset(const char* name) {
    return zoneLine(zonePreset(name), name);
}

class ZoneExclusion : public sphyr_test::ParserTest {
protected:
    ZoneExclusion() { content(objectMaster(objectBlock(""))); }

    // Parses with whatever parser the fixture holds at the moment, so a test can swap it first.
    Lines run(const std::string& zones) {
        useAxml(objectMaster(objectBlock("<zoneExclusion>" + zones + "</zoneExclusion>")));
        sphyr_test::RecordingHandler handler;
        parser->parseMetadata(&handler, nullptr, nullptr, false);
        return handler.values();
    }
};

TEST_F(ZoneExclusion, ListsBecomeAZoneIndexAndElevation) {
    ZonePreset shifted = zonePreset("ZM1");
    // The maxY of ZM1 is -0.41934, so -0.4 is a near miss and must not match.
    shifted.maxY = -0.4f;
    struct Case {
        std::string zones;
        Lines values;
    };
    // zone 5 is the result when no set is complete, as for ZM2R without ZM2L or three of the four
    // ZM3 boxes; elevation 0 needs both ZB and ZT. In these rows a complete set of several boxes
    // beats a single box, so ZM1 with both ZM2 boxes gives 1, and of two single boxes the lower
    // index wins, so ZM5 with ZM4 gives 3.
    const Case cases[] = {
        {"", {"zone 5"}},
        {preset("ZM1"), {"zone 0"}},
        {preset("ZM1") + preset("ZB") + preset("ZT"), {"elevation 0", "zone 0"}},
        {preset("ZB") + preset("ZT"), {"elevation 0", "zone 5"}},
        {preset("ZB"), {"zone 5"}},
        {preset("ZT") + preset("ZM5"), {"zone 4"}},
        {preset("ZM2L") + preset("ZM2R"), {"zone 1"}},
        {preset("ZM1") + preset("ZM2L") + preset("ZM2R"), {"zone 1"}},
        {preset("ZM2R"), {"zone 5"}},
        {preset("ZM3L") + preset("ZM3R") + preset("ZM3Lss") + preset("ZM3Rss"), {"zone 2"}},
        {preset("ZM4") + preset("ZM3L") + preset("ZM3R") + preset("ZM3Lss") + preset("ZM3Rss"), {"zone 2"}},
        {preset("ZM3L") + preset("ZM3R") + preset("ZM3Lss") + preset("ZB"), {"zone 5"}},
        {preset("ZM4"), {"zone 3"}},
        {preset("ZM5"), {"zone 4"}},
        {preset("ZM5") + preset("ZM4"), {"zone 3"}},
        {preset("ZM4") + preset("ZM1"), {"zone 0"}},
        // Boxes are matched exactly; names are not compared.
        {zoneLine(shifted, "ZM1"), {"zone 5"}},
        {zoneLine(zonePreset("ZM1"), "Front"), {"zone 0"}},
        {"<zone maxX=\"1.0\" maxY=\"-0.41934\" maxZ=\"0.499\" minX=\"-1\" minY=\"-1\" minZ=\"-0.499\">ZM1</zone>",
         {"zone 0"}},
        // Values that no float equals, or that only saturate to one.
        {"<zone maxX=\"inf\" maxY=\"-0.41934\" maxZ=\"0.499\" minX=\"-1\" minY=\"-1\" minZ=\"-0.499\">ZM1</zone>",
         {"zone 5"}},
        {"<zone maxX=\"nan\" maxY=\"-0.41934\" maxZ=\"0.499\" minX=\"-1\" minY=\"-1\" minZ=\"-0.499\">ZM1</zone>",
         {"zone 5"}},
        {"<zone maxX=\"1e300\" maxY=\"-0.41934\" maxZ=\"0.499\" minX=\"-1\" minY=\"-1\" minZ=\"-0.499\">ZM1</zone>",
         {"zone 5"}},
        // Another element in the list is an all-zero box.
        {preset("ZM2L") + "<area/>", {"zone 5"}},
        // Elements inside a zone are not zones of their own; each end tag in
        // it adds the zone's box once more.
        {zoneLine(zonePreset("ZM2L"), "ZM2L<zone/>") + preset("ZM2R"), {"zone 1"}},
        {zoneLine(zonePreset("ZM2L"),
                  "ZM2L<zone maxX=\"1\" maxY=\"1\" maxZ=\"1\" minX=\"0\" minY=\"0\" minZ=\"0\"/>") +
             preset("ZM2R"),
         {"zone 1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.zones), c.values) << c.zones;
}

TEST_F(ZoneExclusion, UnknownZoneNamesAreFindingsInValidationMode) {
    struct Case {
        std::string zones;
        int code;
        Lines findings;
    };
    const std::string prefix = "Block format AB_00031001_00000001 has unrecognized zone named ";
    // The boxes here are known ones, so only names can raise findings. Two bad names still give
    // the one code 10, and names are compared with case, so zb fails. Text split by a comment or a
    // nested element is joined before the comparison.
    const Case cases[] = {
        {preset("ZM1") + preset("ZB") + zoneLine(zonePreset("ZT"), "ZM6"), 0, {}},
        {zoneLine(zonePreset("ZM1"), "Front") + zoneLine(zonePreset("ZB"), "zb"),
         10,
         {prefix + "'Front'", prefix + "'zb'"}},
        {zoneLine(zonePreset("ZM1"), "Z<!-- c -->M1"), 0, {}},
        {zoneLine(zonePreset("ZM1"), "Z<b>M</b>1"), 0, {}},
    };
    for (const Case& c : cases) {
        // A new parser for each row, so that no validation code carries over from the row before;
        // content() then has to run again for it.
        parser = std::make_unique<Parser>(sys);
        content(objectMaster(objectBlock("")));
        setValidation(true);
        messages.clear();
        run(c.zones);
        EXPECT_EQ(parser->validationCode(), c.code) << c.zones;
        EXPECT_EQ(textsOf("ADM validation"), c.findings) << c.zones;
    }
    // The same unknown name without validation mode: the box still gives zone 0 and nothing is
    // reported.
    parser = std::make_unique<Parser>(sys);
    content(objectMaster(objectBlock("")));
    messages.clear();
    EXPECT_EQ(run(zoneLine(zonePreset("ZM1"), "Front")), Lines{"zone 0"});
    EXPECT_EQ(parser->validationCode(), 0);
    EXPECT_TRUE(textsOf("ADM validation").empty());
}

TEST_F(ZoneExclusion, BadZoneAttributesThrow) {
    struct Case {
        std::string zone;
        std::string message;
    };
    // In the last row maxZ is bad and minZ is missing; the bad number is reported, so the maxima
    // are converted before minZ is looked up.
    const Case cases[] = {
        {"<zone maxX=\"1\" maxY=\"1\" minX=\"-1\" minY=\"-1\" minZ=\"-1\">ZM1</zone>",
         "Missing required XML element attribute"},
        {"<zone maxX=\"1\" maxY=\"1\" maxZ=\"high\" minX=\"-1\" minY=\"-1\" minZ=\"-1\">ZM1</zone>",
         "Expecting a floating point number"},
        // The three maxima are all read before any is converted.
        {"<zone maxY=\"1\" maxZ=\"high\" minX=\"-1\" minY=\"-1\" minZ=\"-1\">ZM1</zone>",
         "Missing required XML element attribute"},
        {"<zone maxX=\"1\" maxY=\"1\" maxZ=\"high\" minX=\"-1\" minY=\"-1\">ZM1</zone>",
         "Expecting a floating point number"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sphyr_test::failureOf([&] { run(c.zone); }), "InvalidDocumentFormat: " + c.message) << c.zone;
    }
}

}  // namespace
}  // namespace sphyr_storage_adm
