// The host's master: drives a plug-in's factory for open and create, maps
// escaping exceptions to result codes, and walks metadata for pre-buffering.

#include "System.h"

#include <sphyr_storage/AudioStorage.h>
#include <sphyr_storage/Master.h>
#include <sphyr_storage/MasterDesc.h>
#include <sphyr_storage/PrintmasterStorage.h>
#include <sphyr_storage/PrintmasterStorageDesc.h>
#include <sphyr_storage/PrintmasterStorageFactory.h>
#include <sphyr_storage/ResultCode.h>
#include <sphyr_storage/ValidationCode.h>

#include <boost/exception/get_error_info.hpp>

#include <new>
#include <string>

using namespace sphyr_storage;

namespace {

// Names the logger under which the guarded operations below report their failures.
constexpr const char* kLoggerName = "sphyr_storage";

// Maps one part of an operation onto a slice [offset, offset + scale] of the
// caller's progress range.
struct ProgressRange {
    // Both callback and context belong to the caller. The range keeps plain pointers to them and
    // owns neither.
    ProgressCallback callback;
    void* context;
    float offset;
    float scale;

    // Called by the factory with the range itself as context. For offset 0.5 and scale 0.5, a pass
    // that reports 0.4 reaches the caller as 0.4 * 0.5 + 0.5 = 0.7. The caller's answer goes back
    // unchanged. There is no null check here because applyTo installs this function only when a
    // callback exists.
    static bool report(float progress, void* range) {
        auto* self = static_cast<ProgressRange*>(range);
        return self->callback(progress * self->scale + self->offset, self->context);
    }
    // Stores the address of this range in the options, so the range must stay alive and in place
    // for as long as the factory uses them. Without a callback the options get no progress
    // function and the caller's own context.
    void applyTo(FactoryOptions& options) {
        options.progress = callback ? &ProgressRange::report : nullptr;
        options.context = callback ? this : context;
    }
};

// The failure in words: its kind, the exception's own message where it has
// one, and the validation code it carries with the code's meaning.
std::string failureInWords(const char* kind, const std::exception& failure) {
    std::string text = kind;
    // An exception class without its own message returns the library's default what() text, which
    // would add nothing to the log line. Comparing with a plain std::exception detects that case.
    if (std::string(failure.what()) != std::exception().what()) text += std::string(": ") + failure.what();
    // The cast goes sideways from std::exception to boost::exception and gives null for exceptions
    // that do not derive from both, so those just get no code appended.
    if (const auto* info = dynamic_cast<const boost::exception*>(&failure))
        if (const std::uint8_t* code = boost::get_error_info<AdmValidationResultInfo>(*info))
            text += ", validation code " + std::to_string(*code) + " (" +
                    sphyr_storage::validationCodeMeaning(*code) + ")";
    return text;
}

// Runs one master operation; an exception is logged and becomes a code by its class.
template <typename Operation>
std::uint8_t runGuarded(sphyr_storage_sys_s* sys, const char* what, Operation operation) {
    // Shared by the handlers: logs the operation's name with the detail and hands back the code,
    // so that each handler can log and return in one statement.
    auto fail = [&](std::uint8_t code, const std::string& detail) {
        sphyr_host::log(sys, kLoggerName, kLogError, std::string(what) + " failed: " + detail);
        return code;
    };
    // The first handler that matches wins. A handler for a base class must therefore stay below
    // those for its derived classes, with std::exception and the catch-all last. Exceptions must
    // not leave here, since callers include extern "C" functions that answer with a code.
    try {
        return operation();
    } catch (const PrintmasterStorageDesc::InvalidFormatException& e) {
        return fail(kResultInvalidFormat, failureInWords("not a valid ADM BWF master", e));
    } catch (const std::bad_alloc&) {
        return fail(kResultNoMemory, "out of memory");
    } catch (const PrintmasterStorage::FileIoException& e) {
        return fail(kResultFileError, failureInWords("file error", e));
    } catch (const PrintmasterStorageDesc::FileException& e) {
        return fail(kResultFileError, failureInWords("file error", e));
    } catch (const FileSystem::FileSystemException& e) {
        // FileSystemException keeps its details in fields and does not override what(), so the
        // text is built from those fields. A file that is not found while opening gives "file
        // error in FileSys::open (host code 1)".
        return fail(kResultFileError, "file error in " + e.where + " (host code " + std::to_string(e.code) + ")");
    } catch (const AudioStorage::FileException& e) {
        return fail(kResultFileError, failureInWords("audio file error", e));
    } catch (const PrintmasterStorage::InvalidVersionException& e) {
        return fail(kResultInvalidRequest, failureInWords("unsupported version", e));
    } catch (const PrintmasterStorage::InvalidSampleFormatException& e) {
        return fail(kResultInvalidRequest, failureInWords("unsupported sample format", e));
    } catch (const PrintmasterStorage::RuntimeException& e) {
        return fail(kResultInvalidRequest, failureInWords("request not supported", e));
    } catch (const std::exception& e) {
        return fail(kResultOtherFailure, failureInWords("unexpected failure", e));
    } catch (...) {
        return fail(kResultOtherFailure, "unknown exception");
    }
}

}  // namespace

