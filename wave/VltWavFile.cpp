#include "wave/VltWavFile.h"

#include "wav.h"

#include "storage/Log.h"
#include "storage/PathUtils.h"

#include <new>

namespace sphyr_storage {

namespace {

// Deleter for a stream that is not open: before octfile_open has succeeded, and again once close()
// has closed it.
void destroyStream(sphyr_storage_vlt_octfile_s* stream) {
    octfile_destroy(stream);
}

void closeAndDestroyStream(sphyr_storage_vlt_octfile_s* stream) {
    if (stream) octfile_close(stream);
    octfile_destroy(stream);
}

}  // namespace

void VltWavFile::StateDeleter::operator()(wav_state_s* state) const {
    wav_destroy(state);
}

// wav_alloc_buffer reports failure with 0, whereas wav_open reports success with 0.
SampleBuffer::SampleBuffer(std::uint64_t size) {
    if (wav_alloc_buffer(&buffer_, size) == 0) throw std::bad_alloc();
}

SampleBuffer::~SampleBuffer() {
    wav_free(buffer_);
}

// Does not return: it logs the text and throws FileException. failWithPath() does the same with
// the path appended, and the default branches of the constructors' switches rely on that to stop.
void VltWavFile::fail(const char* text) {
    logMessage(logger_, kLogError, [&](std::ostream& s) { s << text; });
    throw FileException();
}

void VltWavFile::failWithPath(const char* text) {
    logMessage(logger_, kLogError, [&](std::ostream& s) { s << text << pathText_; });
    throw FileException();
}

// Must run before octfile_open, so that the stream works through the file system chosen by the
// options. It is also where a failed allocation of the stream or the state turns into bad_alloc.
void VltWavFile::initStream() {
    if (!stream_ || !state_) throw std::bad_alloc();
    octfile_io_table(&stream_->buffered.io, &fileSys_);
}

VltWavFile::VltWavFile(sphyr_storage_sys_s* sys, const FileSystem::Path& path, std::uint32_t channels,
                       double sampleRate, std::uint32_t sampleFormat, const char* mode,
                       const filesystem::FileSysOptions& options)
    : options_(options),
      fileSys_(sphyr_storage_get_filesys_with_options(sys, options_)),
      stream_(nullptr, destroyStream),
      state_(wav_create()),
      channels_(channels),
      sampleRate_(sampleRate),
      sampleFormat_(sampleFormat),
      finalizePending_(true),
      logger_(sphyr_storage_get_logger(sys, "VltWavFile")),
      pathText_(FileSystem::genericPathString(path)),
      chunkRecords_(newChunkRecords()) {
    stream_.reset(octfile_create(static_cast<std::uint32_t>(options_.streamBufferSize)));
    initStream();

    wav_format_s format = {};
    format.rf64_allowed = 1;
    switch (sampleFormat) {
        case 1:
            format.bytes_per_sample = 4;
            format.is_float = 1;
            break;
        case 2:
            format.bytes_per_sample = 2;
            break;
        case 3:
            format.bytes_per_sample = 3;
            break;
        case 4:
            format.bytes_per_sample = 4;
            break;
        default:
            failWithPath("Unsupported sample format requested for file ");
    }
    if (channels > 0xFFFF) failWithPath("Unsupported channel count requested for file ");
    if (static_cast<std::uint64_t>(channels) * format.bytes_per_sample > 0xFFFF)
        failWithPath("Unsupported block align requested for file ");
    if (!(sampleRate >= 0.0 && sampleRate < 4294967296.0))
        failWithPath("Unsupported sample rate requested for file ");
    format.sample_rate = static_cast<std::uint32_t>(sampleRate);
    format.channels = channels;
    format.buffer_size = static_cast<std::uint32_t>(options_.blockSize);

    channelPointers_.resize(channels);
    sampleBuffer_ = std::make_unique<SampleBuffer>(format.buffer_size);

    if (!octfile_open(stream_.get(), path.c_str(), mode)) failWithPath("Failed to create ");
    stream_.get_deleter() = closeAndDestroyStream;
    if (wav_open(state_.get(), &stream_->positional, &format) != 0) failWithPath("Failed to create ");
}

VltWavFile::VltWavFile(sphyr_storage_sys_s* sys, const FileSystem::Path& path, const char* mode,
                       const filesystem::FileSysOptions& options)
    : options_(options),
      fileSys_(sphyr_storage_get_filesys_with_options(sys, options_)),
      stream_(nullptr, destroyStream),
      state_(wav_create()),
      logger_(sphyr_storage_get_logger(sys, "VltWavFile")),
      pathText_(FileSystem::genericPathString(path)),
      chunkRecords_(newChunkRecords()) {
    stream_.reset(octfile_create(static_cast<std::uint32_t>(options_.streamBufferSize)));
    initStream();
    if (!octfile_open(stream_.get(), path.c_str(), mode)) failWithPath("Failed to open ");
    stream_.get_deleter() = closeAndDestroyStream;

    wav_state_s* state = state_.get();
    wav_get_format(state)->buffer_size = static_cast<std::uint32_t>(options_.blockSize);
    const std::int32_t opened = wav_open(state, &stream_->positional, nullptr);
    // A header without one of its parts is logged with the library's text for the code.
    auto logMissingPart = [&] { logMessage(logger_, kLogError, std::string(wav_strerror(opened))); };
    switch (opened) {
        case 0:
            break;
        case WAV_NO_FMT:
            logMissingPart();
            throw MissingFmtChunkException();
        case WAV_NO_DATA:
            logMissingPart();
            throw MissingDataChunkException();
        case WAV_NOT_WAVE:
            logMissingPart();
            throw MissingWaveChunkException();
        case WAV_NOT_RIFF:
            logMissingPart();
            throw MissingRiffChunkException();
        default:
            failWithPath("Failed to open ");
    }

    const wav_format_s* format = wav_get_format(state);
    sampleRate_ = static_cast<double>(format->sample_rate);
    channels_ = format->channels;
    switch (format->bytes_per_sample) {
        case 2:
            sampleFormat_ = 2;
            break;
        case 3:
            sampleFormat_ = 3;
            break;
        case 4:
            sampleFormat_ = 4;
            break;
        default:
            failWithPath("Unsupported sample format in file ");
    }
    if (format->is_float) sampleFormat_ = 1;
    if (channels_ == 0) failWithPath("Unsupported channel count in file ");
    frameCount_ = wav_data_chunk(state)->size / (static_cast<std::uint64_t>(format->bytes_per_sample) * channels_);

    channelPointers_.resize(channels_);
    sampleBuffer_ = std::make_unique<SampleBuffer>(format->buffer_size);
}

VltWavFile::~VltWavFile() {
    close();
}

// May be called repeatedly, as the destructor does after an explicit close: the flag and the
// deleter record what is already done. A failed finalize is reported but not retried, and the
// stream is still closed. No transfer may follow, because run() needs the sample buffer released
// here.
std::int32_t VltWavFile::close() {
    std::int32_t result = 0;
    if (finalizePending_) {
        finalizePending_ = false;
        if (finalize() != 0) {
            logMessage(logger_, kLogError, [&](std::ostream& s) { s << "Failed to finalize " << pathText_; });
            result = -1;
        }
    }
    chunks_.clear();
    sampleBuffer_.reset();
    if (stream_ && stream_.get_deleter() == closeAndDestroyStream) {
        // Switched back before closing, so the stream is not closed a second time even if this
        // close fails. The stream object itself lives on until the member is destroyed.
        stream_.get_deleter() = destroyStream;
        if (octfile_close(stream_.get()) != 0) {
            logMessage(logger_, kLogError, [&](std::ostream& s) { s << "Failed to close " << pathText_; });
            result = -1;
        }
    }
    return result;
}

// Ends an open chunk first, then finalizes the header. The second step runs even if the first
// fails, and either failure gives -1.
std::int32_t VltWavFile::finalize() {
    std::int32_t ended = endOpenChunk();
    std::int32_t finalized = wav_finalize(state_.get());
    return ended == 0 && finalized == 0 ? 0 : -1;
}

void VltWavFile::markHeaderPending() {
    finalizePending_ = true;
}

// Returns the requested frame itself, not a position read back from the state.
std::uint64_t VltWavFile::setPosition(std::uint64_t frame) {
    wav_set_position(state_.get(), frame);
    return frame;
}

// Expects channelPointers_ to be filled already for the channels in use. Returns the number of
// frames the WAV layer reports as done, and throws if it reports an error.
std::uint64_t VltWavFile::run(bool writing, std::uint64_t channelCount, std::uint64_t count,
                              std::uint32_t memoryFormat) {
    // Set before the write, so that a write failing part way still leaves the header to be
    // finalized.
    if (writing) markHeaderPending();
    wav_frames_s frames;
    frames.channel_count = channelCount < channels_ ? static_cast<std::uint32_t>(channelCount) : channels_;
    frames.stride = 1;
    frames.format = memoryFormat;
    frames.channels = channelPointers_.data();
    std::uint64_t done = 0;
    std::int32_t result = writing ? wav_write_frames(state_.get(), &frames, count, sampleBuffer_->get(), &done)
                                  : wav_read_frames(state_.get(), &frames, count, sampleBuffer_->get(), &done);
    if (result != 0) fail(writing ? "Error on write" : "Error on read");
    return done;
}

template <typename T>
std::uint64_t VltWavFile::transfer(bool writing, T* const* channels, std::uint64_t channelCount, std::uint64_t offset,
                                   std::uint64_t count, std::uint32_t memoryFormat) {
    // The same limit as in run(), so the entries filled here are those it passes on. The offset
    // counts samples of T, not bytes, and the cast lets const input from writeFrames() share the
    // untyped pointer table.
    std::uint64_t usable = channelCount < channels_ ? channelCount : channels_;
    for (std::uint64_t c = 0; c < usable; ++c)
        channelPointers_[c] = const_cast<void*>(static_cast<const void*>(channels[c] + offset));
    return run(writing, channelCount, count, memoryFormat);
}

template <typename T>
std::uint64_t VltWavFile::transferPlanar(bool writing, T* buffer, std::uint64_t count, std::uint32_t memoryFormat) {
    // The count is also the distance between planes: with a count of 512, channel 1 starts at
    // element 512. The buffer must hold channels_ * count elements, and a shorter transfer does
    // not move the planes closer.
    for (std::uint32_t c = 0; c < channels_; ++c) channelPointers_[c] = buffer + c * count;
    return run(writing, channels_, count, memoryFormat);
}

std::uint64_t VltWavFile::readChannels(std::int32_t* const* channels, std::uint64_t count) {
    return transfer(false, channels, channels_, 0, count, WAV_MEM_INT32_ALT);
}
std::uint64_t VltWavFile::readChannels(float* const* channels, std::uint64_t count) {
    return transfer(false, channels, channels_, 0, count, WAV_MEM_FLOAT);
}
std::uint64_t VltWavFile::readPlanar(std::int32_t* buffer, std::uint64_t count) {
    return transferPlanar(false, buffer, count, WAV_MEM_INT32_ALT);
}
std::uint64_t VltWavFile::readPlanar(float* buffer, std::uint64_t count) {
    return transferPlanar(false, buffer, count, WAV_MEM_FLOAT);
}
std::uint64_t VltWavFile::writeChannels(std::int32_t* const* channels, std::uint64_t count) {
    return transfer(true, channels, channels_, 0, count, WAV_MEM_INT32_ALT);
}
std::uint64_t VltWavFile::writeChannels(float* const* channels, std::uint64_t count) {
    return transfer(true, channels, channels_, 0, count, WAV_MEM_FLOAT);
}
std::uint64_t VltWavFile::writePlanar(std::int32_t* buffer, std::uint64_t count) {
    return transferPlanar(true, buffer, count, WAV_MEM_INT32_ALT);
}
std::uint64_t VltWavFile::writePlanar(float* buffer, std::uint64_t count) {
    return transferPlanar(true, buffer, count, WAV_MEM_FLOAT);
}

template <typename T>
std::uint64_t VltWavFile::transferFrames(bool writing, T* const* channels, std::uint64_t channelCount,
                                         std::uint64_t frameCapacity, std::uint64_t offset, std::uint64_t count,
                                         std::uint32_t memoryFormat) {
    // Zeroing the count first matters: when the offset exceeds the capacity, the unsigned
    // subtraction below wraps to a huge value, which a count of 0 cannot exceed. With capacity
    // 1024, offset 1000 and count 100, 24 frames remain.
    if (offset >= frameCapacity) count = 0;
    if (count > frameCapacity - offset) count = frameCapacity - offset;
    // With nothing to transfer the offset becomes 0, so no pointer is formed beyond a channel's
    // buffer.
    return transfer(writing, channels, channelCount, count ? offset : 0, count, memoryFormat);
}

std::uint64_t VltWavFile::readFrames(std::int32_t* const* channels, std::uint64_t channelCount,
                                     std::uint64_t frameCapacity, std::uint64_t offset, std::uint64_t count) {
    return transferFrames(false, channels, channelCount, frameCapacity, offset, count, WAV_MEM_INT32_ALT);
}
std::uint64_t VltWavFile::readFrames(float* const* channels, std::uint64_t channelCount, std::uint64_t frameCapacity,
                                     std::uint64_t offset, std::uint64_t count) {
    return transferFrames(false, channels, channelCount, frameCapacity, offset, count, WAV_MEM_FLOAT);
}
std::uint64_t VltWavFile::writeFrames(const std::int32_t* const* channels, std::uint64_t channelCount,
                                      std::uint64_t frameCapacity, std::uint64_t offset, std::uint64_t count) {
    return transferFrames(true, channels, channelCount, frameCapacity, offset, count, WAV_MEM_INT32_ALT);
}
std::uint64_t VltWavFile::writeFrames(const float* const* channels, std::uint64_t channelCount,
                                      std::uint64_t frameCapacity, std::uint64_t offset, std::uint64_t count) {
    return transferFrames(true, channels, channelCount, frameCapacity, offset, count, WAV_MEM_FLOAT);
}

// Finalizes before flushing, so that header changes reach the file too. Unlike close(), a failed
// finalize stays pending and is tried again next time; the stream is flushed in either case.
std::int32_t VltWavFile::flush() {
    std::int32_t result = 0;
    if (finalizePending_) {
        if (finalize() == 0) {
            finalizePending_ = false;
        } else {
            logMessage(logger_, kLogError, [&](std::ostream& s) { s << "Failed to finalize " << pathText_; });
            result = -1;
        }
    }
    if (octfile_flush(stream_.get()) != 0) result = -1;
    return result;
}

FileSystem::File* VltWavFile::getFile() {
    // The caller can move the position of the file it receives, so the stream must stop relying on
    // the position it remembers.
    stream_->buffered.handle_position_known = 0;
    return octfile_io_file(stream_->buffered.handle);
}

}  // namespace sphyr_storage
