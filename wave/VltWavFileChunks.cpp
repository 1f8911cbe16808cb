// Chunk access of VltWavFile: a directory of the extra chunks built as the
// walk goes, whole-chunk reads, and chunk writing at the end of the file.

#include "wave/VltWavFile.h"

#include "wav.h"

#include <cstring>

namespace sphyr_storage {

// Kept here so that the class's header needs none of the library's declarations.
struct VltWavFile::ChunkRecords {
    // The chunk begun and not yet ended, ended before the header is completed.
    std::optional<wav_chunk_s> open;
    // The chunk ended last, with its header as written: ending it again
    // updates its header and its ds64 entry instead of adding another.
    std::optional<wav_chunk_s> ended;
};

VltWavFile::ChunkRecords* VltWavFile::newChunkRecords() {
    return new ChunkRecords();
}

void VltWavFile::ChunkRecordsDeleter::operator()(ChunkRecords* records) const {
    delete records;
}

namespace {

std::uint32_t codeOf(const char code[4]) {
    return WAV_CODE(static_cast<unsigned char>(code[0]), static_cast<unsigned char>(code[1]),
                    static_cast<unsigned char>(code[2]), static_cast<unsigned char>(code[3]));
}

VltWavFile::ChunkInfo infoOf(const wav_chunk_s& chunk) {
    VltWavFile::ChunkInfo info;
    for (int i = 0; i < 4; ++i) info.id[i] = static_cast<char>((chunk.id >> (8 * i)) & 0xFF);
    info.state = chunk.state;
    info.offset = chunk.offset;
    info.size = chunk.size;
    info.declaredSize = wav_chunk_declared_size(&chunk);
    return info;
}

// A library record for a chunk known only by its info; its header is taken
// to be unknown, so ending it always rewrites the header.
wav_chunk_s recordOf(const VltWavFile::ChunkInfo& info) {
    wav_chunk_s chunk = {};
    chunk.state = info.state;
    chunk.size = info.size;
    chunk.offset = info.offset;
    chunk.id = codeOf(info.id);
    chunk.header_size = UINT64_MAX;
    chunk.header_id = 0;
    return chunk;
}

// Whether a kept record holds the chunk that `info` describes.
bool holdsChunk(const std::optional<wav_chunk_s>& record, const VltWavFile::ChunkInfo& info) {
    return record && record->offset == info.offset && record->state == info.state;
}

}  // namespace

std::optional<VltWavFile::ChunkInfo> VltWavFile::findChunk(const char code[4]) {
    std::uint32_t wanted = codeOf(code);
    // lower_bound gives the first chunk of that code in file order.
    auto found = chunks_.lower_bound(wanted);
    if (found != chunks_.end() && found->first == wanted) return found->second;
    if (walkFinished_) return std::nullopt;

    wav_chunk_s previous = {};
    bool havePrevious = false;
    for (const auto& entry : chunks_) {
        if (!havePrevious || entry.second.offset > previous.offset) {
            previous = recordOf(entry.second);
            havePrevious = true;
        }
    }
    wav_chunk_s chunk = {};
    while (wav_next_chunk(state_.get(), havePrevious ? &previous : nullptr, &chunk) == 0) {
        ChunkInfo info = infoOf(chunk);
        chunks_.emplace(wav_chunk_id(&chunk), info);
        if (wav_chunk_id(&chunk) == wanted) return info;
        previous = chunk;
        havePrevious = true;
    }
    walkFinished_ = true;
    return std::nullopt;
}

std::int64_t VltWavFile::readChunk(const ChunkInfo& info, std::vector<char>& out, std::uint64_t maxSize) {
    out.clear();
    if (info.size > maxSize || info.size > static_cast<std::uint64_t>(INT64_MAX)) return kChunkTooLarge;
    out.assign(info.size, 0);
    wav_chunk_s chunk = recordOf(info);
    std::uint64_t read = 0;
    if (!info.state || wav_chunk_read(&chunk, out.data(), info.size, &read) != 0) throw FileException();
    // The payload is what was read, never padding.
    out.resize(static_cast<std::size_t>(read));
    return static_cast<std::int64_t>(read);
}

VltWavFile::ChunkInfo VltWavFile::dataChunk() const {
    return infoOf(*wav_data_chunk(state_.get()));
}

std::optional<std::uint64_t> VltWavFile::bytesPresentWhenCutShort(const ChunkInfo& info) const {
    // A chunk's size is its declared size bounded by the end of the RIFF form,
    // which is never past the end of the file.
    if (info.size >= info.declaredSize) return std::nullopt;
    return info.size;
}

std::int32_t VltWavFile::endOpenChunk() {
    if (!chunkRecords_->open) return 0;
    std::int32_t result = wav_chunk_close(state_.get(), &*chunkRecords_->open);
    chunkRecords_->ended = chunkRecords_->open;
    chunkRecords_->open.reset();
    return result;
}

wav_chunk_s* VltWavFile::endedChunkOf(const ChunkInfo& info) {
    if (!holdsChunk(chunkRecords_->ended, info)) return nullptr;
    chunkRecords_->ended->size = info.size;
    return &*chunkRecords_->ended;
}

std::optional<VltWavFile::ChunkInfo> VltWavFile::beginChunk(const char code[4]) {
    // A chunk still open would keep a header of size 0 behind the new one.
    if (endOpenChunk() != 0) return std::nullopt;
    markHeaderPending();
    wav_chunk_s chunk = {};
    chunk.id = codeOf(code);
    if (wav_chunk_begin(state_.get(), &chunk) != 0) return std::nullopt;
    chunkRecords_->open = chunk;
    return infoOf(chunk);
}

std::uint64_t VltWavFile::appendToChunk(ChunkInfo& info, const void* data, std::uint64_t count) {
    markHeaderPending();
    std::uint64_t written = 0;
    if (holdsChunk(chunkRecords_->open, info)) {
        if (wav_chunk_write(&*chunkRecords_->open, data, count, &written) != 0) throw FileException();
        info.size = chunkRecords_->open->size;
        return written;
    }
    wav_chunk_s record = recordOf(info);
    wav_chunk_s* chunk = endedChunkOf(info);
    if (!chunk) chunk = &record;
    if (!info.state || wav_chunk_write(chunk, data, count, &written) != 0) throw FileException();
    info.size += written;
    // A chunk that grew after it was ended is open again: its header is
    // rewritten when the next chunk is begun or the file is completed.
    if (written > 0 && info.state == state_.get() && !chunkRecords_->open) {
        chunkRecords_->open = *chunk;
        if (chunk != &record) chunkRecords_->ended.reset();
    }
    return written;
}

std::int32_t VltWavFile::endChunk(const ChunkInfo& info) {
    if (holdsChunk(chunkRecords_->open, info)) return endOpenChunk();
    if (!info.state) return -1;
    markHeaderPending();
    if (wav_chunk_s* ended = endedChunkOf(info)) return wav_chunk_close(info.state, ended);
    wav_chunk_s chunk = recordOf(info);
    return wav_chunk_close(info.state, &chunk);
}

std::optional<VltWavFile::ChunkInfo> VltWavFile::writeChunk(const char code[4], const void* data,
                                                            std::uint64_t count) {
    std::optional<ChunkInfo> info = beginChunk(code);
    if (!info) return std::nullopt;
    std::uint64_t written = 0;
    bool complete = wav_chunk_write(&*chunkRecords_->open, data, count, &written) == 0 && written == count;
    // Ended also after a short write, so that its header tells the bytes written.
    bool ended = endOpenChunk() == 0;
    if (!complete || !ended) return std::nullopt;
    info->size = count;
    return info;
}

}  // namespace sphyr_storage
