#pragma once

// The host storage library's services: registration, masters, logging, the
// file table, metadata pre-buffering, trim defaults and channel-type names,
// plus the calls a host program uses to run a system context and drive
// plug-ins.

#include <sphyr_storage/Export.h>
#include <sphyr_storage/FileSystem.h>
#include <sphyr_storage/Progress.h>

#include <cstdint>

struct sphyr_storage_sys_s;
struct sphyr_storage_master_i;
class sphyr_storage_master_desc;

namespace sphyr_storage {
class PrintmasterStorage;
class PrintmasterStorageFactory;
struct TrimRecord;
}  // namespace sphyr_storage

// Log levels of sphyr_storage_log_event.
enum : std::uint8_t {
    kLogError = 2,
    kLogWarning = 3,
    kLogNotice = 4,
    kLogDetail = 5,
};

// A named logger of a system context. The name lives in host-owned memory for
// the life of the context, so copies stay valid.
class SPHYR_API Logger {
public:
    Logger(sphyr_storage_sys_s* sys, const char* name) : sys_(sys), name_(name) {}
    Logger(const Logger& other);
    Logger& operator=(const Logger& other);
    virtual ~Logger();

    sphyr_storage_sys_s* getSys() const { return sys_; }
    const char* getName() const { return name_; }

private:
    sphyr_storage_sys_s* sys_;
    const char* name_;
};

namespace sphyr_storage {
// The storage format id of ADM BWF masters: the plug-in registers its open and
// create under it and has its masters made for it, and a host program finds
// those entry points by it.
constexpr std::uint8_t kAdmBwfFormatId = 3;
}  // namespace sphyr_storage

// Entry points a plug-in registers for a storage format id.
using sphyr_storage_open_fn = std::uint8_t (*)(sphyr_storage_sys_s* sys, const char* path, std::uint8_t mode,
                                               sphyr_storage::ProgressCallback progress, void* context,
                                               sphyr_storage_master_i** out,
                                               const sphyr_storage_master_desc** descOut);
using sphyr_storage_create_fn = std::uint8_t (*)(sphyr_storage_sys_s* sys, const char* path, std::uint8_t mode,
                                                 const sphyr_storage_master_desc* desc,
                                                 sphyr_storage_master_i** out);
using sphyr_storage_sys_reg_fn = std::uint8_t (*)(sphyr_storage_sys_s* sys);

// Receives every logged message; see sphyr_storage_set_log_sink.
using sphyr_storage_log_sink_fn = void (*)(void* context, const char* loggerName, std::uint8_t level,
                                           const char* text);

// Test hook: replaces what sphyr_storage_make_master builds. It receives the
// factory (ownership passes to the hook) and returns a master or null.
using sphyr_storage_make_master_hook_fn = sphyr_storage_master_i* (*)(void* context, sphyr_storage_sys_s* sys,
                                                                      sphyr_storage::PrintmasterStorageFactory* factory,
                                                                      std::uint8_t formatId);

extern "C" {

// --- Services the plug-in calls ---------------------------------------------------------------

SPHYR_API void sphyr_storage_register_open(sphyr_storage_sys_s* sys, std::uint8_t formatId,
                                           sphyr_storage_open_fn open);
SPHYR_API void sphyr_storage_register_create(sphyr_storage_sys_s* sys, std::uint8_t formatId,
                                             sphyr_storage_create_fn create);
// Wraps the factory (ownership passes to the host) in a master; null on failure,
// in which case the factory has been freed.
SPHYR_API sphyr_storage_master_i* sphyr_storage_make_master(sphyr_storage_sys_s* sys,
                                                            sphyr_storage::PrintmasterStorageFactory* factory,
                                                            std::uint8_t formatId);
SPHYR_API void sphyr_storage_delete_master(sphyr_storage_master_i* master);
// Walks the master's control events from position 0 to its end without reading
// audio; 0 on success, non-zero when cancelled.
SPHYR_API std::uint8_t sphyr_storage_pre_buffer_metadata(sphyr_storage_master_i* master,
                                                         sphyr_storage::ProgressCallback progress, void* context);
SPHYR_API Logger sphyr_storage_get_logger(sphyr_storage_sys_s* sys, const char* name);
SPHYR_API void sphyr_storage_log_event(sphyr_storage_sys_s* sys, const char* loggerName, const char* text,
                                       std::uint8_t level);
SPHYR_API const FileSystem::FileSys* sphyr_storage_get_filesys(sphyr_storage_sys_s* sys);
SPHYR_API FileSystem::FileSys sphyr_storage_get_filesys_with_options(sphyr_storage_sys_s* sys,
                                                                     const filesystem::FileSysOptions& options);
SPHYR_API void sphyr_storage_set_trim_mode_record_defaults(sphyr_storage::TrimRecord* record);
// The loudspeaker label of a host channel type; "" for unknown types, never null.
SPHYR_API const char* sphyr_storage_chan_type_get_name(std::uint8_t channelType);

// --- Running the host -------------------------------------------------------------------------

// A system context owns the plug-in registry, the loggers and the file table.
// Xerces-C is initialised with the first context and terminated with the last.
SPHYR_API sphyr_storage_sys_s* sphyr_storage_sys_create();
SPHYR_API void sphyr_storage_sys_destroy(sphyr_storage_sys_s* sys);

// Installs a sink for log messages (null restores the default, which prints
// errors and warnings to stderr).
SPHYR_API void sphyr_storage_set_log_sink(sphyr_storage_sys_s* sys, sphyr_storage_log_sink_fn sink,
                                          void* context);

// Loads a plug-in with dlopen and calls its registration export. Returns the
// export's result, or kResultPluginNotLoaded (ResultCode.h) when the library
// or the export cannot be found.
SPHYR_API std::uint8_t sphyr_storage_load_plugin(sphyr_storage_sys_s* sys, const char* libraryPath,
                                                 const char* registrationSymbol);
// Registered entry points of a format id; null when none.
SPHYR_API sphyr_storage_open_fn sphyr_storage_find_open(sphyr_storage_sys_s* sys, std::uint8_t formatId);
SPHYR_API sphyr_storage_create_fn sphyr_storage_find_create(sphyr_storage_sys_s* sys, std::uint8_t formatId);

// The storage behind an opened or created master (null before that); valid
// while the master lives.
SPHYR_API sphyr_storage::PrintmasterStorage* sphyr_storage_master_get_storage(sphyr_storage_master_i* master);

// Test hooks: replace master construction, or make pre-buffering return a
// chosen code (0 restores the normal walk).
SPHYR_API void sphyr_storage_set_make_master_hook(sphyr_storage_sys_s* sys, sphyr_storage_make_master_hook_fn hook,
                                                  void* context);
SPHYR_API void sphyr_storage_set_pre_buffer_result(sphyr_storage_sys_s* sys, std::uint8_t result);

}  // extern "C"
