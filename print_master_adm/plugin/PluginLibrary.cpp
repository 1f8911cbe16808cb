// The plug-in library's exported C entry points. Each open or create builds a
// fresh factory, has the host wrap it in a master and drives that master; no
// exception ever leaves an export, every failure becomes a one-byte code.

#include "AdmFileStorage.h"
#include "AdmValidationResult.h"

#include "storage/CounterProgress.h"

#include <sphyr_storage/AudioStorage.h>
#include <sphyr_storage/Export.h>
#include <sphyr_storage/Host.h>
#include <sphyr_storage/Master.h>
#include <sphyr_storage/PluginVersion.h>
#include <sphyr_storage/ResultCode.h>
#include <sphyr_storage/ValidationCode.h>

#include <cstdint>
#include <memory>
#include <new>

using sphyr_storage::kResultCancelled;
using sphyr_storage::kResultFileError;
using sphyr_storage::kResultNoMemory;
using sphyr_storage::kResultOk;
using sphyr_storage::kResultOtherFailure;
using sphyr_storage::ProgressCallback;

namespace {

// The open's share of a validating open's progress; pre-buffering takes the rest.
constexpr float kOpenShare = 0.15f;

const sphyr_storage::PluginVersion kPluginVersion = {2, 0, 0, 0, "5935457", "2.0.0_5935457"};

// Owns a master until it is handed to the caller, so that a master whose
// operation failed or threw is deleted and nothing leaks.
class OwnedMaster {
public:
    explicit OwnedMaster(sphyr_storage_master_i* master) : master(master) {}
    ~OwnedMaster() {
        if (master) sphyr_storage_delete_master(master);
    }
    OwnedMaster(const OwnedMaster&) = delete;
    OwnedMaster& operator=(const OwnedMaster&) = delete;

    sphyr_storage_master_i* operator->() const { return master; }
    sphyr_storage_master_i* get() const { return master; }
    sphyr_storage_master_i* release() {
        sphyr_storage_master_i* handed = master;
        master = nullptr;
        return handed;
    }

private:
    sphyr_storage_master_i* master;
};

// A new master over a new factory; null when either cannot be made.
sphyr_storage_master_i* makeMaster(sphyr_storage_sys_s* sys) {
    auto* factory = new (std::nothrow) sphyr_storage::AdmFileStorage::Factory(sys);
    if (!factory) return nullptr;
    return sphyr_storage_make_master(sys, factory, sphyr_storage::kAdmBwfFormatId);
}

// Runs an export's body; an exception that reaches it becomes a code by its class.
template <typename Body>
std::uint8_t guarded(bool opening, Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kResultNoMemory;
    } catch (const sphyr_storage::AudioStorage::FileException&) {
        return opening ? kResultFileError : kResultOtherFailure;
    } catch (...) {
        return kResultOtherFailure;
    }
}

// Makes a master, runs one of its operations and hands the master out only when
// the operation succeeded.
template <typename Operation>
std::uint8_t runOnNewMaster(sphyr_storage_sys_s* sys, sphyr_storage_master_i** out, Operation operation) {
    if (!out) return kResultOtherFailure;
    *out = nullptr;
    OwnedMaster master(makeMaster(sys));
    if (!master.get()) return kResultNoMemory;
    std::uint8_t result = operation(master.get());
    if (result == kResultOk) *out = master.release();
    return result;
}

// The code of the master's validation result; none, or one this plug-in did not make, counts as 0.
std::uint8_t validationCodeOf(const sphyr_storage_master_s* master) {
    if (!master) return 0;
    std::shared_ptr<sphyr_storage::ValidationResult> result = master->validationResult;
    auto* admResult = dynamic_cast<const sphyr_storage_adm::AdmValidationResult*>(result.get());
    return admResult ? admResult->code : 0;
}

bool alwaysGoOn(float, void*) {
    return true;
}

// Passes progress on and remembers whether the caller ever answered "stop".
struct StopWatch {
    ProgressCallback callback;
    void* context;
    bool stopAsked = false;

    static bool report(float progress, void* watch) {
        auto* self = static_cast<StopWatch*>(watch);
        const bool goOn = self->callback(progress, self->context);
        if (!goOn) self->stopAsked = true;
        return goOn;
    }
};

// The master's open, with kResultCancelled for one that succeeded after the
// caller answered "stop": such a master lacks what came after the stop,
// whatever the file's findings, and is not handed out, nor is its description.
std::uint8_t openUnlessStopped(sphyr_storage_master_i* master, const char* path, std::uint8_t mode,
                               ProgressCallback progress, void* context, const sphyr_storage_master_desc** descOut,
                               bool& stopped) {
    stopped = false;
    if (!progress) return master->open(path, mode, progress, context, descOut);
    StopWatch watch{progress, context};
    const std::uint8_t result = master->open(path, mode, &StopWatch::report, &watch, descOut);
    if (result != kResultOk || !watch.stopAsked) return result;
    stopped = true;
    if (descOut) *descOut = nullptr;
    return kResultCancelled;
}

}  // namespace

