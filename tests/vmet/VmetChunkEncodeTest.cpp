/*
 * Checks the bytes that vmet_chunk_encode writes, both against expected bodies built here and by
 * reading them back with vmet_chunk_decode. A body is four header bytes, then segments made of an
 * id, a little-endian 16-bit size, a payload and a checksum, then a zero terminator and padding to
 * an even length. The encoder is called twice: with a null output it only returns the length, and
 * with a buffer of that length it writes. Layout tests give fields chosen values and compare one
 * segment's payload with expected bytes, while the last test sends seeded random records through
 * encode, decode and encode again. Each test builds its own records, so the order of the tests
 * does not matter.
 */
#include "storage/VmetRecord.h"
#include "vmet/vmet_codec.h"

#include "VmetBodies.h"
#include "VmetRecordBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

using namespace vmet_test;
using sphyr_storage::VmetRecord;

namespace {

// Encodes the three record parts without program configuration. The first call passes a null
// output and only measures; the second writes and has to report the same length.
Bytes encode(const VmetRecord& record) {
    const std::uint64_t length =
        vmet_chunk_encode(nullptr, nullptr, nullptr, &record.keplar, &record.sphyr, &record.supplemental);
    // The 0xEE fill makes a byte the encoder skips visible: padding or a reserved byte left
    // unwritten would read 0xEE where the tests expect 0. A zeroed buffer would hide that.
    Bytes out(length, 0xEE);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so cannot
    // be used in a function that returns Bytes.
    EXPECT_EQ(vmet_chunk_encode(out.data(), nullptr, nullptr, &record.keplar, &record.sphyr, &record.supplemental),
              length);
    return out;
}

// The payload of the segment that starts at offset (id byte) of an encoded body.
Bytes payloadAt(const Bytes& bytes, std::size_t offset) {
    // The size is little-endian and counts the payload alone, not the three bytes before it or the
    // checksum after it. Nothing is range-checked, so offset must point at an id byte of a
    // complete segment.
    const std::size_t size = bytes[offset + 1] | (bytes[offset + 2] << 8);
    return Bytes(bytes.begin() + offset + 3, bytes.begin() + offset + 3 + size);
}

// These offsets hold only for a body with all three parts and no program segments. A segment takes
// 3 + payload + 1 bytes: 4 + (3 + 96 + 1) = 104 for segment 9, and 104 + (3 + 248 + 1) = 356 for
// segment 10. The segment whose size varies with the object count comes last, so the count never
// moves them.
constexpr std::size_t kKeplarOffset = 4;
constexpr std::size_t kSphyrOffset = 104;
constexpr std::size_t kSupplementalOffset = 356;

TEST(VmetChunkEncode, DefaultRecordBody) {
    const Bytes expected =
        body({segment(7, defaultKeplarPayload()), segment(9, defaultSphyrPayload(vmet_equipment_marker)),
              segment(10, supplementalPayload(0))});
    const Bytes encoded = encode(VmetRecord());
    // Segment 10 has 142 payload bytes when there are no objects, so it ends at 356 + 146 = 502.
    // The terminator makes 503 and one padding byte makes 504.
    ASSERT_EQ(encoded.size(), 504u);
    EXPECT_EQ(encoded, expected);
    EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + 4), (Bytes{0x06, 0x00, 0x00, 0x01}));
    // Id 7, then size 0x0060 = 96 with the low byte first. The checks below read the same way:
    // 0xF8 = 248 for segment 9 and 0x8E = 142 for segment 10.
    EXPECT_EQ(Bytes(encoded.begin() + 4, encoded.begin() + 7), (Bytes{0x07, 0x60, 0x00}));
    EXPECT_EQ(encoded[103], 0xAD);  // checksum of the default segment 7
    EXPECT_EQ(Bytes(encoded.begin() + 104, encoded.begin() + 107), (Bytes{0x09, 0xF8, 0x00}));
    EXPECT_EQ(Bytes(encoded.begin() + 356, encoded.begin() + 359), (Bytes{0x0A, 0x8E, 0x00}));
    // One zero is the terminator, the other the padding to an even length.
    EXPECT_EQ(Bytes(encoded.end() - 2, encoded.end()), (Bytes{0x00, 0x00}));
}

// The checksum is the byte that brings the size and payload bytes to 0 modulo 256. The id stays
// outside the sum.
TEST(VmetChunkEncode, ChecksumsBalanceEachSegment) {
    VmetRecord record;
    // With an all-zero payload only the size byte counts, so the checksum can be worked out by
    // hand: 0x60 + 0xA0 = 0x100, which is 0 modulo 256.
    std::memset(&record.keplar, 0, sizeof(record.keplar));
    const Bytes encoded = encode(record);
    EXPECT_EQ(payloadAt(encoded, kKeplarOffset), Bytes(96, 0));
    EXPECT_EQ(encoded[kKeplarOffset + 3 + 96], 0xA0);  // two's complement of 0x60

    for (std::size_t offset : {kKeplarOffset, kSphyrOffset, kSupplementalOffset}) {
        const Bytes payload = payloadAt(encoded, offset);
        // Only the low size byte is added. The high one is 0 for all three sizes here (96, 248 and
        // 142), so it would not change the result.
        unsigned sum = encoded[offset + 1] + encoded[offset + 3 + payload.size()];
        for (std::uint8_t byte : payload) sum += byte;
        EXPECT_EQ(sum % 256, 0u) << offset;
    }
}

