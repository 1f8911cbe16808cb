/*
 * Checks the YAML that AdmVmetHelper and VmetYamlCodec write for a record. Most tests start from a
 * default record, change a few fields and send it through render, which converts it and parses the
 * text back. They then compare parsed nodes, so quoting and layout are free to change while keys,
 * their order and their values are not. Whole sections go through expectSameTree, and single rules
 * are checked on picked nodes. Values without a name are checked through the exception and the log
 * callback instead.
 */
#include "vmet/AdmVmetHelper.h"
#include "vmet/VmetYamlCodec.h"

#include "VmetRecordBuilder.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>
#include <boost/exception/get_error_info.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using sphyr_storage::AdmVmetHelper;
using sphyr_storage::VmetRecord;
using sphyr_storage::VmetYamlCodec;

namespace {

// The exact text the log callback must receive, once per failed conversion.
const char kInvalidValueReport[] = "Encountered invalid value while converting VMET to Yaml";

// Parsing also proves that the output is valid YAML. With no log callback, a value that cannot be
// named leaves here as an exception and fails the calling test.
YAML::Node render(const VmetRecord& record, bool selectedKeysOnly = false) {
    return YAML::Load(AdmVmetHelper::convertVmetToYaml(record, selectedKeysOnly, nullptr));
}

// Keys come back in iteration order, so comparing two results checks the order as well as the set.
std::vector<std::string> keysOf(const YAML::Node& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.first.Scalar());
    return keys;
}

// A node that is not a sequence can also give an empty vector, so a caller expecting no names has
// to check the node type first.
std::vector<std::string> namesOf(const YAML::Node& sequence) {
    std::vector<std::string> names;
    for (const auto& entry : sequence) names.push_back(entry.Scalar());
    return names;
}

// Both sides must decode as numbers, so 1 and 1.0 match while a name against a number does not.
// The comparison is exact, without a tolerance.
bool sameNumber(const YAML::Node& actual, const YAML::Node& expected) {
    double a = 0.0;
    double e = 0.0;
    return YAML::convert<double>::decode(actual, a) && YAML::convert<double>::decode(expected, e) && a == e;
}

// Compares two documents node by node: the same keys in the same order, the
// same sequence lengths, and scalars equal as text or as numbers.
void expectSameTree(const YAML::Node& actual, const YAML::Node& expected, const std::string& path) {
    // The branches below are chosen by the type of the expected node alone, so the types must
    // agree before the actual node is read as a map or a sequence. ASSERT leaves only this call;
    // the caller goes on with the next sibling, so one run can report several differences.
    ASSERT_EQ(actual.Type(), expected.Type()) << path;
    if (expected.IsScalar()) {
        // Text is tried first because most scalars are names; the numeric comparison only rescues
        // different spellings of one number.
        if (actual.Scalar() != expected.Scalar()) {
            EXPECT_TRUE(sameNumber(actual, expected))
                << path << ": " << actual.Scalar() << " instead of " << expected.Scalar();
        }
    } else if (expected.IsMap()) {
        // Equal key lists guarantee that each lookup in the loop finds a node in the actual map.
        ASSERT_EQ(keysOf(actual), keysOf(expected)) << path;
        for (const auto& entry : expected) {
            // The path grows with each level, for example sphyr/room_width/m, and is what locates
            // a failure inside a large document.
            const std::string key = entry.first.Scalar();
            expectSameTree(actual[key], entry.second, path + "/" + key);
        }
    } else if (expected.IsSequence()) {
        // Without equal sizes the loop could index past the end of the actual sequence.
        ASSERT_EQ(actual.size(), expected.size()) << path;
        for (std::size_t i = 0; i < expected.size(); ++i)
            expectSameTree(actual[i], expected[i], path + "/" + std::to_string(i));
    }
}

// The names for the numbers pinned in VmetRecordTest.cpp: acmod 7 is 3/2, and cmixlev 0 and
// lorocmixlev 4 both read -3dB because they use different scales. The keys mixlevel and roomtyp
// are absent since audprodie is 0, and langcod is not_indicated since langcode is 0.
const char kDefaultKeplar[] = R"(
program_id: 0
lfeon: true
bsmod: complete_main
acmod: 3/2
cmixlev: -3dB
surmixlev: -3dB
dsurmod: not_indicated
langcod: not_indicated
copyrightb: true
origbs: true
dialnorm: 0
lorocmixlev: -3dB
lorosurmixlev: -3dB
dmixmod: not_indicated
ltrtcmixlev: -3dB
ltrtsurmixlev: -3dB
dsurexmod: not_indicated
dheadphonmod: not_indicated
adconvtyp: standard
compr1: film_light
dynrng1: film_light
stream_type: independent
datarate: 0
)";