sphyr_storage_master_s::sphyr_storage_master_s(sphyr_storage_sys_s* sys, PrintmasterStorageFactory* factory,
                                               std::uint8_t formatId)
    : sys(sys), factory(factory), formatId(formatId) {}

sphyr_storage_master_s::~sphyr_storage_master_s() = default;

// Opens in two passes over one set of options: the description first, filling progress from 0 to
// 0.5, then the storage built from that description, from 0.5 to 1. On failure descOut is not
// written, because the assignment comes after every step that can fail.
std::uint8_t sphyr_storage_master_s::open(const char* path, std::uint8_t mode, ProgressCallback progress,
                                          void* context, const sphyr_storage_master_desc** descOut) {
    // Lives outside the guarded lambda so that the validation result can still be read after an
    // exception has ended the lambda.
    FactoryOptions options;
    options.accessMode = mode;
    options.validate = validationRequested;
    std::uint8_t result = runGuarded(sys, "Opening a master", [&]() -> std::uint8_t {
        ProgressRange descPass{progress, context, 0.0f, 0.5f};
        descPass.applyTo(options);
        std::shared_ptr<PrintmasterStorageDesc> desc = factory->openDesc(FileSystem::Path(path), options, false);

        ProgressRange storagePass{progress, context, 0.5f, 0.5f};
        // Replaces the first pass's range in the options. Without this the second pass would
        // report into 0 to 0.5 again and progress would jump back.
        storagePass.applyTo(options);
        storage = factory->openStorageFromDesc(desc, options);
        if (!storage || !desc) return kResultNoMemory;

        // The master keeps its own copy, so the pointer handed out does not depend on the shared
        // description. The pointer is lent: it ends with the master, or when a later successful
        // open replaces the copy.
        openedDesc = std::make_unique<sphyr_storage_master_desc>(*desc);
        if (descOut) *descOut = openedDesc.get();
        return kResultOk;
    });
    // The validation result of a failed open is kept too: it tells why the file was refused.
    validationResult = options.validationResult;
    return result;
}

// Makes the new storage from the caller's description. Progress and validation are not set, so the
// options keep their defaults apart from the access mode.
std::uint8_t sphyr_storage_master_s::create(const char* path, std::uint8_t mode,
                                            const sphyr_storage_master_desc* desc) {
    return runGuarded(sys, "Creating a master", [&]() -> std::uint8_t {
        FactoryOptions options;
        options.accessMode = mode;
        // The storage copies what it needs and releases the description before
        // createStorage returns, so the caller's description is lent, not owned.
        std::shared_ptr<PrintmasterStorageDesc> lent(const_cast<sphyr_storage_master_desc*>(desc),
                                                     [](PrintmasterStorageDesc*) {});
        // The shared pointer's empty deleter lets the factory take the type it expects while the
        // caller stays the owner.
        storage = factory->createStorage(FileSystem::Path(path), lent, options);
        return storage ? kResultOk : kResultNoMemory;
    });
}

