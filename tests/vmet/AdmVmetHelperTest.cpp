/*
 * Checks the helper that moves metadata between VmetRecord and its binary form, and between vendor
 * values and the host's. Bodies are put together from numbered segments: 7 fills the keplar part,
 * 9 the sphyr part and 10 the supplemental part. Decoding is tried on whole, damaged, tiny and
 * oversized bodies, with the error reports collected for comparison. Encoding is checked by a
 * round trip and against the codec called directly. The remaining tests use tables of values for
 * times, frame rates, headphone settings and flags, including values outside the accepted ranges.
 */
#include "vmet/AdmVmetHelper.h"
#include "vmet/vmet_codec.h"

#include "storage/FrameRate.h"

#include "VmetBodies.h"
#include "VmetRecordBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace vmet_test;
using sphyr_storage::AdmVmetHelper;
using sphyr_storage::VmetRecord;

namespace {

// One shared record for looking up default values. It is const, so a test that needs to change
// something takes a copy.
const VmetRecord& defaults() {
    static const VmetRecord record;
    return record;
}

// True when the three parts equal the defaults, apart from is_sphyr, which is 0.
bool atDefaultsWithoutMarker(const VmetRecord& record) {
    // The comparison is by raw bytes, so it covers each field of the three structs without listing
    // them. The has flags lie outside these structs and are checked by the callers.
    VmetRecord expected;
    expected.sphyr.is_sphyr = 0;
    return std::memcmp(&record.keplar, &expected.keplar, sizeof(kep_metadata)) == 0 &&
           std::memcmp(&record.sphyr, &expected.sphyr, sizeof(sphyr_vmet_metadata)) == 0 &&
           std::memcmp(&record.supplemental, &expected.supplemental, sizeof(sphyr_vmet_supplemental_metadata)) == 0;
}

// A record with something other than the defaults in each part.
void scribble(VmetRecord& record) {
    // Starting away from the defaults lets a test tell a record that was reset from one that was
    // left untouched.
    record.keplar.acmod = KEP_ACMOD_1_0;
    record.sphyr.dialog_normalization = 31;
    record.supplemental.object_count = 12;
    record.supplemental.trim_config_data[4].trim_mode = 0;
}

Bytes keplarSegment() {
    return segment(7, defaultKeplarPayload());
}

// Takes the segment by value, so the caller's bytes stay intact. The checksum is the last byte,
// and adding one always gives a different value, with 255 wrapping to 0.
Bytes withChecksumOff(Bytes seg) {
    seg.back() = static_cast<std::uint8_t>(seg.back() + 1);
    return seg;
}

// The outcome of one decode: its return value and the reports in the order they came.
struct Decode {
    bool decoded;
    std::vector<std::string> reports;
};

// An empty body is passed as a null pointer with size 0. The record belongs to the caller, who can
// prepare it beforehand and inspect it afterwards.
Decode decode(const Bytes& bytes, VmetRecord& record) {
    Decode result;
    result.decoded = AdmVmetHelper::decodeVmet(bytes.empty() ? nullptr : bytes.data(), bytes.size(), &record,
                                               [&](std::string text) { result.reports.push_back(text); });
    return result;
}

// Builds the full report around the codec's result text. That text can be "success": the codec
// read the body without error, but it held neither segment 7 nor segment 9.
std::string report(const char* resultText) {
    return std::string("Failed to decode vmet binary data : ") + resultText + ". Using default settings.";
}

TEST(AdmVmetHelper, DecodeFailuresEndInTheDefaults) {
    // Two damaged payloads for segment 10: the first has its leading byte cleared and is not
    // recognized, the second announces more objects than the record can store.
    Bytes badTag = supplementalPayload(1);
    badTag[0] = 0;
    Bytes tooMany = supplementalPayload(0);
    tooMany[5] = 0x09;
    const Bytes sphyr = segment(9, defaultSphyrPayload(vmet_equipment_marker));
    const Bytes keplarBody = body({keplarSegment()});
    struct Case {
        const char* name;
        Bytes body;
        std::vector<std::string> reports;
        std::uint8_t hasKeplar, hasSphyr, hasSupplemental;
    };
    // The flags tell which segments were read before the failure, while the contents go back to
    // the defaults regardless. In the checksum row segment 7 was read and hasKeplar is 1, yet the
    // keplar part must hold defaults again.
    const Case cases[] = {
        {"segment 10 only", body({segment(10, supplementalPayload(3))}), {report("success")}, 0, 0, 1},
        {"no segments", body({}), {report("success")}, 0, 0, 0},
        {"segment 9 checksum after segment 7",
         body({keplarSegment(), withChecksumOff(sphyr)}),
         {report("bad checksum")},
         1,
         0,
         0},
        {"ends before a checksum",
         Bytes(keplarBody.begin(), keplarBody.begin() + 103),
         {report("bad size")},
         0,
         0,
         0},
        {"segment 10 tag", body({keplarSegment(), segment(10, badTag)}), {report("unrecognized segment")}, 1, 0, 0},
        {"too many objects", body({segment(10, tooMany)}), {report("not enough storage to decode segment")}, 0, 0, 0},
        {"own length first", {0x02, 0x00, 0x00, 0x00, 0x00, 0x00}, {report("duplicate size")}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        VmetRecord record;
        scribble(record);
        const Decode result = decode(c.body, record);
        EXPECT_FALSE(result.decoded) << c.name;
        EXPECT_EQ(result.reports, c.reports) << c.name;
        EXPECT_EQ(record.hasKeplar, c.hasKeplar) << c.name;
        EXPECT_EQ(record.hasSphyr, c.hasSphyr) << c.name;
        EXPECT_EQ(record.hasSupplemental, c.hasSupplemental) << c.name;
        EXPECT_TRUE(atDefaultsWithoutMarker(record)) << c.name;
    }
}

TEST(AdmVmetHelper, MissingOrTinyBodyIsNotReported) {
    // Bodies of 0, 4 and 1 bytes are treated as absent: decoding returns false and resets the
    // record, but reports nothing.
    const Bytes cases[] = {{}, {0x06, 0x00, 0x00, 0x01}, {0x00}};
    for (const Bytes& bytes : cases) {
        VmetRecord record;
        scribble(record);
        // The flags are set beforehand to show that this early return does not touch them; their
        // sum is still 3 afterwards.
        record.hasKeplar = record.hasSphyr = record.hasSupplemental = 1;
        const Decode result = decode(bytes, record);
        EXPECT_FALSE(result.decoded);
        EXPECT_TRUE(result.reports.empty());
        EXPECT_TRUE(atDefaultsWithoutMarker(record));
        EXPECT_EQ(record.hasKeplar + record.hasSphyr + record.hasSupplemental, 3);
    }
    VmetRecord record;
    // The reporter may be null. The second call pairs a null pointer with a size of 100, which has
    // to be refused without reading.
    const std::uint8_t four[4] = {0x06, 0x00, 0x00, 0x01};
    EXPECT_FALSE(AdmVmetHelper::decodeVmet(four, 4, &record, nullptr));
    EXPECT_FALSE(AdmVmetHelper::decodeVmet(nullptr, 100, &record, nullptr));
}

TEST(AdmVmetHelper, BodyOverTheCapIsReportedAndNotRead) {
    const Bytes small = body({keplarSegment()});
    const auto copy = exactCopy(small, small.size());
    VmetRecord record;
    std::vector<std::string> reports;
    // The stated size is larger than the buffer, so the limit has to be checked before the body is
    // read. The call further down uses the largest 64-bit value, where adding to the size would
    // overflow.
    EXPECT_FALSE(AdmVmetHelper::decodeVmet(copy.get(), VMET_MAX_BODY_SIZE + 1, &record,
                                           [&](std::string text) { reports.push_back(text); }));
    EXPECT_EQ(reports, std::vector<std::string>{report("bad size")});
    EXPECT_FALSE(AdmVmetHelper::decodeVmet(copy.get(), std::numeric_limits<std::uint64_t>::max(), &record, nullptr));
}

TEST(AdmVmetHelper, DecodesWhenSegmentSevenOrNineIsFound) {
    const Bytes sphyr = segment(9, defaultSphyrPayload(vmet_equipment_marker));
    struct Case {
        const char* name;
        Bytes body;
        std::uint8_t hasKeplar, hasSphyr, hasSupplemental;
    };
    // Segment 7 or segment 9 alone is enough for success. Segment 10 alone is not, as the failure
    // table above shows.
    const Case cases[] = {
        {"segment 7", body({keplarSegment()}), 1, 0, 0},
        {"segment 9", body({sphyr}), 0, 1, 0},
        {"all three", body({keplarSegment(), sphyr, segment(10, supplementalPayload(0))}), 1, 1, 1},
    };
    for (const Case& c : cases) {
        VmetRecord record;
        // The marker starts at 0, so a 1 afterwards must come from decoding segment 9. With
        // segment 7 alone it stays 0.
        record.sphyr.is_sphyr = 0;
        const Decode result = decode(c.body, record);
        EXPECT_TRUE(result.decoded) << c.name;
        EXPECT_TRUE(result.reports.empty()) << c.name;
        EXPECT_EQ(record.hasKeplar, c.hasKeplar) << c.name;
        EXPECT_EQ(record.hasSphyr, c.hasSphyr) << c.name;
        EXPECT_EQ(record.hasSupplemental, c.hasSupplemental) << c.name;
        EXPECT_EQ(record.sphyr.is_sphyr, c.hasSphyr) << c.name;
    }
}

TEST(AdmVmetHelper, EncodeRoundTripsARecord) {
    // Several fields in each of the three parts are moved away from their defaults, because a
    // field left at its default would compare equal even if the encoder dropped it.
    VmetRecord record =
        VmetRecordBuilder()
            .objectCount(3)
            .trimBypass(2, SPHYR_VMET_TRIM_BYPASS_TRUE)
            .headphone(1, SPHYR_VMET_HEAD_TRACK_MODE_HEAD_RELATIVE, SPHYR_VMET_BINAURAL_RENDER_MODE_NEAR)
            .build();
    record.keplar.dialnorm = 27;
    record.keplar.datarate = 448;
    record.sphyr.is_sphyr = 1;
    std::strcpy(record.sphyr.content_creation_tool, "Mixing Desk 5");
    record.sphyr.frames_per_second = SPHYR_VMET_FRAMES_PER_SECOND_25;
    // 3723 s is 1 hour, 2 minutes and 3 seconds, so all three time fields are used. The same
    // number has to come back at the end of the test.
    AdmVmetHelper::secondsToFirstActionFrame(3723.0, 0.0, &record.sphyr);
    AdmVmetHelper::clearDownmixInfo(&record.sphyr);
    record.supplemental.trim_config_data[1] = {0, 0.5f, -1.5f, 2.0f, 1, 100, -1, 3};

    const std::uint64_t size = AdmVmetHelper::encodedVmetSize(record);
    EXPECT_EQ(size, 510u);
    // A null buffer writes nothing and returns 0, not the size needed. The size has to be asked
    // for with encodedVmetSize first.
    EXPECT_EQ(AdmVmetHelper::encodeVmet(nullptr, record), 0u);
    Bytes buffer(size);
    ASSERT_EQ(AdmVmetHelper::encodeVmet(buffer.data(), record), size);
    // The helper's bytes must equal those of the codec called with the same three parts, so it
    // adds and changes nothing.
    Bytes direct(size);
    vmet_chunk_encode(direct.data(), nullptr, nullptr, &record.keplar, &record.sphyr, &record.supplemental);
    EXPECT_EQ(buffer, direct);

    VmetRecord decoded;
    ASSERT_TRUE(decode(buffer, decoded).decoded);
    EXPECT_EQ(decoded.hasKeplar + decoded.hasSphyr + decoded.hasSupplemental, 3);
    // The parts are compared byte for byte, so a value added to this record must be one that the
    // binary form can hold exactly.
    EXPECT_EQ(std::memcmp(&decoded.keplar, &record.keplar, sizeof(kep_metadata)), 0);
    EXPECT_EQ(std::memcmp(&decoded.sphyr, &record.sphyr, sizeof(sphyr_vmet_metadata)), 0);
    EXPECT_EQ(std::memcmp(&decoded.supplemental, &record.supplemental, sizeof(sphyr_vmet_supplemental_metadata)), 0);
    EXPECT_EQ(AdmVmetHelper::firstActionFrameToSeconds(decoded.sphyr), 3723.0);
}

TEST(AdmVmetHelper, FirstActionFrameToSeconds) {
    struct Case {
        std::int32_t hours, minutes;
        std::uint32_t fract;
        double seconds;
    };
    // The fraction counts units of 10 microseconds and includes the whole seconds: 300000 is 3 s,
    // which with 1 hour and 2 minutes gives 3723. Negative hours mean no time and give -1 whatever
    // the other fields hold. Negative minutes count as 0, and so does a fraction of 0x80000000.
    // The last row would overflow if the minutes were multiplied as 32-bit integers.
    const Case cases[] = {
        {1, 2, 300000, 3723.0},
        {-1, 2, 300000, -1.0},
        {0, 0, 0, 0.0},
        {0, 0, 6000000, 60.0},
        {0, -5, 150000, 1.5},
        {2, 0, 0x80000000u, 7200.0},
        {127, 255, 0, 127 * 3600.0 + 255 * 60.0},
        {0, std::numeric_limits<std::int32_t>::max(), 0, 2147483647.0 * 60.0},
    };
    for (const Case& c : cases) {
        sphyr_vmet_metadata sphyr = defaults().sphyr;
        sphyr.first_action_frame_hours = c.hours;
        sphyr.first_action_frame_minutes = c.minutes;
        sphyr.first_action_frame_seconds_fract = c.fract;
        EXPECT_DOUBLE_EQ(AdmVmetHelper::firstActionFrameToSeconds(sphyr), c.seconds)
            << c.hours << ":" << c.minutes << ":" << c.fract;
    }
}

TEST(AdmVmetHelper, SecondsToFirstActionFrame) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double seconds, offset;
        std::int32_t hours, minutes;
        std::uint32_t fract;
    };
    // The offset is subtracted first, and a negative difference becomes zero: 10 - 20 gives 0:0:0.
    // A negative time itself is stored as -1 hours, meaning none, as are NaN, infinite times and
    // 128 hours or more. 59.999996 s rounds to 6000000 units and is not carried into the minutes.
    // 90061.25 s is 25 hours, 1 minute and 1.25 s. With an infinite offset the difference is minus
    // infinity, hence zero.
    const Case cases[] = {
        {3723.0, 0.0, 1, 2, 300000},
        {10.0, 20.0, 0, 0, 0},
        {-0.5, 0.0, -1, 0, 0},
        {59.999996, 0.0, 0, 0, 6000000},
        {3600.0 + 59.5, 3600.0, 0, 0, 5950000},
        {90061.25, 0.0, 25, 1, 125000},  // hours are not reduced modulo 24
        {127 * 3600.0 + 3599.0, 0.0, 127, 59, 5900000},
        {128 * 3600.0, 0.0, -1, 0, 0},
        {1e300, 0.0, -1, 0, 0},
        {nan, 0.0, -1, 0, 0},
        {inf, 0.0, -1, 0, 0},
        {-inf, 0.0, -1, 0, 0},
        {5.0, nan, -1, 0, 0},
        {inf, inf, -1, 0, 0},
        {5.0, -inf, -1, 0, 0},
        {5.0, inf, 0, 0, 0},
    };
    for (const Case& c : cases) {
        sphyr_vmet_metadata sphyr = defaults().sphyr;
        // The nines show that the three fields are written in each case, also when the time is
        // refused.
        sphyr.first_action_frame_hours = 9;
        sphyr.first_action_frame_minutes = 9;
        sphyr.first_action_frame_seconds_fract = 9;
        AdmVmetHelper::secondsToFirstActionFrame(c.seconds, c.offset, &sphyr);
        EXPECT_EQ(sphyr.first_action_frame_hours, c.hours) << c.seconds << " - " << c.offset;
        EXPECT_EQ(sphyr.first_action_frame_minutes, c.minutes) << c.seconds << " - " << c.offset;
        EXPECT_EQ(sphyr.first_action_frame_seconds_fract, c.fract) << c.seconds << " - " << c.offset;
    }
}