// The quoted empty tool name matters: a bare key would parse as null, and expectSameTree compares
// node types. The bed value 8 has only bit 3 set, which gives the one-entry list [LFE].
const char kDefaultSphyr[] = R"(
is_sphyr: true
content_creation_tool: ""
content_creation_tool_version: {major: 0, minor: 0, micro: 0}
monitor_renderer: not_indicated
monitor_renderer_version: {major: 0, minor: 0, micro: 0}
source_master_file_type: kvnt
source_master_file_version: {major: 0, minor: 0, micro: 0}
content_type: home
frames_per_second: "24"
first_action_frame_hours: 0
first_action_frame_minutes: 0
first_action_frame_seconds_fract: 0
is_position_smoothed: not_indicated
is_spatially_processed: false
dialog_normalization: 0
room_width: {m: 0, cm: 0}
room_length: {m: 0, cm: 0}
room_height: {m: 0, cm: 0}
monitored_sp_mode_applied: not_indicated
monitored_sp_bed_configuration: [LFE]
monitored_sp_elements: 0
downmix_type_5to2: lo_ro
phaseshift_90deg_5to2: disabled
downmix_type_7to5: not_indicated
bed_distribution: not_indicated
warp_mode: downmix_loro
int_mezz_sp_config: {sp_mode: not_indicated, sp_content_bucketing_mode: disabled, sp_elements: 0, sp_output_bed_config: [LFE]}
emission_sp_config: {sp_mode: not_indicated, sp_content_bucketing_mode: disabled, sp_elements: 0, sp_output_bed_config: [LFE]}
ldr_sp_config: {sp_mode: not_indicated, sp_content_bucketing_mode: disabled, sp_elements: 0, sp_output_bed_config: [LFE]}
)";

// The empty map and the empty lists must be written out as such, because a key with no value would
// parse as null. The trim map is empty since each default trim_mode is 1.
const char kDefaultSupplemental[] = R"(
object_count: 0
trim_metadata:
  trim_config_data: {}
  trim_bypass_data: []
headphone_metadata: []
)";

// The key order of the top level is checked apart from the sections, so a failure path starts with
// the name of its section.
TEST(VmetYamlCodec, DefaultRecordRendersEverySection) {
    const YAML::Node document = render(VmetRecord());
    ASSERT_TRUE(document.IsMap());
    EXPECT_EQ(keysOf(document), (std::vector<std::string>{"keplar", "sphyr", "sphyr_supplemental"}));
    expectSameTree(document["keplar"], YAML::Load(kDefaultKeplar), "keplar");
    expectSameTree(document["sphyr"], YAML::Load(kDefaultSphyr), "sphyr");
    expectSameTree(document["sphyr_supplemental"], YAML::Load(kDefaultSupplemental), "sphyr_supplemental");
}

// Comparing from the root also checks that the supplemental section is gone altogether, not left
// as an empty map.
TEST(VmetYamlCodec, SelectedKeysLeaveOnlyTheDownmixFields) {
    const YAML::Node document = render(VmetRecord(), true);
    const YAML::Node expected = YAML::Load(R"(
keplar:
  lorocmixlev: -3dB
  lorosurmixlev: -3dB
  ltrtcmixlev: -3dB
  ltrtsurmixlev: -3dB
  dsurexmod: not_indicated
  compr1: film_light
  dynrng1: film_light
sphyr:
  downmix_type_5to2: lo_ro
  downmix_type_7to5: not_indicated
)");
    expectSameTree(document, expected, "");
}

