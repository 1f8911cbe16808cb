#pragma once

#include <sphyr_storage/FileSystem.h>

#include <cstdint>

namespace sphyr_test {

// A file table that forwards to the host's and counts reads, with switches
// that make reads or seeks fail. Files opened through table() use it.
class FileTableProbe {
public:
    explicit FileTableProbe(const FileSystem::FileSys* host);
    FileTableProbe(const FileTableProbe&) = delete;
    FileTableProbe& operator=(const FileTableProbe&) = delete;

    const FileSystem::FileSys* table() const { return &table_; }

    int reads = 0;
    bool failReads = false;
    bool failSeeks = false;
    // How many more seeks succeed before every later one fails; -1: no limit.
    int seeksLeft = -1;

private:
    const FileSystem::FileSys* host_;
    FileSystem::FileSys table_;
};

}  // namespace sphyr_test
