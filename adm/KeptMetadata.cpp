/*
 * Writes the events of ADM channels and blocks as tagged byte records and later plays them back to
 * a handler. The keep and on methods append records through recordSpace, which reserves room, and
 * finish, which counts the bytes really written. replay walks the same chunks with Reader and
 * turns the records into handler calls, log lines or a thrown exception. Nothing in a record but
 * its tag says how its value is laid out, so each writer and its case in replay must change
 * together. Reading gives back the chunks it leaves, so what was kept can be replayed just once.
 */
#include "adm/KeptMetadata.h"

#include "storage/Log.h"

#include <cstring>
#include <utility>

namespace sphyr_storage_adm {

// One record: a tag byte, then its value: a text as its length (a base-128
// number) and bytes, a number as its bytes. Records are laid out one after
// the other in chunks of at least kChunkBytes.
enum KeptMetadata::Tag : std::uint8_t {
    kChannelBegin,  // text: the audioChannelFormatID
    kChannelEnd,
    kBlockBegin,
    kRtime,      // text
    kDuration,   // text
    kPositionX,  // double
    kPositionY,
    kPositionZ,
    kSize,
    kInterpolationLength,
    // A yes-or-no event has one tag for each answer and no value, so it takes a single byte.
    kElevationOn,
    kElevationOff,
    kChannelLocked,
    kChannelNotLocked,
    kDiffuseOn,
    kDiffuseOff,
    kZoneExclusion,   // u32
    kGain,            // float
    kImportance,      // int
    kBlockEnd,        // text: the audioBlockFormatID
    kFinding,         // code byte, text
    kFailure,         // kind byte, text
    kXmlError,        // text
    kParsedDuration,  // double: the seconds read from the text; text
};

namespace {

constexpr std::size_t kChunkBytes = 1 << 20;
// The most bytes of a record besides its text: tag, one-byte value and a
// base-128 length of up to 64 bits.
constexpr std::size_t kRecordOverhead = 2 + 10;

// Stands in a kFailure record for the exception's type, which cannot itself be stored as bytes.
// kindOf and throwFailure must cover the same kinds.
enum FailureKind : std::uint8_t {
    kInvalidDocument,
    kMissingBlock,
    kInvalidTimecode,
    kOtherFailure,
};

// An exception derived from one of the three tested types is kept as that type, and what matches
// none of them comes back as a plain AdmException.
FailureKind kindOf(const AdmException& failure) {
    if (dynamic_cast<const InvalidDocumentFormat*>(&failure)) return kInvalidDocument;
    if (dynamic_cast<const InvalidDocumentFormatMissingAudioBlockFormat*>(&failure)) return kMissingBlock;
    if (dynamic_cast<const InvalidTimecodeFormat*>(&failure)) return kInvalidTimecode;
    return kOtherFailure;
}

// The reverse of kindOf: builds a new exception of the kept kind whose message is the kept text.
// Anything else the old exception carried is not restored.
[[noreturn]] void throwFailure(std::uint8_t kind, const std::string& text) {
    switch (kind) {
        case kInvalidDocument:
            throw InvalidDocumentFormat(text);
        case kMissingBlock:
            throw InvalidDocumentFormatMissingAudioBlockFormat(text);
        case kInvalidTimecode:
            throw InvalidTimecodeFormat(text);
        default:
            throw AdmException(text);
    }
}

// Reads the records back in the order they were written, from chunks of the
// kind KeptMetadata keeps to itself.
template <typename Chunk>
class Reader {
public:
    // With no chunks at all, enter(0) leaves the three pointers null, so atEnd is true at once.
    explicit Reader(std::vector<Chunk>& chunks) : chunks(chunks) { enter(0); }