TEST(AdmVmetHelper, FrameRatesBothWays) {
    struct Case {
        sphyr_vmet_frames_per_second vendor;
        std::int32_t host;
    };
    // These pairs must hold in both directions, so a frame rate that the host can name survives a
    // load and a save.
    const Case pairs[] = {
        {SPHYR_VMET_FRAMES_PER_SECOND_24_PULL_DOWN, sphyr_storage::kFrameRate23_976},
        {SPHYR_VMET_FRAMES_PER_SECOND_24, sphyr_storage::kFrameRate24},
        {SPHYR_VMET_FRAMES_PER_SECOND_25, sphyr_storage::kFrameRate25},
        {SPHYR_VMET_FRAMES_PER_SECOND_30_PULL_DOWN_DF, sphyr_storage::kFrameRate29_97Drop},
        {SPHYR_VMET_FRAMES_PER_SECOND_30_PULL_DOWN, sphyr_storage::kFrameRate29_97},
        {SPHYR_VMET_FRAMES_PER_SECOND_30, sphyr_storage::kFrameRate30},
    };
    for (const Case& c : pairs) {
        EXPECT_EQ(AdmVmetHelper::frameRateFromVmet(c.vendor), c.host) << c.vendor;
        EXPECT_EQ(AdmVmetHelper::frameRateToVmet(static_cast<std::uint32_t>(c.host)), c.vendor) << c.host;
    }
    // Vendor codes without a host rate give -1, and host codes without a vendor rate give "not
    // indicated". The host value 0xFFFFFFFF is that -1 seen as unsigned, so an unknown rate turns
    // into "not indicated" on the way back.
    for (std::uint32_t vendor : {0u, 7u, 15u, 255u, 0xFFFFFFFFu})
        EXPECT_EQ(AdmVmetHelper::frameRateFromVmet(static_cast<sphyr_vmet_frames_per_second>(vendor)), -1) << vendor;
    for (std::uint32_t host : {6u, 7u, 12u, 13u, 0xFFFFFFFFu})
        EXPECT_EQ(AdmVmetHelper::frameRateToVmet(host), SPHYR_VMET_FRAMES_PER_SECOND_NOT_INDICATED) << host;
}

