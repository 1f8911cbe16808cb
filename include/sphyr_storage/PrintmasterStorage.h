/*
 * Sets out the contract by which sample blocks and timed control events pass between a master and
 * its caller. Reading fills a caller's buffer and hands events to a callback, while writing takes
 * both as arguments of one call. Overloads for int and float samples share the same names. Errors
 * have their own exception family, whose common base can carry boost error info.
 */
#pragma once

#include <sphyr_storage/Export.h>
#include <sphyr_storage/InputControlEvent.h>
#include <sphyr_storage/Progress.h>

#include <boost/exception/exception.hpp>
#include <boost/function.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace sphyr_storage {

class PrintmasterStorageDesc;

// The host's block of per-channel sample arrays: channel c, frame f is at
// channels[c][f].
template <typename T>
struct MultiChannelBuffer {
    std::uint64_t channelCount = 0;
    std::uint64_t frameCount = 0;
    // The struct has no destructor and frees nothing, so the arrays belong to whoever set the
    // pointers. A copy of the struct refers to the same samples.
    T** channels = nullptr;
};

// Receives the control events of seek and readData; may be empty.
using EventCallback = boost::function<void(const InputControlEvent&)>;

// The host's master interface. Slot order is fixed by the host.
class SPHYR_API PrintmasterStorage {
public:
    // The underlying type matches FactoryOptions::accessMode, which holds such a value as a plain
    // 32-bit number. The value 1 has no enumerator here.
    enum AccessMode : std::uint32_t {
        kReadOnly = 0,
        kWriteOnly = 2,
    };

    // Unrelated to PrintmasterStorageDesc::Exception: the two share just the boost and std bases,
    // so a handler for one does not catch the other. Virtual inheritance keeps a single
    // std::exception base, without which catching by that type could become ambiguous.
    struct SPHYR_API Exception : virtual boost::exception, virtual std::exception {
        ~Exception() noexcept override;
    };
    struct SPHYR_API FileIoException : Exception {
        ~FileIoException() noexcept override;
    };
    struct SPHYR_API InvalidPunchPointException : Exception {
        ~InvalidPunchPointException() noexcept override;
    };
    struct SPHYR_API InvalidSampleFormatException : Exception {
        ~InvalidSampleFormatException() noexcept override;
    };
    struct SPHYR_API InvalidVersionException : Exception {
        ~InvalidVersionException() noexcept override;
    };
    struct SPHYR_API RuntimeException : Exception {
        ~RuntimeException() noexcept override;
    };

    virtual ~PrintmasterStorage();

    virtual std::shared_ptr<PrintmasterStorageDesc> getDesc() = 0;
    virtual std::uint64_t seek(std::uint64_t samplePosition, EventCallback onEvent) = 0;
    // The element type of the buffer picks the overload. The buffer is not const here because
    // samples are stored through it.
    virtual std::uint64_t readData(std::uint64_t bufferOffset, std::uint64_t count, MultiChannelBuffer<int>& buffer,
                                   EventCallback onEvent) = 0;
    virtual std::uint64_t readData(std::uint64_t bufferOffset, std::uint64_t count,
                                   MultiChannelBuffer<float>& buffer, EventCallback onEvent) = 0;
    virtual std::uint64_t getEventCount() = 0;
    virtual std::uint64_t getEventCountInWindow(std::uint64_t count) = 0;
    virtual std::uint64_t getObjectEventCounts(std::uint64_t count) = 0;
    virtual std::uint64_t getSamplesToNextEvent(bool descriptionObjectsOnly) = 0;
    virtual std::uint64_t writeData(std::uint64_t bufferOffset, std::uint64_t count,
                                    const MultiChannelBuffer<int>& buffer,
                                    const std::vector<InputControlEvent>& events) = 0;
    virtual std::uint64_t writeData(std::uint64_t bufferOffset, std::uint64_t count,
                                    const MultiChannelBuffer<float>& buffer,
                                    const std::vector<InputControlEvent>& events) = 0;
    virtual void writeSync(ProgressCallback progress, void* context) = 0;
    virtual std::uint64_t getSamplePosition() = 0;
    virtual std::uint64_t getSampleCount() = 0;
    virtual std::uint64_t getTotalSampleCount() = 0;
    virtual bool setArmed(bool armed) = 0;
    virtual bool getStaticControl(InputControlEvent& event) = 0;
    virtual void setStaticControl(const InputControlEvent& event) = 0;
};

}  // namespace sphyr_storage