    // Also moves on to the next chunk, so it has to be called before the tag of each record.
    // Within a record no such check is needed, because recordSpace never splits a record over two
    // chunks.
    bool atEnd() {
        while (cursor == end && next < chunks.size()) enter(next);
        return cursor == end;
    }
    // Bytes read so far over all chunks.
    std::size_t offset() const { return before + static_cast<std::size_t>(cursor - start); }
    // Does not test for the chunk's end: the caller must have seen atEnd return false and must
    // read just what the tag promises.
    std::uint8_t byte() { return *cursor++; }
    std::string text() {
        const std::size_t length = textLength();
        std::string read(reinterpret_cast<const char*>(cursor), length);
        cursor += length;
        return read;
    }
    // The text into out, whose storage is reused.
    void textInto(std::string& out) {
        const std::size_t length = textLength();
        out.assign(reinterpret_cast<const char*>(cursor), length);
        cursor += length;
    }
    template <typename Value>
    Value value() {
        Value v;
        // Values lie right behind their tags at any address, so they are copied out instead of
        // being read through a cast pointer, which could be misaligned.
        std::memcpy(&v, cursor, sizeof v);
        cursor += sizeof v;
        return v;
    }

private:
    std::size_t textLength() {
        std::size_t length = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t part = byte();
            // The lowest seven bits come first. The bytes 0xAC 0x02 give 0x2C, which is 44, and
            // then 2 << 7, which is 256: together 300.
            length |= static_cast<std::size_t>(part & 0x7F) << shift;
            if (!(part & 0x80)) break;
        }
        return length;
    }

    // Leaves the chunk before index, giving its memory back, and enters index.
    void enter(std::size_t index) {
        if (index > 0) {
            // The size must be added before the next line clears the chunk, or offset would fall
            // back at every change of chunk.
            before += chunks[index - 1].size;
            chunks[index - 1] = Chunk();
        }
        const bool exists = index < chunks.size();
        // The last chunk is not given back here, since atEnd never enters an index past it; it
        // stays with the vector.
        start = cursor = exists ? chunks[index].bytes.get() : nullptr;
        end = exists ? start + chunks[index].size : nullptr;
        next = index + 1;
    }

    std::vector<Chunk>& chunks;
    std::size_t next = 0;
    std::size_t before = 0;
    const std::uint8_t* start = nullptr;
    const std::uint8_t* cursor = nullptr;
    const std::uint8_t* end = nullptr;
};

// A text as its length, a base-128 number, and its bytes. The IDs and
// timecodes of a block, of 8 to 32 characters, are copied as two words each
// way that overlap in the middle, without a call of the library's copy.
std::uint8_t* writeText(std::uint8_t* at, const std::string& text) {
    const std::size_t size = text.size();
    std::size_t length = size;
    // Seven bits go into each byte, and the top bit says that another follows: 300 becomes 0xAC
    // 0x02. Lengths up to 127 take one byte, and the do loop writes a zero byte for an empty text,
    // which textLength needs to find.
    do {
        std::uint8_t part = length & 0x7F;
        length >>= 7;
        if (length) part |= 0x80;
        *at++ = part;
    } while (length);
    const char* from = text.data();
    // For 11 characters the first copy fills bytes 0 to 7 and the second bytes 3 to 10. Below 8
    // the second copy would start before the text, so shorter ones take the general branch.
    if (size >= 8 && size <= 16) {
        std::memcpy(at, from, 8);
        std::memcpy(at + size - 8, from + size - 8, 8);
    } else if (size > 16 && size <= 32) {
        std::memcpy(at, from, 16);
        std::memcpy(at + size - 16, from + size - 16, 16);
    } else {
        std::memcpy(at, from, size);
    }
    return at + size;
}

template <typename Value>
std::uint8_t* writeValue(std::uint8_t* at, Value value) {
    std::memcpy(at, &value, sizeof value);
    return at + sizeof value;
}

}  // namespace

// Gives the place for a record of at most size bytes without claiming it: until finish is called,
// the next call returns the same place. A record that does not fit in the rest of the last chunk
// starts a new one, and that rest stays unused.
std::uint8_t* KeptMetadata::recordSpace(std::size_t size) {
    if (chunks.empty() || chunks.back().capacity - chunks.back().size < size) {
        // A record larger than kChunkBytes gets a chunk of just its own size, so a long text still
        // lies in one piece.
        const std::size_t capacity = size > kChunkBytes ? size : kChunkBytes;
        // new without parentheses leaves the bytes unset, which spares clearing a whole chunk;
        // only the part below size is ever read.
        chunks.push_back(Chunk{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[capacity]), 0, capacity});
    }
    return chunks.back().bytes.get() + chunks.back().size;
}

// Claims the bytes written from start, which must be what the latest recordSpace returned, because
// the size is added to the last chunk. byteCount grows by the same amount, so it equals Reader's
// offset after the last record.
void KeptMetadata::finish(const std::uint8_t* start, const std::uint8_t* end) {
    const auto size = static_cast<std::size_t>(end - start);
    chunks.back().size += size;
    byteCount += size;
}

void KeptMetadata::put(Tag tag) {
    std::uint8_t* at = recordSpace(1);
    *at = tag;
    finish(at, at + 1);
}

