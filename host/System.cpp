/*
 * Implements the host's C interface around one system context, which the caller creates first and
 * destroys last. Plug-ins are loaded into it and their registration function enters open and
 * create functions by format id, which the find functions later look up. Log text from the host
 * and from its file table passes through one function that picks the context's sink or stderr. The
 * registries belong to each context, while the Xerces user count is shared by the whole process.
 */
#include "System.h"

#include <sphyr_storage/Host.h>
#include <sphyr_storage/Master.h>
#include <sphyr_storage/PrintmasterStorageDesc.h>
#include <sphyr_storage/PrintmasterStorageFactory.h>
#include <sphyr_storage/ResultCode.h>

#include <xercesc/util/PlatformUtils.hpp>

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace {

// Xerces-C is initialised with the first system context and terminated with
// the last, so that plug-ins can parse XML whenever a context exists.
std::mutex xercesMutex;
// Number of living contexts; read and changed only under xercesMutex.
int xercesUsers = 0;

// Initialize runs inside the lock, so a second context created at the same moment waits until the
// parser is ready instead of seeing a count of 1 too early.
void acquireXerces() {
    std::lock_guard<std::mutex> lock(xercesMutex);
    if (xercesUsers++ == 0) xercesc::XMLPlatformUtils::Initialize();
}

void releaseXerces() {
    std::lock_guard<std::mutex> lock(xercesMutex);
    if (--xercesUsers == 0) xercesc::XMLPlatformUtils::Terminate();
}

}  // namespace

// The file table gets this context as its own, for logging, so a copy of the table must not be
// used after the context is gone.
sphyr_storage_sys_s::sphyr_storage_sys_s() : fileSys(sphyr_host::makePosixFileSys(this)) { acquireXerces(); }

sphyr_storage_sys_s::~sphyr_storage_sys_s() {
    // Libraries are released before Xerces, so that code they run while unloading still finds it
    // initialised. Objects whose code lives in a plug-in must be deleted before the context.
    for (void* handle : pluginHandles) dlclose(handle);
    releaseXerces();
}

namespace sphyr_host {

void log(sphyr_storage_sys_s* sys, const char* loggerName, std::uint8_t level, const std::string& text) {
    sphyr_storage_log_event(sys, loggerName, text.c_str(), level);
}

}  // namespace sphyr_host

extern "C" {

sphyr_storage_sys_s* sphyr_storage_sys_create() { return new sphyr_storage_sys_s(); }

void sphyr_storage_sys_destroy(sphyr_storage_sys_s* sys) { delete sys; }

void sphyr_storage_register_open(sphyr_storage_sys_s* sys, std::uint8_t formatId, sphyr_storage_open_fn open) {
    // A second registration for the same format id replaces the first.
    sys->openEntries[formatId] = open;
}

void sphyr_storage_register_create(sphyr_storage_sys_s* sys, std::uint8_t formatId,
                                   sphyr_storage_create_fn create) {
    sys->createEntries[formatId] = create;
}

sphyr_storage_open_fn sphyr_storage_find_open(sphyr_storage_sys_s* sys, std::uint8_t formatId) {
    // Uses find rather than the index operator, which would add a null entry for an unknown id.
    auto found = sys->openEntries.find(formatId);
    return found == sys->openEntries.end() ? nullptr : found->second;
}

sphyr_storage_create_fn sphyr_storage_find_create(sphyr_storage_sys_s* sys, std::uint8_t formatId) {
    auto found = sys->createEntries.find(formatId);
    return found == sys->createEntries.end() ? nullptr : found->second;
}

std::uint8_t sphyr_storage_load_plugin(sphyr_storage_sys_s* sys, const char* libraryPath,
                                       const char* registrationSymbol) {
    // RTLD_NOW makes unresolved symbols fail here, where they can be logged, rather than at a
    // later call. RTLD_LOCAL keeps one plug-in's symbols from resolving those of another.
    void* handle = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        sphyr_host::log(sys, "sphyr_storage", kLogError, std::string("Cannot load plug-in: ") + dlerror());
        return sphyr_storage::kResultPluginNotLoaded;
    }
    auto registration = reinterpret_cast<sphyr_storage_sys_reg_fn>(dlsym(handle, registrationSymbol));
    if (!registration) {
        sphyr_host::log(sys, "sphyr_storage", kLogError,
                        std::string("Plug-in has no registration export ") + registrationSymbol);
        dlclose(handle);
        return sphyr_storage::kResultPluginNotLoaded;
    }
    // Kept before registration runs and whatever it returns, because the plug-in may already have
    // entered function pointers that need the library loaded.
    sys->pluginHandles.push_back(handle);
    return registration(sys);
}

Logger sphyr_storage_get_logger(sphyr_storage_sys_s* sys, const char* name) {
    // The set returns the existing entry for a repeated name, and its elements do not move when
    // others are added, so the character pointer stays good for the life of the context.
    auto stored = sys->loggerNames.insert(name ? name : "").first;
    return Logger(sys, stored->c_str());
}

void sphyr_storage_log_event(sphyr_storage_sys_s* sys, const char* loggerName, const char* text,
                             std::uint8_t level) {
    if (!loggerName) loggerName = "";
    if (!text) text = "";
    // A sink receives messages of every level. Without one, or without a context, those numbered
    // above kLogWarning are dropped.
    if (sys && sys->logSink) {
        sys->logSink(sys->logSinkContext, loggerName, level, text);
        return;
    }
    if (level <= kLogWarning) std::fprintf(stderr, "[%s] %u: %s\n", loggerName, unsigned(level), text);
}

// A null sink brings back the output to stderr.
void sphyr_storage_set_log_sink(sphyr_storage_sys_s* sys, sphyr_storage_log_sink_fn sink, void* context) {
    sys->logSink = sink;
    sys->logSinkContext = context;
}

const FileSystem::FileSys* sphyr_storage_get_filesys(sphyr_storage_sys_s* sys) { return &sys->fileSys; }

FileSystem::FileSys sphyr_storage_get_filesys_with_options(sphyr_storage_sys_s* sys,
                                                           const filesystem::FileSysOptions&) {
    // The POSIX table buffers nothing itself, so the options change nothing.
    return sys->fileSys;
}

void sphyr_storage_set_trim_mode_record_defaults(sphyr_storage::TrimRecord* record) {
    *record = sphyr_storage::TrimRecord();
    // Set after the reset to default values, which would otherwise overwrite it.
    record->flag = 1;
}

const char* sphyr_storage_chan_type_get_name(std::uint8_t channelType) {
    static const char* const names[] = {"L",   "R",   "C",   "LFE", "Ls",  "Rs", "Lss", "Rss", "Lrs", "Rrs",
                                        "Lfh", "Rfh", "Ltm", "Rtm", "Lrh", "Rrh", "Lw", "Rw",  "LFE2"};
    // The type is an index into the table, so the order of names matters: 3 gives "LFE" and 18
    // "LFE2". From 19 on the result is an empty string, not null.
    return channelType < sizeof(names) / sizeof(names[0]) ? names[channelType] : "";
}

void sphyr_storage_set_make_master_hook(sphyr_storage_sys_s* sys, sphyr_storage_make_master_hook_fn hook,
                                        void* context) {
    // A null hook restores the normal construction of masters.
    sys->makeMasterHook = hook;
    sys->makeMasterHookContext = context;
}

void sphyr_storage_set_pre_buffer_result(sphyr_storage_sys_s* sys, std::uint8_t result) {
    // 0 turns the preset off, and pre-buffering walks the metadata again.
    sys->preBufferResult = result;
}

}  // extern "C"
