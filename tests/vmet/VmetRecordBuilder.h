#pragma once

#include "storage/VmetRecord.h"

#include <cstdint>

namespace vmet_test {

// A vendor record in one expression: the defaults, then the per-object
// settings that the tests vary. Nothing checks the track against the count,
// so a test can also fill tracks beyond it.
class VmetRecordBuilder {
public:
    VmetRecordBuilder& objectCount(std::uint32_t count) {
        record.supplemental.object_count = count;
        return *this;
    }
    VmetRecordBuilder& trimBypass(std::uint32_t track, sphyr_vmet_trim_bypass bypass) {
        record.supplemental.trim_bypass_data[track] = bypass;
        return *this;
    }
    VmetRecordBuilder& headphone(std::uint32_t track, sphyr_vmet_head_track_mode headTrack,
                                 sphyr_vmet_binaural_render_mode binaural) {
        record.supplemental.headphone_metadata[track] = {headTrack, binaural};
        return *this;
    }

    sphyr_storage::VmetRecord build() const { return record; }

private:
    sphyr_storage::VmetRecord record;
};

}  // namespace vmet_test
