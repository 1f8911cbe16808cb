/*
 * Translates between the binary metadata chunk, the record held in memory and the host's values
 * for frame rates, times and headphone settings. A failed decode leaves defaults in the segments,
 * so the record can be used afterwards. Encoding takes two calls, one for the size and one for the
 * bytes. An unknown frame rate or headphone mode becomes -1 or the vendor's not-indicated value,
 * while the YAML conversion throws on a value it cannot name.
 */
#include "vmet/AdmVmetHelper.h"

#include "VmetYamlCodec.h"
#include "vmet_codec.h"

#include "storage/FrameRate.h"

#include <cmath>
#include <memory>

namespace sphyr_storage {

namespace {

// One row serves both directions and the first match wins, so a value should stand only once on
// its side of the table.
struct FrameRatePair {
    sphyr_vmet_frames_per_second vendor;
    std::uint32_t host;
};

// Drop-frame 29.97 is vendor value 4 and non-drop 29.97 vendor value 5.
constexpr FrameRatePair kFrameRates[] = {
    {SPHYR_VMET_FRAMES_PER_SECOND_24_PULL_DOWN, kFrameRate23_976},
    {SPHYR_VMET_FRAMES_PER_SECOND_24, kFrameRate24},
    {SPHYR_VMET_FRAMES_PER_SECOND_25, kFrameRate25},
    {SPHYR_VMET_FRAMES_PER_SECOND_30_PULL_DOWN_DF, kFrameRate29_97Drop},
    {SPHYR_VMET_FRAMES_PER_SECOND_30_PULL_DOWN, kFrameRate29_97},
    {SPHYR_VMET_FRAMES_PER_SECOND_30, kFrameRate30},
};

// The chunk carries the hours as a signed byte.
constexpr double kHoursLimit = 128.0;

void resetToDefaults(VmetRecord* record) {
    vmet_seg7_defaults(&record->keplar);
    vmet_seg9_defaults(&record->sphyr);
    vmet_seg10_defaults(&record->supplemental);
    record->sphyr.is_sphyr = 0;
}

void setNoFirstAction(sphyr_vmet_metadata* sphyr) {
    sphyr->first_action_frame_hours = -1;
    sphyr->first_action_frame_minutes = 0;
    sphyr->first_action_frame_seconds_fract = 0;
}

}  // namespace

bool AdmVmetHelper::decodeVmet(const std::uint8_t* data, std::uint64_t size, VmetRecord* record, LogCallback log) {
    // Four bytes or fewer get the defaults without a log message; five are the least that reach
    // the decoder.
    if (data == nullptr || size <= 4) {
        resetToDefaults(record);
        return false;
    }
    std::uint32_t found = 0;
    const vmet_result result =
        vmet_chunk_decode(data, size, &record->keplar, &record->sphyr, &record->supplemental, &found);
    const SegmentFlags flags = unpackSegmentFlags(found);
    // Stored before the outcome is judged: after a failed decode the flags still tell which
    // segments were found, although the segments then hold defaults.
    record->hasKeplar = flags.keplar;
    record->hasSphyr = flags.sphyr;
    record->hasSupplemental = flags.supplemental;
    // Segment 7 or segment 9 must be present. A chunk with segment 10 alone counts as a failure,
    // and its supplemental values give way to defaults.
    if (result == VMET_SUCCESS && (found & (VMET_FOUND_SEG7 | VMET_FOUND_SEG9)) != 0) return true;

    if (log)
        log(std::string("Failed to decode vmet binary data : ") + vmet_result_string(result) +
            ". Using default settings.");
    resetToDefaults(record);
    return false;
}

std::uint64_t AdmVmetHelper::encodedVmetSize(const VmetRecord& record) {
    // Without a buffer the encoder only measures. The segments are passed exactly as in
    // encodeVmet, whatever the has flags say, so the size holds as long as the record is not
    // changed between the two calls.
    return vmet_chunk_encode(nullptr, nullptr, nullptr, &record.keplar, &record.sphyr, &record.supplemental);
}

std::uint64_t AdmVmetHelper::encodeVmet(std::uint8_t* buffer, const VmetRecord& record) {
    // A null buffer would turn the call into a size query and return a count of bytes that were
    // never written.
    if (buffer == nullptr) return 0;
    return vmet_chunk_encode(buffer, nullptr, nullptr, &record.keplar, &record.sphyr, &record.supplemental);
}

// Negative hours mean that there is no first action, told as -1. Otherwise 1 hour, 2 minutes and a
// fraction of 350000 give 3600 + 120 + 3.5 = 3723.5 seconds; negative minutes count as 0.
double AdmVmetHelper::firstActionFrameToSeconds(const sphyr_vmet_metadata& sphyr) {
    if (sphyr.first_action_frame_hours < 0) return -1.0;
    const std::int32_t hours = sphyr.first_action_frame_hours;
    const std::int32_t minutes = sphyr.first_action_frame_minutes < 0 ? 0 : sphyr.first_action_frame_minutes;
    // Read as signed, so that a value with the top bit set counts as 0 and not as thousands of
    // seconds.
    const auto signedFract = static_cast<std::int32_t>(sphyr.first_action_frame_seconds_fract);
    const std::int32_t fract = signedFract < 0 ? 0 : signedFract;
    return minutes * 60.0 + hours * 3600.0 + fract / 100000.0;
}

void AdmVmetHelper::secondsToFirstActionFrame(double seconds, double offset, sphyr_vmet_metadata* sphyr) {
    // Written as a negated comparison so that NaN, for which every comparison is false, ends here
    // along with the negative times.
    if (!(seconds >= 0.0)) {
        setNoFirstAction(sphyr);
        return;
    }
    // Infinity minus infinity, or an offset of NaN, gives NaN here, and converting that to an
    // integer would be undefined.
    double x = seconds - offset;
    if (std::isnan(x)) {
        setNoFirstAction(sphyr);
        return;
    }
    // A time before the offset becomes the very start, not a missing first action.
    if (x < 0.0) x = 0.0;
    // 127 is the most a signed byte holds, so 128 hours and more, infinity included, are stored as
    // no first action.
    if (!(x / 3600.0 < kHoursLimit)) {
        setNoFirstAction(sphyr);
        return;
    }
    // With 3723.5 seconds left, the hours are 1, the minutes 62.06 modulo 60, cut to 2, and the
    // fraction 3.5 seconds, stored as 350000.
    sphyr->first_action_frame_hours = static_cast<std::int32_t>(x / 3600.0);
    sphyr->first_action_frame_minutes = static_cast<std::int32_t>(std::fmod(x / 60.0, 60.0));
    // Half a unit before truncating rounds to the nearest 1/100000 s.
    sphyr->first_action_frame_seconds_fract = static_cast<std::uint32_t>((std::fmod(x, 60.0) + 0.000005) * 100000.0);
}

std::int32_t AdmVmetHelper::frameRateFromVmet(sphyr_vmet_frames_per_second framesPerSecond) {
    for (const FrameRatePair& pair : kFrameRates)
        if (pair.vendor == framesPerSecond) return static_cast<std::int32_t>(pair.host);
    return -1;
}

sphyr_vmet_frames_per_second AdmVmetHelper::frameRateToVmet(std::uint32_t frameRate) {
    for (const FrameRatePair& pair : kFrameRates)
        if (pair.host == frameRate) return pair.vendor;
    return SPHYR_VMET_FRAMES_PER_SECOND_NOT_INDICATED;
}

// The track index is not checked here, so it must lie within the arrays of the supplemental
// record. The modes are compared as unsigned numbers, which sends a negative value to -1 as well.
void AdmVmetHelper::headphoneSettingsToHost(const sphyr_vmet_supplemental_metadata& supplemental,
                                            std::uint32_t trackIndex, ControlState& state) {
    const sphyr_vmet_headphone_metadata& headphone = supplemental.headphone_metadata[trackIndex];
    const auto headTrackMode = static_cast<std::uint32_t>(headphone.head_track_mode);
    const auto binauralRenderMode = static_cast<std::uint32_t>(headphone.binaural_render_mode);
    state.headTrackMode = headTrackMode <= 1 ? static_cast<std::int32_t>(headTrackMode) : -1;
    // The host side takes 0 to 2 only; 3, which the YAML codec names middle, becomes -1 just as
    // not indicated does.
    state.binauralRenderMode = binauralRenderMode <= 2 ? static_cast<std::int32_t>(binauralRenderMode) : -1;
    // Not indicated reads as 0 too, so writing the state back turns it into an explicit false.
    state.trimBypass = supplemental.trim_bypass_data[trackIndex] == SPHYR_VMET_TRIM_BYPASS_TRUE ? 1 : 0;
}

void AdmVmetHelper::headphoneSettingsToVmet(const ControlState& state, std::uint32_t trackIndex,
                                            sphyr_vmet_supplemental_metadata& supplemental) {
    sphyr_vmet_headphone_metadata& headphone = supplemental.headphone_metadata[trackIndex];
    const std::int32_t headTrackMode = state.headTrackMode;
    const std::int32_t binauralRenderMode = state.binauralRenderMode;
    headphone.head_track_mode = headTrackMode == 0 || headTrackMode == 1
                                    ? static_cast<sphyr_vmet_head_track_mode>(headTrackMode)
                                    : SPHYR_VMET_HEAD_TRACK_MODE_NOT_INDICATED;
    headphone.binaural_render_mode = binauralRenderMode >= 0 && binauralRenderMode <= 2
                                         ? static_cast<sphyr_vmet_binaural_render_mode>(binauralRenderMode)
                                         : SPHYR_VMET_BINAURAL_RENDER_MODE_NOT_INDICATED;
    supplemental.trim_bypass_data[trackIndex] =
        state.trimBypass != 0 ? SPHYR_VMET_TRIM_BYPASS_TRUE : SPHYR_VMET_TRIM_BYPASS_FALSE;
}

AdmVmetHelper::SegmentFlags AdmVmetHelper::unpackSegmentFlags(std::uint32_t found) {
    SegmentFlags flags;
    flags.keplar = (found & VMET_FOUND_SEG7) ? 1 : 0;
    flags.sphyr = (found & VMET_FOUND_SEG9) ? 1 : 0;
    flags.supplemental = (found & VMET_FOUND_SEG10) ? 1 : 0;
    return flags;
}

// Touches these three fields only; the 7-to-5 downmix and the bed distribution keep their values.
void AdmVmetHelper::clearDownmixInfo(sphyr_vmet_metadata* sphyr) {
    sphyr->downmix_type_5to2 = SPHYR_VMET_DOWNMIX_TYPE_5TO2_NOT_INDICATED;
    sphyr->phaseshift_90deg_5to2 = SPHYR_VMET_PHASESHIFT_90DEG_5TO2_NOT_INDICATED;
    sphyr->warp_mode = SPHYR_VMET_WARP_MODE_NOT_INDICATED;
}

std::string AdmVmetHelper::convertVmetToYaml(const VmetRecord& record, bool selectedKeysOnly, LogCallback log) {
    std::string yaml;
    try {
        // The short form can fail on a field it does not print, because the codec looks up most
        // names before it tests the key.
        const auto codec = selectedKeysOnly
                               ? std::make_unique<VmetYamlCodec>(VmetYamlCodec::selectedKeplarKeyList(),
                                                                 VmetYamlCodec::selectedSphyrKeyList(),
                                                                 VmetYamlCodec::selectedSupplementalKeyList())
                               : std::make_unique<VmetYamlCodec>();
        codec->encode(yaml, &record.keplar, &record.sphyr, &record.supplemental);
    } catch (const VmetYamlCodec::InvalidValueException&) {
        if (log) log("Encountered invalid value while converting VMET to Yaml");
        // Callers see the helper's own exception and need not know the codec's; no partial text
        // gets out.
        throw Exception();
    }
    return yaml;
}

}  // namespace sphyr_storage
