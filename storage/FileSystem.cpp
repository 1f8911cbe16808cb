// Typed wrappers over the host's file table: arguments are checked first
// (code 17, host not called), then every non-zero host result, and every byte
// count larger than asked for (code 0), becomes a FileSystemException.

#include <sphyr_storage/FileSystem.h>

namespace FileSystem {

namespace {

void check(std::uint8_t code, const char* where) {
    if (code != 0) throw FileSystemException(where, code);
}

// The host's code is judged before the count, so a failed call throws with its own code and leaves
// done untouched. Moving fewer bytes than asked is a success: 3 of 10 gives done = 3, and a caller
// that passes a null done is not told of the shortfall.
void checkMoved(std::uint8_t code, std::uint64_t moved, std::uint64_t asked, std::uint64_t* done,
                const char* where) {
    check(code, where);
    if (moved > asked) throw FileSystemException(where, 0);
    if (done) *done = moved;
}

}  // namespace

// Only an answer of 1 counts as yes; another value reads as false instead of raising an exception.
bool FileSys::exists(const Path& path) const { return existsOp(context, path.c_str()) == 1; }

File* FileSys::open(const Path& path, std::uint32_t mode) const {
    Handle handle = 0;
    check(openOp(context, path.c_str(), mode, &handle), "FileSys::open");
    // The handle is already open here, but no File owns it yet. If new throws, it is closed first,
    // or it would stay open; the result of that close is dropped so that the first error is the
    // one reported.
    try {
        return new File(this, handle);
    } catch (...) {
        closeOp(context, handle);
        throw;
    }
}

void FileSys::fileSize(const Path& path, std::uint64_t* size) const {
    if (!size) throw FileSystemException("FileSys::fileSize", kBadArgumentCode);
    check(fileSizeOp(context, path.c_str(), size), "FileSys::fileSize");
}

void File::read(void* buffer, std::uint64_t count, std::uint64_t* done) {
    std::uint64_t moved = 0;
    std::uint8_t code = fileSys_->readOp(fileSys_->context, handle_, buffer, count, &moved);
    checkMoved(code, moved, count, done, "File::read");
}

void File::write(const void* buffer, std::uint64_t count, std::uint64_t* done) {
    std::uint64_t moved = 0;
    std::uint8_t code = fileSys_->writeOp(fileSys_->context, handle_, buffer, count, &moved);
    checkMoved(code, moved, count, done, "File::write");
}

void File::seek(std::int64_t offset, std::uint32_t origin) {
    // Only an offset from the start must not be negative; with another origin it goes to the host
    // as it is.
    if (origin == kSeekSet && offset < 0) throw FileSystemException("File::seek", kBadArgumentCode);
    check(fileSys_->seekOp(fileSys_->context, handle_, offset, static_cast<std::uint8_t>(origin)), "File::seek");
}

void File::tell(std::uint64_t* position) {
    if (!position) throw FileSystemException("File::tell", kBadArgumentCode);
    check(fileSys_->tellOp(fileSys_->context, handle_, position), "File::tell");
}

void File::flush() { check(fileSys_->flushOp(fileSys_->context, handle_), "File::flush"); }

void File::close() { check(fileSys_->closeOp(fileSys_->context, handle_), "File::close"); }

bool File::eof() { return fileSys_->eofOp(fileSys_->context, handle_) == 1; }

}  // namespace FileSystem
