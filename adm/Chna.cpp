/*
 * Reads, checks and builds the payload of a 'chna' chunk: a 4-byte header with the track count and
 * the UID count, then entries of 40 bytes, the numbers being 16 bits wide with the low byte first.
 * Reading and validation both start with holdsWholeTable, since the field readers do no bounds
 * check of their own. Building zeroes the whole table and then fills in each entry, so padding
 * needs no step of its own.
 */
#include "adm/Chna.h"

#include "storage/Log.h"

#include <sphyr_storage/ValidationCode.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace sphyr_storage_adm {

namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kEntrySize = 40;
// The fields follow one another without gaps: 2 + 12 = 14, 14 + 14 = 28 and 28 + 11 = 39, which
// leaves the last byte of an entry zero when written.
constexpr std::size_t kUidOffset = 2;
constexpr std::size_t kUidSize = 12;
constexpr std::size_t kTrackFormatOffset = 14;
constexpr std::size_t kTrackFormatSize = 14;
constexpr std::size_t kPackFormatOffset = 28;
constexpr std::size_t kPackFormatSize = 11;

// The bytes go through unsigned char because plain char may be signed, and 0xC8 would then widen
// to a negative number. Bytes 0x2C 0x01 give 44 + 256 = 300.
std::uint16_t readU16(const std::vector<char>& payload, std::size_t offset) {
    const auto low = static_cast<unsigned char>(payload[offset]);
    const auto high = static_cast<unsigned char>(payload[offset + 1]);
    return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint16_t trackCount(const std::vector<char>& payload) {
    return readU16(payload, 0);
}
std::uint16_t uidCount(const std::vector<char>& payload) {
    return readU16(payload, 2);
}

// The first size test makes the count readable and keeps the subtraction from wrapping. Two
// entries need 4 + 80 = 84 bytes; extra bytes at the end are accepted.
bool holdsWholeTable(const std::vector<char>& payload) {
    return payload.size() >= kHeaderSize && payload.size() - kHeaderSize >= kEntrySize * uidCount(payload);
}

std::uint16_t entryTrackIndex(const std::vector<char>& payload, std::size_t entry) {
    return readU16(payload, kHeaderSize + kEntrySize * entry);
}

// The UID field is NUL-padded when shorter than 12 characters and has no
// terminator when it is exactly 12.
std::string entryUid(const std::vector<char>& payload, std::size_t entry) {
    const char* field = payload.data() + kHeaderSize + kEntrySize * entry + kUidOffset;
    const void* nul = std::memchr(field, '\0', kUidSize);
    const std::size_t length = nul ? static_cast<const char*>(nul) - field : kUidSize;
    return std::string(field, length);
}

void writeU16(std::uint8_t* at, std::size_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Writes no terminator and leaves the rest of the field as it was, so the padding relies on the
// zeros from startPayload.
void copyField(std::uint8_t* field, std::size_t width, const std::string& text) {
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

// Makes payload a table of count zeroed entries, both counts set to count.
void startPayload(std::vector<std::uint8_t>& payload, std::size_t count) {
    payload.assign(kHeaderSize + kEntrySize * count, 0);
    writeU16(payload.data(), count);
    writeU16(payload.data() + 2, count);
}

// Fills entry i (0-based) of such a table: track number i + 1 and the three
// texts, each cut at its field width and NUL-padded.
void setEntry(std::vector<std::uint8_t>& payload, std::size_t i, const std::string& uid,
              const std::string& trackFormat, const std::string& packFormat) {
    std::uint8_t* entry = payload.data() + kHeaderSize + kEntrySize * i;
    writeU16(entry, i + 1);
    copyField(entry + kUidOffset, kUidSize, uid);
    copyField(entry + kTrackFormatOffset, kTrackFormatSize, trackFormat);
    copyField(entry + kPackFormatOffset, kPackFormatSize, packFormat);
}

// Without a logger compose is not called, and the returned code is the only result.
void report(const Logger* logger, const std::function<void(std::ostream&)>& compose) {
    if (logger) sphyr_storage::logMessage(*logger, kLogError, compose);
}

}  // namespace

bool readChnaUidTable(const std::vector<char>& payload, std::map<std::string, std::uint32_t>& tracks) {
    if (!holdsWholeTable(payload)) return false;
    const std::size_t entries = uidCount(payload);
    // A UID listed twice keeps the track of its last entry; other UIDs already in tracks stay
    // there.
    for (std::size_t i = 0; i < entries; ++i) tracks[entryUid(payload, i)] = entryTrackIndex(payload, i);
    return true;
}

// The first finding ends the checks. A payload that passes has exactly one entry for each track,
// so its UID count equals its track count.
std::uint8_t validateChna(const std::vector<char>& payload, std::uint64_t fmtChannels, const Logger* logger) {
    if (!holdsWholeTable(payload)) {
        report(logger, [&](std::ostream& s) {
            s << "Unreadable 'chna' chunk: " << payload.size() << " bytes do not hold its UID table";
        });
        return sphyr_storage::kNoChnaChunk;
    }
    const std::uint16_t tracks = trackCount(payload);
    if (tracks != fmtChannels) {
        report(logger, [&](std::ostream& s) {
            s << "Mismatched channel count -- 'fmt ' chunk = " << fmtChannels << ", 'chna' chunk = " << tracks;
        });
        return sphyr_storage::kChnaTrackCountMismatch;
    }
    // One slot more than there are tracks, so that the 1-based track number is the index; slot 0
    // stays unused.
    std::vector<std::uint32_t> references(std::size_t{tracks} + 1, 0);
    const std::size_t entries = uidCount(payload);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint16_t track = entryTrackIndex(payload, i);
        if (track == 0 || track > tracks) {
            report(logger, [&](std::ostream& s) {
                s << "Track number " << track << " out of range [1u, " << tracks
                  << "] in 'chna' chunk UID table entry at index " << i;
            });
            return sphyr_storage::kChnaTrackOutOfRange;
        }
        ++references[track];
    }
    // The counter is wider than tracks: with 65535 tracks a 16-bit one would wrap to 0 and the
    // loop would not end.
    for (std::uint32_t track = 1; track <= tracks; ++track) {
        if (references[track] == 0) {
            report(logger, [&](std::ostream& s) {
                s << "Track number " << track << " is not referenced in 'chna' chunk UID table";
            });
            return sphyr_storage::kChnaTrackUnreferenced;
        }
        if (references[track] > 1) {
            report(logger, [&](std::ostream& s) {
                s << "Track number " << track << " has too many references (" << references[track]
                  << ") in 'chna' chunk UID table";
            });
            return sphyr_storage::kChnaTrackReferencedTwice;
        }
    }
    return sphyr_storage::kNoFinding;
}

void buildChnaPayload(const AdmDocument& document, const std::vector<std::string>& trackUids,
                      std::vector<std::uint8_t>& payload) {
    const std::size_t count = trackUids.size();
    // Both header counts are 16-bit fields, and writeU16 would cut 65536 down to 0.
    if (count > kChnaMaxEntries)
        throw std::runtime_error("The 'chna' chunk holds at most 65535 track UIDs, not " + std::to_string(count));
    startPayload(payload, count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& uid = trackUids[i];
        const auto record = document.trackUids.find(uid);
        // A UID the document does not know still gets its entry and track number, with both format
        // fields left zero.
        if (record == document.trackUids.end())
            setEntry(payload, i, uid, "", "");
        else
            setEntry(payload, i, uid, record->second.audioTrackFormatIDRef, record->second.audioPackFormatIDRef);
    }
}

}  // namespace sphyr_storage_adm
