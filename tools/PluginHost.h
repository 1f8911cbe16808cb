#pragma once

#include "HostMessages.h"

#include <sphyr_storage/Host.h>
#include <sphyr_storage/Master.h>
#include <sphyr_storage/MasterDesc.h>
#include <sphyr_storage/PluginVersion.h>
#include <sphyr_storage/PrintmasterStorage.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace sphyr_tool {

// A failed operation; the text is for the user.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct MasterDeleter {
    void operator()(sphyr_storage_master_i* master) const { sphyr_storage_delete_master(master); }
};
using MasterHandle = std::unique_ptr<sphyr_storage_master_i, MasterDeleter>;

// The result of an open: the export's code, the first validation finding when
// one was reported, and the master when the open succeeded.
struct OpenResult {
    std::uint8_t result = 0;
    std::optional<std::uint8_t> validation;
    MasterHandle master;
    const sphyr_storage_master_desc* desc = nullptr;
    // Why a failed open failed, in words: the host's account of the failure,
    // then the system's reason or else the plug-in's last error message; empty
    // when none of them said anything.
    std::string reason;
    // The validation code that refused the file, when the failure carried one;
    // it need not be the first finding.
    std::optional<std::uint8_t> refused;
};

// A host system context with the ADM BWF plug-in loaded, used the way a host
// uses it: the registered open and create of format 3, and the validating open
// taken from the same library.
class PluginHost {
public:
    // pluginPath empty: the library built beside this program, or an installed
    // one. Quiet: of the host's messages only the errors are printed.
    explicit PluginHost(const std::string& pluginPath, bool quiet = false);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // The open's progress goes to the callback, which asks to stop once a
    // signal has interrupted the run (as ProgressBar::callback does); the open
    // then stops early, with whatever result.
    OpenResult open(const std::string& path, sphyr_storage::ProgressCallback progress, void* context);
    OpenResult openWithValidation(const std::string& path, sphyr_storage::ProgressCallback progress, void* context);
    // Throws ToolError with the code's meaning when the create fails.
    MasterHandle create(const std::string& path, const sphyr_storage_master_desc& desc);

    // The plug-in's version record; null when the library does not export one.
    const sphyr_storage::PluginVersion* pluginVersion() const;
    const std::string& pluginPath() const { return libraryPath; }

    // "cannot write PATH: No space left on device": the first failed system call
    // of the host's file table since the last open began; empty when none failed.
    const std::string& systemError() const { return messages.systemError(); }

    // From now on the messages name the file at path as shownPath: a temporary
    // file goes by the name of the file it is to become.
    void nameFileAs(const std::string& path, const std::string& shownPath);

    // Prints the host's messages that were held back because there were too many.
    void reportSuppressedMessages() const;

private:
    using OpenWithValidation = std::uint8_t (*)(sphyr_storage_sys_s*, const char*, std::uint8_t,
                                                sphyr_storage::ProgressCallback, void*, sphyr_storage_master_i**,
                                                const sphyr_storage_master_desc**, std::uint8_t*);
    // Fills in why the open failed from the messages since it began.
    void takeFailure(OpenResult& opened);

    sphyr_storage_sys_s* sys;
    std::string libraryPath;
    void* library = nullptr;
    sphyr_storage_open_fn openEntry = nullptr;
    sphyr_storage_create_fn createEntry = nullptr;
    OpenWithValidation openWithValidationEntry = nullptr;
    HostMessages messages;
};

// The storage behind a master; throws ToolError when there is none.
sphyr_storage::PrintmasterStorage& storageOf(const MasterHandle& master);

// The path of the plug-in library to load when none is given.
std::string findPluginLibrary();

}  // namespace sphyr_tool
