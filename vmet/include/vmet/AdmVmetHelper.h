#pragma once

#include "storage/VmetRecord.h"

#include <sphyr_storage/InputControlEvent.h>

#include <boost/exception/exception.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace sphyr_storage {

// Moves the vendor metadata between a vmet chunk body and a VmetRecord, and
// converts its frame rate and first-action time to and from the storage's terms.
class AdmVmetHelper {
public:
    struct Exception : virtual boost::exception, virtual std::exception {
        Exception() = default;
        Exception(const Exception& other) = default;
        ~Exception() noexcept override = default;
    };

    // Receives the text of a failure report; may be empty.
    using LogCallback = std::function<void(std::string)>;

    // Which segments a decode found.
    struct SegmentFlags {
        std::uint8_t keplar;
        std::uint8_t sphyr;
        std::uint8_t supplemental;
    };

    // Decodes a chunk body into the record. True when a segment 7 or 9 was
    // decoded; otherwise the three parts are back at their defaults with
    // is_sphyr 0, and a failure is reported unless the body was missing or tiny.
    static bool decodeVmet(const std::uint8_t* data, std::uint64_t size, VmetRecord* record, LogCallback log);

    // The length of the body that encodeVmet writes for the record.
    static std::uint64_t encodedVmetSize(const VmetRecord& record);
    // Writes the body of all three segments into buffer (encodedVmetSize bytes);
    // returns the bytes written, 0 for a null buffer.
    static std::uint64_t encodeVmet(std::uint8_t* buffer, const VmetRecord& record);

    // Seconds of the first-action time, -1.0 for none.
    static double firstActionFrameToSeconds(const sphyr_vmet_metadata& sphyr);
    // Sets the first-action fields from seconds after offset; a negative, NaN or
    // infinite time, or one whose hours do not fit the chunk, gives none.
    static void secondsToFirstActionFrame(double seconds, double offset, sphyr_vmet_metadata* sphyr);

    // Host frame-rate code of a vendor frame rate, -1 when none applies.
    static std::int32_t frameRateFromVmet(sphyr_vmet_frames_per_second framesPerSecond);
    // Vendor frame rate of a host code; "not_indicated" for codes without one.
    static sphyr_vmet_frames_per_second frameRateToVmet(std::uint32_t frameRate);

    // The headphone settings of the track at trackIndex (below VMET_MAX_OBJECTS):
    // head tracking, binaural render mode and trim bypass, as control state and
    // back. A mode the host has no value for reads as not indicated (-1), and
    // not indicated writes as the vendor's "not_indicated".
    static void headphoneSettingsToHost(const sphyr_vmet_supplemental_metadata& supplemental,
                                        std::uint32_t trackIndex, ControlState& state);
    static void headphoneSettingsToVmet(const ControlState& state, std::uint32_t trackIndex,
                                        sphyr_vmet_supplemental_metadata& supplemental);

    static SegmentFlags unpackSegmentFlags(std::uint32_t found);

    // Sets the 5-to-2 downmix type, its phase shift and the warp mode to "not_indicated".
    static void clearDownmixInfo(sphyr_vmet_metadata* sphyr);

    // The record as a YAML document: every key, or with selectedKeysOnly only the
    // downmix-related keplar and sphyr keys. Throws Exception, after reporting it,
    // when an enumeration value has no name.
    static std::string convertVmetToYaml(const VmetRecord& record, bool selectedKeysOnly, LogCallback log);
};

}  // namespace sphyr_storage
