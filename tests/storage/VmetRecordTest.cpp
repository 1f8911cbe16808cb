/*
 * Pins down the defaults of VmetRecord in two steps. The first test reads a freshly constructed
 * record field by field against literal values. The second fills the three parts of a record with
 * junk, runs the default setters and compares the result with another fresh record. The expected
 * values therefore stand only in the first test, and the second relies on them: a changed default
 * has to be edited there alone, as long as constructor and setters still agree.
 */
#include "storage/VmetRecord.h"

#include <gtest/gtest.h>

#include <cstring>

using sphyr_storage::VmetRecord;

namespace {

// Shared by the three processing configs of the sphyr part. A failure is reported at a line in
// here, which is the same for all three, so the message alone does not tell which config was
// wrong.
void expectDefaultSpConfig(const sphyr_vmet_sp_config& config) {
    EXPECT_EQ(config.sp_mode, SPHYR_VMET_SPATIAL_PROCESSING_MODE_NOT_INDICATED);
    EXPECT_EQ(config.sp_content_bucketing_mode, SPHYR_VMET_CONTENT_BUCKETING_MODE_DISABLED);
    EXPECT_EQ(config.sp_elements, 0u);
    EXPECT_EQ(config.sp_output_bed_config, 8u);
}

TEST(VmetRecord, NewRecordHasNoSegmentsAndTheDefaultParts) {
    // A const object without an initialiser compiles only while VmetRecord initialises itself
    // through a constructor or member initialisers.
    const VmetRecord record;
    // The flags are 0 although the parts checked below are already filled: a part holding defaults
    // does not count as present.
    EXPECT_EQ(record.hasKeplar, 0);
    EXPECT_EQ(record.hasSphyr, 0);
    EXPECT_EQ(record.hasSupplemental, 0);

    const sphyr_vmet_metadata& s = record.sphyr;
    EXPECT_EQ(s.is_sphyr, 1u);
    // This comparison ends at the first NUL, so here it proves only that the first character is
    // zero. The rest of the array is checked at the end of the next test.
    EXPECT_STREQ(s.content_creation_tool, "");
    for (const sphyr_vmet_version* v :
         {&s.content_creation_tool_version, &s.monitor_renderer_version, &s.source_master_file_version}) {
        EXPECT_EQ(v->major, 0u);
        EXPECT_EQ(v->minor, 0u);
        EXPECT_EQ(v->micro, 0u);
    }
    EXPECT_EQ(s.monitor_renderer, SPHYR_VMET_RENDERER_NOT_INDICATED);
    EXPECT_EQ(s.source_master_file_type, 3u);
    EXPECT_EQ(s.content_type, 2u);
    EXPECT_EQ(s.frames_per_second, 2u);
    EXPECT_EQ(s.is_spatially_processed, 0u);
    // A first-action time of zero seconds, which is not "none" (-1).
    EXPECT_EQ(s.first_action_frame_hours, 0);
    EXPECT_EQ(s.first_action_frame_minutes, 0);
    EXPECT_EQ(s.first_action_frame_seconds_fract, 0u);
    EXPECT_EQ(s.is_position_smoothed, 3u);
    EXPECT_EQ(s.dialog_normalization, 0u);
    for (const sphyr_vmet_distance* d : {&s.room_width, &s.room_length, &s.room_height}) {
        EXPECT_EQ(d->m, 0u);
        EXPECT_EQ(d->cm, 0u);
    }
    EXPECT_EQ(s.monitored_sp_mode_applied, 15u);
    EXPECT_EQ(s.monitored_sp_bed_configuration, 8u);  // the LFE bit alone
    EXPECT_EQ(s.monitored_sp_elements, 0u);
    EXPECT_EQ(s.downmix_type_5to2, 1u);
    EXPECT_EQ(s.phaseshift_90deg_5to2, 0u);
    EXPECT_EQ(s.downmix_type_7to5, 0u);
    EXPECT_EQ(s.bed_distribution, 2u);
    EXPECT_EQ(s.warp_mode, 3u);
    expectDefaultSpConfig(s.int_mezz_sp_config);
    expectDefaultSpConfig(s.emission_sp_config);
    expectDefaultSpConfig(s.ldr_sp_config);

    const kep_metadata& k = record.keplar;
    // One row per field, with the value copied out when the table is built. Brace initialisation
    // refuses narrowing, so a field that became signed or 64 bits wide would stop this table from
    // compiling.
    struct Case {
        const char* field;
        std::uint32_t value;
        std::uint32_t expected;
    };
    const Case keplar[] = {
        {"program_id", k.program_id, 0},
        {"lfeon", k.lfeon, 1},
        {"bsmod", k.bsmod, 0},
        {"acmod", k.acmod, 7},
        {"cmixlev", k.cmixlev, 0},
        {"surmixlev", k.surmixlev, 0},
        {"dsurmod", k.dsurmod, 0},
        {"langcode", k.langcode, 0},
        {"copyrightb", k.copyrightb, 1},
        {"origbs", k.origbs, 1},
        {"dialnorm", k.dialnorm, 0},
        {"langcod", k.langcod, 0},
        {"audprodie", k.audprodie, 0},
        {"mixlevel", k.mixlevel, 0},
        {"roomtyp", k.roomtyp, 0},
        {"lorocmixlev", k.lorocmixlev, 4},
        {"lorosurmixlev", k.lorosurmixlev, 4},
        {"dmixmod", k.dmixmod, 0},
        {"ltrtcmixlev", k.ltrtcmixlev, 4},
        {"ltrtsurmixlev", k.ltrtsurmixlev, 4},
        {"dsurexmod", k.dsurexmod, 0},
        {"dheadphonmod", k.dheadphonmod, 0},
        {"adconvtyp", k.adconvtyp, 0},
        {"compr1", k.compr1, 2},
        {"dynrng1", k.dynrng1, 2},
        {"stream_type", k.stream_type, 0},
        {"datarate", k.datarate, 0},
    };
    // All rows fail at this one line, so the field name is added to the message.
    for (const Case& c : keplar) EXPECT_EQ(c.value, c.expected) << c.field;

    const sphyr_vmet_supplemental_metadata& sup = record.supplemental;
    EXPECT_EQ(sup.object_count, 0u);
    for (const sphyr_vmet_trim_config& trim : sup.trim_config_data) {
        EXPECT_EQ(trim.trim_mode, 1u);
        EXPECT_EQ(trim.center_trim, 0.0f);
        EXPECT_EQ(trim.surround_trim, 0.0f);
        EXPECT_EQ(trim.height_trim, 0.0f);
        // The sign is -1 even though the magnitude is 0, so zeroed memory is not a valid default
        // for a trim entry.
        EXPECT_EQ(trim.front_back_balance_overhead_floor_sign, -1);
        EXPECT_EQ(trim.front_back_balance_overhead_floor_magnitude, 0u);
        EXPECT_EQ(trim.front_back_balance_listener_sign, -1);
        EXPECT_EQ(trim.front_back_balance_listener_magnitude, 0u);
    }
    // Every slot must hold defaults, even with an object count of 0. ASSERT stops at the first bad
    // slot, so one wrong default does not repeat its message for each object.
    for (int i = 0; i < VMET_MAX_OBJECTS; ++i) {
        ASSERT_EQ(sup.trim_bypass_data[i], SPHYR_VMET_TRIM_BYPASS_FALSE) << i;
        ASSERT_EQ(sup.headphone_metadata[i].head_track_mode, SPHYR_VMET_HEAD_TRACK_MODE_NOT_INDICATED) << i;
        ASSERT_EQ(sup.headphone_metadata[i].binaural_render_mode, SPHYR_VMET_BINAURAL_RENDER_MODE_NOT_INDICATED) << i;
    }
}

TEST(VmetRecord, DefaultSettersOverwriteEveryField) {
    VmetRecord record;
    // The junk is non-zero, so a field that a setter skips keeps 0xA5 bytes and shows up below. On
    // a newly built record such a gap would go unnoticed.
    std::memset(&record.sphyr, 0xA5, sizeof(record.sphyr));
    std::memset(&record.keplar, 0xA5, sizeof(record.keplar));
    std::memset(&record.supplemental, 0xA5, sizeof(record.supplemental));
    vmet_seg7_defaults(&record.keplar);
    vmet_seg9_defaults(&record.sphyr);
    vmet_seg10_defaults(&record.supplemental);

    const VmetRecord fresh;
    // The comparison is by bytes and includes any padding between the fields. A setter that only
    // assigned the members one by one would leave 0xA5 in such padding and fail here.
    EXPECT_EQ(std::memcmp(&record.keplar, &fresh.keplar, sizeof(fresh.keplar)), 0);
    EXPECT_EQ(std::memcmp(&record.supplemental, &fresh.supplemental, sizeof(fresh.supplemental)), 0);
    EXPECT_EQ(std::memcmp(&record.sphyr, &fresh.sphyr, sizeof(fresh.sphyr)), 0);
    for (char c : record.sphyr.content_creation_tool) EXPECT_EQ(c, '\0');
}

}  // namespace