// Values are mostly distinct and away from the defaults, so a field that is dropped or swapped
// with a neighbour shows in the rendered tree. The expected document in
// NonDefaultRecordRendersEveryField has to change along with this function.
VmetRecord nonDefaultRecord() {
    // Of the three counted objects, track 2 keeps its default trim bypass and track 1 its default
    // headphone modes, so the lists must hold entries for untouched tracks too.
    VmetRecord record =
        vmet_test::VmetRecordBuilder()
            .objectCount(3)
            .trimBypass(0, SPHYR_VMET_TRIM_BYPASS_TRUE)
            .trimBypass(1, SPHYR_VMET_TRIM_BYPASS_NOT_INDICATED)
            .trimBypass(3, static_cast<sphyr_vmet_trim_bypass>(99))  // beyond object_count: never named
            .headphone(0, SPHYR_VMET_HEAD_TRACK_MODE_HEAD_RELATIVE, SPHYR_VMET_BINAURAL_RENDER_MODE_NEAR)
            .headphone(2, SPHYR_VMET_HEAD_TRACK_MODE_SCENE_RELATIVE, SPHYR_VMET_BINAURAL_RENDER_MODE_MIDDLE)
            .build();
    kep_metadata& k = record.keplar;
    k.program_id = 200;
    k.lfeon = 0;
    k.bsmod = KEP_BSMOD_VOICE_OVER_OR_KARAOKE;
    k.acmod = KEP_ACMOD_2_1;
    k.cmixlev = KEP_CMIXLEV_MINUS_6DB;
    k.surmixlev = KEP_SURMIXLEV_0DB;
    k.dsurmod = KEP_DSURMOD_SURROUND_ENCODED;
    // langcode is a switch without a key of its own: only when it is set does langcod appear as a
    // number, here 9.
    k.langcode = 1;
    k.langcod = 9;
    k.copyrightb = 0;
    k.origbs = 0;
    // The record holds the magnitude and the codec writes it negated, so 31 becomes -31. The same
    // goes for dialog_normalization below, where 63 becomes -63.
    k.dialnorm = 31;
    // Also a switch without a key: it makes the codec write mixlevel and roomtyp.
    k.audprodie = 1;
    k.mixlevel = 17;
    k.roomtyp = KEP_ROOMTYP_SMALL_ROOM;
    k.lorocmixlev = KEP_MIXLEV_PLUS_3DB;
    k.lorosurmixlev = KEP_MIXLEV_MINUS_INFDB;
    k.dmixmod = KEP_DMIXMOD_VECTRIM_II;
    k.ltrtcmixlev = KEP_MIXLEV_PLUS_1_5DB;
    k.ltrtsurmixlev = KEP_MIXLEV_MINUS_4_5DB;
    k.dsurexmod = KEP_DSUREXMOD_UX_ENCODED;
    k.dheadphonmod = KEP_DHEADPHONMOD_HEADPHONE_ENCODED;
    k.adconvtyp = KEP_ADCONVTYP_HDCD;
    k.compr1 = KEP_COMPR_SPEECH;
    k.dynrng1 = KEP_COMPR_NONE;
    k.stream_type = KEP_STREAM_TYPE_INDEPENDENT_KE;
    k.datarate = 65535;

    sphyr_vmet_metadata& s = record.sphyr;
    s.is_sphyr = 0;
    // The colon and the double quotes mean something in YAML, so the name survives only if the
    // codec quotes or escapes it.
    std::strcpy(s.content_creation_tool, "Mix: \"final\" v2");
    s.content_creation_tool_version = {1, 2, 255};
    s.monitor_renderer = SPHYR_VMET_RENDERER_VR_SONDAKIT;
    s.monitor_renderer_version = {4, 5, 6};
    s.source_master_file_type = SPHYR_VMET_MASTER_FILE_STITCHED;
    s.source_master_file_version = {7, 8, 9};
    s.content_type = SPHYR_VMET_CONTENT_TYPE_CINEMA;
    s.frames_per_second = SPHYR_VMET_FRAMES_PER_SECOND_30_PULL_DOWN_DF;
    s.is_spatially_processed = 1;
    s.first_action_frame_hours = -1;
    s.first_action_frame_minutes = 59;
    s.first_action_frame_seconds_fract = 5999999;
    s.is_position_smoothed = SPHYR_VMET_POSITION_SMOOTHED_TRUE;
    s.dialog_normalization = 63;
    s.room_width = {12, 34};
    s.room_length = {255, 99};
    s.room_height = {3, 0};
    s.monitored_sp_mode_applied = SPHYR_VMET_SPATIAL_PROCESSING_MODE_FREE_RANGE;
    // 0x3F sets bits 0 to 5, which gives L, R, C, LFE, Ls, Rs.
    s.monitored_sp_bed_configuration = 0x3F;
    s.monitored_sp_elements = 255;
    s.downmix_type_5to2 = SPHYR_VMET_DOWNMIX_TYPE_5TO2_DIRECT_STEREO;
    s.phaseshift_90deg_5to2 = SPHYR_VMET_PHASESHIFT_90DEG_5TO2_NOT_INDICATED;
    s.downmix_type_7to5 = SPHYR_VMET_DOWNMIX_TYPE_7TO5_DIRECT_5_1;
    s.bed_distribution = SPHYR_VMET_BED_DISTRIBUTION_ENABLED;
    s.warp_mode = SPHYR_VMET_WARP_MODE_WARPING;
    // The last member is the bed mask; 0 must give an empty list rather than a missing key.
    s.int_mezz_sp_config = {SPHYR_VMET_SPATIAL_PROCESSING_MODE_CHANNEL_OPTIMIZED,
                            SPHYR_VMET_CONTENT_BUCKETING_MODE_SEPARATED, 12, 0};
    // 0x10003 sets bits 0, 1 and 16, which gives L, R and LFE2.
    s.emission_sp_config = {SPHYR_VMET_SPATIAL_PROCESSING_MODE_NOT_SPATIALLY_PROCESSED,
                            SPHYR_VMET_CONTENT_BUCKETING_MODE_DISABLED, 255, 0x10003};
    // 0x300 sets bits 8 and 9, which gives Lfh and Rfh.
    s.ldr_sp_config = {SPHYR_VMET_SPATIAL_PROCESSING_MODE_FREE_RANGE, SPHYR_VMET_CONTENT_BUCKETING_MODE_DISABLED, 1,
                       0x300};

    sphyr_vmet_supplemental_metadata& p = record.supplemental;
    // Mode 0 makes the codec write the entry; entries 1 to 7 keep mode 1 and stay out. After the
    // three trims come two pairs of sign and magnitude, each written as sign * magnitude / 127
    // with the magnitude cut to seven bits: -1 and 127 give -1, while 1 and 200 give 72 / 127,
    // about 0.567.
    p.trim_config_data[0] = {0, 0.5f, -3.25f, 1.0f, -1, 127, 1, 200};
    // The last entry, index 8, is written as ManySurroundsManyHeights. A magnitude of 0 gives a
    // balance of 0, and -1 with 64 gives -64 / 127, about -0.504.
    p.trim_config_data[8] = {0, 0.1f, 0.0f, -12.0f, 1, 0, -1, 64};
    return record;
}

