#pragma once

#include <sphyr_storage/AudioStorage.h>
#include <sphyr_storage/FileSystem.h>
#include <sphyr_storage/Host.h>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The C library under the class (wave/wav.h, wave/octfile.h), named here only.
struct wav_state_s;
struct wav_chunk_s;
struct sphyr_storage_vlt_octfile_s;

namespace sphyr_storage {

// The library's conversion buffer for one file; sizes up to 256 bytes need
// none.
class SampleBuffer {
public:
    explicit SampleBuffer(std::uint64_t size);
    ~SampleBuffer();
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;

    void* get() const { return buffer_; }

private:
    void* buffer_ = nullptr;
};

// One RIFF/RF64 WAVE file opened ("rb") or created ("wb") through the host's
// file table: format, frame position, frame transfer in 32-bit integer or
// float form, header completion on flush and destruction, and extra chunks.
// Failures are logged on "VltWavFile" and thrown without text.
class VltWavFile : public AudioStorage {
public:
    // A malformed file at opening; none of these is an AudioStorage::FileException.
    struct MissingRiffChunkException : virtual std::exception {};
    struct MissingWaveChunkException : virtual std::exception {};
    struct MissingFmtChunkException : virtual std::exception {};
    struct MissingDataChunkException : virtual std::exception {};

    // One chunk of the file; valid as long as its VltWavFile.
    struct ChunkInfo {
        char id[5] = {};
        wav_state_s* state = nullptr;
        std::uint64_t offset = 0;        // first payload byte
        std::uint64_t size = 0;          // payload bytes without the pad byte
        std::uint64_t declaredSize = 0;  // as its header says; above size when the chunk is cut short

        std::uint64_t getOffset() const { return offset; }
        std::uint64_t getSize() const { return size; }
    };

    // Result of readChunk for a chunk larger than the caller's cap.
    static constexpr std::int64_t kChunkTooLarge = -1;

    // Creates a new file.
    VltWavFile(sphyr_storage_sys_s* sys, const FileSystem::Path& path, std::uint32_t channels, double sampleRate,
               std::uint32_t sampleFormat, const char* mode, const filesystem::FileSysOptions& options);
    // Opens an existing file.
    VltWavFile(sphyr_storage_sys_s* sys, const FileSystem::Path& path, const char* mode,
               const filesystem::FileSysOptions& options);
    ~VltWavFile() override;
    VltWavFile(const VltWavFile&) = delete;
    VltWavFile& operator=(const VltWavFile&) = delete;

    std::uint64_t setPosition(std::uint64_t frame) override;
    std::uint64_t readChannels(std::int32_t* const* channels, std::uint64_t count) override;
    std::uint64_t readChannels(float* const* channels, std::uint64_t count) override;
    std::uint64_t readPlanar(std::int32_t* buffer, std::uint64_t count) override;
    std::uint64_t readPlanar(float* buffer, std::uint64_t count) override;
    std::uint64_t writeChannels(std::int32_t* const* channels, std::uint64_t count) override;
    std::uint64_t writeChannels(float* const* channels, std::uint64_t count) override;
    std::uint64_t writePlanar(std::int32_t* buffer, std::uint64_t count) override;
    std::uint64_t writePlanar(float* buffer, std::uint64_t count) override;
    // Completes the header when needed, then flushes the stream; 0 or -1.
    std::int32_t flush() override;
    // Completes the header when needed and closes the file, logging what
    // failed; 0 or -1. The file can do nothing more afterwards. The destructor
    // closes a file that was not closed, but can only log a failure.
    std::int32_t close();
    std::uint64_t getFrameCount() const override { return frameCount_; }
    double getSampleRate() const override { return sampleRate_; }
    std::uint32_t getSampleFormat() const override { return sampleFormat_; }
    std::uint32_t getChannelCount() const override { return channels_; }

    // Transfers with a frame offset into the caller's arrays: `channelCount`
    // arrays (at least the file's channel count) of `frameCapacity` frames;
    // the count is cut to what fits after `offset`.
    std::uint64_t readFrames(std::int32_t* const* channels, std::uint64_t channelCount, std::uint64_t frameCapacity,
                             std::uint64_t offset, std::uint64_t count);
    std::uint64_t readFrames(float* const* channels, std::uint64_t channelCount, std::uint64_t frameCapacity,
                             std::uint64_t offset, std::uint64_t count);
    std::uint64_t writeFrames(const std::int32_t* const* channels, std::uint64_t channelCount,
                              std::uint64_t frameCapacity, std::uint64_t offset, std::uint64_t count);
    std::uint64_t writeFrames(const float* const* channels, std::uint64_t channelCount, std::uint64_t frameCapacity,
                              std::uint64_t offset, std::uint64_t count);

