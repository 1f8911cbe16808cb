/*
 * Renders the metadata segments as one YAML document, with names in place of numeric codes and
 * without the keys that were not selected. The constructors fill the key sets and the name
 * converters; encode only reads them and writes the sections in a fixed order through one emitter.
 * The order of keys in the document follows the order of the emit calls, not that of the key
 * lists. A nested key that is tested at all is looked up in the same set as its parent, and both
 * must be selected for it to appear.
 */
#include "VmetYamlCodec.h"

#include "storage/Utf8.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace sphyr_storage {

namespace {

// Keys are matched by spelling, so an entry must equal the literal used in encodeKeplar. A key
// added there but not here never appears, not even from the default codec.
const char* const kKeplarKeys[] = {
    "program_id",    "lfeon",      "bsmod",       "acmod",         "cmixlev",   "surmixlev",    "dsurmod",
    "langcod",       "copyrightb", "origbs",      "dialnorm",      "mixlevel",  "roomtyp",      "lorocmixlev",
    "lorosurmixlev", "dmixmod",    "ltrtcmixlev", "ltrtsurmixlev", "dsurexmod", "dheadphonmod", "adconvtyp",
    "compr1",        "dynrng1",    "stream_type", "datarate",
};

// The last four entries are not keys of the section itself but of the three sp_config maps inside
// it. Without them the full document would show those maps empty.
const char* const kSphyrKeys[] = {
    "is_sphyr",
    "content_creation_tool",
    "content_creation_tool_version",
    "monitor_renderer",
    "monitor_renderer_version",
    "source_master_file_type",
    "source_master_file_version",
    "content_type",
    "frames_per_second",
    "first_action_frame_hours",
    "first_action_frame_minutes",
    "first_action_frame_seconds_fract",
    "is_spatially_processed",
    "is_position_smoothed",
    "dialog_normalization",
    "room_width",
    "room_length",
    "room_height",
    "monitored_sp_mode_applied",
    "monitored_sp_bed_configuration",
    "monitored_sp_elements",
    "downmix_type_5to2",
    "phaseshift_90deg_5to2",
    "downmix_type_7to5",
    "bed_distribution",
    "warp_mode",
    "int_mezz_sp_config",
    "emission_sp_config",
    "ldr_sp_config",
    "sp_mode",
    "sp_content_bucketing_mode",
    "sp_elements",
    "sp_output_bed_config",
};

// Keys of every depth stand in one flat list. Leaving trim_metadata out of a selection also hides
// trim_config_data and trim_bypass_data, even where these are listed.
const char* const kSupplementalKeys[] = {
    "object_count",
    "trim_metadata",
    "trim_config_data",
    "trim_bypass_data",
    "headphone_metadata",
    "center_trim",
    "surround_trim",
    "height_trim",
    "front_back_balance_overhead_floor",
    "front_back_balance_listener",
    "trim_bypass",
    "head_track_mode",
    "binaural_render_mode",
};

// In index order; the keys of the trim configurations.
const char* const kTrimConfigNames[VMET_TRIM_CONFIG_COUNT] = {
    "NoSurroundsNoHeights",   "SomeSurroundsNoHeights",   "ManySurroundsNoHeights",
    "NoSurroundsSomeHeights", "SomeSurroundsSomeHeights", "ManySurroundsSomeHeights",
    "NoSurroundsManyHeights", "SomeSurroundsManyHeights", "ManySurroundsManyHeights",
};

const char* const kSelectedKeplarKeys[] = {
    "lorocmixlev", "lorosurmixlev", "ltrtcmixlev", "ltrtsurmixlev", "dsurexmod", "compr1", "dynrng1",
};

const char* const kSelectedSphyrKeys[] = {"downmix_type_5to2", "downmix_type_7to5"};

// The empty key leaves the supplemental section out.
const char* const kSelectedSupplementalKeys[] = {""};

const char* const kSpKeys[] = {"sp_mode", "sp_content_bucketing_mode", "sp_elements", "sp_output_bed_config"};

const char* const kSectionNames[] = {"keplar", "sphyr", "sphyr_supplemental"};

// Bits 0 to 16 of a bed mask have names. Both the table in initConverters and the loop in
// emitChannelList run to this count, so a further channel needs a new name and a higher count
// together.
constexpr unsigned kBedChannelBitCount = 17;

// Taking the array by reference lets the compiler deduce its length, so the tables need neither a
// terminator nor a count.
template <std::size_t N>
VmetYamlCodec::KeyList toKeyList(const char* const (&keys)[N]) {
    return VmetYamlCodec::KeyList(std::begin(keys), std::end(keys));
}

// Lets a table be written as a braced list in the call, with its length deduced. The numbers are
// cast to the enumeration unchecked, so they must be the vendor's own values.
template <typename E, std::size_t N>
void registerNames(VmetYamlCodec::EnumStringConverter<E>& converter,
                   const std::pair<unsigned, const char*> (&names)[N]) {
    for (const auto& entry : names) converter.add(static_cast<E>(entry.first), entry.second);
}

bool isSelected(const VmetYamlCodec::KeySet& keys, const char* key) {
    return keys.count(key) != 0;
}

// Code points that YAML accepts only as escapes, or reads as line breaks, but
// that yaml-cpp writes unescaped in its default string forms (a carriage
// return even in a plain scalar).
bool needsEscape(char32_t code) {
    return code == '\r' || code == 0x7F || (code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
           code == 0xFFFE || code == 0xFFFF;
}

// The flag speaks for the whole text: one character that needs an escape makes the caller write
// all of it double-quoted.
struct YamlText {
    std::string text;
    bool escape = false;
};

// A text of a file as well-formed UTF-8, each malformed sequence replaced by
// U+FFFD, so that the document stays readable by any YAML parser.
YamlText toYamlText(const char* text, std::size_t maxLength) {
    YamlText result;
    // A text that fills its field has no terminating zero, so the search for one stops at the
    // length of the field.
    const std::size_t length = strnlen(text, maxLength);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < length) {
        // The index is passed by reference and moved past the bytes read; the loop has no other
        // step and relies on that to end.
        const char32_t code = decodeUtf8(bytes, length, i);
        if (needsEscape(code)) result.escape = true;
        appendUtf8(result.text, code);
    }
    return result;
}

// The sequence under key, one entry per object of the record, when the key is
// selected. The arrays end at VMET_MAX_OBJECTS whatever a host-edited count says.
template <typename EmitObject>
void emitPerObject(YAML::Emitter& out, const char* key, const sphyr_vmet_supplemental_metadata& supplemental,
                   const VmetYamlCodec::KeySet& keys, EmitObject emitObject) {
    if (!isSelected(keys, key)) return;
    const std::uint32_t count = std::min<std::uint32_t>(supplemental.object_count, VMET_MAX_OBJECTS);
    // The key appears even for a record without objects, then with an empty sequence.
    out << YAML::Key << key << YAML::Value << YAML::BeginSeq;
    for (std::uint32_t i = 0; i < count; ++i) emitObject(i);
    out << YAML::EndSeq;
}

// Scales a seven-bit magnitude to the range 0 to 1 and applies the sign: -1 and 64 give -64/127,
// about -0.504. The mask drops higher bits, so a magnitude of 200 counts as 72 and the result
// cannot exceed 1 for a sign of 1.
float balance(std::int32_t sign, std::uint32_t magnitude) {
    return static_cast<float>(static_cast<double>(sign) * (magnitude & 127u) / 127.0);
}

}  // namespace

