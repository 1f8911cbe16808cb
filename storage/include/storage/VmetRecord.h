#pragma once

#include "storage/vmet_defaults.h"
#include "storage/vmet_types.h"

#include <cstdint>

namespace sphyr_storage {

// The decoded vendor metadata of a master: one part per vmet segment and a flag
// per part telling whether the last decode found its segment.
struct VmetRecord {
    sphyr_vmet_metadata sphyr;
    kep_metadata keplar;
    sphyr_vmet_supplemental_metadata supplemental;
    std::uint8_t hasKeplar;
    std::uint8_t hasSphyr;
    std::uint8_t hasSupplemental;

    VmetRecord() : hasKeplar(0), hasSphyr(0), hasSupplemental(0) {
        vmet_seg7_defaults(&keplar);
        vmet_seg9_defaults(&sphyr);
        vmet_seg10_defaults(&supplemental);
    }
};

}  // namespace sphyr_storage