    // The first chunk with this code other than `fmt ` and `data`.
    std::optional<ChunkInfo> findChunk(const char code[4]);
    // The whole payload into `out`; the bytes read, or kChunkTooLarge (out
    // left empty) when the chunk is larger than `maxSize`.
    std::int64_t readChunk(const ChunkInfo& info, std::vector<char>& out, std::uint64_t maxSize);
    // The `data` chunk of a file opened for reading.
    ChunkInfo dataChunk() const;
    // The payload bytes the file holds of a chunk whose declared payload runs
    // past the end of the file, or of the RIFF form its header declares;
    // absent when the file holds all of it.
    std::optional<std::uint64_t> bytesPresentWhenCutShort(const ChunkInfo& info) const;
    // Starts a chunk at the end of the file (completing `data` first).
    std::optional<ChunkInfo> beginChunk(const char code[4]);
    // Appends to a begun chunk; the bytes written (fewer at the RIFF size limit).
    std::uint64_t appendToChunk(ChunkInfo& info, const void* data, std::uint64_t count);
    // Completes a chunk: pad byte and header size; 0 or -1.
    std::int32_t endChunk(const ChunkInfo& info);
    // Begin, append everything, end; absent unless all of it succeeded.
    std::optional<ChunkInfo> writeChunk(const char code[4], const void* data, std::uint64_t count);

    // The open host file, for readers of chunk payloads in place. The stream
    // seeks before its next transfer, so moving the file's position does not
    // disturb it; readers put the position back all the same.
    FileSystem::File* getFile();

private:
    using StreamDeleter = void (*)(sphyr_storage_vlt_octfile_s*);
    struct StateDeleter {
        void operator()(wav_state_s* state) const;
    };
    // The library's records of the chunks being written (VltWavFileChunks.cpp).
    struct ChunkRecords;
    struct ChunkRecordsDeleter {
        void operator()(ChunkRecords* records) const;
    };
    static ChunkRecords* newChunkRecords();

    // Moves frames between the file and the arrays in channelPointers_.
    std::uint64_t run(bool writing, std::uint64_t channelCount, std::uint64_t count, std::uint32_t memoryFormat);
    template <typename T>
    std::uint64_t transfer(bool writing, T* const* channels, std::uint64_t channelCount, std::uint64_t offset,
                           std::uint64_t count, std::uint32_t memoryFormat);
    template <typename T>
    std::uint64_t transferFrames(bool writing, T* const* channels, std::uint64_t channelCount,
                                 std::uint64_t frameCapacity, std::uint64_t offset, std::uint64_t count,
                                 std::uint32_t memoryFormat);
    template <typename T>
    std::uint64_t transferPlanar(bool writing, T* buffer, std::uint64_t count, std::uint32_t memoryFormat);
    [[noreturn]] void fail(const char* text);
    [[noreturn]] void failWithPath(const char* text);
    void initStream();
    std::int32_t endOpenChunk();
    wav_chunk_s* endedChunkOf(const ChunkInfo& info);
    std::int32_t finalize();
    void markHeaderPending();

    filesystem::FileSysOptions options_;
    FileSystem::FileSys fileSys_;
    std::unique_ptr<sphyr_storage_vlt_octfile_s, StreamDeleter> stream_;
    std::unique_ptr<wav_state_s, StateDeleter> state_;
    std::uint32_t channels_ = 0;
    double sampleRate_ = 0;
    std::uint64_t frameCount_ = 0;
    std::uint32_t sampleFormat_ = 0;
    bool finalizePending_ = false;
    std::vector<void*> channelPointers_;
    std::unique_ptr<SampleBuffer> sampleBuffer_;
    Logger logger_;
    std::multimap<std::uint32_t, ChunkInfo> chunks_;
    std::string pathText_;
    std::unique_ptr<ChunkRecords, ChunkRecordsDeleter> chunkRecords_;
    // The chunk walk has reached the end of the file.
    bool walkFinished_ = false;
};

}  // namespace sphyr_storage