VmetYamlCodec::VmetYamlCodec() {
    initTables(keplarKeyList(), sphyrKeyList(), supplementalKeyList());
}

// The lists replace the full ones and are not added to them. An unknown key is stored without
// complaint and simply never matches.
VmetYamlCodec::VmetYamlCodec(const KeyList& keplarKeys, const KeyList& sphyrKeys, const KeyList& supplementalKeys) {
    initTables(keplarKeys, sphyrKeys, supplementalKeys);
}

VmetYamlCodec::KeyList VmetYamlCodec::keplarKeyList() {
    return toKeyList(kKeplarKeys);
}

VmetYamlCodec::KeyList VmetYamlCodec::sphyrKeyList() {
    return toKeyList(kSphyrKeys);
}

// Adds the names of the trim configurations to the fixed keys. encodeTrimConfigs does not test
// these names, so a list cannot pick out single configurations by them.
VmetYamlCodec::KeyList VmetYamlCodec::supplementalKeyList() {
    KeyList keys = toKeyList(kSupplementalKeys);
    keys.insert(keys.end(), std::begin(kTrimConfigNames), std::end(kTrimConfigNames));
    return keys;
}

VmetYamlCodec::KeyList VmetYamlCodec::selectedKeplarKeyList() {
    return toKeyList(kSelectedKeplarKeys);
}

