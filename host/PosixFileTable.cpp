// The host's file table over POSIX: 64-bit offsets, close-on-exec, and a small
// fixed set of result codes of our own. A failed system call is logged at
// detail level with the path and the system's reason, which the codes lose.

#include "System.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kLoggerName = "PosixFileTable";

// The path each open handle was opened with, so that a failure can name it.
std::mutex pathsMutex;
std::map<int, std::string> openPaths;

std::string pathOf(int fd) {
    std::lock_guard<std::mutex> lock(pathsMutex);
    auto found = openPaths.find(fd);
    return found == openPaths.end() ? "handle " + std::to_string(fd) : found->second;
}

// Logs "cannot <operation> <path>: <reason>" on the context's system and passes the error on.
int logSystemError(void* context, const char* operation, const std::string& path, int error) {
    if (context)
        sphyr_host::log(static_cast<sphyr_storage_sys_s*>(context), kLoggerName, kLogDetail,
                        std::string("cannot ") + operation + " " + path + ": " + std::strerror(error));
    return error;
}

constexpr std::uint8_t kOk = 0;
constexpr std::uint8_t kNotFound = 1;
constexpr std::uint8_t kAccessDenied = 2;
constexpr std::uint8_t kBadRequest = 3;  // unknown open mode or seek origin, negative position
constexpr std::uint8_t kIoError = 4;
constexpr std::uint8_t kBadHandle = 5;

std::uint8_t codeOfErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return kAccessDenied;
    case EINVAL:
        return kBadRequest;
    case EBADF:
        return kBadHandle;
    default:
        return kIoError;
    }
}

int fdOf(FileSystem::Handle handle) { return static_cast<int>(handle); }

std::uint32_t posixExists(void*, const char* path) {
    struct stat info;
    return path && ::stat(path, &info) == 0 ? 1 : 0;
}

std::uint8_t posixOpen(void* context, const char* path, std::uint32_t mode, FileSystem::Handle* out) {
    int flags;
    switch (mode) {
    case FileSystem::kOpenRead:
        flags = O_RDONLY;
        break;
    case FileSystem::kOpenWrite:
        flags = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case FileSystem::kOpenReadWrite:
        flags = O_RDWR;
        break;
    case FileSystem::kOpenReadWriteNew:
        flags = O_RDWR | O_CREAT | O_TRUNC;
        break;
    default:
        return kBadRequest;
    }
    if (!path || !out) return kBadRequest;
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Taken before the message is composed, which may change errno.
        const int error = errno;
        return codeOfErrno(logSystemError(context, "open", path, error));
    }
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        logSystemError(context, "open", path, EISDIR);
        return kAccessDenied;
    }
    {
        std::lock_guard<std::mutex> lock(pathsMutex);
        openPaths[fd] = path;
    }
    *out = static_cast<FileSystem::Handle>(fd);
    return kOk;
}

std::uint8_t posixClose(void* context, FileSystem::Handle handle) {
    std::string path;
    {
        // The path leaves the table under one lock; it is kept for a failing close's message.
        std::lock_guard<std::mutex> lock(pathsMutex);
        auto node = openPaths.extract(fdOf(handle));
        if (node) path = std::move(node.mapped());
    }
    if (::close(fdOf(handle)) == 0) return kOk;
    const int error = errno;
    if (path.empty()) path = "handle " + std::to_string(fdOf(handle));
    return codeOfErrno(logSystemError(context, "close", path, error));
}

// Reads until the count is reached or the file ends, so that a short count
// means end of file.
std::uint8_t posixRead(void* context, FileSystem::Handle handle, void* buffer, std::uint64_t count,
                       std::uint64_t* done) {
    std::uint64_t total = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (total < count) {
        ssize_t got = ::read(fdOf(handle), bytes + total, count - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            if (done) *done = total;
            return codeOfErrno(logSystemError(context, "read", pathOf(fdOf(handle)), error));
        }
        if (got == 0) break;
        total += static_cast<std::uint64_t>(got);
    }
    if (done) *done = total;
    return kOk;
}

std::uint8_t posixWrite(void* context, FileSystem::Handle handle, const void* buffer, std::uint64_t count,
                        std::uint64_t* done) {
    std::uint64_t total = 0;
    auto* bytes = static_cast<const char*>(buffer);
    while (total < count) {
        ssize_t put = ::write(fdOf(handle), bytes + total, count - total);
        if (put < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            if (done) *done = total;
            return codeOfErrno(logSystemError(context, "write", pathOf(fdOf(handle)), error));
        }
        total += static_cast<std::uint64_t>(put);
    }
    if (done) *done = total;
    return kOk;
}

std::uint8_t posixFlush(void*, FileSystem::Handle handle) {
    // Data written with write() is already with the kernel; a flush only
    // checks that the handle is valid.
    return ::fcntl(fdOf(handle), F_GETFD) >= 0 ? kOk : codeOfErrno(errno);
}

std::uint8_t posixSeek(void*, FileSystem::Handle handle, std::int64_t offset, std::uint8_t origin) {
    int whence;
    switch (origin) {
    case 0:
        whence = SEEK_SET;
        break;
    case 1:
        whence = SEEK_CUR;
        break;
    case 2:
        whence = SEEK_END;
        break;
    default:
        return kBadRequest;
    }
    return ::lseek(fdOf(handle), static_cast<off_t>(offset), whence) >= 0 ? kOk : codeOfErrno(errno);
}

std::uint8_t posixTell(void*, FileSystem::Handle handle, std::uint64_t* position) {
    if (!position) return kBadRequest;
    off_t at = ::lseek(fdOf(handle), 0, SEEK_CUR);
    if (at < 0) return codeOfErrno(errno);
    *position = static_cast<std::uint64_t>(at);
    return kOk;
}

std::uint8_t posixFileSize(void*, const char* path, std::uint64_t* size) {
    if (!path || !size) return kBadRequest;
    struct stat info;
    if (::stat(path, &info) != 0) return codeOfErrno(errno);
    *size = static_cast<std::uint64_t>(info.st_size);
    return kOk;
}

std::uint32_t posixEof(void*, FileSystem::Handle handle) {
    int fd = fdOf(handle);
    struct stat info;
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || ::fstat(fd, &info) != 0) return 1;
    return at >= info.st_size ? 1 : 0;
}

}  // namespace

namespace sphyr_host {

FileSystem::FileSys makePosixFileSys(sphyr_storage_sys_s* sys) {
    FileSystem::FileSys table;
    table.context = sys;
    table.existsOp = posixExists;
    table.openOp = posixOpen;
    table.closeOp = posixClose;
    table.readOp = posixRead;
    table.writeOp = posixWrite;
    table.flushOp = posixFlush;
    table.seekOp = posixSeek;
    table.tellOp = posixTell;
    table.fileSizeOp = posixFileSize;
    table.eofOp = posixEof;
    return table;
}

}  // namespace sphyr_host
