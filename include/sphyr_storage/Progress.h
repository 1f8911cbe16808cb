#pragma once

#include <sphyr_storage/Export.h>

#include <cstdint>

namespace sphyr_storage {

// The host's progress callback: false asks the operation to stop.
using ProgressCallback = bool (*)(float progress, void* context);

// A sink for a running count of work done; false from update asks to stop.
class SPHYR_API Progress {
public:
    virtual ~Progress() = default;
    virtual bool update(std::uint64_t count) = 0;
};

}  // namespace sphyr_storage
