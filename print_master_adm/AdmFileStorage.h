#pragma once

#include "AdmFileStorageDesc.h"

#include "storage/GenericPrintmasterStorage.h"
#include "wave/VltWavFile.h"

#include <sphyr_storage/PrintmasterStorageFactory.h>

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace sphyr_storage_adm {
class AdmXmlWriter;
struct AdmContentInfo;
}  // namespace sphyr_storage_adm

namespace sphyr_storage {

// The ADM BWF master storage. The reading constructor opens a loaded file and
// turns its ADM block formats into control streams; seek and readData play
// samples and events back. The recording constructor takes the host's
// description; setArmed and writeData write samples into a lazily created
// WAVE file and events into the streams; writeSync writes axml, chna and
// vmet after the audio and closes the file.
class AdmFileStorage : public GenericPrintmasterStorage {
public:
    // Makes descriptions and storages for the host; holds only the system context.
    class Factory : public PrintmasterStorageFactory {
    public:
        explicit Factory(sphyr_storage_sys_s* sys) : sys(sys) {}
        ~Factory() override;

        std::shared_ptr<PrintmasterStorageDesc> openDesc(const FileSystem::Path& path, FactoryOptions& options,
                                                         bool flag) override;
        std::shared_ptr<PrintmasterStorage> openStorageFromDesc(std::shared_ptr<PrintmasterStorageDesc> desc,
                                                                FactoryOptions& options) override;
        std::shared_ptr<PrintmasterStorage> openStorage(const FileSystem::Path& path,
                                                        FactoryOptions options) override;
        std::shared_ptr<PrintmasterStorage> createStorage(const FileSystem::Path& path,
                                                          std::shared_ptr<PrintmasterStorageDesc> desc,
                                                          FactoryOptions options) override;

    private:
        // A new storage, allocated without throwing: empty when the allocation failed.
        template <typename... Args>
        static std::shared_ptr<PrintmasterStorage> makeStorage(Args&&... args);

        sphyr_storage_sys_s* sys;
    };

    ~AdmFileStorage() override;

    std::shared_ptr<PrintmasterStorageDesc> getDesc() override;
    std::uint64_t seek(std::uint64_t samplePosition, EventCallback onEvent) override;
    std::uint64_t readData(std::uint64_t bufferOffset, std::uint64_t count, MultiChannelBuffer<int>& buffer,
                           EventCallback onEvent) override;
    std::uint64_t readData(std::uint64_t bufferOffset, std::uint64_t count, MultiChannelBuffer<float>& buffer,
                           EventCallback onEvent) override;
    std::uint64_t writeData(std::uint64_t bufferOffset, std::uint64_t count, const MultiChannelBuffer<int>& buffer,
                            const std::vector<InputControlEvent>& events) override;
    std::uint64_t writeData(std::uint64_t bufferOffset, std::uint64_t count, const MultiChannelBuffer<float>& buffer,
                            const std::vector<InputControlEvent>& events) override;
    void writeSync(ProgressCallback progress, void* context) override;
    bool setArmed(bool armed) override;

    // The audioTrackUID of each track, by track index.
    void collectTrackUids(std::vector<std::string>& out) const;
    // The programme times, beds and objects that writeSync writes as ADM;
    // FileIoException when a programme time is past the timecode range.
    void buildContentInfo(sphyr_storage_adm::AdmContentInfo& info);

private:
    class MetadataPhase;

    // Input channel id -> time-0 event with the vendor headphone and trim-bypass settings.
    using HeadphoneMap = std::map<std::uint32_t, InputControlEvent>;

    // Made only by the factory. Reading: desc was filled by AdmFileStorageDesc::load.
    AdmFileStorage(sphyr_storage_sys_s* sys, std::shared_ptr<AdmFileStorageDesc> desc, bool streamFlag,
                   AccessMode accessMode, ProgressCallback progress, void* context);
    // Recording: copies the host's description; the source is not kept.
    AdmFileStorage(sphyr_storage_sys_s* sys, std::shared_ptr<PrintmasterStorageDesc> source,
                   const FileSystem::Path& path, bool streamFlag, AccessMode accessMode);

    // Reading.
    bool applyHeadphoneMetadata(HeadphoneMap& out);

    // Recording.
    void addBed(const AdmFileStorageDesc::Bed& bed, int index);
    void addObject(const AdmFileStorageDesc::Object& object, int index);

    // Synchronising.
    bool writeAdmXml(sphyr_storage_adm::AdmXmlWriter& writer, VltWavFile::ChunkInfo& chunk, std::uint64_t& counter,
                     Progress* progress);
    void collectHeadphoneMetadata(StreamMap& streamMap, std::uint64_t& counter, Progress* progress);
    // Moves the text buffered in out into the chunk; true when all of it was appended.
    bool flushXmlToChunk(std::ostream* out, VltWavFile::ChunkInfo& chunk);

    // The sample rate without its fraction, for sampleRateHz; a rate no i32
    // holds gives 0.
    static std::int32_t truncatedHertz(double rate) {
        if (!(rate >= 0.0 && rate < 2147483648.0)) return 0;
        return static_cast<std::int32_t>(rate);
    }
    template <typename T>
    std::uint64_t readFrames(std::uint64_t bufferOffset, std::uint64_t count, MultiChannelBuffer<T>& buffer,
                             const EventCallback& onEvent);
    template <typename T>
    std::uint64_t writeFrames(std::uint64_t bufferOffset, std::uint64_t count, const MultiChannelBuffer<T>& buffer,
                              const std::vector<InputControlEvent>& events);
    // Creates the WAVE file for writing, its frame position at the storage's position.
    void createWavFile();
    // FileIoException on a reading storage, and once writeSync has begun the metadata.
    void refuseUnlessRecording();
    // The programme's end timecode for a master of this many samples; throws
    // InvalidTimecodeFormat at 24 hours or more.
    std::string programmeEndTimecode(std::uint64_t samples) const;
    // The vendor record as YAML beside the master (mix.wav: mix.vmet.yml).
    void writeVmetSideFile(const VmetRecord& record);

    Logger logger;
    std::string filePath;
    std::int32_t sampleRateHz;
    std::shared_ptr<AdmFileStorageDesc> desc;
    std::unique_ptr<VltWavFile> wavFile;
    std::uint32_t sampleFormat = 3;
    std::uint8_t armedResult = 0;
    std::uint8_t writeYamlSideFile = 0;
    bool validationMode = false;
    // writeSync has begun the axml chunk.
    bool metadataStarted = false;
    // The stream the XML writer composes into, during writeSync.
    std::ostream* xmlStream = nullptr;
};

// The three numbers joined by ".".
std::string versionToString(const Version& version);

}  // namespace sphyr_storage