VmetYamlCodec::KeyList VmetYamlCodec::selectedSphyrKeyList() {
    return toKeyList(kSelectedSphyrKeys);
}

VmetYamlCodec::KeyList VmetYamlCodec::selectedSupplementalKeyList() {
    return toKeyList(kSelectedSupplementalKeys);
}

// Shared by both constructors, so that a codec with a short selection still has every converter.
// Duplicate keys in a list have no effect, since the lists end up in sets.
void VmetYamlCodec::initTables(const KeyList& keplarKeys, const KeyList& sphyrKeys, const KeyList& supplementalKeys) {
    keplarKeys_.insert(keplarKeys.begin(), keplarKeys.end());
    sphyrKeys_.insert(sphyrKeys.begin(), sphyrKeys.end());
    supplementalKeys_.insert(supplementalKeys.begin(), supplementalKeys.end());
    sectionNames_.insert(std::begin(kSectionNames), std::end(kSectionNames));
    spKeys_.insert(std::begin(kSpKeys), std::end(kSpKeys));
    initConverters();
    addRange("program_id", 0, 255);
    // Limits are given for the value as printed, not as stored: dialnorm is printed negated, hence
    // -31 to 0 and not 0 to 31. The same holds for dialog_normalization.
    addRange("dialnorm", -31, 0);
    addRange("dialog_normalization", -63, 0);
    addRange("mixlevel", 0, 31);
    // The largest 32-bit unsigned value does not fit a signed 32-bit integer, which is why ranges
    // are held in 64 bits.
    addRange("datarate", 0, 4294967295LL);
    // The -1 belongs to the range because it marks a missing first action.
    addRange("first_action_frame_hours", -1, 23);
    addRange("first_action_frame_minutes", 0, 59);
    // In units of 1/100000 second the upper limit is 59.99999 seconds, one unit short of the next
    // minute.
    addRange("first_action_frame_seconds_fract", 0, 5999999);
    addRange("sp_elements", 0, 255);
    addRange("monitored_sp_elements", 0, 255);
    trimConfigNames_.assign(std::begin(kTrimConfigNames), std::end(kTrimConfigNames));
}

