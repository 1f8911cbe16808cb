// The adapter from the host's file table to the stream's table of file
// operations. Every host failure becomes -1; no exception leaves an entry,
// because the stream above is plain C.

#include "octfile.h"

#include <sphyr_storage/FileSystem.h>

#include <cstring>
#include <memory>
#include <new>

namespace {

// Owns the open host file together with the copy of the table it points at,
// so that the table lives exactly as long as the file.
struct HostHandle {
    explicit HostHandle(const FileSystem::FileSys& table) : fileSys(table) {}
    FileSystem::FileSys fileSys;
    std::unique_ptr<FileSystem::File> file;
};

HostHandle* holderOf(void* handle) {
    return static_cast<HostHandle*>(handle);
}

template <typename Operation>
int32_t guarded(Operation operation) {
    try {
        operation();
        return 0;
    } catch (...) {
        // A FileSystemException with code 0 (a host count larger than asked)
        // is as much a failure as any other.
        return -1;
    }
}

int32_t ioOpen(void* context, const char* path, const char* mode, void** handle) {
    std::uint32_t code = octfile_parse_mode(mode);
    if (code == 0 || !context || !path || !handle) return -1;
    return guarded([&] {
        std::unique_ptr<HostHandle> holder(new HostHandle(*static_cast<const FileSystem::FileSys*>(context)));
        holder->file.reset(holder->fileSys.open(FileSystem::Path(path), code));
        *handle = holder.release();
    });
}

int32_t ioClose(void*, void* handle) {
    std::unique_ptr<HostHandle> holder(holderOf(handle));
    if (!holder) return -1;
    return guarded([&] { holder->file->close(); });
}

int32_t ioRead(void*, void* handle, void* buffer, std::uint64_t count, std::uint64_t* done) {
    *done = 0;
    return guarded([&] { holderOf(handle)->file->read(buffer, count, done); });
}

int32_t ioWrite(void*, void* handle, const void* buffer, std::uint64_t count, std::uint64_t* done) {
    *done = 0;
    return guarded([&] { holderOf(handle)->file->write(buffer, count, done); });
}

int32_t ioFlush(void*, void* handle) {
    return guarded([&] { holderOf(handle)->file->flush(); });
}

int32_t ioSeek(void*, void* handle, std::int64_t offset, int32_t origin) {
    if (origin < 0 || origin > 2) return -1;
    return guarded([&] { holderOf(handle)->file->seek(offset, static_cast<std::uint32_t>(origin)); });
}

int32_t ioTell(void*, void* handle, std::uint64_t* position) {
    return guarded([&] { holderOf(handle)->file->tell(position); });
}

int32_t ioEof(void*, void* handle) {
    bool atEnd = false;
    if (guarded([&] { atEnd = holderOf(handle)->file->eof(); }) != 0) return -1;
    return atEnd ? -1 : 0;
}

}  // namespace

std::uint32_t octfile_parse_mode(const char* mode) {
    if (!mode) return 0;
    if (std::strpbrk(mode, "aex")) return 0;
    std::uint32_t code;
    if (std::strchr(mode, 'r'))
        code = FileSystem::kOpenRead;
    else if (std::strchr(mode, 'w'))
        code = FileSystem::kOpenWrite;
    else
        return 0;
    if (std::strchr(mode, '+')) code += 4;
    if (!std::strchr(mode, 'b')) code += 8;
    return code;
}

octfile_io_s* octfile_io_table(octfile_io_s* table, const FileSystem::FileSys* fileSys) {
    table->context = const_cast<FileSystem::FileSys*>(fileSys);
    table->open = ioOpen;
    table->close = ioClose;
    table->read = ioRead;
    table->write = ioWrite;
    table->flush = ioFlush;
    table->seek = ioSeek;
    table->tell = ioTell;
    table->eof = ioEof;
    return table;
}

FileSystem::File* octfile_io_file(void* handle) {
    return handle ? holderOf(handle)->file.get() : nullptr;
}
