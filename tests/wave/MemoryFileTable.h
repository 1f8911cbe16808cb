#pragma once

#include "wave/octfile.h"
#include "wave/wav.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sphyr_test {

// Sparse in-memory files behind a table of file operations: pages that were
// only ever written with zeros take no memory, so files beyond 4 GiB cost
// little. Every operation can be made to fail, and writes can be cut short.
class MemoryFileTable {
public:
    static constexpr std::uint64_t kPage = 4096;

    struct File {
        std::map<std::uint64_t, std::array<std::uint8_t, kPage>> pages;
        std::uint64_t size = 0;
    };

    struct Calls {
        int open = 0, close = 0, read = 0, write = 0, flush = 0, seek = 0, tell = 0;
    };

    octfile_io_s table();

    // The bytes [offset, offset + count) of a file, zeros past its end.
    std::vector<std::uint8_t> bytes(const std::string& path, std::uint64_t offset, std::uint64_t count) const;
    std::vector<std::uint8_t> contents(const std::string& path) const;
    std::uint64_t size(const std::string& path) const;
    void put(const std::string& path, const std::vector<std::uint8_t>& data);

    bool failOpen = false, failClose = false, failRead = false, failWrite = false, failFlush = false,
         failSeek = false, failTell = false;
    // Each write moves at most this many bytes.
    std::uint64_t writeLimit = UINT64_MAX;
    Calls calls;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> writes;  // position, count moved

    std::map<std::string, File> files;

private:
    struct Handle {
        File* file;
        std::uint64_t position;
    };
    static void writeInto(File& file, std::uint64_t position, const std::uint8_t* data, std::uint64_t count);
    static void readFrom(const File& file, std::uint64_t position, std::uint8_t* data, std::uint64_t count);

    static int32_t open(void* context, const char* path, const char* mode, void** handle);
    static int32_t close(void* context, void* handle);
    static int32_t read(void* context, void* handle, void* buffer, std::uint64_t count, std::uint64_t* done);
    static int32_t write(void* context, void* handle, const void* buffer, std::uint64_t count, std::uint64_t* done);
    static int32_t flush(void* context, void* handle);
    static int32_t seek(void* context, void* handle, std::int64_t offset, int32_t origin);
    static int32_t tell(void* context, void* handle, std::uint64_t* position);
    static int32_t eof(void* context, void* handle);
};

// A stream opened over a MemoryFileTable, destroyed (not closed) at the end.
struct MemoryStream {
    MemoryStream(MemoryFileTable& files, const std::string& path, const char* mode, std::uint32_t bufferSize = 64);
    ~MemoryStream();
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    octfile_positional_s* io() { return &stream->positional; }
    std::int32_t close();

    sphyr_storage_vlt_octfile_s* stream = nullptr;
    bool opened = false;
    bool closed = false;
};

}  // namespace sphyr_test