// Ties each code to the name that stands for it in the document, so a changed string changes the
// output format. A code without a row has no name and makes the rendering fail: acmod has no row
// for 0, and the renderer table none for 2 or 4.
void VmetYamlCodec::initConverters() {
    registerNames(bsmod_, {{0, "complete_main"},
                           {1, "music_and_effects"},
                           {2, "visually_impaired"},
                           {3, "hearing_impaired"},
                           {4, "dialogue"},
                           {5, "commentary"},
                           {6, "emergency"},
                           {7, "voice_over_or_karaoke"}});
    registerNames(acmod_, {{1, "1/0"}, {2, "2/0"}, {3, "3/0"}, {4, "2/1"}, {5, "3/1"}, {6, "2/2"}, {7, "3/2"}});
    registerNames(cmixlev_, {{0, "-3dB"}, {1, "-4.5dB"}, {2, "-6dB"}});
    registerNames(surmixlev_, {{0, "-3dB"}, {1, "-6dB"}, {2, "0dB"}});
    registerNames(dsurmod_, {{0, "not_indicated"}, {1, "not_surround_encoded"}, {2, "surround_encoded"}});
    registerNames(dsurexmod_, {{0, "not_indicated"}, {1, "not_ux_encoded"}, {2, "ux_encoded"}});
    registerNames(roomtyp_, {{0, "not_indicated"}, {1, "large_room"}, {2, "small_room"}});
    // Shared by the four lorocmixlev, lorosurmixlev, ltrtcmixlev and ltrtsurmixlev fields. The
    // numbering differs from that of cmixlev and surmixlev: 0 is 3dB here but -3dB in those two.
    registerNames(mixlev_, {{0, "3dB"},
                            {1, "1.5dB"},
                            {2, "0dB"},
                            {3, "-1.5dB"},
                            {4, "-3dB"},
                            {5, "-4.5dB"},
                            {6, "-6dB"},
                            {7, "-infdB"}});
    registerNames(dmixmod_, {{0, "not_indicated"}, {1, "vectrim"}, {2, "stereo"}, {3, "vectrim_ii"}});
    registerNames(dheadphonmod_, {{0, "not_indicated"}, {1, "not_headphone_encoded"}, {2, "headphone_encoded"}});
    registerNames(adconvtyp_, {{0, "standard"}, {1, "hdcd"}});
    // Serves compr1 and dynrng1 alike, so a new profile name shows up under both keys.
    registerNames(compr_, {{0, "none"},
                           {1, "film_standard"},
                           {2, "film_light"},
                           {3, "music_standard"},
                           {4, "music_light"},
                           {5, "speech"}});
    registerNames(streamType_, {{0, "independent"}, {1, "dependent"}, {2, "independent_ke"}});
    registerNames(renderer_, {{0, "not_indicated"}, {1, "cinema_kolt"}, {3, "ht_kolt"}, {5, "vr_sondakit"}});
    registerNames(masterFile_, {{0, "not_indicated"}, {1, "tesk"}, {3, "kvnt"}, {5, "moxa"}, {7, "stitched"}});
    registerNames(contentType_, {{0, "not_indicated"}, {1, "cinema"}, {2, "home"}});
    registerNames(framesPerSecond_, {{0, "not_indicated"},
                                     {1, "24_pull_down"},
                                     {2, "24"},
                                     {3, "25"},
                                     {4, "30_pull_down_df"},
                                     {5, "30_pull_down"},
                                     {6, "30"}});
    // The code for not_indicated differs from table to table: 3 here, 15 for the spatial mode, 4
    // for the warp mode and 0 in many others. A row copied between tables needs its number
    // checked.
    registerNames(positionSmoothed_, {{1, "true"}, {0, "false"}, {3, "not_indicated"}});
    registerNames(
        spatialProcessingMode_,
        {{0, "channel_optimized"}, {1, "free_range"}, {14, "not_spatially_processed"}, {15, "not_indicated"}});
    registerNames(downmixType5to2_,
                  {{0, "not_indicated"}, {1, "lo_ro"}, {2, "lt_rt_vt"}, {3, "lt_rt_vt2"}, {4, "direct_stereo"}});
    registerNames(contentBucketingMode_, {{0, "disabled"}, {2, "separated"}});
    registerNames(phaseshift90deg5to2_, {{0, "disabled"}, {1, "enabled"}, {3, "not_indicated"}});
    registerNames(downmixType7to5_, {{0, "not_indicated"}, {1, "lo_ro"}, {2, "lt_rt"}, {3, "direct_5_1"}});
    registerNames(warpMode_,
                  {{0, "normal"}, {1, "warping"}, {2, "downmix_vt2x"}, {3, "downmix_loro"}, {4, "not_indicated"}});
    // The position in this list is the bit number: L is bit 0, LFE bit 3 and LFE2 bit 16. A name
    // inserted in the middle would rename every channel after it.
    const char* const channelNames[kBedChannelBitCount] = {
        "L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Lfh", "Rfh", "Ltm", "Rtm", "Lrh", "Rrh", "Lw", "Rw", "LFE2"};
    // The converter is keyed by the mask with one bit set, not by the bit number, so C at bit 2 is
    // registered under 4.
    for (unsigned bit = 0; bit < kBedChannelBitCount; ++bit)
        bedChannelBits_.add(static_cast<sphyr_vmet_bed_channel_bits>(1u << bit), channelNames[bit]);
    registerNames(bedDistribution_, {{0, "disabled"}, {1, "enabled"}, {2, "not_indicated"}});
    registerNames(trimBypass_, {{0, "false"}, {1, "true"}, {2, "not_indicated"}});
    registerNames(headTrackMode_, {{0, "head relative"}, {1, "scene relative"}, {2, "not_indicated"}});
    registerNames(binauralRenderMode_, {{0, "off"}, {1, "near"}, {2, "far"}, {3, "middle"}, {4, "not_indicated"}});
}

// A second call for the same key replaces the earlier limits.
void VmetYamlCodec::addRange(const std::string& key, std::int64_t minimum, std::int64_t maximum) {
    valueRanges_[key] = std::make_pair(minimum, maximum);
}