extern "C" {

SPHYR_API std::uint8_t sphyr_storage_adm_bwf_open(sphyr_storage_sys_s* sys, const char* path, std::uint8_t mode,
                                                  ProgressCallback progress, void* context,
                                                  sphyr_storage_master_i** out,
                                                  const sphyr_storage_master_desc** descOut);
SPHYR_API std::uint8_t sphyr_storage_adm_bwf_create(sphyr_storage_sys_s* sys, const char* path, std::uint8_t mode,
                                                    const sphyr_storage_master_desc* desc,
                                                    sphyr_storage_master_i** out);

SPHYR_API std::uint8_t sphyr_storage_adm_bwf_sys_reg(sphyr_storage_sys_s* sys) {
    try {
        sphyr_storage_register_open(sys, sphyr_storage::kAdmBwfFormatId, &sphyr_storage_adm_bwf_open);
        sphyr_storage_register_create(sys, sphyr_storage::kAdmBwfFormatId, &sphyr_storage_adm_bwf_create);
        return kResultOk;
    } catch (...) {
        return kResultOtherFailure;
    }
}

SPHYR_API std::uint8_t sphyr_storage_adm_bwf_open(sphyr_storage_sys_s* sys, const char* path, std::uint8_t mode,
                                                  ProgressCallback progress, void* context,
                                                  sphyr_storage_master_i** out,
                                                  const sphyr_storage_master_desc** descOut) {
    return guarded(true, [&] {
        return runOnNewMaster(sys, out, [&](sphyr_storage_master_i* master) {
            bool stopped = false;
            return openUnlessStopped(master, path, mode, progress, context, descOut, stopped);
        });
    });
}

// The open and the pre-buffering of the metadata report one rising progress
// through a splitter. Pre-buffering runs only for a file without findings; its
// own non-zero result is returned at once, with the master handed out and no
// code reported. A gap between block formats (code 11) is reported as 0.
SPHYR_API std::uint8_t sphyr_storage_adm_bwf_open_with_validation(sphyr_storage_sys_s* sys, const char* path,
                                                                  std::uint8_t mode, ProgressCallback progress,
                                                                  void* context, sphyr_storage_master_i** out,
                                                                  const sphyr_storage_master_desc** descOut,
                                                                  std::uint8_t* validationOut) {
    return guarded(true, [&]() -> std::uint8_t {
        if (!out) return kResultOtherFailure;
        *out = nullptr;
        OwnedMaster master(makeMaster(sys));
        if (!master.get()) return kResultNoMemory;
        auto* concrete = dynamic_cast<sphyr_storage_master_s*>(master.get());
        if (concrete) concrete->validationRequested = true;

        // Without a caller's callback the splitter would answer "stop" at once;
        // such a caller means "never stop".
        sphyr_storage::ProgressSplitter splitter(progress ? progress : &alwaysGoOn, progress ? context : nullptr);
        splitter.offset = 0.0f;
        splitter.scale = kOpenShare;
        splitter.stage = 0;
        bool stopped = false;
        const std::uint8_t result =
            openUnlessStopped(master.get(), path, mode, &sphyr_storage::ProgressSplitter::progressCallback, &splitter,
                              descOut, stopped);
        // Reported as pre-buffering reports a stop: no code, whatever the file holds.
        if (stopped) return result;
        std::uint8_t code = validationCodeOf(concrete);

        if (result == kResultOk && code == sphyr_storage::kNoFinding) {
            splitter.offset = kOpenShare;
            splitter.scale = 1.0f - kOpenShare;
            const std::uint8_t preBuffered = sphyr_storage_pre_buffer_metadata(
                master.get(), &sphyr_storage::ProgressSplitter::progressCallback, &splitter);
            if (preBuffered != kResultOk) {
                *out = master.release();
                return preBuffered;
            }
            code = validationCodeOf(concrete);
        }
        if (result == kResultOk) *out = master.release();
        if (validationOut) *validationOut = code == sphyr_storage::kBlockTimeGap ? 0 : code;
        return result;
    });
}

SPHYR_API std::uint8_t sphyr_storage_adm_bwf_create(sphyr_storage_sys_s* sys, const char* path, std::uint8_t mode,
                                                    const sphyr_storage_master_desc* desc,
                                                    sphyr_storage_master_i** out) {
    return guarded(false, [&]() -> std::uint8_t {
        // A master without a path would be refused only when it is armed.
        if (!path || !*path) {
            if (out) *out = nullptr;
            return kResultOtherFailure;
        }
        return runOnNewMaster(sys, out,
                              [&](sphyr_storage_master_i* master) { return master->create(path, mode, desc); });
    });
}

SPHYR_API const void* sphyr_storage_adm_bwf_get_version() {
    return &kPluginVersion;
}

}  // extern "C"
