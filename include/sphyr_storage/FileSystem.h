#pragma once

#include <sphyr_storage/Export.h>

#include <cstdint>
#include <exception>
#include <string>

// The host's file table and the typed wrappers over it. Every byte the
// plug-in reads or writes goes through this table; the wrappers turn a
// non-zero host result into a FileSystemException.
namespace FileSystem {

// A path held as UTF-8 text.
class SPHYR_API Path {
public:
    Path() = default;
    Path(std::string text) : text_(std::move(text)) {}
    Path(const char* text) : text_(text ? text : "") {}

    const std::string& string() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }

private:
    std::string text_;
};

using Handle = std::uint64_t;

// Failure of a host file operation. `code` is the host's result, 17 for a bad
// argument found before calling the host, or 0 when the host reported success
// with an impossible byte count.
struct SPHYR_API FileSystemException : virtual std::exception {
    FileSystemException(std::string where, std::uint8_t code) : where(std::move(where)), code(code) {}
    std::string where;
    std::uint8_t code;
};

constexpr std::uint8_t kBadArgumentCode = 17;

class File;

// The host's file table: a context and ten operations. Copying it copies the
// context and the pointers.
struct SPHYR_API FileSys {
    void* context = nullptr;
    std::uint32_t (*existsOp)(void* context, const char* path) = nullptr;
    std::uint8_t (*openOp)(void* context, const char* path, std::uint32_t mode, Handle* out) = nullptr;
    std::uint8_t (*closeOp)(void* context, Handle handle) = nullptr;
    std::uint8_t (*readOp)(void* context, Handle handle, void* buffer, std::uint64_t count,
                           std::uint64_t* done) = nullptr;
    std::uint8_t (*writeOp)(void* context, Handle handle, const void* buffer, std::uint64_t count,
                            std::uint64_t* done) = nullptr;
    std::uint8_t (*flushOp)(void* context, Handle handle) = nullptr;
    std::uint8_t (*seekOp)(void* context, Handle handle, std::int64_t offset, std::uint8_t origin) = nullptr;
    std::uint8_t (*tellOp)(void* context, Handle handle, std::uint64_t* position) = nullptr;
    std::uint8_t (*fileSizeOp)(void* context, const char* path, std::uint64_t* size) = nullptr;
    std::uint32_t (*eofOp)(void* context, Handle handle) = nullptr;

    // True only when the host answers 1.
    bool exists(const Path& path) const;
    // A new heap-allocated File on success; throws "FileSys::open" otherwise.
    File* open(const Path& path, std::uint32_t mode) const;
    void fileSize(const Path& path, std::uint64_t* size) const;
};

// Host open-mode codes.
constexpr std::uint32_t kOpenRead = 1;
constexpr std::uint32_t kOpenWrite = 2;        // create, truncate
constexpr std::uint32_t kOpenReadWrite = 5;
constexpr std::uint32_t kOpenReadWriteNew = 6;  // create, truncate

// Seek origins.
constexpr std::uint32_t kSeekSet = 0;
constexpr std::uint32_t kSeekCurrent = 1;
constexpr std::uint32_t kSeekEnd = 2;

// An open host file: the table it was opened through (which must outlive it)
// and the host's handle. A short read or write is no failure.
class SPHYR_API File {
public:
    File(const FileSys* fileSys, Handle handle) : fileSys_(fileSys), handle_(handle) {}

    void read(void* buffer, std::uint64_t count, std::uint64_t* done);
    void write(const void* buffer, std::uint64_t count, std::uint64_t* done);
    void seek(std::int64_t offset, std::uint32_t origin);
    void tell(std::uint64_t* position);
    void flush();
    void close();
    bool eof();

    const FileSys* fileSys() const { return fileSys_; }
    Handle handle() const { return handle_; }

private:
    const FileSys* fileSys_;
    Handle handle_;
};

}  // namespace FileSystem

namespace filesystem {

// Options for a file table handed out by the host; every caller in the
// plug-in fills them the same way (see kDefaultFileSysOptions users).
struct SPHYR_API FileSysOptions {
    std::uint64_t streamBufferSize = 0x20000;
    std::uint64_t blockSize = 0x20000;
    std::uint8_t hostOption1 = 1;
    std::uint8_t hostOption2 = 1;
    std::uint8_t reserved[6] = {};
};
static_assert(sizeof(FileSysOptions) == 24, "FileSysOptions is 24 bytes");

}  // namespace filesystem
