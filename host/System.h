#pragma once

// The host's system context: plug-in registry, loggers, file table, log sink
// and test hooks. Private to the host library.

#include <sphyr_storage/Host.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct sphyr_storage_sys_s {
    sphyr_storage_sys_s();
    ~sphyr_storage_sys_s();

    std::map<std::uint8_t, sphyr_storage_open_fn> openEntries;
    std::map<std::uint8_t, sphyr_storage_create_fn> createEntries;
    // Logger names live here so that every Logger copy keeps a valid pointer.
    std::set<std::string> loggerNames;
    FileSystem::FileSys fileSys;
    sphyr_storage_log_sink_fn logSink = nullptr;
    void* logSinkContext = nullptr;
    sphyr_storage_make_master_hook_fn makeMasterHook = nullptr;
    void* makeMasterHookContext = nullptr;
    std::uint8_t preBufferResult = 0;
    std::vector<void*> pluginHandles;
};

namespace sphyr_host {

// The POSIX file table of a system context; its failures are logged on sys.
FileSystem::FileSys makePosixFileSys(sphyr_storage_sys_s* sys);

void log(sphyr_storage_sys_s* sys, const char* loggerName, std::uint8_t level, const std::string& text);

}  // namespace sphyr_host
