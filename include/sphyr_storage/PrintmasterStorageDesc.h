#pragma once

#include <sphyr_storage/Export.h>
#include <sphyr_storage/FileSystem.h>
#include <sphyr_storage/Progress.h>

#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace sphyr_storage {

struct VmetRecord;

// Three numbers, compared and printed as major.minor.patch.
struct SPHYR_API Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;

    void clear() { major = minor = patch = 0; }
    bool operator==(const Version& other) const {
        return major == other.major && minor == other.minor && patch == other.patch;
    }
    bool operator!=(const Version& other) const { return !(*this == other); }
};

// One trim configuration as the host sees it; the host fills the defaults.
struct TrimRecord {
    std::uint8_t flag = 0;
    float centerTrim = 0.0f;
    float surroundTrim = 0.0f;
    float heightTrim = 0.0f;
    float overheadFloorBalance = 0.0f;  // front/back balance, -1..1
    float listenerBalance = 0.0f;       // front/back balance, -1..1
};

// The ADM validation code carried by an InvalidFormatException.
struct tag_admValidationResult;
using AdmValidationResultInfo = boost::error_info<tag_admValidationResult, std::uint8_t>;

// The host's description of a master. Slot order is fixed by the host.
class SPHYR_API PrintmasterStorageDesc {
public:
    class SPHYR_API BedChannel {
    public:
        BedChannel() = default;
        BedChannel(std::uint32_t inputChannelId, std::uint32_t bedChannelId, std::uint32_t trackIndex)
            : inputChannelId(inputChannelId), bedChannelId(bedChannelId), trackIndex(trackIndex) {}
        virtual ~BedChannel();

        std::uint32_t inputChannelId = 0;  // host channel number and id of its control stream
        std::uint32_t bedChannelId = 0;    // loudspeaker index within the bed
        std::uint32_t trackIndex = 0;      // 0-based track of the file
    };

    class SPHYR_API Bed {
    public:
        Bed(std::string name, std::string contentName)
            : name(std::move(name)), contentName(std::move(contentName)) {}
        virtual ~Bed();

        std::string name;
        std::string contentName;
        std::vector<std::shared_ptr<BedChannel>> channels;  // loudspeaker order as added
    };

    class SPHYR_API Object {
    public:
        Object(std::uint32_t inputChannelId, std::uint32_t trackIndex, std::string name, std::string contentName)
            : name(std::move(name)),
              contentName(std::move(contentName)),
              inputChannelId(inputChannelId),
              trackIndex(trackIndex) {}
        virtual ~Object();

        std::string name;
        std::string contentName;
        std::uint32_t inputChannelId = 0;
        std::uint32_t trackIndex = 0;
    };

    struct SPHYR_API Exception : virtual boost::exception, virtual std::exception {
        ~Exception() noexcept override;
    };
    // A file that is not a valid ADM BWF master; may carry AdmValidationResultInfo.
    struct SPHYR_API InvalidFormatException : Exception {
        ~InvalidFormatException() noexcept override;
    };
    // A file that does not exist, or a failure of the file while reading samples.
    struct SPHYR_API FileException : Exception {
        ~FileException() noexcept override;
    };

    virtual ~PrintmasterStorageDesc();

    virtual const char* getFileExtension() const = 0;
    virtual std::uint64_t getStartSample() const = 0;
    virtual std::uint64_t getLength() const = 0;
    virtual void setLength(std::uint64_t length) = 0;
    virtual double getFirstActionTime() const = 0;
    virtual void setFirstActionTime(double seconds) = 0;
    virtual double getStartTime() const = 0;
    virtual void setStartTime(double seconds) = 0;
    virtual std::uint32_t getFrameRate() const = 0;
    virtual void setFrameRate(std::uint32_t code) = 0;
    virtual Version getVersion() const = 0;
    virtual double getSampleRate() const = 0;
    virtual std::uint32_t getSampleFormat() const = 0;
    virtual std::uint32_t getBitDepth() const = 0;
    virtual TrimRecord& getTrimRecord(const int& trimId) = 0;
    virtual void setTrimRecord(const int& trimId, const TrimRecord& record) = 0;
    virtual void load(const FileSystem::Path& path, ProgressCallback progress, void* context) = 0;
    virtual void completeLoad(const FileSystem::Path& path, ProgressCallback progress, void* context) = 0;
    virtual void release() = 0;
    virtual VmetRecord* getVmetMetadata() = 0;
    virtual std::uint64_t getFileNameCount() const = 0;
    virtual const std::string& getFileName(std::uint64_t index) const = 0;
    virtual std::uint32_t getBedCount() const = 0;
    virtual std::uint32_t getObjectCount() const = 0;
    virtual const Bed* getBed(int index) const = 0;
    virtual Bed* getBed(int index) = 0;
    virtual const Object* getObject(int index) const = 0;
    virtual Object* getObject(int index) = 0;
};

// The error text of an out-of-range element index.
constexpr const char* kInvalidSubscriptMessage = "invalid vector<T> subscript";

}  // namespace sphyr_storage
