#pragma once

#include "storage/vmet_types.h"

#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include <cstdint>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace YAML {
// A forward declaration is enough because the emitter is only passed by reference here, so users
// of this header do not have to include yaml-cpp.
class Emitter;
}

namespace sphyr_storage {

// The text of a failure carried by an exception.
struct tag_ErrorMessage;
using ErrorMessageInfo = boost::error_info<tag_ErrorMessage, std::string>;

// Renders the three parts of the vendor metadata as one YAML document, each
// enumeration by its name. A field is written only when its key is in its
// section's key set; a codec serves one conversion.
class VmetYamlCodec {
public:
    // An enumeration value without a name; carries "Unrecognized enum value".
    struct InvalidValueException : virtual boost::exception, virtual std::exception {
        InvalidValueException() = default;
        InvalidValueException(const InvalidValueException& other) = default;
        // The destructor of std::exception does not throw, so an override has to promise the same.
        ~InvalidValueException() noexcept override = default;
    };

    // Names of the values of one enumeration.
    template <typename E>
    class EnumStringConverter {
    public:
        // Adding a value a second time replaces the name that encode returns for it.
        void add(E value, const std::string& name) {
            valueToName_[value] = name;
            nameToValue_[name] = value;
            names_.push_back(name);
        }

        std::string encode(E value) const {
            const auto found = valueToName_.find(value);
            // Uses find because operator[] is not available on a const map and would insert an
            // empty name for an unknown value instead of reporting it.
            if (found == valueToName_.end())
                BOOST_THROW_EXCEPTION(InvalidValueException() << ErrorMessageInfo("Unrecognized enum value"));
            return found->second;
        }

    private:
        std::map<E, std::string> valueToName_;
        std::map<std::string, E> nameToValue_;
        std::vector<std::string> names_;
    };

    using KeyList = std::vector<std::string>;
    using KeySet = std::set<std::string>;

    // With the full key lists of the three sections.
    VmetYamlCodec();
    // The lists are copied into sets, so the caller may discard them afterwards, and neither order
    // nor duplicates matter.
    VmetYamlCodec(const KeyList& keplarKeys, const KeyList& sphyrKeys, const KeyList& supplementalKeys);

    // Fills result with the document and returns it. A null part leaves its
    // section out. Throws InvalidValueException for a value without a name.
    std::string& encode(std::string& result, const kep_metadata* keplar, const sphyr_vmet_metadata* sphyr,
                        const sphyr_vmet_supplemental_metadata* supplemental) const;

    // The list functions are static because their results are needed before a codec exists. Each
    // call builds a new list, so a caller can trim or extend its copy without affecting other
    // codecs.
    static KeyList keplarKeyList();
    static KeyList sphyrKeyList();
    static KeyList supplementalKeyList();
    // Seven keplar keys, the two downmix types, and no supplemental section.
    static KeyList selectedKeplarKeyList();
    static KeyList selectedSphyrKeyList();
    static KeyList selectedSupplementalKeyList();

private:
    // Both constructors go through this, which keeps the name tables identical whatever keys are
    // selected.
    void initTables(const KeyList& keplarKeys, const KeyList& sphyrKeys, const KeyList& supplementalKeys);
    void initConverters();
    void addRange(const std::string& key, std::int64_t minimum, std::int64_t maximum);

    // The encode functions for the sections and their parts expect a map to be open already and
    // add keys to it; the caller opens and closes that map.
    void encodeKeplar(YAML::Emitter& out, const kep_metadata& keplar) const;
    void encodeSphyr(YAML::Emitter& out, const sphyr_vmet_metadata& sphyr) const;
    void encodeSupplemental(YAML::Emitter& out, const sphyr_vmet_supplemental_metadata& supplemental) const;
    void encodeTrimConfigs(YAML::Emitter& out, const sphyr_vmet_supplemental_metadata& supplemental) const;
    void encodeTrimBypass(YAML::Emitter& out, const sphyr_vmet_supplemental_metadata& supplemental) const;
    void encodeHeadphone(YAML::Emitter& out, const sphyr_vmet_supplemental_metadata& supplemental) const;