TEST(VmetYamlCodec, NonDefaultRecordRendersEveryField) {
    const YAML::Node document = render(nonDefaultRecord());
    const YAML::Node expected = YAML::Load(R"(
keplar:
  program_id: 200
  lfeon: false
  bsmod: voice_over_or_karaoke
  acmod: 2/1
  cmixlev: -6dB
  surmixlev: 0dB
  dsurmod: surround_encoded
  langcod: 9
  copyrightb: false
  origbs: false
  dialnorm: -31
  mixlevel: 17
  roomtyp: small_room
  lorocmixlev: 3dB
  lorosurmixlev: -infdB
  dmixmod: vectrim_ii
  ltrtcmixlev: 1.5dB
  ltrtsurmixlev: -4.5dB
  dsurexmod: ux_encoded
  dheadphonmod: headphone_encoded
  adconvtyp: hdcd
  compr1: speech
  dynrng1: none
  stream_type: independent_ke
  datarate: 65535
sphyr:
  is_sphyr: false
  content_creation_tool: 'Mix: "final" v2'
  content_creation_tool_version: {major: 1, minor: 2, micro: 255}
  monitor_renderer: vr_sondakit
  monitor_renderer_version: {major: 4, minor: 5, micro: 6}
  source_master_file_type: stitched
  source_master_file_version: {major: 7, minor: 8, micro: 9}
  content_type: cinema
  frames_per_second: 30_pull_down_df
  first_action_frame_hours: -1
  first_action_frame_minutes: 59
  first_action_frame_seconds_fract: 5999999
  is_position_smoothed: "true"
  is_spatially_processed: true
  dialog_normalization: -63
  room_width: {m: 12, cm: 34}
  room_length: {m: 255, cm: 99}
  room_height: {m: 3, cm: 0}
  monitored_sp_mode_applied: free_range
  monitored_sp_bed_configuration: [L, R, C, LFE, Ls, Rs]
  monitored_sp_elements: 255
  downmix_type_5to2: direct_stereo
  phaseshift_90deg_5to2: not_indicated
  downmix_type_7to5: direct_5_1
  bed_distribution: enabled
  warp_mode: warping
  int_mezz_sp_config: {sp_mode: channel_optimized, sp_content_bucketing_mode: separated, sp_elements: 12, sp_output_bed_config: []}
  emission_sp_config: {sp_mode: not_spatially_processed, sp_content_bucketing_mode: disabled, sp_elements: 255, sp_output_bed_config: [L, R, LFE2]}
  ldr_sp_config: {sp_mode: free_range, sp_content_bucketing_mode: disabled, sp_elements: 1, sp_output_bed_config: [Lfh, Rfh]}
sphyr_supplemental:
  object_count: 3
  trim_metadata:
    trim_config_data:
      NoSurroundsNoHeights:
        center_trim: 0.5
        surround_trim: -3.25
        height_trim: 1
        front_back_balance_overhead_floor: -1
        front_back_balance_listener: 0.566929162
      ManySurroundsManyHeights:
        center_trim: 0.100000001
        surround_trim: 0
        height_trim: -12
        front_back_balance_overhead_floor: 0
        front_back_balance_listener: -0.503937006
    trim_bypass_data:
      - trim_bypass: "true"
      - trim_bypass: not_indicated
      - trim_bypass: "false"
  headphone_metadata:
    - {head_track_mode: head relative, binaural_render_mode: near}
    - {head_track_mode: not_indicated, binaural_render_mode: not_indicated}
    - {head_track_mode: scene relative, binaural_render_mode: middle}
)");
    expectSameTree(document, expected, "");
    // The balances are 32-bit floats: a magnitude of 200 counts as 72.
    const YAML::Node trims = document["sphyr_supplemental"]["trim_metadata"]["trim_config_data"];
    EXPECT_EQ(trims["NoSurroundsNoHeights"]["front_back_balance_listener"].as<float>(),
              static_cast<float>(72 / 127.0));
    // Nine significant digits identify a 32-bit float, so reading 0.100000001 back as float gives
    // exactly 0.1f.
    EXPECT_EQ(trims["ManySurroundsManyHeights"]["center_trim"].as<float>(), 0.1f);
}

