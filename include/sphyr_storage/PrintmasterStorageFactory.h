#pragma once

#include <sphyr_storage/Export.h>
#include <sphyr_storage/FileSystem.h>
#include <sphyr_storage/Progress.h>

#include <cstdint>
#include <memory>

namespace sphyr_storage {

class PrintmasterStorage;
class PrintmasterStorageDesc;

// Base of the validation results a factory hands back to the host.
class SPHYR_API ValidationResult {
public:
    virtual ~ValidationResult();
};

// What the host's master passes to the factory.
struct FactoryOptions {
    void* reserved0 = nullptr;  // two leading words, the host's own
    void* reserved1 = nullptr;
    ProgressCallback progress = nullptr;
    void* context = nullptr;
    std::uint32_t accessMode = 0;
    bool streamFlag = false;
    bool validate = false;
    std::shared_ptr<ValidationResult> validationResult;  // out: set when validate is true
};

// Makes descriptions and storages for the host. Slot order is fixed by the host.
class SPHYR_API PrintmasterStorageFactory {
public:
    virtual ~PrintmasterStorageFactory();

    virtual std::shared_ptr<PrintmasterStorageDesc> openDesc(const FileSystem::Path& path, FactoryOptions& options,
                                                             bool flag) = 0;
    virtual std::shared_ptr<PrintmasterStorage> openStorageFromDesc(std::shared_ptr<PrintmasterStorageDesc> desc,
                                                                    FactoryOptions& options) = 0;
    virtual std::shared_ptr<PrintmasterStorage> openStorage(const FileSystem::Path& path, FactoryOptions options) = 0;
    virtual std::shared_ptr<PrintmasterStorage> createStorage(const FileSystem::Path& path,
                                                              std::shared_ptr<PrintmasterStorageDesc> desc,
                                                              FactoryOptions options) = 0;

    std::shared_ptr<PrintmasterStorageDesc> openDesc(const FileSystem::Path& path, FactoryOptions& options) {
        return openDesc(path, options, false);
    }
};

}  // namespace sphyr_storage