// Each object adds one trim bypass byte and one headphone byte. The total before padding is 503 +
// 2n, always odd, so one padding byte always follows and the length is 504 + 2n.
TEST(VmetChunkEncode, LengthGrowsByTwoBytesPerObject) {
    struct Case {
        std::uint32_t objectCount;
        std::uint64_t length;
        std::uint16_t countField;
    };
    // 2047 objects give 504 + 4094 = 4598 bytes. Counts above 2048 are cut to 2048, in the length
    // as well as in the written count: 5000 gives the same 4600 bytes as 2048.
    const Case cases[] = {{0, 504, 0}, {1, 506, 1}, {2047, 4598, 2047}, {2048, 4600, 2048}, {5000, 4600, 2048}};
    for (const Case& c : cases) {
        VmetRecord record;
        record.supplemental.object_count = c.objectCount;
        const Bytes encoded = encode(record);
        EXPECT_EQ(encoded.size(), c.length) << c.objectCount;
        // Three bytes of id and size plus payload offset 4 put the 16-bit little-endian count at
        // +7.
        EXPECT_EQ(encoded[kSupplementalOffset + 7] | (encoded[kSupplementalOffset + 8] << 8), c.countField);

        VmetRecord decoded;
        std::uint32_t found = 0;
        EXPECT_EQ(vmet_chunk_decode(encoded.data(), encoded.size(), &decoded.keplar, &decoded.sphyr,
                                    &decoded.supplemental, &found),
                  VMET_SUCCESS);
        // Each body decoded in these tests holds all three parts, and 7 is the value expected for
        // that.
        EXPECT_EQ(found, 7u);
        EXPECT_EQ(decoded.supplemental.object_count, c.countField);
    }
}

TEST(VmetChunkEncode, SegmentSevenBitLayout) {
    VmetRecord record;
    kep_metadata& k = record.keplar;
    k.program_id = 0x1C8;  // low byte written
    k.lfeon = 1;
    k.bsmod = KEP_BSMOD_COMMENTARY;
    k.acmod = KEP_ACMOD_2_0;
    k.cmixlev = KEP_CMIXLEV_MINUS_4_5DB;
    k.surmixlev = KEP_SURMIXLEV_0DB;
    k.dsurmod = static_cast<kep_dsurmod>(3);
    k.langcode = 1;
    k.copyrightb = 0;
    k.origbs = 1;
    k.dialnorm = 29;
    k.langcod = 0x41;
    k.audprodie = 1;
    k.mixlevel = 21;
    k.roomtyp = KEP_ROOMTYP_SMALL_ROOM;
    k.lorocmixlev = KEP_MIXLEV_MINUS_INFDB;
    k.lorosurmixlev = KEP_MIXLEV_MINUS_6DB;
    k.dmixmod = KEP_DMIXMOD_STEREO;
    k.ltrtcmixlev = KEP_MIXLEV_MINUS_1_5DB;
    k.ltrtsurmixlev = KEP_MIXLEV_MINUS_4_5DB;
    k.dsurexmod = KEP_DSUREXMOD_UX_ENCODED;
    k.dheadphonmod = KEP_DHEADPHONMOD_NOT_HEADPHONE_ENCODED;
    k.adconvtyp = KEP_ADCONVTYP_HDCD;
    k.compr1 = static_cast<kep_compr>(200);
    k.dynrng1 = KEP_COMPR_SPEECH;
    k.stream_type = KEP_STREAM_TYPE_INDEPENDENT_KE;
    k.datarate = 0x51234;  // 16 bits carried

    // Bytes not listed must be written as zero. Byte 7 is 0xD6: audprodie in bit 7 (0x80),
    // mixlevel 21 shifted up by 2 (0x54) and roomtyp in the low two bits (2). Datarate 0x51234
    // loses its upper bits and is stored as 0x34, 0x12.
    Bytes expected(96, 0);
    expected[0] = 0xC8;
    expected[1] = 0x6A;
    expected[4] = 0x1B;
    expected[5] = 0xBD;
    expected[6] = 0x41;
    expected[7] = 0xD6;
    expected[8] = 0x3E;
    expected[9] = 0x9D;
    expected[10] = 0x4C;
    expected[14] = 0xC8;
    expected[15] = 0x05;
    expected[19] = 0x08;
    expected[25] = 0x34;
    expected[26] = 0x12;
    EXPECT_EQ(payloadAt(encode(record), kKeplarOffset), expected);

    // Values wider than their field are masked to it.
    k = kep_metadata();
    // An unmasked value would spill into its neighbours in the same byte. 0xF9 keeps its low three
    // bits, 1, which land at bit 3 as 0x08; acmod 0x0F keeps 7; together they make 0x0F in byte 1.
    // In byte 19 the two bits of stream_type sit at bits 2 and 3, hence 0x0C.
    k.bsmod = static_cast<kep_bsmod>(0xF9);
    k.acmod = static_cast<kep_acmod>(0x0F);
    k.dialnorm = 0xFF;
    k.stream_type = static_cast<kep_stream_type>(0xFF);
    const Bytes masked = payloadAt(encode(record), kKeplarOffset);
    EXPECT_EQ(masked[1], 0x0F);
    EXPECT_EQ(masked[5], 0x1F);
    EXPECT_EQ(masked[19], 0x0C);
}