// langcod, mixlevel and roomtyp are filled in for each case, so the switches langcode and
// audprodie alone decide what is written.
TEST(VmetYamlCodec, KeplarConditionalKeys) {
    struct Case {
        std::uint32_t langcode, audprodie;
        std::vector<std::string> keys;  // between "origbs" and "lorocmixlev"
        const char* langcod;
    };
    // langcode changes only the value of langcod, never the key list; audprodie adds two keys
    // after dialnorm.
    const Case cases[] = {
        {0, 0, {"dialnorm"}, "not_indicated"},
        {1, 0, {"dialnorm"}, "42"},
        {0, 1, {"dialnorm", "mixlevel", "roomtyp"}, "not_indicated"},
    };
    for (const Case& c : cases) {
        VmetRecord record;
        record.keplar.langcode = c.langcode;
        record.keplar.langcod = 42;
        record.keplar.audprodie = c.audprodie;
        record.keplar.mixlevel = 31;
        record.keplar.roomtyp = KEP_ROOMTYP_LARGE_ROOM;
        // The node shares ownership of the parsed document, so it stays valid after the temporary
        // that render returned is gone.
        const YAML::Node keplar = render(record)["keplar"];
        const std::vector<std::string> keys = keysOf(keplar);
        const auto origbs = std::find(keys.begin(), keys.end(), "origbs");
        const auto lorocmixlev = std::find(keys.begin(), keys.end(), "lorocmixlev");
        // The slice below starts at origbs + 1, which would be an invalid iterator if the key were
        // missing.
        ASSERT_TRUE(origbs != keys.end() && lorocmixlev != keys.end());
        EXPECT_EQ(std::vector<std::string>(origbs + 1, lorocmixlev), c.keys) << c.langcode << c.audprodie;
        EXPECT_EQ(keplar["langcod"].Scalar(), c.langcod);
        // Without audprodie the two keys are absent, and reading them would throw instead of
        // comparing.
        if (c.audprodie) {
            EXPECT_EQ(keplar["mixlevel"].as<int>(), 31);
            EXPECT_EQ(keplar["roomtyp"].Scalar(), "large_room");
        }
    }
}

TEST(VmetYamlCodec, ChannelListsNameTheLowSeventeenBits) {
    struct Case {
        std::uint32_t mask;
        std::vector<std::string> names;
    };
    // Bits from 17 up have no name and are dropped silently, unlike an unnamed enum value, which
    // fails the conversion. So 1 << 17 gives an empty list, and 0xC000 with bit 23 added gives
    // only bits 14 and 15, Lw and Rw. Names come out in bit order, lowest first.
    const Case cases[] = {
        {0, {}},
        {(1u << 0) | (1u << 1) | (1u << 16), {"L", "R", "LFE2"}},
        {1u << 17, {}},
        {0xFFFFFFFFu,
         {"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Lfh", "Rfh", "Ltm", "Rtm", "Lrh", "Rrh", "Lw", "Rw",
          "LFE2"}},
        {0xC000u | (1u << 23), {"Lw", "Rw"}},
    };
    for (const Case& c : cases) {
        VmetRecord record;
        // The same mask goes into a top-level field and into one inside a nested config map, as
        // both must follow the same rules.
        record.sphyr.monitored_sp_bed_configuration = c.mask;
        record.sphyr.ldr_sp_config.sp_output_bed_config = c.mask;
        const YAML::Node sphyr = render(record)["sphyr"];
        // namesOf cannot tell an empty list from a missing one, which matters for the masks that
        // give no names.
        ASSERT_TRUE(sphyr["monitored_sp_bed_configuration"].IsSequence()) << c.mask;
        EXPECT_EQ(namesOf(sphyr["monitored_sp_bed_configuration"]), c.names) << c.mask;
        EXPECT_EQ(namesOf(sphyr["ldr_sp_config"]["sp_output_bed_config"]), c.names) << c.mask;
    }
}

