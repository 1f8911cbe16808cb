/*
 * Builds WAVE files in memory byte by byte and runs the wav_ functions over them without touching
 * a disk. The append helpers write little-endian fields that the payload functions and WavBuilder
 * assemble into a file, and the At helpers read such fields back. WavFile holds the file table,
 * the stream and the state together: open() or create() must come first, and contents() then gives
 * the bytes for comparison.
 */
#pragma once

#include "MemoryFileTable.h"

#include "wave/wav.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace sphyr_test {

using Bytes = std::vector<std::uint8_t>;

// Keeps only the low 16 bits of `v`, low byte first, so 0xFFFE becomes FE FF; appendU32 relies on
// this when it passes its upper half.
inline void appendU16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void appendU32(Bytes& b, std::uint32_t v) {
    appendU16(b, v & 0xFFFF);
    appendU16(b, v >> 16);
}
inline void appendU64(Bytes& b, std::uint64_t v) {
    appendU32(b, static_cast<std::uint32_t>(v));
    appendU32(b, static_cast<std::uint32_t>(v >> 32));
}
// Grows the vector and copies into it: GCC 12 at -O3 mistakes an insert into a
// vector of a few bytes for an overflow.
inline void appendBytes(Bytes& b, const std::uint8_t* data, std::size_t count) {
    // The old size is taken before the resize and b.data() after it, because growing may move the
    // storage; `data` must therefore not point into `b`. An empty payload may have a null data(),
    // which memcpy must not get.
    const std::size_t at = b.size();
    b.resize(at + count);
    if (count) std::memcpy(b.data() + at, data, count);
}
inline void appendText(Bytes& b, const char* text) {
    appendBytes(b, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}
inline std::uint32_t u32At(const Bytes& b, std::size_t at) {
    // The top byte is cast before its shift, since 0x80 or more shifted by 24 does not fit a
    // signed int. Nothing checks the range: `at` + 3 must lie inside `b`.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline std::uint64_t u64At(const Bytes& b, std::size_t at) {
    return u32At(b, at) | static_cast<std::uint64_t>(u32At(b, at + 4)) << 32;
}
inline std::string textAt(const Bytes& b, std::size_t at, std::size_t count = 4) {
    return std::string(b.begin() + at, b.begin() + at + count);
}

// A `fmt ` payload: tag, channels, rate, bits (block align and byte rate derived).
inline Bytes fmtPayload(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits) {
    Bytes b;
    // Bits round up to whole bytes: 2 channels of 20 bits give 2 * (27 / 8) = 6.
    std::uint32_t align = channels * ((bits + 7) / 8);
    appendU16(b, tag);
    appendU16(b, channels);
    appendU32(b, rate);
    appendU32(b, rate * align);
    appendU16(b, align);
    appendU16(b, bits);
    return b;
}

// An extensible `fmt ` payload with the sub-format tag `subTag`.
inline Bytes extensibleFmt(std::uint32_t subTag, std::uint32_t channels, std::uint32_t bits, std::uint32_t validBits,
                           std::uint32_t extensionSize = 22) {
    Bytes b = fmtPayload(0xFFFE, channels, 48000, bits);
    static const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // `extensionSize` is only the number written; the 22 bytes after it (2 + 4 + 2 + 14) are
    // appended whatever it says, so a test can declare a wrong size.
    appendU16(b, extensionSize);
    appendU16(b, validBits);
    appendU32(b, 3);
    appendU16(b, subTag);
    appendBytes(b, tail, sizeof tail);
    return b;
}

// Builds a RIFF-style file chunk by chunk; the header size is file size - 8
// unless given.
struct WavBuilder {
    explicit WavBuilder(const char* riff = "RIFF", const char* wave = "WAVE") {
        appendText(bytes, riff);
        appendU32(bytes, 0);
        appendText(bytes, wave);
    }
    WavBuilder& chunk(const char* id, const Bytes& payload, bool pad = true) {
        return chunkWithSize(id, static_cast<std::uint32_t>(payload.size()), payload, pad);
    }
    // `size` is written as given and may disagree with the payload. Padding follows the payload's
    // real length: 3 bytes take 8 + 3 + 1 = 12.
    WavBuilder& chunkWithSize(const char* id, std::uint32_t size, const Bytes& payload, bool pad = true) {
        appendText(bytes, id);
        appendU32(bytes, size);
        appendBytes(bytes, payload.data(), payload.size());
        if (pad && (payload.size() & 1)) bytes.push_back(0);
        return *this;
    }
    // Patches a copy, so more chunks can be added and build() called again. A 44-byte file gets
    // 36; the 64-bit parameter lets 0xFFFFFFFF be passed without meaning "not given".
    Bytes build(std::int64_t riffSize = -1) const {
        Bytes out = bytes;
        std::uint32_t size =
            riffSize < 0 ? static_cast<std::uint32_t>(out.size() - 8) : static_cast<std::uint32_t>(riffSize);
        for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        return out;
    }
    Bytes bytes;
};

// A state of wav_create, destroyed with its holder.
struct StateDeleter {
    void operator()(wav_state_s* state) const { wav_destroy(state); }
};
using OwnedState = std::unique_ptr<wav_state_s, StateDeleter>;

// A WAVE state over an in-memory file.
struct WavFile {
    WavFile() = default;
    // Runs before the members are destroyed, so the stream and table still exist while the state
    // goes.
    ~WavFile() { wav_destroy(state); }
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    MemoryFileTable files;
    std::unique_ptr<MemoryStream> stream;
    wav_state_s* state = nullptr;
    std::int32_t result = 0;

    // Reads `bytes` as a file.
    std::int32_t open(const Bytes& bytes, std::uint32_t bufferSize = 4096) {
        files.put("f", bytes);
        stream = std::make_unique<MemoryStream>(files, "f", "rb", 64);
        if (!renew()) return result = -1;
        // Set before wav_open, which gets no format here to carry the buffer size.
        wav_get_format(state)->buffer_size = bufferSize;
        return result = wav_open(state, stream->io(), nullptr);
    }
    // Starts a new file.
    std::int32_t create(const wav_format_s& format, std::uint32_t streamBuffer = 4096) {
        stream = std::make_unique<MemoryStream>(files, "f", "w+b", streamBuffer);
        if (!renew()) return result = -1;
        return result = wav_open(state, stream->io(), &format);
    }
    // The file as it is after writing back the stream's buffer.
    Bytes contents() {
        octfile_flush(stream->stream);
        return files.contents("f");
    }

private:
    bool renew() {
        wav_destroy(state);
        // Stored even when null, so the destructor never sees the pointer just destroyed.
        state = wav_create();
        return state != nullptr;
    }
};

inline wav_format_s pcmFormat(std::uint32_t channels, std::uint32_t bytesPerSample, std::uint32_t rf64 = 1,
                              std::uint32_t bufferSize = 4096) {
    // Value-initialised, so fields not set below are zero.
    wav_format_s f{};
    f.sample_rate = 48000;
    f.channels = channels;
    f.bytes_per_sample = bytesPerSample;
    f.rf64_allowed = rf64;
    f.buffer_size = bufferSize;
    return f;
}

}  // namespace sphyr_test