// A null segment leaves its section out, and three nulls give an empty map. The caller's string is
// assigned only after the whole document is built, so an exception on the way leaves it as it was.
// The returned reference is that same string.
std::string& VmetYamlCodec::encode(std::string& result, const kep_metadata* keplar, const sphyr_vmet_metadata* sphyr,
                                   const sphyr_vmet_supplemental_metadata* supplemental) const {
    std::ostringstream stream;
    YAML::Emitter out(stream);
    // Each map or sequence begun must be ended in the same nesting, or the emitter goes into an
    // error state and the text is incomplete.
    out << YAML::BeginMap;
    if (keplar != nullptr) {
        out << YAML::Key << "keplar" << YAML::Value << YAML::BeginMap;
        encodeKeplar(out, *keplar);
        out << YAML::EndMap;
    }
    if (sphyr != nullptr) {
        out << YAML::Key << "sphyr" << YAML::Value << YAML::BeginMap;
        encodeSphyr(out, *sphyr);
        out << YAML::EndMap;
    }
    if (supplemental != nullptr && !isSelected(supplementalKeys_, "")) {
        out << YAML::Key << "sphyr_supplemental" << YAML::Value << YAML::BeginMap;
        encodeSupplemental(out, *supplemental);
        out << YAML::EndMap;
    }
    out << YAML::EndMap;
    result = stream.str();
    return result;
}

// Every enumeration is named before its key is tested, so a value without a
// name fails the rendering whether or not its key is selected.
void VmetYamlCodec::encodeKeplar(YAML::Emitter& out, const kep_metadata& keplar) const {
    const KeySet& keys = keplarKeys_;
    emitIfSelected(out, "program_id", keplar.program_id, keys);
    emitBoolIfSelected(out, "lfeon", keplar.lfeon, keys);
    emitIfSelected(out, "bsmod", bsmod_.encode(keplar.bsmod), keys);
    emitIfSelected(out, "acmod", acmod_.encode(keplar.acmod), keys);
    emitIfSelected(out, "cmixlev", cmixlev_.encode(keplar.cmixlev), keys);
    emitIfSelected(out, "surmixlev", surmixlev_.encode(keplar.surmixlev), keys);
    emitIfSelected(out, "dsurmod", dsurmod_.encode(keplar.dsurmod), keys);
    // langcode is the presence flag of langcod, and the two differ by one letter. The key appears
    // in both cases, with the number when the flag is set and with a text when it is not.
    if (keplar.langcode != 0)
        emitIfSelected(out, "langcod", keplar.langcod, keys);
    else
        emitIfSelected(out, "langcod", "not_indicated", keys);
    emitBoolIfSelected(out, "copyrightb", keplar.copyrightb, keys);
    emitBoolIfSelected(out, "origbs", keplar.origbs, keys);
    // Widened to a signed type before the sign is turned: 27 becomes -27, where 32-bit unsigned
    // arithmetic would give 4294967269.
    emitIfSelected(out, "dialnorm", -static_cast<std::int64_t>(keplar.dialnorm), keys);
    // Without this flag both keys are absent, not printed as not_indicated. The room type is then
    // not looked up either, so an unnamed value in it does no harm.
    if (keplar.audprodie != 0) {
        emitIfSelected(out, "mixlevel", keplar.mixlevel, keys);
        emitIfSelected(out, "roomtyp", roomtyp_.encode(keplar.roomtyp), keys);
    }
    emitIfSelected(out, "lorocmixlev", mixlev_.encode(keplar.lorocmixlev), keys);
    emitIfSelected(out, "lorosurmixlev", mixlev_.encode(keplar.lorosurmixlev), keys);
    emitIfSelected(out, "dmixmod", dmixmod_.encode(keplar.dmixmod), keys);
    emitIfSelected(out, "ltrtcmixlev", mixlev_.encode(keplar.ltrtcmixlev), keys);
    emitIfSelected(out, "ltrtsurmixlev", mixlev_.encode(keplar.ltrtsurmixlev), keys);
    emitIfSelected(out, "dsurexmod", dsurexmod_.encode(keplar.dsurexmod), keys);
    emitIfSelected(out, "dheadphonmod", dheadphonmod_.encode(keplar.dheadphonmod), keys);
    emitIfSelected(out, "adconvtyp", adconvtyp_.encode(keplar.adconvtyp), keys);
    emitIfSelected(out, "compr1", compr_.encode(keplar.compr1), keys);
    emitIfSelected(out, "dynrng1", compr_.encode(keplar.dynrng1), keys);
    emitIfSelected(out, "stream_type", streamType_.encode(keplar.stream_type), keys);
    emitIfSelected(out, "datarate", keplar.datarate, keys);
}

