/*
 * Finds a top-level chunk by hopping from header to header, reading a payload only when it is the
 * ds64 chunk of an RF64 file. The ds64 sizes gathered on the way replace the 32-bit marker in
 * chunks that come later, so they help only chunks standing behind ds64. Each hop seeks to an
 * absolute offset, so no step depends on where the previous read stopped. File exceptions end as
 * -1 in the search and as a notice in the restore, while the bare seek lets them through to its
 * caller.
 */
#include "RiffChunkSearch.h"

#include "storage/Log.h"

#include <cstring>
#include <limits>

namespace sphyr_storage_adm {

namespace {

constexpr std::uint32_t kUnknownSize32 = 0xFFFFFFFFu;
// The ds64 payload: RIFF size, data size, sample count (u64 each), then the
// table length (u32) and its entries, each a code and a u64. A payload of the
// three sizes alone has an empty table.
constexpr std::uint64_t kDs64SizesSize = 24;
constexpr std::uint64_t kDs64FixedSize = 28;
constexpr std::uint64_t kDs64EntrySize = 12;

// Built from single bytes, so neither the machine's byte order nor alignment matters: 01 02 00 00
// gives 513. The casts come before the shifts to keep a high top byte out of signed arithmetic.
std::uint32_t readLe32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint64_t readLe64(const unsigned char* bytes) {
    return static_cast<std::uint64_t>(readLe32(bytes)) | static_cast<std::uint64_t>(readLe32(bytes + 4)) << 32;
}

// True when exactly count bytes were read.
bool readExactly(FileSystem::File* file, void* buffer, std::uint64_t count) {
    std::uint64_t done = 0;
    file->read(buffer, count, &done);
    return done == count;
}

// The 64-bit sizes of an RF64 file's ds64 chunk that matter for one code:
// the data size, and the table entry of the code itself.
struct Ds64Sizes {
    bool present = false;
    std::uint64_t dataSize = 0;
    bool hasTableSize = false;
    std::uint64_t tableSize = 0;
};

// Expects the file to stand at the first payload byte. What was read before a short payload or
// read stays valid: the data size can be present without a table.
void readDs64(FileSystem::File* file, std::uint64_t payloadSize, const char* code, Ds64Sizes& sizes) {
    unsigned char fixed[kDs64FixedSize];
    if (payloadSize < kDs64SizesSize || !readExactly(file, fixed, kDs64SizesSize)) return;
    sizes.present = true;
    sizes.dataSize = readLe64(fixed + 8);
    if (payloadSize < kDs64FixedSize || !readExactly(file, fixed + kDs64SizesSize, 4)) return;
    std::uint64_t entries = readLe32(fixed + kDs64SizesSize);
    std::uint64_t room = (payloadSize - kDs64FixedSize) / kDs64EntrySize;
    // The claimed length is capped by what the payload can hold: a 40-byte payload has room for
    // (40 - 28) / 12 = 1 entry, even if it claims 1000.
    if (entries > room) entries = room;
    for (std::uint64_t index = 0; index < entries; ++index) {
        unsigned char entry[kDs64EntrySize];
        if (!readExactly(file, entry, kDs64EntrySize)) return;
        // The first entry for the code wins; later duplicates are passed over.
        if (std::memcmp(entry, code, 4) == 0 && !sizes.hasTableSize) {
            sizes.hasTableSize = true;
            sizes.tableSize = readLe64(entry + 4);
        }
    }
}

std::uint64_t fileEnd(FileSystem::File* file) {
    file->seek(0, FileSystem::kSeekEnd);
    std::uint64_t end = 0;
    file->tell(&end);
    return end;
}

}  // namespace

void seekTo(FileSystem::File* file, std::uint64_t position) {
    // Tested before the cast, which would turn such a position into a negative offset.
    if (position > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw FileSystem::FileSystemException("File::seek", FileSystem::kBadArgumentCode);
    file->seek(static_cast<std::int64_t>(position), FileSystem::kSeekSet);
}

std::int64_t findRiffChunk(const char* code, FileSystem::File* file, std::uint64_t& size) {
    if (!file) return -1;
    try {
        const std::uint64_t end = fileEnd(file);
        unsigned char header[12];
        file->seek(0, FileSystem::kSeekSet);
        if (!readExactly(file, header, sizeof header)) return -1;
        bool rf64 = std::memcmp(header, "RF64", 4) == 0;
        if (!rf64 && std::memcmp(header, "RIFF", 4) != 0) return -1;

        Ds64Sizes ds64;
        std::uint64_t offset = sizeof header;
        // The first test keeps the unsigned subtraction from wrapping; the second asks for a whole
        // 8-byte chunk header.
        while (offset <= end && end - offset >= 8) {
            seekTo(file, offset);
            unsigned char chunk[8];
            if (!readExactly(file, chunk, sizeof chunk)) return -1;
            std::uint64_t chunkSize = readLe32(chunk + 4);
            if (rf64 && chunkSize == kUnknownSize32) {
                // The data chunk takes its size from the dedicated field, even when it is the
                // chunk searched for. With no ds64 size to use, the marker itself stays as the
                // size.
                if (std::memcmp(chunk, "data", 4) == 0 && ds64.present)
                    chunkSize = ds64.dataSize;
                else if (std::memcmp(chunk, code, 4) == 0 && ds64.hasTableSize)
                    chunkSize = ds64.tableSize;
            }
            // Matched before the bounds check below, so a chunk whose payload is cut off is still
            // found, with its declared size.
            if (std::memcmp(chunk, code, 4) == 0) {
                size = chunkSize;
                return static_cast<std::int64_t>(offset);
            }
            if (rf64 && !ds64.present && std::memcmp(chunk, "ds64", 4) == 0) readDs64(file, chunkSize, code, ds64);
            // Payload and pad byte; a chunk running past the end of the file
            // ends the walk.
            std::uint64_t room = end - offset - 8;
            // The order keeps room - chunkSize from wrapping. With 6 bytes of room, a 5-byte
            // payload and its pad byte fit and the offset grows by 14; with 5 the walk ends.
            if (chunkSize > room || (chunkSize & 1u) > room - chunkSize) break;
            offset += 8 + chunkSize + (chunkSize & 1u);
        }
    } catch (const FileSystem::FileSystemException&) {
    }
    // Also reached after a file exception; size is then untouched.
    return -1;
}

void restorePosition(FileSystem::File* file, std::uint64_t position, const Logger& logger) {
    if (!file) return;
    try {
        seekTo(file, position);
    } catch (const FileSystem::FileSystemException&) {
        sphyr_storage::logMessage(logger, kLogNotice, [](std::ostream& stream) {
            stream << "seek call failed to set origin to the start of the file.";
        });
    }
}

}  // namespace sphyr_storage_adm
