#pragma once

#include <sphyr_storage/Export.h>
#include <sphyr_storage/PrintmasterStorageDesc.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// The host's own description of a master: a caller fills it with beds,
// objects, rates and times to create a master, and an opened master hands out
// a read-only copy of its description in this form.
class SPHYR_API sphyr_storage_master_desc : public sphyr_storage::PrintmasterStorageDesc {
public:
    sphyr_storage_master_desc() = default;
    // A copy of another description's values, beds, objects and file names.
    explicit sphyr_storage_master_desc(const sphyr_storage::PrintmasterStorageDesc& source);
    ~sphyr_storage_master_desc() override;

    Bed& addBed(const std::string& name, const std::string& contentName);
    Object& addObject(std::uint32_t inputChannelId, std::uint32_t trackIndex, const std::string& name,
                      const std::string& contentName);
    void setSampleRate(double hertz) { sampleRate_ = hertz; }
    void setSampleFormat(std::uint32_t code) { sampleFormat_ = code; }
    void setVersion(const sphyr_storage::Version& version) { version_ = version; }
    void addFileName(const std::string& name) { fileNames_.push_back(name); }

    const char* getFileExtension() const override { return ".wav"; }
    std::uint64_t getStartSample() const override;
    std::uint64_t getLength() const override { return length_; }
    void setLength(std::uint64_t length) override { length_ = length; }
    double getFirstActionTime() const override { return firstActionTime_; }
    void setFirstActionTime(double seconds) override { firstActionTime_ = seconds; }
    double getStartTime() const override { return startTime_; }
    void setStartTime(double seconds) override { startTime_ = seconds; }
    std::uint32_t getFrameRate() const override { return frameRate_; }
    void setFrameRate(std::uint32_t code) override { frameRate_ = code; }
    sphyr_storage::Version getVersion() const override { return version_; }
    double getSampleRate() const override { return sampleRate_; }
    std::uint32_t getSampleFormat() const override { return sampleFormat_; }
    std::uint32_t getBitDepth() const override;
    sphyr_storage::TrimRecord& getTrimRecord(const int& trimId) override;
    void setTrimRecord(const int& trimId, const sphyr_storage::TrimRecord& record) override;
    // A host description is filled in memory; there is nothing to load.
    void load(const FileSystem::Path&, sphyr_storage::ProgressCallback, void*) override {}
    void completeLoad(const FileSystem::Path&, sphyr_storage::ProgressCallback, void*) override {}
    void release() override {}
    // The host keeps no vendor metadata of its own.
    sphyr_storage::VmetRecord* getVmetMetadata() override { return nullptr; }
    std::uint64_t getFileNameCount() const override { return fileNames_.size(); }
    const std::string& getFileName(std::uint64_t index) const override { return fileNames_[index]; }
    std::uint32_t getBedCount() const override { return static_cast<std::uint32_t>(beds_.size()); }
    std::uint32_t getObjectCount() const override { return static_cast<std::uint32_t>(objects_.size()); }
    const Bed* getBed(int index) const override;
    Bed* getBed(int index) override;
    const Object* getObject(int index) const override;
    Object* getObject(int index) override;

private:
    std::vector<std::unique_ptr<Bed>> beds_;
    std::vector<std::unique_ptr<Object>> objects_;
    double sampleRate_ = 48000.0;
    std::uint32_t sampleFormat_ = 3;
    sphyr_storage::Version version_;
    std::uint32_t frameRate_ = 1;  // 24 frames per second
    double firstActionTime_ = -1.0;
    double startTime_ = 0.0;
    std::uint64_t length_ = 0;
    std::map<int, sphyr_storage::TrimRecord> trims_;
    std::vector<std::string> fileNames_;
};