// The plain enumerations are named even when their keys are not selected. The channel list and the
// three sp_config maps test their key first, so an unselected one is never looked at.
void VmetYamlCodec::encodeSphyr(YAML::Emitter& out, const sphyr_vmet_metadata& sphyr) const {
    const KeySet& keys = sphyrKeys_;
    emitBoolIfSelected(out, "is_sphyr", sphyr.is_sphyr, keys);
    if (isSelected(keys, "content_creation_tool")) {
        const YamlText tool = toYamlText(sphyr.content_creation_tool, VMET_CONTENT_CREATION_TOOL_LENGTH);
        out << YAML::Key << "content_creation_tool" << YAML::Value;
        // These settings apply to the next scalar only, so the keys and values after it return to
        // the default form.
        if (tool.escape) out << YAML::DoubleQuoted << YAML::EscapeNonAscii;
        out << tool.text;
    }
    emitVersion(out, "content_creation_tool_version", sphyr.content_creation_tool_version, keys);
    emitIfSelected(out, "monitor_renderer", renderer_.encode(sphyr.monitor_renderer), keys);
    emitVersion(out, "monitor_renderer_version", sphyr.monitor_renderer_version, keys);
    emitIfSelected(out, "source_master_file_type", masterFile_.encode(sphyr.source_master_file_type), keys);
    emitVersion(out, "source_master_file_version", sphyr.source_master_file_version, keys);
    emitIfSelected(out, "content_type", contentType_.encode(sphyr.content_type), keys);
    emitIfSelected(out, "frames_per_second", framesPerSecond_.encode(sphyr.frames_per_second), keys);
    // The cast picks the signed overload, so that the -1 of a missing first action is printed as
    // -1 and not as a large positive number.
    emitIfSelected(out, "first_action_frame_hours", static_cast<std::int64_t>(sphyr.first_action_frame_hours), keys);
    emitIfSelected(out, "first_action_frame_minutes", static_cast<std::int64_t>(sphyr.first_action_frame_minutes),
                   keys);
    emitIfSelected(out, "first_action_frame_seconds_fract", sphyr.first_action_frame_seconds_fract, keys);
    emitIfSelected(out, "is_position_smoothed", positionSmoothed_.encode(sphyr.is_position_smoothed), keys);
    emitBoolIfSelected(out, "is_spatially_processed", sphyr.is_spatially_processed, keys);
    // Stored as a positive number and printed negated, in the same way as dialnorm.
    emitIfSelected(out, "dialog_normalization", -static_cast<std::int64_t>(sphyr.dialog_normalization), keys);
    emitDistance(out, "room_width", sphyr.room_width, keys);
    emitDistance(out, "room_length", sphyr.room_length, keys);
    emitDistance(out, "room_height", sphyr.room_height, keys);
    emitIfSelected(out, "monitored_sp_mode_applied", spatialProcessingMode_.encode(sphyr.monitored_sp_mode_applied),
                   keys);
    emitChannelList(out, "monitored_sp_bed_configuration", sphyr.monitored_sp_bed_configuration, keys);
    emitIfSelected(out, "monitored_sp_elements", sphyr.monitored_sp_elements, keys);
    emitIfSelected(out, "downmix_type_5to2", downmixType5to2_.encode(sphyr.downmix_type_5to2), keys);
    emitIfSelected(out, "phaseshift_90deg_5to2", phaseshift90deg5to2_.encode(sphyr.phaseshift_90deg_5to2), keys);
    emitIfSelected(out, "downmix_type_7to5", downmixType7to5_.encode(sphyr.downmix_type_7to5), keys);
    emitIfSelected(out, "bed_distribution", bedDistribution_.encode(sphyr.bed_distribution), keys);
    emitIfSelected(out, "warp_mode", warpMode_.encode(sphyr.warp_mode), keys);
    emitSpConfig(out, "int_mezz_sp_config", sphyr.int_mezz_sp_config, keys);
    emitSpConfig(out, "emission_sp_config", sphyr.emission_sp_config, keys);
    emitSpConfig(out, "ldr_sp_config", sphyr.ldr_sp_config, keys);
}

