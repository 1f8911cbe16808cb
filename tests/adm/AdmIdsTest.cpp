/*
 * Pins the text form of ADM IDs both ways: generators build an ID from numbers, splitAdmId cuts
 * one into its prefix and hex fields, and decodeAudioObjectIndex turns an object ID into a
 * zero-based index. Object numbers start at 1, so index i is generated as i + 1 and decodes back
 * to i. The tables give an input and its full expected result per row.
 */
#include "adm/AdmIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <locale>
#include <string>

namespace sphyr_storage_adm {
namespace {

// A kind without a type label: its IDs carry type 0000, as in AP_00001001.
const auto kNone = static_cast<ChannelKind>(7);

TEST(AdmIds, GeneratorsWriteLowerCaseZeroFilledFields) {
    struct Case {
        std::function<std::string()> make;
        std::string expected;
    };
    // Field widths are minimums, so 0x12345 at width 2 stays X_12345. Object IDs set the bit
    // 0x1000 rather than add it: 0x1001 stays 1001 and 0xabcd becomes bbcd. The index in
    // composeBlockFormatId is not padded (1 and 0xa give 0001a), and makeIndexedName writes its
    // number as signed, so 0xFFFFFFFF gives N-1.
    const Case cases[] = {
        {[] { return makeAudioProgrammeId(1); }, "APR_1001"},
        {[] { return makeAudioContentId(1); }, "ACO_1001"},
        {[] { return makeAudioObjectId(0); }, "AO_1000"},
        {[] { return makeAudioObjectId(0x1001); }, "AO_1001"},
        {[] { return makeAudioObjectId(0xabcd); }, "AO_bbcd"},
        {[] { return makeAudioPackFormatId(ChannelKind::DirectSpeakers, 0x1001); }, "AP_00011001"},
        {[] { return makeAudioChannelFormatId(ChannelKind::Objects, 0x100a); }, "AC_0003100a"},
        {[] { return makeAudioStreamFormatId(ChannelKind::Objects, 0x1002); }, "AS_00031002"},
        {[] { return makeAudioPackFormatId(kNone, 0x1001); }, "AP_00001001"},
        {[] { return makeAudioTrackFormatId(ChannelKind::Objects, 0x1001, 1); }, "AT_00031001_01"},
        {[] { return makeAudioTrackFormatId(ChannelKind::DirectSpeakers, 0x1001, 0x100); }, "AT_00011001_100"},
        {[] { return makeAudioTrackUid(1); }, "ATU_00000001"},
        {[] { return makeAudioTrackUid(0x1234abcd); }, "ATU_1234abcd"},
        {[] { return makeAdmId("X", 0x12345, 2, 0, 0); }, "X_12345"},
        {[] { return makeAdmId("X", 1, 0, 2, 3); }, "X_1_002"},
        {[] { return makeIndexedName("Sphyr_Bed_", 1); }, "Sphyr_Bed_1"},
        {[] { return makeIndexedName("N", 0xFFFFFFFFu); }, "N-1"},
        {[] { return composeBlockFormatId("AB_", 3, 0x1001, 1); }, "AB_00031001_00000001"},
        {[] { return composeBlockFormatId("AB_", 1, 0xa, 0x1b); }, "AB_0001a_0000001b"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.make(), c.expected);
}

TEST(AdmIds, TypeLabelOfEachKind) {
    EXPECT_EQ(typeLabelForKind(ChannelKind::Objects), "0003");
    EXPECT_EQ(typeLabelForKind(ChannelKind::DirectSpeakers), "0001");
    EXPECT_EQ(typeLabelForKind(kNone), "");
}

// A global locale that groups digits must not leak into IDs or names.
struct GroupingPunct : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\1"; }
};

TEST(AdmIds, IgnoreTheGlobalLocale) {
    // Streams take the global locale when they are built, and this one would group by single
    // digits: 1,2,3,4,5. The locale owns the new facet and deletes it.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
    std::string name = makeIndexedName("Sphyr_Bed_", 12345);
    std::string uid = makeAudioTrackUid(0x12345678);
    std::locale::global(previous);
    EXPECT_EQ(name, "Sphyr_Bed_12345");
    EXPECT_EQ(uid, "ATU_12345678");
}

TEST(AdmIds, SplitSetsTheMatchedFields) {
    constexpr std::uint32_t kUnset = 0xFFFFFFFFu;
    struct Case {
        std::string id;
        std::string prefix;
        std::uint32_t typeCode, index, counter;
    };
    // Two characters form the prefix, then come four digits of type, four of index and a counter.
    // AO_1001 has one group of four, so 0x1001 lands in typeCode; APR_1001 has no underscore in
    // third place, so no number is read.
    const Case cases[] = {
        {"AT_00031001_01", "AT", 3, 0x1001, 1},          {"AC_00011001", "AC", 1, 0x1001, kUnset},
        {"AO_1001", "AO", 0x1001, kUnset, kUnset},       {"APR_1001", "AP", kUnset, kUnset, kUnset},
        {"AB_0003100A_0000001F", "AB", 3, 0x100a, 0x1f}, {"", "keep", kUnset, kUnset, kUnset},
        {"A", "keep", kUnset, kUnset, kUnset},           {"AB", "AB", kUnset, kUnset, kUnset},
    };
    for (const Case& c : cases) {
        // The start values tell the outcomes apart: an unmatched number must be set to kUnset,
        // while the prefix of a too short ID is left alone.
        std::string prefix = "keep";
        std::uint32_t typeCode = 0, index = 0, counter = 0;
        splitAdmId(c.id, prefix, typeCode, index, counter);
        EXPECT_EQ(prefix, c.prefix) << c.id;
        EXPECT_EQ(typeCode, c.typeCode) << c.id;
        EXPECT_EQ(index, c.index) << c.id;
        EXPECT_EQ(counter, c.counter) << c.id;
    }
}

TEST(AdmIds, DecodeObjectIndex) {
    struct Case {
        std::string id;
        bool decoded;
        std::uint32_t index;
    };
    // The index is the four-digit number minus 0x1001: AO_100A gives 9 and AO_1fff gives 0xffe. A
    // fifth digit is ignored, while a number below 0x1001, a lower-case prefix, a sign or a space
    // makes decoding fail and leaves 1234 in place.
    const Case cases[] = {
        {"AO_1001", true, 0},      {"AO_100A", true, 9},     {"AO_1fff", true, 0xffe}, {"AO_10011", true, 0},
        {"AO_1000", false, 1234},  {"AO_0fff", false, 1234}, {"ao_1001", false, 1234}, {"", false, 1234},
        {"AO_", false, 1234},      {"AO_-1", false, 1234},   {"AO_-FFF", false, 1234}, {"AO_ 1001", false, 1234},
        {"AO_+1001", false, 1234},
    };
    for (const Case& c : cases) {
        std::uint32_t index = 1234;
        EXPECT_EQ(decodeAudioObjectIndex(c.id, index), c.decoded) << c.id;
        EXPECT_EQ(index, c.index) << c.id;
    }
}

TEST(AdmIds, ObjectIdsDecodeBackToTheirIndex) {
    for (std::uint32_t i : {0u, 1u, 0x7ffu, 0xffeu}) {
        std::uint32_t index = 0xFFFFFFFFu;
        ASSERT_TRUE(decodeAudioObjectIndex(makeAudioObjectId(static_cast<std::uint16_t>(i + 1)), index));
        EXPECT_EQ(index, i);
    }
}

}  // namespace
}  // namespace sphyr_storage_adm
