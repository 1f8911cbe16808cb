#pragma once

#include "print_master_adm/AdmFileStorage.h"

#include <sphyr_storage/PrintmasterStorageFactory.h>

#include <memory>
#include <string>
#include <utility>

// Storages for the tests, made as the host has them made: by the factory.
namespace sphyr_test {

// A reading storage over a loaded description.
inline std::shared_ptr<sphyr_storage::PrintmasterStorage> openReadingStorage(
    sphyr_storage_sys_s* sys, std::shared_ptr<sphyr_storage::AdmFileStorageDesc> desc,
    sphyr_storage::ProgressCallback progress = nullptr, void* context = nullptr,
    sphyr_storage::PrintmasterStorage::AccessMode mode = sphyr_storage::PrintmasterStorage::kReadOnly) {
    sphyr_storage::FactoryOptions options;
    options.progress = progress;
    options.context = context;
    options.accessMode = mode;
    return sphyr_storage::AdmFileStorage::Factory(sys).openStorageFromDesc(std::move(desc), options);
}

// A recording storage of the host's description (the factory makes only AdmFileStorages).
inline std::shared_ptr<sphyr_storage::AdmFileStorage> createRecordingStorage(
    sphyr_storage_sys_s* sys, std::shared_ptr<sphyr_storage::PrintmasterStorageDesc> source, const std::string& path,
    sphyr_storage::PrintmasterStorage::AccessMode mode = sphyr_storage::PrintmasterStorage::kWriteOnly) {
    sphyr_storage::FactoryOptions options;
    options.accessMode = mode;
    return std::static_pointer_cast<sphyr_storage::AdmFileStorage>(
        sphyr_storage::AdmFileStorage::Factory(sys).createStorage(FileSystem::Path(path), std::move(source),
                                                                  options));
}

}  // namespace sphyr_test