TEST(VmetYamlCodec, FloatSpecialValues) {
    struct Case {
        float value;
        const char* text;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // The text is compared because the spelling is the point here: YAML writes infinity with a
    // leading dot. A NaN of either sign comes out as .inf, so a reader cannot tell it from
    // positive infinity.
    const Case cases[] = {
        {infinity, ".inf"},
        {-infinity, "-.inf"},
        {std::numeric_limits<float>::quiet_NaN(), ".inf"},
        {-std::numeric_limits<float>::quiet_NaN(), ".inf"},
    };
    for (const Case& c : cases) {
        VmetRecord record;
        // With the default mode 1 the entry would be left out and the lookups below would find
        // nothing. Index 4 is written as SomeSurroundsSomeHeights.
        record.supplemental.trim_config_data[4].trim_mode = 0;
        record.supplemental.trim_config_data[4].center_trim = c.value;
        record.supplemental.trim_config_data[4].height_trim = c.value;
        const YAML::Node trim =
            render(record)["sphyr_supplemental"]["trim_metadata"]["trim_config_data"]["SomeSurroundsSomeHeights"];
        EXPECT_EQ(trim["center_trim"].Scalar(), c.text);
        EXPECT_EQ(trim["height_trim"].Scalar(), c.text);
        // surround_trim was not changed, so a special value must not spill over to the field
        // between the two.
        EXPECT_EQ(trim["surround_trim"].as<float>(), 0.0f);
    }
    // The loop checked the text only; this reads negative infinity back as a float.
    VmetRecord record;
    record.supplemental.trim_config_data[0].trim_mode = 0;
    record.supplemental.trim_config_data[0].center_trim = -infinity;
    EXPECT_EQ(
        render(
            record)["sphyr_supplemental"]["trim_metadata"]["trim_config_data"]["NoSurroundsNoHeights"]["center_trim"]
            .as<float>(),
        -infinity);
}

TEST(VmetYamlCodec, UnnamedValuesFailTheRendering) {
    // Each case applies one change to a default record; fails tells whether the conversion must
    // throw or must succeed without a report.
    struct Case {
        const char* name;
        std::function<void(VmetRecord&)> change;
        bool selectedKeysOnly;
        bool fails;
    };
    // Selecting keys does not skip the check for fields such as acmod and is_position_smoothed:
    // their keys are not in the selected output, yet a value without a name still fails the
    // conversion.
    const Case cases[] = {
        {"acmod 0", [](VmetRecord& r) { r.keplar.acmod = static_cast<kep_acmod>(0); }, false, true},
        {"acmod 0, selected keys", [](VmetRecord& r) { r.keplar.acmod = static_cast<kep_acmod>(0); }, true, true},
        {"compr1 6", [](VmetRecord& r) { r.keplar.compr1 = static_cast<kep_compr>(6); }, false, true},
        {"dynrng1 255, selected keys", [](VmetRecord& r) { r.keplar.dynrng1 = static_cast<kep_compr>(255); }, true,
         true},
        {"position smoothed 2, selected keys",
         [](VmetRecord& r) { r.sphyr.is_position_smoothed = static_cast<sphyr_vmet_position_smoothed>(2); }, true,
         true},
        {"phaseshift 2",
         [](VmetRecord& r) { r.sphyr.phaseshift_90deg_5to2 = static_cast<sphyr_vmet_phaseshift_90deg_5to2>(2); },
         false, true},
        {"bucketing mode 1",
         [](VmetRecord& r) {
             r.sphyr.emission_sp_config.sp_content_bucketing_mode = static_cast<sphyr_vmet_content_bucketing_mode>(1);
         },
         false, true},
        {"trim bypass of an object",
         [](VmetRecord& r) {
             // A count of 2 covers tracks 0 and 1, so track 1 is the last one whose value is
             // looked up. The case past the count uses the same number with track 2, the first one
             // not looked up.
             r.supplemental.object_count = 2;
             r.supplemental.trim_bypass_data[1] = static_cast<sphyr_vmet_trim_bypass>(3);
         },
         false, true},
        {"binaural mode of an object",
         [](VmetRecord& r) {
             r.supplemental.object_count = 1;
             r.supplemental.headphone_metadata[0].binaural_render_mode =
                 static_cast<sphyr_vmet_binaural_render_mode>(5);
         },
         false, true},
        // Values that are never named: roomtyp without audprodie, objects past
        // the count, spatial-processing maps and objects that are not written.
        {"roomtyp without audprodie", [](VmetRecord& r) { r.keplar.roomtyp = static_cast<kep_roomtyp>(3); }, false,
         false},
        {"trim bypass past the count",
         [](VmetRecord& r) {
             r.supplemental.object_count = 2;
             r.supplemental.trim_bypass_data[2] = static_cast<sphyr_vmet_trim_bypass>(3);
             r.supplemental.headphone_metadata[2].head_track_mode = static_cast<sphyr_vmet_head_track_mode>(3);
         },
         false, false},
        {"bucketing mode 1, selected keys",
         [](VmetRecord& r) {
             r.sphyr.emission_sp_config.sp_content_bucketing_mode = static_cast<sphyr_vmet_content_bucketing_mode>(1);
         },
         true, false},
        {"trim bypass of an object, selected keys",
         [](VmetRecord& r) {
             r.supplemental.object_count = 1;
             r.supplemental.trim_bypass_data[0] = static_cast<sphyr_vmet_trim_bypass>(3);
         },
         true, false},
    };
    for (const Case& c : cases) {
        VmetRecord record;
        c.change(record);
        // Collected afresh for each case, so the comparison below proves exactly one report per
        // failure.
        std::vector<std::string> reports;
        const auto log = [&](std::string text) { reports.push_back(text); };
        if (c.fails) {
            EXPECT_THROW(AdmVmetHelper::convertVmetToYaml(record, c.selectedKeysOnly, log), AdmVmetHelper::Exception)
                << c.name;
            EXPECT_EQ(reports, std::vector<std::string>{kInvalidValueReport}) << c.name;
            // The callback is optional: without it the conversion must still throw its own
            // exception type, not fail on calling an empty function.
            EXPECT_THROW(AdmVmetHelper::convertVmetToYaml(record, c.selectedKeysOnly, nullptr),
                         AdmVmetHelper::Exception)
                << c.name;
        } else {
            EXPECT_TRUE(YAML::Load(AdmVmetHelper::convertVmetToYaml(record, c.selectedKeysOnly, log)).IsMap())
                << c.name;
            EXPECT_TRUE(reports.empty()) << c.name;
        }
    }
}

TEST(VmetYamlCodec, ConverterCarriesTheMessageAndThrowLocation) {
    VmetYamlCodec::EnumStringConverter<kep_roomtyp> converter;
    // Adding a value twice is allowed and the later name wins, so encode gives large_room.
    converter.add(KEP_ROOMTYP_LARGE_ROOM, "large");
    converter.add(KEP_ROOMTYP_LARGE_ROOM, "large_room");
    EXPECT_EQ(converter.encode(KEP_ROOMTYP_LARGE_ROOM), "large_room");
    try {
        // This value was never added, so encode must throw; FAIL catches the case where it returns
        // normally.
        converter.encode(KEP_ROOMTYP_SMALL_ROOM);
        FAIL() << "no exception";
    } catch (const VmetYamlCodec::InvalidValueException& e) {
        // get_error_info returns a null pointer when the exception does not carry that item, hence
        // the ASSERT before each dereference.
        const std::string* message = boost::get_error_info<sphyr_storage::ErrorMessageInfo>(e);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(*message, "Unrecognized enum value");
        const char* const* file = boost::get_error_info<boost::throw_file>(e);
        ASSERT_NE(file, nullptr);
        // Only part of the path is matched, since the leading directories depend on the build, and
        // without an extension so that a header or a source file will do.
        EXPECT_NE(std::string(*file).find("vmet/VmetYamlCodec"), std::string::npos);
    }
}

TEST(VmetYamlCodec, NullPartsLeaveTheirSectionsOut) {
    const VmetRecord record;
    const VmetYamlCodec codec;
    std::string yaml;
    // encode returns a reference to the string it was given, which the address comparison proves.
    EXPECT_EQ(&codec.encode(yaml, nullptr, &record.sphyr, nullptr), &yaml);
    EXPECT_EQ(keysOf(YAML::Load(yaml)), std::vector<std::string>{"sphyr"});
    // The string still holds the previous document. The sphyr key must be gone afterwards, so
    // encode replaces the content and does not append.
    codec.encode(yaml, &record.keplar, nullptr, &record.supplemental);
    EXPECT_EQ(keysOf(YAML::Load(yaml)), (std::vector<std::string>{"keplar", "sphyr_supplemental"}));
    // Size 0 holds for an empty map as well as for a null document; the test leaves open which one
    // is written.
    codec.encode(yaml, nullptr, nullptr, nullptr);
    EXPECT_EQ(YAML::Load(yaml).size(), 0u);
}

TEST(VmetYamlCodec, ObjectLoopsStopAtTheArrays) {
    VmetRecord record;
    // The largest possible count: loops bounded by it alone would run far past the fixed arrays,
    // so the codec has to stop at VMET_MAX_OBJECTS.
    record.supplemental.object_count = 0xFFFFFFFFu;
    // Marking the last track shows that the loop reaches the final element and does not stop one
    // short.
    record.supplemental.trim_bypass_data[VMET_MAX_OBJECTS - 1] = SPHYR_VMET_TRIM_BYPASS_TRUE;
    const YAML::Node supplemental = render(record)["sphyr_supplemental"];
    // The count itself is written as the record holds it.
    EXPECT_EQ(supplemental["object_count"].as<std::uint32_t>(), 0xFFFFFFFFu);
    const YAML::Node bypass = supplemental["trim_metadata"]["trim_bypass_data"];
    ASSERT_EQ(bypass.size(), VMET_MAX_OBJECTS);
    EXPECT_EQ(bypass[VMET_MAX_OBJECTS - 1]["trim_bypass"].Scalar(), "true");
    EXPECT_EQ(supplemental["headphone_metadata"].size(), VMET_MAX_OBJECTS);
}

// True when text is well-formed UTF-8 holding no DEL or C1 control byte.
bool isCleanUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // char may be signed, in which case bytes from 0x80 up would compare as negative numbers.
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == 0x7F) return false;
        // The lead byte gives the length of the sequence, for example 3 for 0xE2. Bytes 0x80 to
        // 0xBF can only continue a sequence, and 0xC0 and 0xC1 could only start overlong forms, so
        // they get length 0 and are rejected.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        // The C1 controls U+0080 to U+009F are encoded as C2 80 to C2 9F, so C2 85 is refused
        // while C2 A0 passes.
        if (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false;
        i += length;
    }
    return true;
}

