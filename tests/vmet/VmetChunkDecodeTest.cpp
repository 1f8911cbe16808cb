/*
 * Checks vmet_chunk_decode against bodies built byte by byte: its result codes, the mask of
 * segments it reports, and the values it leaves in the caller's record. The segment helpers frame
 * payloads from VmetBodies.h, body() joins them, and decode() runs the decoder over a heap copy of
 * exactly the given length. A payload is edited before framing when its checksum should still
 * match, and the finished bytes are edited or cut when the damage itself is under test. Tests that
 * look at decoded fields, or at what survives a decode, pass in their own VmetRecord. The texts
 * for the result codes are checked at the end.
 */
#include "storage/VmetRecord.h"
#include "vmet/vmet_codec.h"

#include "VmetBodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace vmet_test;
using sphyr_storage::VmetRecord;

namespace {

// The two outputs are compared together, because a decode can succeed with few segments or fail
// after some were already decoded.
struct Decoded {
    vmet_result result;
    // Bit mask: 1 for segment 7, 2 for segment 9, 4 for segment 10. A value of 3 means segments 7
    // and 9 were decoded, and bits already set stay set when a later segment fails.
    std::uint32_t found;
};

// length may be shorter than bytes, which is how the truncation test cuts a body; it must not be
// larger, since exactCopy indexes bytes up to length. The record belongs to the caller, so values
// placed in it beforehand can be checked afterwards.
Decoded decode(const Bytes& bytes, std::size_t length, VmetRecord& record) {
    const auto copy = exactCopy(bytes, length);
    Decoded decoded{};
    decoded.result =
        vmet_chunk_decode(copy.get(), length, &record.keplar, &record.sphyr, &record.supplemental, &decoded.found);
    return decoded;
}

// Decodes the whole body into a throwaway record, for tests that need only the result and the
// mask.
Decoded decode(const Bytes& bytes) {
    VmetRecord record;
    return decode(bytes, bytes.size(), record);
}

Bytes keplarSegment() {
    return segment(7, defaultKeplarPayload());
}
Bytes sphyrSegment() {
    return segment(9, defaultSphyrPayload(vmet_equipment_marker));
}
// The payload has a fixed part of 7 + 9 * 15 = 142 bytes, then two bytes per object. The default
// of 2 objects gives 146 bytes, or 150 with id, size and checksum.
Bytes supplementalSegment(std::uint16_t count = 2) {
    return segment(10, supplementalPayload(count));
}

// Expects a complete segment, whose last byte is the checksum. Adding one wraps at 0xFF and always
// breaks the sum, while id, size and payload stay valid, so a checksum error is the only one to
// report.
Bytes withChecksumOff(Bytes seg) {
    seg.back() = static_cast<std::uint8_t>(seg.back() + 1);
    return seg;
}

// A valid body with all three segments and two objects: 508 bytes.
Bytes fullBody() {
    // 4 version bytes + 100 + 252 + 150 + 1 terminator make 507, and the pad brings it to 508. The
    // offsets and masks in the truncation test depend on this order and on these sizes.
    return body({keplarSegment(), sphyrSegment(), supplementalSegment()});
}

// One body per rule. Where a valid segment 7 comes before the faulty one, the expected mask of 1
// shows that earlier work is still reported after an error.
TEST(VmetChunkDecode, ResultCodesAndFoundMasks) {
    // Two bytes short of the 142-byte fixed part, so the trim entries do not fit even with no
    // objects.
    Bytes shortSupplemental = supplementalPayload(0);
    shortSupplemental.resize(140);
    Bytes supplementalWithSlack = supplementalPayload(2);
    supplementalWithSlack.insert(supplementalWithSlack.end(), 8, 0x55);
    Bytes badTag = supplementalPayload(2);
    badTag[3] = 0xF9;
    // The payload holds no object bytes at all, so it is also too short for its count. Expecting
    // VMET_NOT_ENOUGH_STORAGE fixes the order of the checks: the count limit is tested before the
    // size.
    Bytes tooManyObjects = supplementalPayload(0);
    tooManyObjects[4] = 0x01;
    tooManyObjects[5] = 0x08;  // 2049
    // Three objects need 142 + 6 = 148 bytes, but the payload has 146.
    Bytes countBeyondSize = supplementalPayload(2);
    countBeyondSize[4] = 3;
    // Segments 7 and 9 must have their exact sizes, 96 and 248 bytes. One byte too many here and
    // one too few below are both refused, although segment() gives each a matching checksum.
    Bytes keplar97 = defaultKeplarPayload();
    keplar97.push_back(0);
    Bytes sphyr247 = defaultSphyrPayload(vmet_equipment_marker);
    sphyr247.pop_back();
    Bytes unknownWithBadChecksum = withChecksumOff(segment(1, Bytes(118, 0x11)));
    const Bytes keplar = keplarSegment();
    // Built with concat instead of body(), which would add the terminator and pad.
    Bytes endsAfterChecksum = concat({{0x06, 0x00, 0x00, 0x01}, keplar});
    Bytes endsAfterPayload = endsAfterChecksum;
    endsAfterPayload.pop_back();
    // A segment 1 claiming 65535 bytes where far fewer are left.
    Bytes oversized = concat({{0x06, 0x00, 0x00, 0x01}, keplar, {0x01, 0xFF, 0xFF}, Bytes(20, 0)});

    // name is printed when an expectation fails, since the bodies themselves are not readable in
    // the output.
    struct Case {
        const char* name;
        Bytes body;
        vmet_result result;
        std::uint32_t found;
    };
    const Case cases[] = {
        {"empty", {}, VMET_BAD_SIZE, 0},
        {"version field only", {0x06, 0x00, 0x00, 0x01}, VMET_BAD_SIZE, 0},
        {"version and terminator", {0x06, 0x00, 0x00, 0x01, 0x00}, VMET_SUCCESS, 0},
        {"version, terminator and pad", body({}), VMET_SUCCESS, 0},
        {"starts with its own length", {0x02, 0x00, 0x00, 0x00, 0x00, 0x00}, VMET_DUPLICATE_SIZE, 0},
        {"version field not examined", {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, VMET_SUCCESS, 0},
        {"all three segments", fullBody(), VMET_SUCCESS, 7},
        {"segment 7 only", body({keplar}), VMET_SUCCESS, 1},
        {"segment 9 only", body({sphyrSegment()}), VMET_SUCCESS, 2},
        {"segment 10 only", body({supplementalSegment()}), VMET_SUCCESS, 4},
        {"segment 10 with 2048 objects", body({supplementalSegment(2048)}), VMET_SUCCESS, 4},
        {"segment 10 with bytes after the objects", body({segment(10, supplementalWithSlack)}), VMET_SUCCESS, 4},
        {"unknown segment skipped unchecked", body({unknownWithBadChecksum, keplar}), VMET_SUCCESS, 1},
        {"segment 3 skipped", body({segment(3, Bytes(69, 0x22)), sphyrSegment()}), VMET_SUCCESS, 2},
        {"segment larger than the budget", oversized, VMET_SUCCESS, 1},
        {"size bytes outside the body", {0x06, 0x00, 0x00, 0x01, 0x07, 0x60}, VMET_BAD_SIZE, 0},
        {"segment 7 of 97 bytes", body({segment(7, keplar97)}), VMET_BAD_SIZE, 0},
        {"segment 9 of 247 bytes", body({keplar, segment(9, sphyr247)}), VMET_BAD_SIZE, 1},
        {"segment 7 checksum off", body({withChecksumOff(keplar)}), VMET_BAD_CHECKSUM, 0},
        {"segment 9 checksum off", body({keplar, withChecksumOff(sphyrSegment())}), VMET_BAD_CHECKSUM, 1},
        {"segment 10 checksum off", body({keplar, withChecksumOff(supplementalSegment())}), VMET_BAD_CHECKSUM, 1},
        {"segment 10 tag", body({keplar, segment(10, badTag)}), VMET_UNRECOGNIZED_SEGMENT, 1},
        {"segment 10 with 2049 objects", body({segment(10, tooManyObjects)}), VMET_NOT_ENOUGH_STORAGE, 0},
        {"segment 10 below its fixed part", body({segment(10, shortSupplemental)}), VMET_BAD_SIZE, 0},
        {"segment 10 objects beyond its size", body({segment(10, countBeyondSize)}), VMET_BAD_SIZE, 0},
        {"no terminator after a checksum", endsAfterChecksum, VMET_BAD_SIZE, 1},
        {"ends before a checksum", endsAfterPayload, VMET_BAD_SIZE, 0},
    };
    for (const Case& c : cases) {
        const Decoded decoded = decode(c.body);
        EXPECT_EQ(decoded.result, c.result) << c.name;
        EXPECT_EQ(decoded.found, c.found) << c.name;
    }
}

// Cuts the full body at and around each segment boundary. A cut inside a payload gives success,
// because the claimed size exceeds what is left and decoding stops there. A cut in the id or size
// bytes, or just before the checksum, gives VMET_BAD_SIZE. For segment 7, length 102 leaves 95 of
// 96 payload bytes and succeeds, while 103 leaves all 96 but no checksum and fails.
TEST(VmetChunkDecode, TruncationAtEveryLength) {
    const Bytes full = fullBody();
    ASSERT_EQ(full.size(), 508u);
    struct Case {
        std::size_t length;
        vmet_result result;
        std::uint32_t found;
    };
    // Segment 7 spans bytes 4..103, segment 9 104..355, segment 10 356..505, the
    // terminator 506 and the pad 507.
    const Case cases[] = {
        {0, VMET_BAD_SIZE, 0},   {4, VMET_BAD_SIZE, 0},   {5, VMET_BAD_SIZE, 0},   {6, VMET_BAD_SIZE, 0},
        {7, VMET_SUCCESS, 0},    {102, VMET_SUCCESS, 0},  {103, VMET_BAD_SIZE, 0}, {104, VMET_BAD_SIZE, 1},
        {106, VMET_BAD_SIZE, 1}, {107, VMET_SUCCESS, 1},  {353, VMET_SUCCESS, 1},  {354, VMET_BAD_SIZE, 1},
        {355, VMET_BAD_SIZE, 1}, {356, VMET_BAD_SIZE, 3}, {358, VMET_BAD_SIZE, 3}, {359, VMET_SUCCESS, 3},
        {502, VMET_SUCCESS, 3},  {503, VMET_BAD_SIZE, 3}, {505, VMET_BAD_SIZE, 3}, {506, VMET_BAD_SIZE, 7},
        {507, VMET_SUCCESS, 7},  {508, VMET_SUCCESS, 7},
    };
    for (const Case& c : cases) {
        // A new record for each length keeps one decode from supplying values to the next.
        VmetRecord record;
        const Decoded decoded = decode(full, c.length, record);
        EXPECT_EQ(decoded.result, c.result) << c.length;
        EXPECT_EQ(decoded.found, c.found) << c.length;
    }

    // The table samples chosen lengths; this loop covers all of them from 0 to 508 with weaker
    // conditions that hold everywhere.
    std::uint32_t previousFound = 0;
    for (std::size_t length = 0; length <= full.size(); ++length) {
        VmetRecord record;
        const Decoded decoded = decode(full, length, record);
        // A cut must not surface as a checksum or tag error, which would mean that a segment was
        // judged before all of its bytes were known to be present.
        EXPECT_TRUE(decoded.result == VMET_SUCCESS || decoded.result == VMET_BAD_SIZE) << length;
        // A longer prefix never loses a segment that a shorter one decoded.
        EXPECT_EQ(decoded.found & previousFound, previousFound) << length;
        previousFound = decoded.found;
    }
}

TEST(VmetChunkDecode, EverySingleByteChangeIsNoticed) {
    const Bytes full = fullBody();
    for (std::size_t position = 0; position < full.size(); ++position) {
        // Flips the lowest bit, the highest bit and all bits, so both small and large changes to
        // ids, sizes and checksums are tried.
        for (std::uint8_t change : {0x01, 0x80, 0xFF}) {
            Bytes corrupted = full;
            corrupted[position] ^= change;
            const Decoded decoded = decode(corrupted);
            // Only the version field and the pad byte carry nothing.
            const bool carriesNothing = position < 4 || position == full.size() - 1;
            // Both result and mask are needed, since damage can still end in success. Flipping
            // 0x80 in byte 6 turns segment 7's size from 96 into 32864, more than is left, so
            // decoding stops with success and an empty mask.
            if (carriesNothing)
                EXPECT_TRUE(decoded.result == VMET_SUCCESS && decoded.found == 7) << position;
            else
                EXPECT_FALSE(decoded.result == VMET_SUCCESS && decoded.found == 7)
                    << position << " ^ " << int(change);
        }
    }
}

TEST(VmetChunkDecode, OversizedBodyIsNotRead) {
    const Bytes small = body({});
    VmetRecord record;
    // A nonzero start value shows that the decoder clears the mask even when it refuses the body
    // at once.
    std::uint32_t found = 99;
    const auto copy = exactCopy(small, small.size());
    // The buffer holds only 6 bytes while the length claims more than the maximum, so the size has
    // to be refused before any byte past the sixth is read.
    EXPECT_EQ(vmet_chunk_decode(copy.get(), VMET_MAX_BODY_SIZE + 1, &record.keplar, &record.sphyr,
                                &record.supplemental, &found),
              VMET_BAD_SIZE);
    EXPECT_EQ(found, 0u);

    // The maximum itself is accepted. Byte 4 is already the terminator, and the zeros after it do
    // not affect the result.
    Bytes atCap(VMET_MAX_BODY_SIZE, 0);
    atCap[0] = 0x06;
    atCap[3] = 0x01;
    EXPECT_EQ(
        vmet_chunk_decode(atCap.data(), atCap.size(), &record.keplar, &record.sphyr, &record.supplemental, &found),
        VMET_SUCCESS);
}

// A refused count must not reach the record, where later code could use it as a loop bound over
// the object arrays.
TEST(VmetChunkDecode, RejectedObjectCountIsNotStored) {
    Bytes tooMany = supplementalPayload(0);
    tooMany[4] = 0x01;
    tooMany[5] = 0x08;
    Bytes beyondSize = supplementalPayload(2);
    beyondSize[4] = 3;
    for (const Bytes& payload : {tooMany, beyondSize}) {
        VmetRecord record;
        // 7 differs from both refused counts, 2049 and 3, so storing either one would show.
        record.supplemental.object_count = 7;
        decode(body({segment(10, payload)}), body({segment(10, payload)}).size(), record);
        EXPECT_EQ(record.supplemental.object_count, 7u);
    }
}

TEST(VmetChunkDecode, DecodesTheFieldsOfEachSegment) {
    // Neighbouring fields mostly get different values, so a wrong shift or a swap shows up. For
    // example, 0xEA is 1 1 101 010 in binary: the unused bit, lfeon 1, bsmod 5 and acmod 2.
    Bytes keplar(96, 0);
    keplar[0] = 0xC8;   // program_id 200
    keplar[1] = 0xEA;   // bit 7 set but unused; lfeon 1, bsmod 5, acmod 2
    keplar[4] = 0x9B;   // cmixlev 1, surmixlev 2, dsurmod 3
    keplar[5] = 0xBD;   // langcode 1, copyrightb 0, origbs 1, dialnorm 29
    keplar[6] = 0x41;   // langcod
    keplar[7] = 0xD6;   // audprodie 1, mixlevel 21, roomtyp 2
    keplar[8] = 0x3E;   // lorocmixlev 7, lorosurmixlev 6
    keplar[9] = 0x9D;   // dmixmod 2, ltrtcmixlev 3, ltrtsurmixlev 5
    keplar[10] = 0x4C;  // dsurexmod 2, dheadphonmod 1, adconvtyp 1
    keplar[14] = 0xC8;  // compr1 200, outside its table
    keplar[15] = 5;
    keplar[19] = 0x0B;  // stream_type 2 (bits 0-1 ignored)
    keplar[25] = 0x34;
    keplar[26] = 0x12;  // datarate 0x1234

    Bytes supplemental = supplementalPayload(3, 0xFE, 0x7F);
    // One trim entry of 15 bytes: a first byte of 0, meaning values follow, then the little-endian
    // floats 1.0, -0.5 and 0.25, then two balance bytes.
    Bytes trim = {0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x80, 0x3E, 0xC0, 0x7F};
    // Entries start after the 7 bytes of tag, count and one more byte, so this overwrites entry 4
    // at offset 67.
    std::copy(trim.begin(), trim.end(), supplemental.begin() + 7 + 15 * 4);

    VmetRecord record;
    // Entry 2 opens with 1 and is otherwise zero. If its zeros were copied, this value would
    // become 0; it has to survive while trim_mode is still updated.
    record.supplemental.trim_config_data[2].center_trim = 9.0f;
    const Bytes bytes = body({segment(7, keplar), segment(10, supplemental)});
    const Decoded decoded = decode(bytes, bytes.size(), record);
    ASSERT_EQ(decoded.result, VMET_SUCCESS);
    // 1 for segment 7 plus 4 for segment 10; there is no segment 9 in this body.
    ASSERT_EQ(decoded.found, 5u);

    const kep_metadata& k = record.keplar;
    const std::uint32_t keplarFields[] = {
        k.program_id,   k.lfeon,       k.bsmod,         k.acmod,    k.cmixlev,     k.surmixlev,     k.dsurmod,
        k.langcode,     k.copyrightb,  k.origbs,        k.dialnorm, k.langcod,     k.audprodie,     k.mixlevel,
        k.roomtyp,      k.lorocmixlev, k.lorosurmixlev, k.dmixmod,  k.ltrtcmixlev, k.ltrtsurmixlev, k.dsurexmod,
        k.dheadphonmod, k.adconvtyp,   k.compr1,        k.dynrng1,  k.stream_type, k.datarate};
    // Matched to keplarFields by position, 27 values in each. The loop takes its bound from this
    // array, so a new field has to be added to both at the same place.
    const std::uint32_t expected[] = {200, 1, 5, 2, 1, 2, 3, 1, 0, 1,   29, 0x41, 1,     21,
                                      2,   7, 6, 2, 3, 5, 2, 1, 1, 200, 5,  2,    0x1234};
    for (std::size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
        EXPECT_EQ(keplarFields[i], expected[i]) << "field " << i;

    const sphyr_vmet_supplemental_metadata& s = record.supplemental;
    EXPECT_EQ(s.object_count, 3u);
    for (int i = 0; i < 3; ++i) {
        // Only the low two bits of the bypass byte count: 0xFE gives 2.
        EXPECT_EQ(s.trim_bypass_data[i], 2u);
        EXPECT_EQ(s.headphone_metadata[i].head_track_mode, 1u);
        EXPECT_EQ(s.headphone_metadata[i].binaural_render_mode, 7u);
    }
    const sphyr_vmet_trim_config& carried = s.trim_config_data[4];
    EXPECT_EQ(carried.trim_mode, 0u);
    EXPECT_EQ(carried.center_trim, 1.0f);
    EXPECT_EQ(carried.surround_trim, -0.5f);
    EXPECT_EQ(carried.height_trim, 0.25f);
    // The top bit of a balance byte is the sign and the low seven bits the magnitude. 0xC0 gives
    // +1 and 64; 0x7F has the top bit clear and gives -1 and 127.
    EXPECT_EQ(carried.front_back_balance_overhead_floor_sign, 1);
    EXPECT_EQ(carried.front_back_balance_overhead_floor_magnitude, 64u);
    EXPECT_EQ(carried.front_back_balance_listener_sign, -1);
    EXPECT_EQ(carried.front_back_balance_listener_magnitude, 127u);
    // An entry without values keeps what the record held.
    EXPECT_EQ(s.trim_config_data[2].trim_mode, 1u);
    EXPECT_EQ(s.trim_config_data[2].center_trim, 9.0f);
}

// Payloads of all ones: every field reads back at the largest value of its
// width, whatever the neighbouring and reserved bits hold.
TEST(VmetChunkDecode, FieldsAreMaskedToTheirWidths) {
    VmetRecord record;
    const Bytes bytes = body({segment(7, Bytes(96, 0xFF)), segment(9, Bytes(248, 0xFF))});
    ASSERT_EQ(decode(bytes, bytes.size(), record).result, VMET_SUCCESS);

    const kep_metadata& k = record.keplar;
    const sphyr_vmet_metadata& s = record.sphyr;
    struct Case {
        const char* field;
        std::uint32_t value;
        std::uint32_t expected;
    };
    // Two rows are not plain maxima. is_sphyr is 0 because 32 bytes of 0xFF do not match the
    // marker, and first_action_frame_hours is signed, so 0xFF becomes -1 and reads as 0xFFFFFFFF
    // after the cast. The minutes stay at 255.
    const Case cases[] = {
        {"program_id", k.program_id, 255},
        {"lfeon", k.lfeon, 1},
        {"bsmod", k.bsmod, 7},
        {"acmod", k.acmod, 7},
        {"cmixlev", k.cmixlev, 3},
        {"surmixlev", k.surmixlev, 3},
        {"dsurmod", k.dsurmod, 3},
        {"langcode", k.langcode, 1},
        {"copyrightb", k.copyrightb, 1},
        {"origbs", k.origbs, 1},
        {"dialnorm", k.dialnorm, 31},
        {"langcod", k.langcod, 255},
        {"audprodie", k.audprodie, 1},
        {"mixlevel", k.mixlevel, 31},
        {"roomtyp", k.roomtyp, 3},
        {"lorocmixlev", k.lorocmixlev, 7},
        {"lorosurmixlev", k.lorosurmixlev, 7},
        {"dmixmod", k.dmixmod, 3},
        {"ltrtcmixlev", k.ltrtcmixlev, 7},
        {"ltrtsurmixlev", k.ltrtsurmixlev, 7},
        {"dsurexmod", k.dsurexmod, 3},
        {"dheadphonmod", k.dheadphonmod, 3},
        {"adconvtyp", k.adconvtyp, 1},
        {"compr1", k.compr1, 255},
        {"dynrng1", k.dynrng1, 255},
        {"stream_type", k.stream_type, 3},
        {"datarate", k.datarate, 0xFFFF},
        {"is_sphyr", s.is_sphyr, 0},
        {"content_creation_tool_version.major", s.content_creation_tool_version.major, 255},
        {"content_creation_tool_version.micro", s.content_creation_tool_version.micro, 255},
        {"monitor_renderer", s.monitor_renderer, 255},
        {"monitor_renderer_version.minor", s.monitor_renderer_version.minor, 255},
        {"source_master_file_type", s.source_master_file_type, 255},
        {"source_master_file_version.micro", s.source_master_file_version.micro, 255},
        {"content_type", s.content_type, 15},
        {"frames_per_second", s.frames_per_second, 15},
        {"is_spatially_processed", s.is_spatially_processed, 1},
        {"first_action_frame_hours", static_cast<std::uint32_t>(s.first_action_frame_hours), 0xFFFFFFFFu},
        {"first_action_frame_minutes", static_cast<std::uint32_t>(s.first_action_frame_minutes), 255},
        {"first_action_frame_seconds_fract", s.first_action_frame_seconds_fract, 0xFFFFFFFFu},
        {"is_position_smoothed", s.is_position_smoothed, 3},
        {"dialog_normalization", s.dialog_normalization, 63},
        {"room_width.m", s.room_width.m, 255},
        {"room_length.cm", s.room_length.cm, 255},
        {"room_height.m", s.room_height.m, 255},
        {"monitored_sp_mode_applied", s.monitored_sp_mode_applied, 15},
        {"monitored_sp_bed_configuration", s.monitored_sp_bed_configuration, 0xFFFFFF},
        {"monitored_sp_elements", s.monitored_sp_elements, 255},
        {"downmix_type_5to2", s.downmix_type_5to2, 7},
        {"phaseshift_90deg_5to2", s.phaseshift_90deg_5to2, 3},
        {"downmix_type_7to5", s.downmix_type_7to5, 7},
        {"bed_distribution", s.bed_distribution, 3},
        {"warp_mode", s.warp_mode, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.field;
    for (const sphyr_vmet_sp_config* config : {&s.int_mezz_sp_config, &s.emission_sp_config, &s.ldr_sp_config}) {
        EXPECT_EQ(config->sp_mode, 15u);
        EXPECT_EQ(config->sp_content_bucketing_mode, 15u);
        EXPECT_EQ(config->sp_elements, 255u);
        EXPECT_EQ(config->sp_output_bed_config, 0xFFFFFFu);
    }
    // The 64 payload bytes contain no zero, so this comparison holds only if the decoder puts a
    // terminator after them.
    EXPECT_EQ(std::string(s.content_creation_tool), std::string(64, '\xFF'));
}

TEST(VmetChunkDecode, SegmentNineMarkerAndFirstActionHours) {
    Bytes payload = defaultSphyrPayload(vmet_equipment_marker);
    // An hours byte of 0xFF must read as -1, not 255.
    payload[112] = 0xFF;
    const std::string tool(64, 'x');
    std::copy(tool.begin(), tool.end(), payload.begin() + 32);
    VmetRecord record;
    Bytes bytes = body({segment(9, payload)});
    ASSERT_EQ(decode(bytes, bytes.size(), record).result, VMET_SUCCESS);
    EXPECT_EQ(record.sphyr.is_sphyr, 1u);
    EXPECT_EQ(record.sphyr.first_action_frame_hours, -1);
    EXPECT_EQ(std::string(record.sphyr.content_creation_tool), tool);

    payload[31] ^= 0x20;  // another writer's marker
    // The segment is framed again, so its checksum fits the changed marker and the marker is the
    // only difference.
    bytes = body({segment(9, payload)});
    ASSERT_EQ(decode(bytes, bytes.size(), record).result, VMET_SUCCESS);
    // The record still held 1 from the first decode, so this also shows that the flag is written
    // when the marker does not match. A foreign marker is not an error.
    EXPECT_EQ(record.sphyr.is_sphyr, 0u);
}

// 6 and -1 lie just outside the known codes on either side, and both must give a usable text.
TEST(VmetChunkDecode, ResultTexts) {
    struct Case {
        vmet_result result;
        const char* text;
    };
    const Case cases[] = {
        {0, "success"},        {1, "unrecognized segment"},
        {2, "bad size"},       {3, "bad checksum"},
        {4, "duplicate size"}, {5, "not enough storage to decode segment"},
        {6, "unknown"},        {-1, "unknown"},
    };
    for (const Case& c : cases) EXPECT_STREQ(vmet_result_string(c.result), c.text) << c.result;
}

}  // namespace
