// The factory the host's master calls to make descriptions and storages of
// ADM BWF masters; it holds nothing but the system context.

#include "AdmFileStorage.h"
#include "AdmValidationResult.h"

#include <sphyr_storage/Host.h>

#include <boost/throw_exception.hpp>

#include <exception>
#include <memory>
#include <new>
#include <utility>

namespace sphyr_storage {

namespace {

void storeValidationResult(FactoryOptions& options, const AdmFileStorageDesc& desc) {
    options.validationResult = std::make_shared<sphyr_storage_adm::AdmValidationResult>(desc.getValidationCode());
}

}  // namespace

template <typename... Args>
std::shared_ptr<PrintmasterStorage> AdmFileStorage::Factory::makeStorage(Args&&... args) {
    AdmFileStorage* storage = new (std::nothrow) AdmFileStorage(std::forward<Args>(args)...);
    if (!storage) return nullptr;
    return std::shared_ptr<PrintmasterStorage>(storage);
}

AdmFileStorage::Factory::~Factory() = default;

std::shared_ptr<PrintmasterStorageDesc> AdmFileStorage::Factory::openDesc(const FileSystem::Path& path,
                                                                          FactoryOptions& options, bool) {
    std::shared_ptr<AdmFileStorageDesc> desc = AdmFileStorageDesc::createDescription(sys);
    desc->setValidationMode(options.validate);
    std::exception_ptr failure;
    try {
        desc->load(path, options.progress, options.context);
    } catch (...) {
        failure = std::current_exception();
    }
    // The host gets the code of a failed load too: it tells why the file was refused.
    if (options.validate) storeValidationResult(options, *desc);
    if (failure) std::rethrow_exception(failure);
    return desc;
}

std::shared_ptr<PrintmasterStorage> AdmFileStorage::Factory::openStorageFromDesc(
    std::shared_ptr<PrintmasterStorageDesc> desc, FactoryOptions& options) {
    auto admDesc = std::dynamic_pointer_cast<AdmFileStorageDesc>(desc);
    if (!admDesc) {
        sphyr_storage_log_event(sys, "AdmFileStorage", "The description is not one of an ADM BWF master", kLogError);
        BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException());
    }
    // Constructing the storage runs the metadata pass, which can add codes to the description.
    std::shared_ptr<PrintmasterStorage> storage =
        makeStorage(sys, admDesc, options.streamFlag, static_cast<AccessMode>(options.accessMode), options.progress,
                    options.context);
    if (options.validate) storeValidationResult(options, *admDesc);
    return storage;
}

std::shared_ptr<PrintmasterStorage> AdmFileStorage::Factory::openStorage(const FileSystem::Path& path,
                                                                         FactoryOptions options) {
    // openDesc's validation result goes into this copy of the options and is dropped with it.
    std::shared_ptr<PrintmasterStorageDesc> desc = openDesc(path, options, false);
    auto admDesc = std::static_pointer_cast<AdmFileStorageDesc>(desc);
    return makeStorage(sys, admDesc, options.streamFlag, static_cast<AccessMode>(options.accessMode),
                       options.progress, options.context);
}

std::shared_ptr<PrintmasterStorage> AdmFileStorage::Factory::createStorage(
    const FileSystem::Path& path, std::shared_ptr<PrintmasterStorageDesc> desc, FactoryOptions options) {
    return makeStorage(sys, std::move(desc), path, options.streamFlag, static_cast<AccessMode>(options.accessMode));
}

}  // namespace sphyr_storage
