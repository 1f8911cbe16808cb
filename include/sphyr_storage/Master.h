#pragma once

#include <sphyr_storage/Export.h>
#include <sphyr_storage/Progress.h>

#include <cstdint>
#include <memory>

class sphyr_storage_master_desc;
struct sphyr_storage_sys_s;

namespace sphyr_storage {
class PrintmasterStorage;
class PrintmasterStorageFactory;
class ValidationResult;
}  // namespace sphyr_storage

// The host's master: one open or created print master, driven through the
// factory that a plug-in handed over.
struct SPHYR_API sphyr_storage_master_i {
    virtual ~sphyr_storage_master_i();
    virtual std::uint8_t open(const char* path, std::uint8_t mode, sphyr_storage::ProgressCallback progress,
                              void* context, const sphyr_storage_master_desc** descOut) = 0;
    virtual std::uint8_t create(const char* path, std::uint8_t mode, const sphyr_storage_master_desc* desc) = 0;
};

// The host's concrete master. open and create never let an exception escape:
// they log it and return a code by the exception's class (ResultCode.h).
struct SPHYR_API sphyr_storage_master_s : sphyr_storage_master_i {
    sphyr_storage_master_s(sphyr_storage_sys_s* sys, sphyr_storage::PrintmasterStorageFactory* factory,
                           std::uint8_t formatId);
    ~sphyr_storage_master_s() override;

    std::uint8_t open(const char* path, std::uint8_t mode, sphyr_storage::ProgressCallback progress, void* context,
                      const sphyr_storage_master_desc** descOut) override;
    std::uint8_t create(const char* path, std::uint8_t mode, const sphyr_storage_master_desc* desc) override;

    bool validationRequested = false;
    std::shared_ptr<sphyr_storage::ValidationResult> validationResult;

    sphyr_storage_sys_s* sys;
    std::unique_ptr<sphyr_storage::PrintmasterStorageFactory> factory;
    std::uint8_t formatId;
    std::shared_ptr<sphyr_storage::PrintmasterStorage> storage;
    std::unique_ptr<sphyr_storage_master_desc> openedDesc;  // read-only snapshot handed out by open
};
