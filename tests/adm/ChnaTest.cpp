/*
 * Checks the 'chna' table code in three directions: reading a payload into a map from UID to track
 * number, building a payload from a document and a list of UIDs, and validating a payload against
 * the channel count of the 'fmt ' chunk. Input for reading and validating is laid out by local
 * helpers instead of buildChnaPayload, so an error in the builder cannot hide a matching one in
 * the readers. One test then joins the three by validating and reading back a built table. The
 * validation tests run on a host fixture whose recorded messages show what was logged.
 */
#include "adm/Chna.h"

#include "support/HostFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using sphyr_storage_adm::AdmDocument;
using sphyr_storage_adm::AudioTrackUID;
using sphyr_storage_adm::buildChnaPayload;
using sphyr_storage_adm::readChnaUidTable;
using sphyr_storage_adm::validateChna;

namespace {

// One table row as a test states it. The default formats fill their fields of 14 and 11 bytes
// exactly, so a case need only give track and UID.
struct Entry {
    std::uint16_t track;
    std::string uid;
    std::string trackFormat = "AT_00031001_01";
    std::string packFormat = "AP_00031001";
};

// Stores the low byte first: 0x0102 becomes 02 01. The two bytes must already exist, as nothing
// here grows the vector.
void putU16(std::vector<char>& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

// Longer text is cut at width and shorter text leaves the rest of the field as it was, which is
// zero in a new payload. Text that fills the field gets no terminator.
void putText(std::vector<char>& bytes, std::size_t offset, std::size_t width, const std::string& text) {
    for (std::size_t i = 0; i < width && i < text.size(); ++i) bytes[offset + i] = text[i];
}

// A 'chna' payload laid out byte by byte.
std::vector<char> chnaPayload(std::uint16_t numTracks, const std::vector<Entry>& entries) {
    std::vector<char> bytes(4 + 40 * entries.size(), 0);
    // The track count is the caller's and need not agree with the entries, which lets a case
    // declare 3 tracks and supply 2 rows. The entry count always comes from the list.
    putU16(bytes, 0, numTracks);
    putU16(bytes, 2, static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Rows of 40 bytes follow the 4-byte header, so row 1 starts at 44. Within a row the track
        // takes 2 bytes, the UID 12, the track format 14 and the pack format 11, which leaves one
        // zero byte at the end.
        const std::size_t at = 4 + 40 * i;
        putU16(bytes, at, entries[i].track);
        putText(bytes, at + 2, 12, entries[i].uid);
        putText(bytes, at + 14, 14, entries[i].trackFormat);
        putText(bytes, at + 28, 11, entries[i].packFormat);
    }
    return bytes;
}

// The audioTrackUIDs of a stereo bed and one object, as a writer's document
// holds them.
AdmDocument documentWithTracks() {
    AdmDocument document;
    for (const AudioTrackUID& uid : {AudioTrackUID("ATU_00000001", "48000", "24", "AT_00011001_01", "AP_00011001"),
                                     AudioTrackUID("ATU_00000002", "48000", "24", "AT_00011002_01", "AP_00011001"),
                                     AudioTrackUID("ATU_00000003", "48000", "24", "AT_00031001_01", "AP_00031001")})
        document.trackUids[uid.UID] = uid;
    return document;
}

// Pins the helper itself to literal bytes, since the reading and validation cases below rest on
// it. Track 0x0102 has two different bytes, so a swapped order would show.
TEST(ChnaTest, PayloadLayoutMatchesTheChunkFormat) {
    const std::vector<char> bytes = chnaPayload(1, {{0x0102, "ATU_00000001"}});
    const std::vector<unsigned char> expectedStart = {0x01, 0x00, 0x01, 0x00, 0x02, 0x01, 'A', 'T', 'U', '_'};
    ASSERT_EQ(bytes.size(), 44u);
    for (std::size_t i = 0; i < expectedStart.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(bytes[i]), expectedStart[i]) << i;
}

TEST(ChnaTest, ReadsUidTable) {
    struct Case {
        const char* name;
        std::vector<char> payload;
        std::map<std::string, std::uint32_t> expected;
    };
    std::vector<char> trailingAfterNul = chnaPayload(1, {{1, "ATU_1"}});
    // "ATU_1" takes offsets 6 to 10 and its NUL is at 11, so the 'X' lands at 12, inside the UID
    // field but behind the terminator.
    trailingAfterNul[4 + 2 + 6] = 'X';  // after the padding NUL: not part of the UID
    std::vector<char> longerPayload = chnaPayload(1, {{1, "ATU_00000001"}});
    longerPayload.push_back('\x7F');
    // Reading does not judge the numbers: tracks 0 and 65535 come back as they are although the
    // header declares a single track. Range checks belong to validateChna. A table with no entries
    // still counts as readable and gives an empty map.
    const Case cases[] = {
        {"two entries",
         chnaPayload(2, {{1, "ATU_00000001"}, {2, "ATU_00000002"}}),
         {{"ATU_00000001", 1}, {"ATU_00000002", 2}}},
        {"12-character UID has no terminator",
         chnaPayload(1, {{1, "ATU_0000000a", "AT_00031001_01"}}),
         {{"ATU_0000000a", 1}}},
        {"shorter UID stops at NUL", trailingAfterNul, {{"ATU_1", 1}}},
        {"repeated UID keeps the last track",
         chnaPayload(3, {{1, "ATU_00000001"}, {3, "ATU_00000001"}}),
         {{"ATU_00000001", 3}}},
        {"track numbers kept as read",
         chnaPayload(1, {{0, "ATU_00000001"}, {65535, "ATU_00000002"}}),
         {{"ATU_00000001", 0}, {"ATU_00000002", 65535}}},
        {"no entries", chnaPayload(4, {}), {}},
        {"bytes after the table are ignored", longerPayload, {{"ATU_00000001", 1}}},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::uint32_t> tracks;
        EXPECT_TRUE(readChnaUidTable(c.payload, tracks)) << c.name;
        EXPECT_EQ(tracks, c.expected) << c.name;
    }
}

TEST(ChnaTest, ShortPayloadIsUnreadableAndLeavesMapUntouched) {
    const std::vector<char> whole = chnaPayload(2, {{1, "ATU_00000001"}, {2, "ATU_00000002"}});
    struct Case {
        const char* name;
        std::vector<char> payload;
    };
    // The entry count in the header sets the length required. Two entries need 84 bytes, so 83 are
    // too few, and 65535 entries would need 2621404.
    const Case cases[] = {
        {"empty", {}},
        {"under the header", {'\x01', '\x00', '\x01'}},
        {"header only, one entry declared", std::vector<char>(whole.begin(), whole.begin() + 4)},
        {"last entry cut by one byte", std::vector<char>(whole.begin(), whole.end() - 1)},
        {"65535 entries declared", {'\x01', '\x00', '\xFF', '\xFF'}},
    };
    for (const Case& c : cases) {
        // The entry put in beforehand shows that a failed read neither clears the map nor adds to
        // it, even when the first row was complete and only the last one was cut.
        std::map<std::string, std::uint32_t> tracks = {{"kept", 7}};
        EXPECT_FALSE(readChnaUidTable(c.payload, tracks)) << c.name;
        EXPECT_EQ(tracks, (std::map<std::string, std::uint32_t>{{"kept", 7}})) << c.name;
    }
}

TEST(ChnaTest, BuildsTheTable) {
    const AdmDocument document = documentWithTracks();
    // Old content shows that the builder replaces the vector and does not append: an empty UID
    // list leaves just the four zero header bytes.
    std::vector<std::uint8_t> payload = {1, 2, 3};
    buildChnaPayload(document, {}, payload);
    EXPECT_EQ(payload, (std::vector<std::uint8_t>{0, 0, 0, 0}));

    buildChnaPayload(document, {"ATU_00000003"}, payload);
    // The explicit length of 2 keeps the NUL, at which a plain literal would end. The track is 1
    // although the UID ends in 3, because numbers follow the position in the list.
    const std::string expectedEntry = std::string("\x01\x00", 2) + "ATU_00000003" + "AT_00031001_01" + "AP_00031001";
    std::vector<std::uint8_t> expected = {1, 0, 1, 0};
    expected.insert(expected.end(), expectedEntry.begin(), expectedEntry.end());
    // The fields add up to 2 + 12 + 14 + 11 = 39 bytes; this zero pads the row to 40.
    expected.push_back(0);
    ASSERT_EQ(payload.size(), 44u);
    EXPECT_EQ(payload, expected);
}

TEST(ChnaTest, BuiltTableKeepsTheGivenOrderAndZeroesUnknownUids) {
    const AdmDocument document = documentWithTracks();
    std::vector<std::uint8_t> payload;
    // An unknown UID, a UID longer than its field and the bed channels.
    buildChnaPayload(document, {"ATU_00000002", "ATU_00000009", "ATU_000000010", "ATU_00000001"}, payload);
    ASSERT_EQ(payload.size(), 4u + 4 * 40);
    EXPECT_EQ(payload[0], 4);
    EXPECT_EQ(payload[1], 0);
    EXPECT_EQ(payload[2], 4);
    EXPECT_EQ(payload[3], 0);
    struct BuiltEntry {
        std::uint8_t track;
        const char* uid;
        const char* trackFormat;
        const char* packFormat;
    };
    // Rows are numbered 1 to 4 in list order, and unknown UIDs keep their row and number. The
    // 13-character "ATU_000000010" is cut to "ATU_00000001" in its field, yet its formats stay
    // empty: the lookup must use the whole string, or it would pick up the formats of the real
    // ATU_00000001.
    const BuiltEntry entries[] = {{1, "ATU_00000002", "AT_00011002_01", "AP_00011001"},
                                  {2, "ATU_00000009", "", ""},
                                  {3, "ATU_00000001", "", ""},
                                  {4, "ATU_00000001", "AT_00011001_01", "AP_00011001"}};
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        std::vector<std::uint8_t> entry(40, 0);
        entry[0] = entries[i].track;
        // Copies without a width check, so the text has to fit its field. An empty string leaves
        // the zeros in place.
        auto put = [&](std::size_t offset, const std::string& text) {
            std::copy(text.begin(), text.end(), entry.begin() + static_cast<std::ptrdiff_t>(offset));
        };
        put(2, entries[i].uid);
        put(14, entries[i].trackFormat);
        put(28, entries[i].packFormat);
        EXPECT_EQ(std::vector<std::uint8_t>(payload.begin() + 4 + 40 * i, payload.begin() + 44 + 40 * i), entry) << i;
    }
}

TEST(ChnaTest, BuiltTableReadsBackAndValidates) {
    const AdmDocument document = documentWithTracks();
    std::vector<std::uint8_t> payload;
    buildChnaPayload(document, {"ATU_00000001", "ATU_00000002", "ATU_00000003"}, payload);
    // The builder fills unsigned bytes while the validator and the reader take char, hence the
    // copy.
    const std::vector<char> bytes(payload.begin(), payload.end());
    EXPECT_EQ(validateChna(bytes, 3, nullptr), 0);
    std::map<std::string, std::uint32_t> tracks;
    ASSERT_TRUE(readChnaUidTable(bytes, tracks));
    EXPECT_EQ(tracks,
              (std::map<std::string, std::uint32_t>{{"ATU_00000001", 1}, {"ATU_00000002", 2}, {"ATU_00000003", 3}}));
}

TEST(ChnaTest, BuiltTableRefusesMoreUidsThanItCanCount) {
    const AdmDocument document = documentWithTracks();
    std::vector<std::uint8_t> payload;
    // Both header counts are 16 bits wide, so 65535 is the most they can state and 65536 would
    // wrap to 0.
    EXPECT_THROW(buildChnaPayload(document, std::vector<std::string>(65536, "ATU_00000001"), payload),
                 std::runtime_error);
    // The same UID repeated is enough here, because the builder writes one row per list item and
    // does not merge duplicates.
    buildChnaPayload(document, std::vector<std::string>(65535, "ATU_00000001"), payload);
    EXPECT_EQ(payload.size(), 4u + 40u * 65535);
    // Byte 0 is the low half of the track count and byte 3 the high half of the entry count, so
    // both fields are touched.
    EXPECT_EQ(payload[0], 0xFF);
    EXPECT_EQ(payload[3], 0xFF);
}

class ChnaValidationTest : public sphyr_test::HostTest {};

TEST_F(ChnaValidationTest, ReturnsFirstFindingWithItsMessage) {
    struct Case {
        const char* name;
        std::vector<char> payload;
        std::uint64_t fmtChannels;
        std::uint8_t expectedCode;
        std::string expectedMessage;  // "" when nothing is logged
    };
    // Several cases hold more than one finding to fix which is reported. A channel mismatch (19)
    // comes before the track 0 rows that would give 34, and track 9 out of range (34) comes before
    // the double reference to track 1 (35) and the unused tracks 2 and 3 (33). The fmt count 65536
    // would equal 0 if it were narrowed to 16 bits. Entry indexes in messages count from 0, and
    // the reference count covers the whole table: tracks 2, 1, 2, 2 report 3.
    const Case cases[] = {
        {"consistent table", chnaPayload(2, {{2, "ATU_00000002"}, {1, "ATU_00000001"}}), 2, 0, ""},
        {"fewer tracks than fmt, whatever the entries", chnaPayload(1, {{0, "A"}, {0, "B"}}), 2, 19,
         "Mismatched channel count -- 'fmt ' chunk = 2, 'chna' chunk = 1"},
        {"more tracks than fmt", chnaPayload(300, {}), 128, 19,
         "Mismatched channel count -- 'fmt ' chunk = 128, 'chna' chunk = 300"},
        {"fmt count beyond u16", chnaPayload(0, {}), 65536, 19,
         "Mismatched channel count -- 'fmt ' chunk = 65536, 'chna' chunk = 0"},
        {"track index 0", chnaPayload(2, {{1, "A"}, {0, "B"}}), 2, 34,
         "Track number 0 out of range [1u, 2] in 'chna' chunk UID table entry at index 1"},
        {"track index above numTracks", chnaPayload(2, {{3, "A"}, {1, "B"}}), 2, 34,
         "Track number 3 out of range [1u, 2] in 'chna' chunk UID table entry at index 0"},
        {"largest track index", chnaPayload(2, {{65535, "A"}}), 2, 34,
         "Track number 65535 out of range [1u, 2] in 'chna' chunk UID table entry at index 0"},
        {"out of range wins over missing references", chnaPayload(3, {{1, "A"}, {1, "B"}, {9, "C"}}), 3, 34,
         "Track number 9 out of range [1u, 3] in 'chna' chunk UID table entry at index 2"},
        {"track 1 twice, track 2 never", chnaPayload(2, {{1, "A"}, {1, "B"}}), 2, 35,
         "Track number 1 has too many references (2) in 'chna' chunk UID table"},
        {"track 2 never referenced", chnaPayload(3, {{1, "A"}, {3, "C"}}), 3, 33,
         "Track number 2 is not referenced in 'chna' chunk UID table"},
        {"no entries for one track", chnaPayload(1, {}), 1, 33,
         "Track number 1 is not referenced in 'chna' chunk UID table"},
        {"track 2 three times", chnaPayload(2, {{2, "A"}, {1, "B"}, {2, "C"}, {2, "D"}}), 2, 35,
         "Track number 2 has too many references (3) in 'chna' chunk UID table"},
        {"no tracks, no entries", chnaPayload(0, {}), 0, 0, ""},
        {"unreadable payload",
         {'\x02', '\x00', '\x02', '\x00'},
         2,
         25,
         "Unreadable 'chna' chunk: 4 bytes do not hold its UID table"},
    };
    const Logger logger = sphyr_storage_get_logger(sys, "ADM validation");
    for (const Case& c : cases) {
        // Messages pile up in the fixture, so each case starts from an empty list.
        messages.clear();
        EXPECT_EQ(validateChna(c.payload, c.fmtChannels, &logger), c.expectedCode) << c.name;
        if (c.expectedMessage.empty()) {
            EXPECT_TRUE(messages.empty()) << c.name;
        } else {
            // Exactly one message is expected even when a payload has several findings. ASSERT
            // ends the test here on a mismatch, since messages[0] must exist for the checks below.
            ASSERT_EQ(messages.size(), 1u) << c.name;
            EXPECT_EQ(messages[0].text, c.expectedMessage) << c.name;
            EXPECT_EQ(messages[0].logger, "ADM validation") << c.name;
            EXPECT_EQ(messages[0].level, kLogError) << c.name;
        }
    }
}

// A null logger is allowed and silences the message without changing the result: track 1
// referenced twice still gives 35.
TEST_F(ChnaValidationTest, WithoutLoggerOnlyReturnsTheCode) {
    EXPECT_EQ(validateChna(chnaPayload(2, {{1, "A"}, {1, "B"}}), 2, nullptr), 35);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