TEST(AdmVmetHelper, HeadphoneSettingsGoToTheHostAndBack) {
    struct Case {
        std::uint32_t headTrack, binaural;
        sphyr_vmet_trim_bypass trimBypass;
        std::int32_t hostHeadTrack, hostBinaural;
        std::uint8_t hostTrimBypass;
        std::uint32_t headTrackAgain, binauralAgain;
        sphyr_vmet_trim_bypass trimBypassAgain;
    };
    // The vendor's "not indicated" is 2 for head tracking and 4 for binaural rendering; the host
    // uses -1 for both. Row two passes through unchanged, while row three becomes -1 and -1 and
    // returns as 2 and 4.
    const Case cases[] = {
        {0, 0, SPHYR_VMET_TRIM_BYPASS_FALSE, 0, 0, 0, 0, 0, SPHYR_VMET_TRIM_BYPASS_FALSE},
        {1, 2, SPHYR_VMET_TRIM_BYPASS_TRUE, 1, 2, 1, 1, 2, SPHYR_VMET_TRIM_BYPASS_TRUE},
        {2, 4, SPHYR_VMET_TRIM_BYPASS_FALSE, -1, -1, 0, 2, 4, SPHYR_VMET_TRIM_BYPASS_FALSE},
        // Values the host has no name for come back as "not_indicated" or false.
        {2, 3, SPHYR_VMET_TRIM_BYPASS_NOT_INDICATED, -1, -1, 0, 2, 4, SPHYR_VMET_TRIM_BYPASS_FALSE},
        {7, 0xFFFFFFFF, SPHYR_VMET_TRIM_BYPASS_TRUE, -1, -1, 1, 2, 4, SPHYR_VMET_TRIM_BYPASS_TRUE},
    };
    // The last valid index shows that the settings are read and written up to the end of the
    // arrays.
    const std::uint32_t track = VMET_MAX_OBJECTS - 1;
    for (const Case& c : cases) {
        const VmetRecord record = VmetRecordBuilder()
                                      .headphone(track, static_cast<sphyr_vmet_head_track_mode>(c.headTrack),
                                                 static_cast<sphyr_vmet_binaural_render_mode>(c.binaural))
                                      .trimBypass(track, c.trimBypass)
                                      .build();
        sphyr_storage::ControlState state;
        AdmVmetHelper::headphoneSettingsToHost(record.supplemental, track, state);
        EXPECT_EQ(state.headTrackMode, c.hostHeadTrack) << c.headTrack;
        EXPECT_EQ(state.binauralRenderMode, c.hostBinaural) << c.binaural;
        EXPECT_EQ(state.trimBypass, c.hostTrimBypass) << c.trimBypass;

        // A fresh record receives the settings, so what is checked below comes from the host state
        // and not from the record read before.
        VmetRecord written;
        AdmVmetHelper::headphoneSettingsToVmet(state, track, written.supplemental);
        const sphyr_vmet_headphone_metadata& headphone = written.supplemental.headphone_metadata[track];
        // The enums are compared as plain numbers because the table also holds values that have no
        // enumerator.
        EXPECT_EQ(static_cast<std::uint32_t>(headphone.head_track_mode), c.headTrackAgain) << c.headTrack;
        EXPECT_EQ(static_cast<std::uint32_t>(headphone.binaural_render_mode), c.binauralAgain) << c.binaural;
        EXPECT_EQ(written.supplemental.trim_bypass_data[track], c.trimBypassAgain) << c.trimBypass;
    }
    // Host modes outside the vendor's ranges are written as not indicated.
    sphyr_storage::ControlState state;
    state.headTrackMode = 5;
    state.binauralRenderMode = 3;
    // The flag is not limited to 0 and 1: 7 is written as true.
    state.trimBypass = 7;
    VmetRecord written;
    AdmVmetHelper::headphoneSettingsToVmet(state, 0, written.supplemental);
    EXPECT_EQ(written.supplemental.headphone_metadata[0].head_track_mode, SPHYR_VMET_HEAD_TRACK_MODE_NOT_INDICATED);
    EXPECT_EQ(written.supplemental.headphone_metadata[0].binaural_render_mode,
              SPHYR_VMET_BINAURAL_RENDER_MODE_NOT_INDICATED);
    EXPECT_EQ(written.supplemental.trim_bypass_data[0], SPHYR_VMET_TRIM_BYPASS_TRUE);
}

