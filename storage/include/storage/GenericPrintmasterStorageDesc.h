#pragma once

#include <sphyr_storage/PrintmasterStorageDesc.h>

#include "storage/VmetRecord.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sphyr_storage {

// A master's description held in memory: elements, audio format, times, trim
// records, the vendor metadata and file names. Descriptions that read a file
// derive from it, fill the protected members and override load.
class GenericPrintmasterStorageDesc : public PrintmasterStorageDesc {
public:
    // Trim id of each vendor trim configuration in configuration order; the
    // mapping is its own inverse.
    static constexpr std::array<int, VMET_TRIM_CONFIG_COUNT> trimIdOrder = {0, 3, 6, 1, 4, 7, 2, 5, 8};

    GenericPrintmasterStorageDesc(std::uint32_t frameRate, double firstActionTime, double startTime,
                                  double sampleRate, std::uint32_t sampleFormat);
    ~GenericPrintmasterStorageDesc() override;

    const char* getFileExtension() const override;
    std::uint64_t getStartSample() const override;
    std::uint64_t getLength() const override;
    void setLength(std::uint64_t length) override;
    double getFirstActionTime() const override;
    void setFirstActionTime(double seconds) override;
    double getStartTime() const override;
    void setStartTime(double seconds) override;
    std::uint32_t getFrameRate() const override;
    void setFrameRate(std::uint32_t code) override;
    Version getVersion() const override;
    double getSampleRate() const override;
    std::uint32_t getSampleFormat() const override;
    std::uint32_t getBitDepth() const override;
    // A trim id without a record gets one with the host's defaults, stored for later calls.
    TrimRecord& getTrimRecord(const int& trimId) override;
    void setTrimRecord(const int& trimId, const TrimRecord& record) override;
    // A description in memory has no file to load: load and completeLoad throw
    // PrintmasterStorageDesc::Exception; release does nothing.
    void load(const FileSystem::Path& path, ProgressCallback progress, void* context) override;
    void completeLoad(const FileSystem::Path& path, ProgressCallback progress, void* context) override;
    void release() override;
    VmetRecord* getVmetMetadata() override;
    std::uint64_t getFileNameCount() const override;
    const std::string& getFileName(std::uint64_t index) const override;
    std::uint32_t getBedCount() const override;
    std::uint32_t getObjectCount() const override;
    // An index outside the list throws std::out_of_range.
    const Bed* getBed(int index) const override;
    Bed* getBed(int index) override;
    const Object* getObject(int index) const override;
    Object* getObject(int index) override;

    // The vendor record's nine trim configurations into the trim records.
    void loadTrims();
    // The trim records (the host's defaults for ids without one) into the vendor record.
    void storeTrims();

protected:
    std::vector<std::unique_ptr<Bed>> beds;
    std::vector<std::unique_ptr<Object>> objects;
    double sampleRate;
    std::uint32_t sampleFormat;
    Version version;
    std::uint32_t frameRate;
    double firstActionTime;  // seconds; -1.0 when unset
    double startTime;
    std::uint64_t length = 0;
    VmetRecord vmetRecord;
    std::map<int, TrimRecord> trims;
    std::vector<std::string> fileNames;
};

}  // namespace sphyr_storage