TEST(VmetYamlCodec, ToolNamesWithBadBytesStillParse) {
    struct Case {
        const char* name;
        std::string tool;
        std::string parsed;
    };
    // The UTF-8 form of U+FFFD, the replacement character.
    const std::string replacement = "\xEF\xBF\xBD";
    // Control characters must come back unchanged although the output may not hold DEL or C1 bytes
    // raw, so they have to be escaped. Broken UTF-8 is replaced instead: a sequence cut short,
    // such as E2 82 at the end, gives one replacement, while the surrogate ED A0 80 gives three,
    // one per byte. The line separator literals are split because a b straight after \xA8 would be
    // read as another hex digit.
    const Case cases[] = {
        {"control bytes", "a\x01\tb\nc\x1b", "a\x01\tb\nc\x1b"},
        {"delete and C1", "x\x7Fy\xC2\x85z\xC2\x9F", "x\x7Fy\xC2\x85z\xC2\x9F"},
        {"invalid UTF-8", "bad\xFF\xC3(\xE2\x82", "bad" + replacement + replacement + "(" + replacement},
        {"surrogate and overlong", "\xED\xA0\x80-\xC0\xAF",
         replacement + replacement + replacement + "-" + replacement + replacement},
        {"well-formed non-ASCII", "Mischpult \xC3\xA9\xE2\x82\xAC", "Mischpult \xC3\xA9\xE2\x82\xAC"},
        // A carriage return is a line break to a YAML reader, even inside a plain scalar.
        {"carriage returns", "?\r", "?\r"},
        {"trailing carriage return", "Tool 2\r", "Tool 2\r"},
        {"line separator",
         "a\xE2\x80\xA8"
         "b",
         "a\xE2\x80\xA8"
         "b"},
    };
    for (const Case& c : cases) {
        VmetRecord record;
        // The zeroed array supplies the terminator, since memcpy copies only the bytes of the
        // name. A new case must be shorter than the array.
        std::memset(record.sphyr.content_creation_tool, 0, sizeof(record.sphyr.content_creation_tool));
        std::memcpy(record.sphyr.content_creation_tool, c.tool.data(), c.tool.size());
        // The raw text is needed for the byte check, so this test does not go through render.
        const std::string yaml = AdmVmetHelper::convertVmetToYaml(record, false, nullptr);
        EXPECT_TRUE(isCleanUtf8(yaml)) << c.name;
        YAML::Node document;
        ASSERT_NO_THROW(document = YAML::Load(yaml)) << c.name;
        EXPECT_EQ(document["sphyr"]["content_creation_tool"].as<std::string>(), c.parsed) << c.name;
        // The version follows the name in the output, so reading it shows that the name did not
        // break the lines after it.
        EXPECT_EQ(document["sphyr"]["content_creation_tool_version"]["micro"].as<int>(), 0) << c.name;
    }
}