    // The overloads differ only in the value type, so the argument's type alone decides how a
    // field is written. The key comes first in each, and an unselected key writes nothing.
    static void emitIfSelected(YAML::Emitter& out, const char* key, const char* value, const KeySet& keys);
    static void emitIfSelected(YAML::Emitter& out, const char* key, std::int64_t value, const KeySet& keys);
    static void emitIfSelected(YAML::Emitter& out, const char* key, std::uint32_t value, const KeySet& keys);
    static void emitIfSelected(YAML::Emitter& out, const char* key, const std::string& value, const KeySet& keys);
    static void emitBoolIfSelected(YAML::Emitter& out, const char* key, std::uint32_t value, const KeySet& keys);
    static void emitFloat(YAML::Emitter& out, const char* key, float value, const KeySet& keys);
    static void emitDistance(YAML::Emitter& out, const char* key, const sphyr_vmet_distance& value,
                             const KeySet& keys);
    static void emitVersion(YAML::Emitter& out, const char* key, const sphyr_vmet_version& value, const KeySet& keys);
    // Unlike the static helpers, this one and emitSpConfig are members because they look names up
    // in the converters.
    void emitChannelList(YAML::Emitter& out, const char* key, std::uint32_t mask, const KeySet& keys) const;
    void emitSpConfig(YAML::Emitter& out, const char* key, const sphyr_vmet_sp_config& config,
                      const KeySet& keys) const;

    std::map<std::string, std::pair<std::int64_t, std::int64_t>> valueRanges_;
    KeySet sectionNames_;
    // One set per section, so a key selects a field in its own section only. They are filled at
    // construction and not changed by encode.
    KeySet keplarKeys_;
    KeySet sphyrKeys_;
    KeySet supplementalKeys_;
    KeySet spKeys_;

    // A converter starts empty and would throw for any value, so a new one also needs its names
    // registered in initConverters.
    EnumStringConverter<kep_bsmod> bsmod_;
    EnumStringConverter<kep_acmod> acmod_;
    EnumStringConverter<kep_cmixlev> cmixlev_;
    EnumStringConverter<kep_surmixlev> surmixlev_;
    EnumStringConverter<kep_dsurmod> dsurmod_;
    EnumStringConverter<kep_dsurexmod> dsurexmod_;
    EnumStringConverter<kep_roomtyp> roomtyp_;
    EnumStringConverter<kep_mixlev> mixlev_;
    EnumStringConverter<kep_dmixmod> dmixmod_;
    EnumStringConverter<kep_dheadphonmod> dheadphonmod_;
    EnumStringConverter<kep_adconvtyp> adconvtyp_;
    EnumStringConverter<kep_compr> compr_;
    EnumStringConverter<kep_stream_type> streamType_;
    EnumStringConverter<sphyr_vmet_renderer> renderer_;
    EnumStringConverter<sphyr_vmet_master_file> masterFile_;
    EnumStringConverter<sphyr_vmet_content_type> contentType_;
    EnumStringConverter<sphyr_vmet_frames_per_second> framesPerSecond_;
    EnumStringConverter<sphyr_vmet_position_smoothed> positionSmoothed_;
    EnumStringConverter<sphyr_vmet_spatial_processing_mode> spatialProcessingMode_;
    EnumStringConverter<sphyr_vmet_downmix_type_5to2> downmixType5to2_;
    EnumStringConverter<sphyr_vmet_content_bucketing_mode> contentBucketingMode_;
    EnumStringConverter<sphyr_vmet_phaseshift_90deg_5to2> phaseshift90deg5to2_;
    EnumStringConverter<sphyr_vmet_downmix_type_7to5> downmixType7to5_;
    EnumStringConverter<sphyr_vmet_warp_mode> warpMode_;
    // Holds single channel bits, not whole masks: L and R together, 3, has no entry, so a mask
    // must be split into its bits before the lookup.
    EnumStringConverter<sphyr_vmet_bed_channel_bits> bedChannelBits_;
    EnumStringConverter<sphyr_vmet_bed_distribution> bedDistribution_;
    EnumStringConverter<sphyr_vmet_trim_bypass> trimBypass_;
    EnumStringConverter<sphyr_vmet_head_track_mode> headTrackMode_;
    EnumStringConverter<sphyr_vmet_binaural_render_mode> binauralRenderMode_;

    // encodeTrimConfigs indexes this without a bounds check, so it has to hold
    // VMET_TRIM_CONFIG_COUNT names.
    std::vector<std::string> trimConfigNames_;
};

}  // namespace sphyr_storage