extern "C" {

sphyr_storage_master_i* sphyr_storage_make_master(sphyr_storage_sys_s* sys, PrintmasterStorageFactory* factory,
                                                  std::uint8_t formatId) {
    // An installed hook takes over completely, receives the factory and decides what is returned,
    // null included.
    if (sys->makeMasterHook) return sys->makeMasterHook(sys->makeMasterHookContext, sys, factory, formatId);
    auto* master = new (std::nothrow) sphyr_storage_master_s(sys, factory, formatId);
    // The call takes ownership of the factory, so it must be freed here when no master exists to
    // hold it. Callers must not delete it after a null return.
    if (!master) delete factory;
    return master;
}

void sphyr_storage_delete_master(sphyr_storage_master_i* master) {
    delete master;
}

// Gives null for a null master, for another implementation of the interface such as a hook may
// return, and while no storage is open. The master keeps ownership of the storage.
PrintmasterStorage* sphyr_storage_master_get_storage(sphyr_storage_master_i* master) {
    auto* concrete = dynamic_cast<sphyr_storage_master_s*>(master);
    return concrete ? concrete->storage.get() : nullptr;
}

std::uint8_t sphyr_storage_pre_buffer_metadata(sphyr_storage_master_i* master, ProgressCallback progress,
                                               void* context) {
    auto* concrete = dynamic_cast<sphyr_storage_master_s*>(master);
    if (!concrete) return kResultOtherFailure;
    // A preset non-zero result is returned before the storage is looked at, so it works on a
    // master that has opened nothing.
    if (concrete->sys->preBufferResult) return concrete->sys->preBufferResult;
    PrintmasterStorage* storage = concrete->storage.get();
    if (!storage) return kResultOtherFailure;

    return runGuarded(concrete->sys, "Pre-buffering metadata", [&]() -> std::uint8_t {
        // Visit every event time by seeking from one to the next; each seek
        // hands over the state in force there, without reading audio.
        const std::uint64_t length = storage->getSampleCount();
        // Starts below zero so that position 0 is reported: 0 - (-1) is well over the step of
        // 0.01.
        float lastReported = -1.0f;
        auto report = [&](std::uint64_t position) {
            if (!progress) return true;
            float fraction = length ? static_cast<float>(static_cast<double>(position) / length) : 1.0f;
            // Limits calls to steps of at least one percent. With a length of 1000000, position
            // 5000 after a report at 0 is skipped (0.005), and 12000 is reported (0.012). A
            // fraction of 1 always passes, so the end is not swallowed; an empty master counts as
            // 1 at once.
            if (fraction < 1.0f && fraction - lastReported < 0.01f) return true;
            lastReported = fraction;
            return progress(fraction, context);
        };
        std::uint64_t position = storage->seek(0, EventCallback());
        while (position < length) {
            if (!report(position)) return kResultCancelled;
            std::uint64_t distance = storage->getSamplesToNextEvent(false);
            // A distance of 0 would seek to the same place forever, and one that reaches the end
            // leaves no event to visit. With length 48000 and position 40000, a distance of 8000
            // stops the walk. Comparing with length - position avoids the overflow that position +
            // distance could have.
            if (distance == 0 || distance >= length - position) break;
            position = storage->seek(position + distance, EventCallback());
        }
        if (!report(length)) return kResultCancelled;
        // Returns to the start, so that reading after the walk begins at the first sample.
        storage->seek(0, EventCallback());
        return kResultOk;
    });
}

}  // extern "C"