TEST(VmetYamlCodec, ToolNameWithoutTerminatorStopsAtItsLength) {
    VmetRecord record;
    // No zero byte is left in the array, so the codec has to bound its read by the array length
    // instead of searching for a terminator.
    std::memset(record.sphyr.content_creation_tool, 'x', sizeof(record.sphyr.content_creation_tool));
    EXPECT_EQ(render(record)["sphyr"]["content_creation_tool"].Scalar(),
              std::string(VMET_CONTENT_CREATION_TOOL_LENGTH, 'x'));
}

TEST(VmetYamlCodec, KeyLists) {
    // The 25 keys match the keplar section of the non-default record, so mixlevel and roomtyp are
    // listed even though they are written only with audprodie.
    EXPECT_EQ(VmetYamlCodec::keplarKeyList().size(), 25u);
    EXPECT_EQ(VmetYamlCodec::sphyrKeyList().size(), 33u);
    const VmetYamlCodec::KeyList supplemental = VmetYamlCodec::supplementalKeyList();
    // ASSERT guards the indexing below. The nine trim names fill positions 13 to 21 in the order
    // of trim_config_data, so trim entry n has its name at 13 + n, for example entry 8 at 21.
    ASSERT_EQ(supplemental.size(), 22u);
    EXPECT_EQ(supplemental[12], "binaural_render_mode");
    EXPECT_EQ(supplemental[13], "NoSurroundsNoHeights");
    EXPECT_EQ(supplemental[21], "ManySurroundsManyHeights");
    EXPECT_EQ(VmetYamlCodec::selectedSupplementalKeyList(), VmetYamlCodec::KeyList{""});
}

}  // namespace