void KeptMetadata::putText(Tag tag, const std::string& text) {
    // Reserves for the longest possible length number, while finish claims what was used: a text
    // of 11 characters reserves 23 bytes and takes 13.
    std::uint8_t* const start = recordSpace(kRecordOverhead + text.size());
    std::uint8_t* at = start;
    *at++ = tag;
    finish(start, writeText(at, text));
}

void KeptMetadata::putByteAndText(Tag tag, std::uint8_t value, const std::string& text) {
    std::uint8_t* const start = recordSpace(kRecordOverhead + text.size());
    std::uint8_t* at = start;
    *at++ = tag;
    *at++ = value;
    finish(start, writeText(at, text));
}

template <typename Value>
void KeptMetadata::putValue(Tag tag, Value value) {
    // No length is stored. The type of value passed here must therefore be the one replay names
    // for the tag, such as float for kGain, or all later records would be read from the wrong
    // place.
    std::uint8_t* const start = recordSpace(1 + sizeof value);
    std::uint8_t* at = start;
    *at++ = tag;
    finish(start, writeValue(at, value));
}

// Keeps the ID itself; its track UID is looked up in the document at replay, not here.
void KeptMetadata::keepChannelBegin(const std::string& channelFormatId) {
    putText(kChannelBegin, channelFormatId);
}

void KeptMetadata::keepChannelEnd() {
    put(kChannelEnd);
}

void KeptMetadata::keepFailure(const AdmException& failure) {
    putByteAndText(kFailure, static_cast<std::uint8_t>(kindOf(failure)), failure.what());
}

void KeptMetadata::keepXmlError(const std::string& text) {
    putText(kXmlError, text);
}

// The argument is dropped, as replay passes the track UID it has found for the channel.
void KeptMetadata::onBlockBegin(std::string) {
    ++blocks;
    put(kBlockBegin);
}

void KeptMetadata::onRtime(std::string rtime) {
    putText(kRtime, rtime);
}

void KeptMetadata::onDuration(std::string duration) {
    putText(kDuration, duration);
}

void KeptMetadata::onParsedDuration(std::string duration, double seconds) {
    std::uint8_t* const start = recordSpace(kRecordOverhead + sizeof seconds + duration.size());
    std::uint8_t* at = start;
    *at++ = kParsedDuration;
    // The inner call runs first, so the seconds lie before the text, the order in which replay
    // reads them.
    finish(start, writeText(writeValue(at, seconds), duration));
}

void KeptMetadata::onPositionX(double value) {
    putValue(kPositionX, value);
}

void KeptMetadata::onPositionY(double value) {
    putValue(kPositionY, value);
}

void KeptMetadata::onPositionZ(double value) {
    putValue(kPositionZ, value);
}

void KeptMetadata::onSize(double value) {
    putValue(kSize, value);
}

void KeptMetadata::onElevation(bool enabled) {
    put(enabled ? kElevationOn : kElevationOff);
}

void KeptMetadata::onChannelLock(bool locked) {
    put(locked ? kChannelLocked : kChannelNotLocked);
}

void KeptMetadata::onZoneExclusion(std::uint32_t zoneIndex) {
    putValue(kZoneExclusion, zoneIndex);
}

void KeptMetadata::onDiffuse(bool diffuse) {
    put(diffuse ? kDiffuseOn : kDiffuseOff);
}

void KeptMetadata::onGain(float gain) {
    putValue(kGain, gain);
}

void KeptMetadata::onImportance(int importance) {
    putValue(kImportance, importance);
}

void KeptMetadata::onInterpolationLength(double seconds) {
    putValue(kInterpolationLength, seconds);
}

void KeptMetadata::onBlockEnd(const std::string& blockId) {
    putText(kBlockEnd, blockId);
}

void KeptMetadata::onFinding(AdmDocument& document, sphyr_storage::ValidationCode code, const std::string& message) {
    // Outside validation mode a finding is neither logged nor kept.
    if (!document.validationMode) return;
    putByteAndText(kFinding, static_cast<std::uint8_t>(code), message);
}

