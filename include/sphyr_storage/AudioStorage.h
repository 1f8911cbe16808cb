#pragma once

#include <sphyr_storage/Export.h>

#include <cstdint>
#include <exception>

namespace sphyr_storage {

// An open audio file: format queries, frame position, and frame transfer
// between the file and per-channel (or planar) sample arrays. Slot order is
// fixed by the host.
class SPHYR_API AudioStorage {
public:
    // Any I/O or format failure of an audio file; carries no text (the message
    // is logged before the throw).
    struct SPHYR_API FileException : virtual std::exception {
        ~FileException() noexcept override;
    };

    virtual ~AudioStorage();

    virtual std::uint64_t setPosition(std::uint64_t frame) = 0;
    virtual std::uint64_t readChannels(std::int32_t* const* channels, std::uint64_t count) = 0;
    virtual std::uint64_t readChannels(float* const* channels, std::uint64_t count) = 0;
    virtual std::uint64_t readPlanar(std::int32_t* buffer, std::uint64_t count) = 0;
    virtual std::uint64_t readPlanar(float* buffer, std::uint64_t count) = 0;
    virtual std::uint64_t writeChannels(std::int32_t* const* channels, std::uint64_t count) = 0;
    virtual std::uint64_t writeChannels(float* const* channels, std::uint64_t count) = 0;
    virtual std::uint64_t writePlanar(std::int32_t* buffer, std::uint64_t count) = 0;
    virtual std::uint64_t writePlanar(float* buffer, std::uint64_t count) = 0;
    virtual std::int32_t flush() = 0;
    virtual std::uint64_t getFrameCount() const = 0;
    virtual double getSampleRate() const = 0;
    virtual std::uint32_t getSampleFormat() const = 0;
    virtual std::uint32_t getChannelCount() const = 0;
};

}  // namespace sphyr_storage