// Covers the 248-byte payload of segment 9, first with the marker area empty and then with the
// marker set. Multi-byte numbers are little-endian here, unlike those in the program configuration
// segments.
TEST(VmetChunkEncode, SegmentNineLayout) {
    VmetRecord record;
    sphyr_vmet_metadata& s = record.sphyr;
    s.is_sphyr = 0;
    std::strcpy(s.content_creation_tool, "Mixer");
    s.content_creation_tool_version = {1, 2, 3};
    s.monitor_renderer = SPHYR_VMET_RENDERER_HT_KOLT;
    s.monitor_renderer_version = {4, 5, 6};
    s.source_master_file_type = SPHYR_VMET_MASTER_FILE_STITCHED;
    s.source_master_file_version = {7, 8, 9};
    s.content_type = SPHYR_VMET_CONTENT_TYPE_CINEMA;
    s.frames_per_second = SPHYR_VMET_FRAMES_PER_SECOND_30;
    // Hours are signed and stored in one byte, so -1 becomes 0xFF at payload offset 112.
    s.first_action_frame_hours = -1;
    s.first_action_frame_minutes = 59;
    s.first_action_frame_seconds_fract = 0x01020304;
    s.is_spatially_processed = 1;
    s.is_position_smoothed = SPHYR_VMET_POSITION_SMOOTHED_TRUE;
    s.dialog_normalization = 63;
    s.room_width = {10, 20};
    s.room_length = {30, 40};
    s.room_height = {5, 99};
    s.monitored_sp_mode_applied = SPHYR_VMET_SPATIAL_PROCESSING_MODE_NOT_SPATIALLY_PROCESSED;
    // Bed configurations take 24 bits, low byte first: 0x1FFFF becomes FF FF 01 at offsets 135 to
    // 137.
    s.monitored_sp_bed_configuration = 0x1FFFF;
    s.monitored_sp_elements = 17;
    s.downmix_type_5to2 = SPHYR_VMET_DOWNMIX_TYPE_5TO2_DIRECT_STEREO;
    s.phaseshift_90deg_5to2 = SPHYR_VMET_PHASESHIFT_90DEG_5TO2_NOT_INDICATED;
    s.downmix_type_7to5 = SPHYR_VMET_DOWNMIX_TYPE_7TO5_DIRECT_5_1;
    s.bed_distribution = SPHYR_VMET_BED_DISTRIBUTION_ENABLED;
    s.warp_mode = SPHYR_VMET_WARP_MODE_NOT_INDICATED;
    s.int_mezz_sp_config = {SPHYR_VMET_SPATIAL_PROCESSING_MODE_FREE_RANGE,
                            SPHYR_VMET_CONTENT_BUCKETING_MODE_SEPARATED, 12, 0x0F};
    s.ldr_sp_config = {SPHYR_VMET_SPATIAL_PROCESSING_MODE_CHANNEL_OPTIMIZED,
                       SPHYR_VMET_CONTENT_BUCKETING_MODE_DISABLED, 255, 0x123456};

    Bytes expected(248, 0);
    std::memcpy(&expected[32], "Mixer", 5);
    // Pairs of payload offset and value. Offsets fit in a byte because the payload has only 248
    // bytes. The three sp configs start at 168, 184 and 200, each with a byte for the two modes,
    // then the element count, then the 24-bit bed configuration. The test never sets
    // emission_sp_config, so the values at 184 and 186 are the defaults of a new VmetRecord.
    const std::uint8_t fixed[][2] = {
        {96, 1},     {97, 2},     {98, 3},     {99, 3},     {100, 4},    {101, 5},    {102, 6},    {103, 7},
        {104, 7},    {105, 8},    {106, 9},    {111, 0x16}, {112, 0xFF}, {113, 59},   {114, 0x04}, {115, 0x03},
        {116, 0x02}, {117, 0x01}, {118, 0x05}, {119, 63},   {120, 10},   {121, 20},   {122, 30},   {123, 40},
        {124, 5},    {125, 99},   {134, 0xE0}, {135, 0xFF}, {136, 0xFF}, {137, 0x01}, {138, 17},   {139, 0x43},
        {140, 3},    {152, 0x44}, {168, 0x12}, {169, 12},   {170, 0x0F}, {184, 0xF0}, {186, 0x08}, {200, 0x00},
        {201, 255},  {202, 0x56}, {203, 0x34}, {204, 0x12},
    };
    for (const auto& pair : fixed) expected[pair[0]] = pair[1];
    EXPECT_EQ(payloadAt(encode(record), kSphyrOffset), expected);

    // The marker is the plug-in's name, zero-padded: masters already written carry it.
    s.is_sphyr = 1;
    // The name has 21 characters, so 11 zeros fill the 32-byte marker area. Copying sizeof(name) -
    // 1 bytes leaves out the literal's own terminator. The tool text at offset 32 must not move
    // when the marker appears.
    const char name[] = "sphyr_storage_adm_bwf";
    std::fill(expected.begin(), expected.begin() + 32, 0);
    std::copy(name, name + sizeof(name) - 1, expected.begin());
    EXPECT_EQ(payloadAt(encode(record), kSphyrOffset), expected);
}