void VmetYamlCodec::encodeSupplemental(YAML::Emitter& out,
                                       const sphyr_vmet_supplemental_metadata& supplemental) const {
    const KeySet& keys = supplementalKeys_;
    // The count as the record holds it; only the per-object loops stop at the arrays.
    emitIfSelected(out, "object_count", supplemental.object_count, keys);
    // Guards the two trim parts below it together, whatever their own keys say.
    if (isSelected(keys, "trim_metadata")) {
        out << YAML::Key << "trim_metadata" << YAML::Value << YAML::BeginMap;
        encodeTrimConfigs(out, supplemental);
        encodeTrimBypass(out, supplemental);
        out << YAML::EndMap;
    }
    // Stands beside trim_metadata and not inside it, so it is printed even when that key is not
    // selected.
    encodeHeadphone(out, supplemental);
}

void VmetYamlCodec::encodeTrimConfigs(YAML::Emitter& out,
                                      const sphyr_vmet_supplemental_metadata& supplemental) const {
    const KeySet& keys = supplementalKeys_;
    if (!isSelected(keys, "trim_config_data")) return;
    out << YAML::Key << "trim_config_data" << YAML::Value << YAML::BeginMap;
    for (std::size_t i = 0; i < VMET_TRIM_CONFIG_COUNT; ++i) {
        const sphyr_vmet_trim_config& trim = supplemental.trim_config_data[i];
        // Only configurations whose trim_mode is 0 are listed, and the others are left out by name
        // and value. When none qualifies, trim_config_data is an empty map.
        if (trim.trim_mode != 0) continue;
        // The name is found by index, so the order of the name table must match that of the
        // record's array.
        out << YAML::Key << trimConfigNames_[i] << YAML::Value << YAML::BeginMap;
        emitFloat(out, "center_trim", trim.center_trim, keys);
        emitFloat(out, "surround_trim", trim.surround_trim, keys);
        emitFloat(out, "height_trim", trim.height_trim, keys);
        emitFloat(
            out, "front_back_balance_overhead_floor",
            balance(trim.front_back_balance_overhead_floor_sign, trim.front_back_balance_overhead_floor_magnitude),
            keys);
        emitFloat(out, "front_back_balance_listener",
                  balance(trim.front_back_balance_listener_sign, trim.front_back_balance_listener_magnitude), keys);
        out << YAML::EndMap;
    }
    out << YAML::EndMap;
}

void VmetYamlCodec::encodeTrimBypass(YAML::Emitter& out, const sphyr_vmet_supplemental_metadata& supplemental) const {
    const KeySet& keys = supplementalKeys_;
    // One entry for each object keeps the place in the sequence equal to the object's index. If
    // trim_bypass itself is not selected, the entries remain as empty maps.
    emitPerObject(out, "trim_bypass_data", supplemental, keys, [&](std::uint32_t i) {
        out << YAML::BeginMap;
        emitIfSelected(out, "trim_bypass", trimBypass_.encode(supplemental.trim_bypass_data[i]), keys);
        out << YAML::EndMap;
    });
}

void VmetYamlCodec::encodeHeadphone(YAML::Emitter& out, const sphyr_vmet_supplemental_metadata& supplemental) const {
    const KeySet& keys = supplementalKeys_;
    emitPerObject(out, "headphone_metadata", supplemental, keys, [&](std::uint32_t i) {
        const sphyr_vmet_headphone_metadata& headphone = supplemental.headphone_metadata[i];
        // Both names are looked up for each object that is printed, so a single unnamed mode fails
        // the whole document, even if its own key is not selected.
        const std::string headTrackMode = headTrackMode_.encode(headphone.head_track_mode);
        const std::string binauralRenderMode = binauralRenderMode_.encode(headphone.binaural_render_mode);
        out << YAML::BeginMap;
        emitIfSelected(out, "head_track_mode", headTrackMode, keys);
        emitIfSelected(out, "binaural_render_mode", binauralRenderMode, keys);
        out << YAML::EndMap;
    });
}

// The overloads keep the type of the value up to the emitter, so that numbers are written as
// numbers. This one takes literals such as not_indicated without building a string first.
void VmetYamlCodec::emitIfSelected(YAML::Emitter& out, const char* key, const char* value, const KeySet& keys) {
    if (isSelected(keys, key)) out << YAML::Key << key << YAML::Value << value;
}

void VmetYamlCodec::emitIfSelected(YAML::Emitter& out, const char* key, std::int64_t value, const KeySet& keys) {
    if (isSelected(keys, key)) out << YAML::Key << key << YAML::Value << value;
}

