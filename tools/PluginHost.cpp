/*
 * Loads the plug-in library into a host context and sends opens and creates of ADM BWF masters
 * through the entry points found there. The constructor either sets the three entry points or
 * throws, so open, openWithValidation and create call them unchecked. Both opens empty the message
 * collector first and move what it gathered into the result afterwards, which ties a reason to its
 * own open. A raw master pointer goes into its handle straight after the call, before anything can
 * throw.
 */
#include "PluginHost.h"

#include <sphyr_storage/ResultCode.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace sphyr_tool {

namespace {

constexpr std::uint8_t kNotReported = 255;  // no validation code is this high

std::filesystem::path executableFolder() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // An unreadable link gives an empty path, which makes findPluginLibrary skip the folders and
    // return the bare file name.
    return error ? std::filesystem::path() : self.parent_path();
}

}  // namespace

std::string findPluginLibrary() {
    const std::filesystem::path folder = executableFolder();
    if (!folder.empty()) {
        // Beside the program, in the build tree, then where an installation puts it.
        for (const char* relative : {".", SPHYR_TOOL_PLUGIN_BUILD_FOLDER, SPHYR_TOOL_PLUGIN_INSTALL_FOLDER}) {
            // By the rules of the path operator an absolute folder replaces the program's folder
            // instead of being appended to it.
            std::filesystem::path candidate = folder / relative / SPHYR_TOOL_PLUGIN_FILE_NAME;
            std::error_code error;
            if (std::filesystem::is_regular_file(candidate, error)) return candidate.lexically_normal().string();
        }
    }
    // Left to the dynamic loader's own search path.
    return SPHYR_TOOL_PLUGIN_FILE_NAME;
}

PluginHost::PluginHost(const std::string& pluginPath, bool quiet)
    : sys(sphyr_storage_sys_create()),
      libraryPath(pluginPath.empty() ? findPluginLibrary() : pluginPath),
      messages(quiet) {
    // Set before the plug-in loads, so that messages of the loading reach the collector too. The
    // context keeps the address of a member, one reason why a host must not be copied.
    sphyr_storage_set_log_sink(sys, &HostMessages::sink, &messages);
    const std::uint8_t loaded = sphyr_storage_load_plugin(sys, libraryPath.c_str(), "sphyr_storage_adm_bwf_sys_reg");
    if (loaded != sphyr_storage::kResultOk) {
        // No destructor runs for an object whose constructor throws, so each failing exit here
        // releases by hand what was taken so far.
        sphyr_storage_sys_destroy(sys);
        throw ToolError("cannot load the plug-in " + libraryPath + ": " + sphyr_storage::resultCodeMeaning(loaded));
    }
    openEntry = sphyr_storage_find_open(sys, sphyr_storage::kAdmBwfFormatId);
    createEntry = sphyr_storage_find_create(sys, sphyr_storage::kAdmBwfFormatId);
    // The library is loaded already; this only takes a handle on it.
    library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library)
        openWithValidationEntry =
            reinterpret_cast<OpenWithValidation>(dlsym(library, "sphyr_storage_adm_bwf_open_with_validation"));
    if (!openEntry || !createEntry || !openWithValidationEntry) {
        if (library) dlclose(library);
        sphyr_storage_sys_destroy(sys);
        throw ToolError("the plug-in " + libraryPath + " does not offer the ADM BWF entry points");
    }
}

PluginHost::~PluginHost() {
    // Gives back the constructor's own handle before the context is destroyed. The members outlive
    // this body, so the message sink is still there while the context shuts down.
    dlclose(library);
    sphyr_storage_sys_destroy(sys);
}

const sphyr_storage::PluginVersion* PluginHost::pluginVersion() const {
    using GetVersion = const void* (*)();
    auto getVersion = reinterpret_cast<GetVersion>(dlsym(library, "sphyr_storage_adm_bwf_get_version"));
    return getVersion ? static_cast<const sphyr_storage::PluginVersion*>(getVersion()) : nullptr;
}

void PluginHost::nameFileAs(const std::string& path, const std::string& shownPath) {
    messages.nameFileAs(path, shownPath);
}

void PluginHost::reportSuppressedMessages() const {
    messages.reportSuppressed();
}

// Runs after a successful open as well, so the result code, not the reason, tells whether the open
// failed.
void PluginHost::takeFailure(OpenResult& opened) {
    HostMessages::Failure failure = messages.takeFailure();
    opened.reason = std::move(failure.reason);
    opened.refused = failure.refused;
}

OpenResult PluginHost::open(const std::string& path, sphyr_storage::ProgressCallback progress, void* context) {
    messages.takeFailure();
    OpenResult opened;
    sphyr_storage_master_i* master = nullptr;
    opened.result = openEntry(sys, path.c_str(), sphyr_storage::PrintmasterStorage::kReadOnly, progress, context,
                              &master, &opened.desc);
    opened.master.reset(master);
    takeFailure(opened);
    return opened;
}

OpenResult PluginHost::openWithValidation(const std::string& path, sphyr_storage::ProgressCallback progress,
                                          void* context) {
    messages.takeFailure();
    OpenResult opened;
    sphyr_storage_master_i* master = nullptr;
    std::uint8_t validation = kNotReported;
    opened.result = openWithValidationEntry(sys, path.c_str(), sphyr_storage::PrintmasterStorage::kReadOnly, progress,
                                            context, &master, &opened.desc, &validation);
    opened.master.reset(master);
    // The export leaves the byte alone when it reports no code (a failure of
    // pre-buffering or an exception). A failed open reports 0 also when it
    // stopped before validation could find anything: that is no finding.
    const bool opens = opened.result == sphyr_storage::kResultOk && opened.master;
    // An untouched 255 leaves validation empty, and so does a 0 from a failed open. A 0 from a
    // successful open is kept, and a code such as 7 is kept either way.
    if (validation != kNotReported && (validation != 0 || opens)) opened.validation = validation;
    takeFailure(opened);
    return opened;
}

MasterHandle PluginHost::create(const std::string& path, const sphyr_storage_master_desc& desc) {
    sphyr_storage_master_i* master = nullptr;
    const std::uint8_t result =
        createEntry(sys, path.c_str(), sphyr_storage::PrintmasterStorage::kWriteOnly, &desc, &master);
    // Owned before the result is tested, so that a master handed out together with an error code
    // is deleted when the throw unwinds.
    MasterHandle created(master);
    if (result != sphyr_storage::kResultOk)
        throw ToolError("cannot create " + messages.shown(path) + ": " + sphyr_storage::resultCodeMeaning(result));
    return created;
}

sphyr_storage::PrintmasterStorage& storageOf(const MasterHandle& master) {
    sphyr_storage::PrintmasterStorage* storage = sphyr_storage_master_get_storage(master.get());
    if (!storage) throw ToolError("the master holds no storage");
    return *storage;
}

}  // namespace sphyr_tool