TEST(AdmVmetHelper, UnpackSegmentFlags) {
    struct Case {
        std::uint32_t found;
        std::uint8_t keplar, sphyr, supplemental;
    };
    // Bit 0 stands for keplar, bit 1 for sphyr and bit 2 for supplemental, and higher bits are
    // ignored, so 0xF8 gives three zeros. The results are 0 or 1 and not the masked bit: 4 gives a
    // supplemental flag of 1.
    const Case cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 0}, {4, 0, 0, 1}, {7, 1, 1, 1}, {0xF8, 0, 0, 0}};
    for (const Case& c : cases) {
        const AdmVmetHelper::SegmentFlags flags = AdmVmetHelper::unpackSegmentFlags(c.found);
        EXPECT_EQ(flags.keplar, c.keplar) << c.found;
        EXPECT_EQ(flags.sphyr, c.sphyr) << c.found;
        EXPECT_EQ(flags.supplemental, c.supplemental) << c.found;
    }
}

TEST(AdmVmetHelper, ClearDownmixInfoSetsNotIndicated) {
    VmetRecord record;
    AdmVmetHelper::clearDownmixInfo(&record.sphyr);
    EXPECT_EQ(record.sphyr.downmix_type_5to2, SPHYR_VMET_DOWNMIX_TYPE_5TO2_NOT_INDICATED);
    EXPECT_EQ(record.sphyr.phaseshift_90deg_5to2, SPHYR_VMET_PHASESHIFT_90DEG_5TO2_NOT_INDICATED);
    EXPECT_EQ(record.sphyr.warp_mode, SPHYR_VMET_WARP_MODE_NOT_INDICATED);
    // The 7-to-5 downmix and the bed distribution are not part of what gets cleared and must keep
    // their defaults.
    EXPECT_EQ(record.sphyr.downmix_type_7to5, defaults().sphyr.downmix_type_7to5);
    EXPECT_EQ(record.sphyr.bed_distribution, defaults().sphyr.bed_distribution);
}

TEST(AdmVmetHelper, ExceptionIsCopyable) {
    const AdmVmetHelper::Exception original;
    // C++ needs a thrown object to be copyable or movable. The copy is read through
    // std::exception, as a general catch clause would do, and must still have a text.
    const AdmVmetHelper::Exception copy(original);
    const std::exception& base = copy;
    EXPECT_NE(base.what(), nullptr);
}

}  // namespace