TEST(VmetChunkEncode, ContentCreationToolIsBoundedToSixtyFourCharacters) {
    VmetRecord record;
    // All 65 characters set: the text has no terminator of its own.
    std::memset(record.sphyr.content_creation_tool, 'T', sizeof(record.sphyr.content_creation_tool));
    const Bytes encoded = encode(record);
    const Bytes payload = payloadAt(encoded, kSphyrOffset);
    // The text area is payload bytes 32 to 95. Byte 96 is the first byte of the tool version, 0 in
    // this record, so a 65th 'T' written by mistake would show up there.
    EXPECT_EQ(std::string(payload.begin() + 32, payload.begin() + 96), std::string(64, 'T'));
    EXPECT_EQ(payload[96], 0);

    VmetRecord decoded;
    std::uint32_t found = 0;
    ASSERT_EQ(vmet_chunk_decode(encoded.data(), encoded.size(), &decoded.keplar, &decoded.sphyr,
                                &decoded.supplemental, &found),
              VMET_SUCCESS);
    // Building a std::string from the array relies on the decoder leaving a zero after the 64
    // characters that fill the payload area.
    EXPECT_EQ(std::string(decoded.sphyr.content_creation_tool), std::string(64, 'T'));
}

TEST(VmetChunkEncode, TrimEntries) {
    VmetRecord record;
    // A sign and a magnitude share one byte: bit 7 is set for plus and clear for -1, and the low
    // seven bits hold the magnitude. Here +64 becomes 0x80 | 64 = 0xC0 and -127 becomes 0x7F.
    record.supplemental.trim_config_data[0] = {0, 1.0f, -0.5f, 0.25f, 1, 64, -1, 127};
    // Magnitude 0x85 is cut to 0x05 and sign 0 counts as plus, so the byte is 0x85 again, by
    // masking and not by copying. Sign 7 with magnitude 3 gives 0x83.
    record.supplemental.trim_config_data[1] = {0, 0.0f, 0.0f, 0.0f, 0, 0x85, 7, 3};
    // Values of an entry without values are not written.
    record.supplemental.trim_config_data[2] = {1, 3.0f, 3.0f, 3.0f, 1, 5, 1, 5};
    // Only the lowest bit of the mode is written, so mode 3 is stored as 1 and its values are left
    // out like those of mode 1.
    record.supplemental.trim_config_data[3] = {3, 3.0f, 3.0f, 3.0f, 1, 5, 1, 5};

    const Bytes payload = payloadAt(encode(record), kSupplementalOffset);
    auto entry = [&](int index) {
        // Entries follow the first 7 payload bytes and take 15 bytes each: one mode byte, three
        // little-endian floats and two sign-and-magnitude bytes. Nine of them end at 7 + 9 * 15 =
        // 142, where the per-object bytes begin.
        return Bytes(payload.begin() + 7 + 15 * index, payload.begin() + 22 + 15 * index);
    };
    EXPECT_EQ(entry(0),
              (Bytes{0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x80, 0x3E, 0xC0, 0x7F}));
    // A sign other than -1 is written as +1; magnitudes keep 7 bits.
    EXPECT_EQ(entry(1), (Bytes{0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x85, 0x83}));
    EXPECT_EQ(entry(2), (Bytes{0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(entry(3), (Bytes{0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(VmetChunkEncode, PerObjectBytes) {
    const VmetRecord record =
        VmetRecordBuilder()
            .objectCount(2)
            .trimBypass(0, SPHYR_VMET_TRIM_BYPASS_TRUE)
            .trimBypass(1, static_cast<sphyr_vmet_trim_bypass>(0xFE))
            .headphone(0, SPHYR_VMET_HEAD_TRACK_MODE_SCENE_RELATIVE, SPHYR_VMET_BINAURAL_RENDER_MODE_MIDDLE)
            .headphone(1, SPHYR_VMET_HEAD_TRACK_MODE_HEAD_RELATIVE,
                       static_cast<sphyr_vmet_binaural_render_mode>(0xFF))
            .build();
    const Bytes payload = payloadAt(encode(record), kSupplementalOffset);
    ASSERT_EQ(payload.size(), 146u);
    // The bytes are grouped by kind, not by object: both bypass bytes come first, then both
    // headphone bytes. Bypass 0xFE keeps two bits and becomes 0x02. The render mode takes the low
    // three bits of the headphone byte, so 0xFF becomes 7 without touching the head tracking bits
    // above it.
    EXPECT_EQ(Bytes(payload.begin() + 142, payload.end()), (Bytes{0x01, 0x02, 0x43, 0x07}));
}

// A null part leaves no empty segment behind; the body simply closes up. Segment 7 alone takes 4 +
// 100 + 1 = 105 bytes, padded to 106.
TEST(VmetChunkEncode, PartsCanBeLeftOut) {
    VmetRecord record;
    struct Case {
        const kep_metadata* keplar;
        const sphyr_vmet_metadata* sphyr;
        const sphyr_vmet_supplemental_metadata* supplemental;
        Bytes expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, body({})},
        {&record.keplar, nullptr, nullptr, body({segment(7, defaultKeplarPayload())})},
        {nullptr, &record.sphyr, nullptr, body({segment(9, defaultSphyrPayload(vmet_equipment_marker))})},
        {nullptr, nullptr, &record.supplemental, body({segment(10, supplementalPayload(0))})},
    };
    for (const Case& c : cases) {
        const std::uint64_t length = vmet_chunk_encode(nullptr, nullptr, nullptr, c.keplar, c.sphyr, c.supplemental);
        Bytes out(length);
        EXPECT_EQ(vmet_chunk_encode(out.data(), nullptr, nullptr, c.keplar, c.sphyr, c.supplemental), length);
        EXPECT_EQ(out, c.expected);
    }
}

// The configuration produces one segment 1 with 118 payload bytes, then one segment 3 with 69
// payload bytes per program. These go before segments 7, 9 and 10.
TEST(VmetChunkEncode, ProgramConfigurationSegments) {
    vmet_program_config config{};
    config.configuration_index = 1;  // three programs
    config.configuration_option = 0x1AB;
    config.header_values[0] = 0x1234;
    config.header_values[1] = 0xABCD;
    // Header values are written as 16-bit big-endian numbers, so 0x10001 loses its top bit and
    // comes out as 00 01.
    config.header_values[2] = 0x10001;
    config.header_values[3] = 7;
    config.program_mode = 1;
    // Only the middle program gets data. The ones around it must stay zero apart from their index
    // byte, which shows that the words are read from the right program.
    std::uint32_t* w = config.programs[1].word;
    w[0] = 0x1FFF;
    // Bit 5 of this word is not carried, so 0x3F arrives as 0x1F in payload byte 2.
    w[1] = 0x3F;
    w[2] = 0x3FFF;
    w[3] = 0x3FF;
    w[4] = 0x7FFF;
    w[5] = 0x7E00;
    // Bit 8 is set, so byte 14 becomes the flag value 1 instead of the low eight bits, 0xFF. Word
    // 7 is zero, so byte 15 takes bits 8 to 15 of word 8, which is 0xAB.
    w[6] = 0x1FF;
    w[7] = 0;
    w[8] = 0xAB00;
    std::uint8_t block[32];
    for (int i = 0; i < 32; ++i) block[i] = static_cast<std::uint8_t>(i + 1);
    // A null entry is allowed and leaves that program's 32 block bytes, payload offsets 37 to 68,
    // at zero.
    const std::uint8_t* blocks[] = {nullptr, block, nullptr};

    const std::uint64_t length = vmet_chunk_encode(nullptr, &config, blocks, nullptr, nullptr, nullptr);
    Bytes out(length);
    ASSERT_EQ(vmet_chunk_encode(out.data(), &config, blocks, nullptr, nullptr, nullptr), length);

    Bytes header(118, 0);
    header[0] = 0x01;
    header[1] = 0xAB;
    const std::uint8_t bigEndian[] = {0x12, 0x34, 0xAB, 0xCD, 0x00, 0x01, 0x00, 0x07};
    std::copy(bigEndian, bigEndian + 8, header.begin() + 4);
    Bytes program0(69, 0);
    Bytes program1(69, 0);
    program1[0] = 1;
    program1[1] = 0x7F;
    program1[2] = 0x1F;
    program1[4] = 0x3F;
    program1[5] = 0xFF;
    program1[6] = 0xFF;
    program1[7] = 0xFF;
    program1[8] = 0x7F;
    program1[9] = 0xFF;
    program1[10] = 0xFC;
    program1[14] = 0x01;
    program1[15] = 0xAB;
    std::copy(block, block + 32, program1.begin() + 37);
    Bytes program2(69, 0);
    program2[0] = 2;
    EXPECT_EQ(out, body({segment(1, header), segment(3, program0), segment(3, program1), segment(3, program2)}));

    // Other program modes leave the downmix bytes zero; mode 0 writes no programs.
    config.program_mode = 2;
    // The buffer still holds the mode 1 result, where these three bytes were 7F FF FC. Reading
    // zeros therefore shows that mode 2 writes them and does not just skip them.
    vmet_chunk_encode(out.data(), &config, blocks, nullptr, nullptr, nullptr);
    // 4 header bytes, 122 for segment 1, 73 for program 0 and 3 bytes of id and size lead to
    // program 1's payload; its bytes 8 to 10 are compared.
    EXPECT_EQ(Bytes(out.begin() + 4 + 122 + 73 + 3 + 8, out.begin() + 4 + 122 + 73 + 3 + 11), Bytes(3, 0));
    struct Case {
        std::int32_t index;
        std::uint32_t mode;
        std::uint64_t length;
    };
    // 4 + 122 + 73 per program + terminator, padded to even.
    const Case cases[] = {{0, 0, 128}, {10, 1, 712}, {11, 1, 200}, {24, 1, 128}, {-1, 1, 128}};
    for (const Case& c : cases) {
        config.configuration_index = c.index;
        config.program_mode = c.mode;
        EXPECT_EQ(vmet_chunk_encode(nullptr, &config, nullptr, nullptr, nullptr, nullptr), c.length) << c.index;
    }

    // The decoder skips them and reads the parts after them.
    VmetRecord record;
    // The mode is still 1 from the last case above, so index 10 puts eight program segments ahead
    // of the three parts the decoder has to find.
    config.configuration_index = 10;
    const std::uint64_t full =
        vmet_chunk_encode(nullptr, &config, nullptr, &record.keplar, &record.sphyr, &record.supplemental);
    Bytes withParts(full);
    vmet_chunk_encode(withParts.data(), &config, nullptr, &record.keplar, &record.sphyr, &record.supplemental);
    std::uint32_t found = 0;
    EXPECT_EQ(vmet_chunk_decode(withParts.data(), withParts.size(), &record.keplar, &record.sphyr,
                                &record.supplemental, &found),
              VMET_SUCCESS);
    EXPECT_EQ(found, 7u);
}

// The segment 3 payload of a configuration with a single program (index 11).
Bytes programPayload(const vmet_program_config& config) {
    // The block array itself may be null, and the block bytes are then zero. The configuration
    // needs index 11 and a nonzero mode, otherwise there is no segment 3 at the offset used below.
    Bytes out(vmet_chunk_encode(nullptr, &config, nullptr, nullptr, nullptr, nullptr));
    vmet_chunk_encode(out.data(), &config, nullptr, nullptr, nullptr, nullptr);
    return payloadAt(out, 4 + 3 + 118 + 1);
}

// One bit at a time: each word bit lands on exactly its payload bit.
TEST(VmetChunkEncode, ProgramSegmentBitPlaces) {
    struct Case {
        int word;
        unsigned firstBit, width;
        std::size_t byte;
        unsigned firstTarget;
    };
    // Each row maps a run of word bits to a run of payload bits of the same width and order. For
    // {0, 10, 3, 1, 3} the step k = 2 sets bit 12 of word 0 and expects only bit 5 of payload byte
    // 1, 0x20.
    const Case cases[] = {
        {0, 0, 1, 1, 6},  {0, 10, 3, 1, 3}, {0, 7, 3, 1, 0},  {1, 0, 5, 2, 0},   {0, 5, 2, 4, 4},   {0, 3, 2, 4, 2},
        {0, 1, 2, 4, 0},  {2, 8, 1, 5, 7},  {3, 1, 1, 5, 6},  {3, 0, 1, 5, 5},   {2, 9, 5, 5, 0},   {2, 0, 8, 6, 0},
        {3, 9, 1, 7, 7},  {3, 4, 5, 7, 2},  {3, 2, 2, 7, 0},  {4, 14, 1, 8, 6},  {4, 3, 3, 8, 3},   {4, 0, 3, 8, 0},
        {4, 12, 2, 9, 6}, {4, 9, 3, 9, 3},  {4, 6, 3, 9, 0},  {5, 14, 1, 10, 7}, {5, 12, 2, 10, 5}, {5, 10, 2, 10, 3},
        {5, 9, 1, 10, 2}, {6, 0, 8, 14, 0}, {8, 8, 8, 15, 0},
    };
    for (const Case& c : cases) {
        for (unsigned k = 0; k < c.width; ++k) {
            vmet_program_config config{};
            config.configuration_index = 11;
            config.program_mode = 1;
            config.programs[0].word[c.word] = 1u << (c.firstBit + k);
            // Comparing the whole payload also catches a bit that lands in a second place. Byte 0
            // stays zero because the only program has index 0.
            Bytes expected(69, 0);
            expected[c.byte] = static_cast<std::uint8_t>(1u << (c.firstTarget + k));
            EXPECT_EQ(programPayload(config), expected) << "w" << c.word << " bit " << c.firstBit + k;
        }
    }

    // Bits that no byte carries, and the flags that replace bytes 14 and 15.
    struct Flag {
        int word;
        std::uint32_t value;
        std::size_t byte;
        std::uint8_t expected;
    };
    // The first eight rows set exactly the bits that a word does not carry and expect an all-zero
    // payload; their byte 0 with value 0 is only a filler. The last four expect a flag value of 1
    // in byte 14 or 15.
    const Flag flags[] = {
        {0, 0xFFFFE000u, 0, 0}, {1, 0xFFFFFFE0u, 0, 0}, {2, 0xFFFFC000u, 0, 0},  {3, 0xFFFFFC00u, 0, 0},
        {4, 0xFFFF8000u, 0, 0}, {5, 0xFFFF81FFu, 0, 0}, {6, 0xFFFFFE00u, 0, 0},  {8, 0xFFFF00FFu, 0, 0},
        {6, 0x1FFu, 14, 1},     {6, 0x100u, 14, 1},     {7, 0x80000000u, 15, 1}, {7, 1u, 15, 1},
    };
    for (const Flag& f : flags) {
        vmet_program_config config{};
        config.configuration_index = 11;
        config.program_mode = 1;
        config.programs[0].word[f.word] = f.value;
        // For word 7 rows, word 8 would put 0xAB in byte 15. Finding 1 there shows that word 7
        // replaces the value instead of being combined with it.
        config.programs[0].word[8] |= f.word == 7 ? 0xAB00u : 0u;
        Bytes expected(69, 0);
        expected[f.byte] = f.expected;
        EXPECT_EQ(programPayload(config), expected) << "w" << f.word << " = " << f.value;
    }
}

// Fills every carried field with a random value of its width.
VmetRecord randomRecord(std::mt19937& random) {
    // The mask is built from a 64-bit one because bits(32) is used below, and shifting a 32-bit
    // one by 32 is undefined.
    auto bits = [&](unsigned width) { return static_cast<std::uint32_t>(random() & ((1ull << width) - 1)); };
    VmetRecord r;
    kep_metadata& k = r.keplar;
    k.program_id = bits(8);
    k.lfeon = bits(1);
    k.bsmod = static_cast<kep_bsmod>(bits(3));
    k.acmod = static_cast<kep_acmod>(bits(3));
    k.cmixlev = static_cast<kep_cmixlev>(bits(2));
    k.surmixlev = static_cast<kep_surmixlev>(bits(2));
    k.dsurmod = static_cast<kep_dsurmod>(bits(2));
    k.langcode = bits(1);
    k.copyrightb = bits(1);
    k.origbs = bits(1);
    k.dialnorm = bits(5);
    k.langcod = bits(8);
    k.audprodie = bits(1);
    k.mixlevel = bits(5);
    k.roomtyp = static_cast<kep_roomtyp>(bits(2));
    k.lorocmixlev = static_cast<kep_mixlev>(bits(3));
    k.lorosurmixlev = static_cast<kep_mixlev>(bits(3));
    k.dmixmod = static_cast<kep_dmixmod>(bits(2));
    k.ltrtcmixlev = static_cast<kep_mixlev>(bits(3));
    k.ltrtsurmixlev = static_cast<kep_mixlev>(bits(3));
    k.dsurexmod = static_cast<kep_dsurexmod>(bits(2));
    k.dheadphonmod = static_cast<kep_dheadphonmod>(bits(2));
    k.adconvtyp = static_cast<kep_adconvtyp>(bits(1));
    k.compr1 = static_cast<kep_compr>(bits(8));
    k.dynrng1 = static_cast<kep_compr>(bits(8));
    k.stream_type = static_cast<kep_stream_type>(bits(2));
    k.datarate = bits(16);

    sphyr_vmet_metadata& s = r.sphyr;
    s.is_sphyr = bits(1);
    // Lengths run from 0 to 64, the most that the payload area holds. The characters lie between
    // '!' and 'z', so no zero byte can end the text early.
    const std::size_t toolLength = random() % 65;
    for (std::size_t i = 0; i < toolLength; ++i) s.content_creation_tool[i] = static_cast<char>('!' + random() % 90);
    for (sphyr_vmet_version* v :
         {&s.content_creation_tool_version, &s.monitor_renderer_version, &s.source_master_file_version})
        *v = {bits(8), bits(8), bits(8)};
    s.monitor_renderer = static_cast<sphyr_vmet_renderer>(bits(8));
    s.source_master_file_type = static_cast<sphyr_vmet_master_file>(bits(8));
    s.content_type = static_cast<sphyr_vmet_content_type>(bits(4));
    s.frames_per_second = static_cast<sphyr_vmet_frames_per_second>(bits(4));
    s.is_spatially_processed = bits(1);
    // Covers -128 to 127, the range of the signed byte that carries the hours.
    s.first_action_frame_hours = static_cast<std::int32_t>(bits(8)) - 128;
    s.first_action_frame_minutes = static_cast<std::int32_t>(bits(8));
    s.first_action_frame_seconds_fract = bits(32);
    s.is_position_smoothed = static_cast<sphyr_vmet_position_smoothed>(bits(2));
    s.dialog_normalization = bits(6);
    for (sphyr_vmet_distance* d : {&s.room_width, &s.room_length, &s.room_height}) *d = {bits(8), bits(8)};
    s.monitored_sp_mode_applied = static_cast<sphyr_vmet_spatial_processing_mode>(bits(4));
    s.monitored_sp_bed_configuration = bits(24);
    s.monitored_sp_elements = bits(8);
    s.downmix_type_5to2 = static_cast<sphyr_vmet_downmix_type_5to2>(bits(3));
    s.phaseshift_90deg_5to2 = static_cast<sphyr_vmet_phaseshift_90deg_5to2>(bits(2));
    s.downmix_type_7to5 = static_cast<sphyr_vmet_downmix_type_7to5>(bits(3));
    s.bed_distribution = static_cast<sphyr_vmet_bed_distribution>(bits(2));
    s.warp_mode = static_cast<sphyr_vmet_warp_mode>(bits(3));
    for (sphyr_vmet_sp_config* c : {&s.int_mezz_sp_config, &s.emission_sp_config, &s.ldr_sp_config})
        *c = {static_cast<sphyr_vmet_spatial_processing_mode>(bits(4)),
              static_cast<sphyr_vmet_content_bucketing_mode>(bits(4)), bits(8), bits(24)};

    sphyr_vmet_supplemental_metadata& sup = r.supplemental;
    sup.object_count = random() % (VMET_MAX_OBJECTS + 1);
    for (sphyr_vmet_trim_config& t : sup.trim_config_data) {
        t.trim_mode = bits(1);
        // The encoder does not write values for a nonzero mode. Random ones here would be lost,
        // and the memcmp of the entries in the round trip test would fail.
        if (t.trim_mode != 0) continue;
        t.center_trim = static_cast<float>(random() % 2001) / 100.0f - 10.0f;
        // A draw of 0 gives -0.0f, which equals 0.0f in a comparison but differs in its bytes, so
        // the memcmp later also checks that the sign bit survives.
        t.surround_trim = -static_cast<float>(random() % 1000) / 7.0f;
        t.height_trim = static_cast<float>(random() % 1000) / 3.0f;
        // Only 1 and -1 survive a round trip, since any other sign is written as plus.
        t.front_back_balance_overhead_floor_sign = bits(1) ? 1 : -1;
        t.front_back_balance_overhead_floor_magnitude = bits(7);
        t.front_back_balance_listener_sign = bits(1) ? 1 : -1;
        t.front_back_balance_listener_magnitude = bits(7);
    }
    for (std::uint32_t i = 0; i < sup.object_count; ++i) {
        sup.trim_bypass_data[i] = static_cast<sphyr_vmet_trim_bypass>(bits(2));
        sup.headphone_metadata[i] = {static_cast<sphyr_vmet_head_track_mode>(bits(2)),
                                     static_cast<sphyr_vmet_binaural_render_mode>(bits(3))};
    }
    return r;
}

TEST(VmetChunkEncode, RoundTripsOfRandomRecords) {
    // A fixed seed makes each run use the same 50 records, so a failure can be repeated; the round
    // number is printed with several of the checks.
    std::mt19937 random(20261227);
    for (int round = 0; round < 50; ++round) {
        const VmetRecord original = randomRecord(random);
        const Bytes encoded = encode(original);
        ASSERT_EQ(encoded.size(), 504u + 2 * original.supplemental.object_count);

        VmetRecord decoded;
        std::uint32_t found = 0;
        ASSERT_EQ(vmet_chunk_decode(encoded.data(), encoded.size(), &decoded.keplar, &decoded.sphyr,
                                    &decoded.supplemental, &found),
                  VMET_SUCCESS);
        ASSERT_EQ(found, 7u);
        // Every carried bit is back: the decoded record encodes to the same body.
        EXPECT_EQ(encode(decoded), encoded) << round;
        // Comparing the raw struct works because randomRecord keeps each field within the width
        // that is stored, so no value is changed by masking.
        EXPECT_EQ(std::memcmp(&decoded.keplar, &original.keplar, sizeof(kep_metadata)), 0) << round;
        EXPECT_EQ(decoded.sphyr.is_sphyr, original.sphyr.is_sphyr);
        EXPECT_STREQ(decoded.sphyr.content_creation_tool, original.sphyr.content_creation_tool);
        EXPECT_EQ(decoded.sphyr.first_action_frame_hours, original.sphyr.first_action_frame_hours);
        EXPECT_EQ(decoded.sphyr.first_action_frame_seconds_fract, original.sphyr.first_action_frame_seconds_fract);
        EXPECT_EQ(decoded.sphyr.monitored_sp_bed_configuration, original.sphyr.monitored_sp_bed_configuration);
        EXPECT_EQ(decoded.sphyr.ldr_sp_config.sp_output_bed_config,
                  original.sphyr.ldr_sp_config.sp_output_bed_config);
        EXPECT_EQ(decoded.supplemental.object_count, original.supplemental.object_count);
        for (int i = 0; i < VMET_TRIM_CONFIG_COUNT; ++i) {
            const sphyr_vmet_trim_config& a = decoded.supplemental.trim_config_data[i];
            const sphyr_vmet_trim_config& b = original.supplemental.trim_config_data[i];
            EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << round << " trim " << i;
        }
        // Only the first object_count entries are compared, as later ones are not written. The
        // sizes assume four bytes per bypass value and two such values per headphone entry, hence
        // the factor 2 below.
        const std::size_t objectBytes = original.supplemental.object_count * sizeof(std::uint32_t);
        EXPECT_EQ(
            std::memcmp(decoded.supplemental.trim_bypass_data, original.supplemental.trim_bypass_data, objectBytes),
            0);
        EXPECT_EQ(std::memcmp(decoded.supplemental.headphone_metadata, original.supplemental.headphone_metadata,
                              2 * objectBytes),
                  0);
    }
}

}  // namespace
