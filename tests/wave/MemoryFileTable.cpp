/*
 * Keeps files in memory as sparse 4096-byte pages and offers them to an octfile stream as its host
 * file operations. table() hands out static callbacks with the object itself as context, so each
 * call that needs the shared counters, failure flags and file map gets back to them through
 * self(). File data moves through writeInto and readFrom, which share one page splitter. The table
 * must outlive the streams opened on it, because their callbacks and handles point into it.
 */
#include "MemoryFileTable.h"

#include <algorithm>
#include <cstring>

namespace sphyr_test {

namespace {

MemoryFileTable& self(void* context) {
    return *static_cast<MemoryFileTable*>(context);
}

// count must not exceed kPage, the length of the zero array. forEachPage keeps to that by cutting
// at page borders.
bool allZero(const std::uint8_t* data, std::uint64_t count) {
    static const std::uint8_t zeros[MemoryFileTable::kPage] = {};
    return std::memcmp(data, zeros, count) == 0;
}

}  // namespace

// Calls visit(page, offset in page, offset in the transfer, count) for each
// page that [position, position + count) touches.
namespace {

template <typename Visit>
void forEachPage(std::uint64_t position, std::uint64_t count, Visit visit) {
    for (std::uint64_t done = 0; done < count;) {
        std::uint64_t at = position + done;
        std::uint64_t inPage = at % MemoryFileTable::kPage;
        // A piece ends at the page border or at the end of the transfer, whichever comes first.
        // Position 4090 with count 10 gives 6 bytes at offset 4090 of page 0, then 4 bytes at
        // offset 0 of page 1.
        std::uint64_t n = std::min(MemoryFileTable::kPage - inPage, count - done);
        visit(at / MemoryFileTable::kPage, inPage, done, n);
        done += n;
    }
}

}  // namespace

void MemoryFileTable::writeInto(File& file, std::uint64_t position, const std::uint8_t* data, std::uint64_t count) {
    forEachPage(position, count, [&](std::uint64_t page, std::uint64_t inPage, std::uint64_t done, std::uint64_t n) {
        auto found = file.pages.find(page);
        // A page that exists is overwritten even with zeros, or its old bytes would show through.
        if (found != file.pages.end()) {
            std::memcpy(found->second.data() + inPage, data + done, n);
        } else if (!allZero(data + done, n)) {
            auto& bytes = file.pages[page];
            bytes.fill(0);
            std::memcpy(bytes.data() + inPage, data + done, n);
        }
    });
    // The size grows even if the pieces were all zeros and no page was stored.
    file.size = std::max(file.size, position + count);
}

// Takes no notice of file.size: read() clamps the count beforehand, while bytes() relies on absent
// pages coming out as zeros.
void MemoryFileTable::readFrom(const File& file, std::uint64_t position, std::uint8_t* data, std::uint64_t count) {
    forEachPage(position, count, [&](std::uint64_t page, std::uint64_t inPage, std::uint64_t done, std::uint64_t n) {
        auto found = file.pages.find(page);
        if (found != file.pages.end())
            std::memcpy(data + done, found->second.data() + inPage, n);
        else
            std::memset(data + done, 0, n);
    });
}

octfile_io_s MemoryFileTable::table() {
    octfile_io_s io;
    io.context = this;
    io.open = open;
    io.close = close;
    io.read = read;
    io.write = write;
    io.flush = flush;
    io.seek = seek;
    io.tell = tell;
    io.eof = eof;
    return io;
}

// An unknown path also gives count zeros, since out starts zeroed.
std::vector<std::uint8_t> MemoryFileTable::bytes(const std::string& path, std::uint64_t offset,
                                                 std::uint64_t count) const {
    std::vector<std::uint8_t> out(count);
    auto found = files.find(path);
    if (found != files.end()) readFrom(found->second, offset, out.data(), count);
    return out;
}

std::vector<std::uint8_t> MemoryFileTable::contents(const std::string& path) const {
    return bytes(path, 0, size(path));
}

std::uint64_t MemoryFileTable::size(const std::string& path) const {
    auto found = files.find(path);
    return found == files.end() ? 0 : found->second.size;
}

void MemoryFileTable::put(const std::string& path, const std::vector<std::uint8_t>& data) {
    File& file = files[path];
    // Assigning to the existing map element keeps its address, so handles already open on this
    // path stay valid.
    file = File();
    writeInto(file, 0, data.data(), data.size());
}

int32_t MemoryFileTable::open(void* context, const char* path, const char* mode, void** handle) {
    MemoryFileTable& t = self(context);
    // Counted before the failure flag is tested, so refused calls show up in the counters too.
    ++t.calls.open;
    if (t.failOpen) return -1;
    bool create = std::strchr(mode, 'w') != nullptr;
    auto found = t.files.find(path);
    // Must come before the operator[] below, which would insert an empty file for the missing
    // path.
    if (found == t.files.end() && !create) return -1;
    File& file = t.files[path];
    if (create) file = File();
    *handle = new Handle{&file, 0};
    return 0;
}

int32_t MemoryFileTable::close(void* context, void* handle) {
    MemoryFileTable& t = self(context);
    ++t.calls.close;
    // The handle is freed even when failClose makes the call report failure, so it must not be
    // used again.
    delete static_cast<Handle*>(handle);
    return t.failClose ? -1 : 0;
}

int32_t MemoryFileTable::read(void* context, void* handle, void* buffer, std::uint64_t count, std::uint64_t* done) {
    MemoryFileTable& t = self(context);
    ++t.calls.read;
    *done = 0;
    if (t.failRead) return -1;
    Handle& h = *static_cast<Handle*>(handle);
    // At or past the end this is a successful read of 0 bytes, and the test keeps the subtraction
    // from wrapping. Size 10, position 8 and count 5 give 2.
    std::uint64_t n = h.position >= h.file->size ? 0 : std::min(count, h.file->size - h.position);
    readFrom(*h.file, h.position, static_cast<std::uint8_t*>(buffer), n);
    h.position += n;
    *done = n;
    return 0;
}

int32_t MemoryFileTable::write(void* context, void* handle, const void* buffer, std::uint64_t count,
                               std::uint64_t* done) {
    MemoryFileTable& t = self(context);
    ++t.calls.write;
    *done = 0;
    if (t.failWrite) return -1;
    Handle& h = *static_cast<Handle*>(handle);
    // A cut write still returns 0; only *done tells. Count 20 with a limit of 8 moves 8.
    std::uint64_t n = std::min(count, t.writeLimit);
    writeInto(*h.file, h.position, static_cast<const std::uint8_t*>(buffer), n);
    t.writes.emplace_back(h.position, n);
    h.position += n;
    *done = n;
    return 0;
}

int32_t MemoryFileTable::flush(void* context, void*) {
    MemoryFileTable& t = self(context);
    ++t.calls.flush;
    return t.failFlush ? -1 : 0;
}

int32_t MemoryFileTable::seek(void* context, void* handle, std::int64_t offset, int32_t origin) {
    MemoryFileTable& t = self(context);
    ++t.calls.seek;
    if (t.failSeek) return -1;
    Handle& h = *static_cast<Handle*>(handle);
    std::int64_t base = origin == 0   ? 0
                        : origin == 1 ? static_cast<std::int64_t>(h.position)
                                      : static_cast<std::int64_t>(h.file->size);
    // An origin above 2 got the file size as its base and is turned away here. Positions past the
    // end are allowed, and a refused seek leaves the position as it was.
    if (origin < 0 || origin > 2 || base + offset < 0) return -1;
    h.position = static_cast<std::uint64_t>(base + offset);
    return 0;
}

int32_t MemoryFileTable::tell(void* context, void* handle, std::uint64_t* position) {
    MemoryFileTable& t = self(context);
    ++t.calls.tell;
    if (t.failTell) return -1;
    *position = static_cast<Handle*>(handle)->position;
    return 0;
}

int32_t MemoryFileTable::eof(void*, void* handle) {
    Handle& h = *static_cast<Handle*>(handle);
    return h.position >= h.file->size ? -1 : 0;
}

MemoryStream::MemoryStream(MemoryFileTable& files, const std::string& path, const char* mode,
                           std::uint32_t bufferSize)
    : stream(octfile_create(bufferSize)) {
    // Set before octfile_open, which reaches the file through this table. bufferSize must not be
    // 0, because octfile_create then returns null.
    stream->buffered.io = files.table();
    opened = octfile_open(stream, path.c_str(), mode) != nullptr;
}

MemoryStream::~MemoryStream() {
    // The result is dropped here, so a test that cares about it calls close() itself.
    if (opened && !closed) octfile_close(stream);
    octfile_destroy(stream);
}

std::int32_t MemoryStream::close() {
    // Set whatever the result, so that the destructor does not close a second time after a failed
    // close.
    closed = true;
    return octfile_close(stream);
}

}  // namespace sphyr_test
