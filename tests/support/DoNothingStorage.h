#pragma once

#include "storage/GenericPrintmasterStorage.h"

#include <sphyr_storage/PrintmasterStorageDesc.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace sphyr_test {

// The generic storage at 48 kHz with the file-format operations left empty:
// seek only moves the position, reads and writes move no sample and return 0,
// and synchronising writes nothing. Tests derive from it to watch or script
// the generic parts.
class DoNothingStorage : public sphyr_storage::GenericPrintmasterStorage {
public:
    DoNothingStorage(sphyr_storage_sys_s* sys, std::uint64_t length, std::uint32_t accessMode,
                     std::shared_ptr<sphyr_storage::PrintmasterStorageDesc> desc, bool streamFlag = false)
        : GenericPrintmasterStorage(sys, 48000.0, streamFlag, length, false, accessMode), desc(std::move(desc)) {}

    std::shared_ptr<sphyr_storage::PrintmasterStorageDesc> getDesc() override { return desc; }
    std::uint64_t seek(std::uint64_t samplePosition, sphyr_storage::EventCallback) override {
        return position = samplePosition;
    }
    std::uint64_t readData(std::uint64_t, std::uint64_t, sphyr_storage::MultiChannelBuffer<int>&,
                           sphyr_storage::EventCallback) override {
        return 0;
    }
    std::uint64_t readData(std::uint64_t, std::uint64_t, sphyr_storage::MultiChannelBuffer<float>&,
                           sphyr_storage::EventCallback) override {
        return 0;
    }
    std::uint64_t writeData(std::uint64_t, std::uint64_t, const sphyr_storage::MultiChannelBuffer<int>&,
                            const std::vector<sphyr_storage::InputControlEvent>&) override {
        return 0;
    }
    std::uint64_t writeData(std::uint64_t, std::uint64_t, const sphyr_storage::MultiChannelBuffer<float>&,
                            const std::vector<sphyr_storage::InputControlEvent>&) override {
        return 0;
    }
    void writeSync(sphyr_storage::ProgressCallback, void*) override {}

protected:
    std::shared_ptr<sphyr_storage::PrintmasterStorageDesc> desc;
};

}  // namespace sphyr_test