// A separate unsigned form keeps large values such as a datarate of 4294967295 intact.
void VmetYamlCodec::emitIfSelected(YAML::Emitter& out, const char* key, std::uint32_t value, const KeySet& keys) {
    if (isSelected(keys, key)) out << YAML::Key << key << YAML::Value << value;
}

void VmetYamlCodec::emitIfSelected(YAML::Emitter& out, const char* key, const std::string& value,
                                   const KeySet& keys) {
    if (isSelected(keys, key)) out << YAML::Key << key << YAML::Value << value;
}

// Any nonzero value prints as true, so 2 reads the same as 1. It has a name of its own because the
// fields are integers, and an overload would print them as numbers.
void VmetYamlCodec::emitBoolIfSelected(YAML::Emitter& out, const char* key, std::uint32_t value, const KeySet& keys) {
    if (isSelected(keys, key)) out << YAML::Key << key << YAML::Value << (value != 0);
}

void VmetYamlCodec::emitFloat(YAML::Emitter& out, const char* key, float value, const KeySet& keys) {
    if (!isSelected(keys, key)) return;
    out << YAML::Key << key << YAML::Value;
    // Infinity is written in YAML's own spelling, since a C++ stream would write inf, which a YAML
    // reader takes for text.
    if (std::isfinite(value))
        out << value;
    else
        out << (value < 0.0f ? "-.inf" : ".inf");
}

// The parts m and cm are not tested against the selection: they appear whenever the parent key
// does, and a key list need not name them. emitVersion treats its three parts in the same way.
void VmetYamlCodec::emitDistance(YAML::Emitter& out, const char* key, const sphyr_vmet_distance& value,
                                 const KeySet& keys) {
    if (!isSelected(keys, key)) return;
    out << YAML::Key << key << YAML::Value << YAML::BeginMap;
    out << YAML::Key << "m" << YAML::Value << value.m;
    out << YAML::Key << "cm" << YAML::Value << value.cm;
    out << YAML::EndMap;
}

void VmetYamlCodec::emitVersion(YAML::Emitter& out, const char* key, const sphyr_vmet_version& value,
                                const KeySet& keys) {
    if (!isSelected(keys, key)) return;
    out << YAML::Key << key << YAML::Value << YAML::BeginMap;
    out << YAML::Key << "major" << YAML::Value << value.major;
    out << YAML::Key << "minor" << YAML::Value << value.minor;
    out << YAML::Key << "micro" << YAML::Value << value.micro;
    out << YAML::EndMap;
}

// Lists the set bits in ascending order: a mask of 15 gives L, R, C, LFE, and 0 gives an empty
// sequence. Bits from 17 up are passed over silently. Only bits with a registered name are looked
// up, so no mask can fail here.
void VmetYamlCodec::emitChannelList(YAML::Emitter& out, const char* key, std::uint32_t mask,
                                    const KeySet& keys) const {
    if (!isSelected(keys, key)) return;
    out << YAML::Key << key << YAML::Value << YAML::BeginSeq;
    for (unsigned bit = 0; bit < kBedChannelBitCount; ++bit) {
        const std::uint32_t channel = 1u << bit;
        if ((mask & channel) != 0) out << bedChannelBits_.encode(static_cast<sphyr_vmet_bed_channel_bits>(channel));
    }
    out << YAML::EndSeq;
}

// The nested keys are looked up in the set of the whole section, so leaving out sp_mode removes it
// from all three configurations at once. Once the parent is selected, both modes are named,
// whether or not their own keys are.
void VmetYamlCodec::emitSpConfig(YAML::Emitter& out, const char* key, const sphyr_vmet_sp_config& config,
                                 const KeySet& keys) const {
    if (!isSelected(keys, key)) return;
    out << YAML::Key << key << YAML::Value << YAML::BeginMap;
    emitIfSelected(out, "sp_mode", spatialProcessingMode_.encode(config.sp_mode), keys);
    emitIfSelected(out, "sp_content_bucketing_mode", contentBucketingMode_.encode(config.sp_content_bucketing_mode),
                   keys);
    emitIfSelected(out, "sp_elements", config.sp_elements, keys);
    emitChannelList(out, "sp_output_bed_config", config.sp_output_bed_config, keys);
    out << YAML::EndMap;
}

}  // namespace sphyr_storage