// Returns false as soon as progress.update does, leaving the remaining records unread. An
// exception kept by keepFailure is thrown from here, after the handler has received the records
// before it.
bool KeptMetadata::replay(AdmDocument& document, ParserEventHandler& handler,
                          sphyr_storage::CounterProgress& progress, const Logger& rootLogger) {
    // One more than the bytes, so that even nothing kept rises to the end.
    progress.setTotal(byteCount + 1);
    Reader<Chunk> in(chunks);
    std::string trackUid;
    std::string blockId;
    std::string lastBlockId;
    // A channel linked to no track UID reports nothing between its begin and end.
    bool skipping = false;
    while (!in.atEnd()) {
        // Every record's value is read, also in a channel that is skipped.
        const auto tag = static_cast<Tag>(in.byte());
        switch (tag) {
            case kXmlError:
                // Logged even while a channel is being skipped, since it does not depend on the
                // track UID.
                sphyr_storage::logMessage(rootLogger, kLogError, in.text());
                break;
            case kChannelBegin:
                trackUid = document.trackUidOfChannelFormat(in.text());
                skipping = trackUid.empty();
                // A channel without blocks then ends with an empty ID and not with the last one of
                // the channel before.
                lastBlockId.clear();
                handler.onObjectChannelBegin(trackUid);
                break;
            case kChannelEnd:
                handler.onObjectChannelEnd(lastBlockId);
                // Findings and failures recorded after this channel must reach the handler again,
                // even if the next channel has not begun.
                skipping = false;
                if (!progress.update(in.offset())) return false;
                break;
            case kBlockBegin:
                if (!skipping) handler.onBlockBegin(trackUid);
                break;
            case kRtime: {
                std::string rtime = in.text();
                if (!skipping) handler.onRtime(std::move(rtime));
                break;
            }
            case kDuration: {
                std::string duration = in.text();
                if (!skipping) handler.onDuration(std::move(duration));
                break;
            }
            case kParsedDuration: {
                const double seconds = in.value<double>();
                std::string duration = in.text();
                if (!skipping) handler.onParsedDuration(std::move(duration), seconds);
                break;
            }
            case kPositionX: {
                const double x = in.value<double>();
                if (!skipping) handler.onPositionX(x);
                break;
            }
            case kPositionY: {
                const double y = in.value<double>();
                if (!skipping) handler.onPositionY(y);
                break;
            }
            case kPositionZ: {
                const double z = in.value<double>();
                if (!skipping) handler.onPositionZ(z);
                break;
            }
            case kSize: {
                const double size = in.value<double>();
                if (!skipping) handler.onSize(size);
                break;
            }
            case kInterpolationLength: {
                const double seconds = in.value<double>();
                if (!skipping) handler.onInterpolationLength(seconds);
                break;
            }
            case kElevationOn:
            case kElevationOff:
                if (!skipping) handler.onElevation(tag == kElevationOn);
                break;
            case kChannelLocked:
            case kChannelNotLocked:
                if (!skipping) handler.onChannelLock(tag == kChannelLocked);
                break;
            case kDiffuseOn:
            case kDiffuseOff:
                if (!skipping) handler.onDiffuse(tag == kDiffuseOn);
                break;
            case kZoneExclusion: {
                const auto zoneIndex = in.value<std::uint32_t>();
                if (!skipping) handler.onZoneExclusion(zoneIndex);
                break;
            }
            case kGain: {
                const auto gain = in.value<float>();
                if (!skipping) handler.onGain(gain);
                break;
            }
            case kImportance: {
                const auto importance = in.value<int>();
                if (!skipping) handler.onImportance(importance);
                break;
            }
            case kBlockEnd: {
                in.textInto(blockId);
                // The ID has been read by now, so the cursor stands at the next record.
                // lastBlockId stays empty, and onObjectChannelEnd reports no block for this
                // channel.
                if (skipping) break;
                handler.onBlockEnd(blockId);
                // The next block's ID goes into the storage of the one before.
                lastBlockId.swap(blockId);
                if (!progress.update(in.offset())) return false;
                break;
            }
            case kFinding: {
                const auto code = static_cast<sphyr_storage::ValidationCode>(in.value<std::uint8_t>());
                const std::string message = in.text();
                if (!skipping) handler.onFinding(document, code, message);
                break;
            }
            case kFailure: {
                const std::uint8_t kind = in.value<std::uint8_t>();
                const std::string text = in.text();
                // A failure in a skipped channel is dropped and the replay goes on; in any other
                // place it ends the replay.
                if (!skipping) throwFailure(kind, text);
                break;
            }
        }
    }
    // The offsets reported above reach byteCount at most, so the total is reached only here, once
    // all records are through.
    return progress.update(byteCount + 1);
}

}  // namespace sphyr_storage_adm
