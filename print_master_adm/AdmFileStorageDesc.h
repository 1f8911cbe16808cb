#pragma once

#include "adm/AdmContentInfo.h"
#include "adm/KeptMetadata.h"
#include "storage/DescriptionTracks.h"
#include "storage/GenericPrintmasterStorageDesc.h"
#include "storage/Log.h"

#include <sphyr_storage/Host.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sphyr_storage_adm {
class Parser;
}

namespace sphyr_storage {

class VltWavFile;

// The description of one ADM BWF master: the generic description plus the
// ADM parser, the tables that tie audioTrackUIDs to tracks and input
// channels, the validation mode and the file's first ADM validation code.
// Filled from a file by load, or by the recording storage from the host's
// description.
class AdmFileStorageDesc : public GenericPrintmasterStorageDesc {
public:
    class Bed : public PrintmasterStorageDesc::Bed {
    public:
        class Channel : public PrintmasterStorageDesc::BedChannel {
        public:
            Channel(std::uint32_t bedChannelId, std::uint32_t inputChannelId, std::uint32_t trackIndex,
                    std::string audioTrackUid);

            std::string audioTrackUid;
        };

        Bed(std::string name, std::string contentName, std::string audioObjectId);
        // Copies every channel into a new Channel.
        Bed(const Bed& other);
        Bed& operator=(const Bed&) = delete;

        void addChannel(std::uint32_t bedChannelId, std::uint32_t inputChannelId, std::uint32_t trackIndex,
                        std::string audioTrackUid);
        // Channel i; every channel of a Bed is a Channel.
        const Channel& channel(std::size_t index) const;
        Channel& channel(std::size_t index);

        std::string audioObjectId;
    };

    class Object : public PrintmasterStorageDesc::Object {
    public:
        Object(std::uint32_t inputChannelId, std::uint32_t trackIndex, std::string name, std::string contentName);

        std::string audioObjectId;
        std::string audioTrackUid;
    };

    explicit AdmFileStorageDesc(sphyr_storage_sys_s* sys);
    ~AdmFileStorageDesc() override;

    static std::shared_ptr<AdmFileStorageDesc> createDescription(sphyr_storage_sys_s* sys);
    static std::shared_ptr<AdmFileStorageDesc> createRecordingDescription(sphyr_storage_sys_s* sys,
                                                                          double sampleRate);

    const char* getFileExtension() const override;
    // In validation mode loadWithValidation, otherwise loadWithExceptions.
    void load(const FileSystem::Path& path, ProgressCallback progress, void* context) override;
    // Reports progress 1.0 when a callback is given; nothing else.
    void completeLoad(const FileSystem::Path& path, ProgressCallback progress, void* context) override;
    void release() override;

    void loadWithExceptions(const FileSystem::Path& path, ProgressCallback progress, void* context);
    void loadWithValidation(const FileSystem::Path& path, ProgressCallback progress, void* context);

    void setValidationMode(bool on);
    bool isValidationMode() const { return validationMode; }
    // Keeps the first non-zero code; a later one is only logged.
    void setValidationResult(std::uint8_t code);
    std::uint8_t getValidationCode() const { return validationCode; }
    // The text on the "ADM validation" logger at level 2, in validation mode only.
    void reportValidationMessage(const std::string& text) const;
    // A finding that lets the load go on: the text (a string, or a function
    // that writes it to a stream) is reported, then the code is recorded.
    template <typename Text>
    void addFinding(std::uint8_t code, const Text& text) {
        report(text);
        setValidationResult(code);
    }

    bool findTrackIndex(const std::string& audioTrackUid, std::uint32_t& out) const;
    bool findObjectInputChannel(const std::string& audioTrackUid, std::uint32_t& out) const;
    std::shared_ptr<sphyr_storage_adm::Parser> getParser() const { return parser; }
    // What the last complete load's content pass kept of the Objects blocks,
    // handed over once (empty after that, or when the load did not complete).
    std::unique_ptr<sphyr_storage_adm::KeptMetadata> takeKeptMetadata() { return std::move(keptMetadata); }

    // Stores the path and appends it to the file-name list.
    void setFilePath(const std::string& path);
    const std::string& getFilePath() const { return path; }

    void appendBed(std::unique_ptr<Bed> bed);
    void appendObject(std::unique_ptr<Object> object);
    // Bed and object i as this description's own types (every element is one).
    const Bed& admBed(std::size_t index) const;
    Bed& admBed(std::size_t index);
    const Object& admObject(std::size_t index) const;
    Object& admObject(std::size_t index);

    // The audioTrackUID of a track of this description, as forEachTrack hands it out.
    const std::string& audioTrackUid(const DescriptionTrack& track) const;
    std::string& audioTrackUid(const DescriptionTrack& track);

    // Objects plus the channels of all beds.
    std::uint32_t totalChannelCount() const;
    // Empty when name begins with prefix ("Sphyr_Bed_", "Sphyr_Obj_"), else name.
    static std::string stripDefaultName(const std::string& name, const std::string& prefix);

    // The recording storage copies the host's audio format.
    void setSampleRate(double hertz) { sampleRate = hertz; }
    void setSampleFormat(std::uint32_t code) { sampleFormat = code; }

private:
    void extractChnaInfo();
    // The load steps of loadWithExceptions.
    void openWavFile(const FileSystem::Path& filePath, const std::string& pathText);
    void checkAudioFormat();
    // The content pass over the axml payload; empty when it was cancelled.
    // It also keeps the Objects blocks into kept.
    std::optional<sphyr_storage_adm::AdmContentInfo> parseAdm(const std::string& pathText, std::uint64_t axmlOffset,
                                                              std::uint64_t axmlSize, ProgressCallback progress,
                                                              void* context, sphyr_storage_adm::KeptMetadata& kept);
    void applyContentSummary(const sphyr_storage_adm::AdmContentInfo& info, const std::string& pathText);
    void mapBedsAndObjects(const sphyr_storage_adm::AdmContentInfo& info);
    // Who holds each input channel (an audioObjectID) or track (an audioTrackUID) so far.
    using Owners = std::map<std::uint32_t, std::string>;
    // Each input channel names one control stream and one table entry, so no
    // two elements may share one.
    void claimInputChannel(Owners& owners, std::uint32_t inputChannel, const std::string& audioObjectId) const;
    // A chna table with another finding is not checked for tracks given to two
    // UIDs; two elements on one track would read the same samples and leave
    // another track unread. Code 35 stops the load.
    void claimTrack(Owners& owners, std::uint32_t trackIndex, const std::string& audioTrackUid,
                    const char* element) const;
    // The input channel that an audioObjectID numbers.
    std::uint32_t firstInputChannel(const std::string& audioObjectId) const;
    void readVendorMetadata();
    // The 0-based track of a chna track number; code 34 stops the load when
    // the number is outside the file's channels.
    std::uint32_t checkedTrackIndex(const std::string& audioTrackUid, std::uint32_t track, const char* element) const;
    // Sends a report (text or composing function) only in validation mode.
    template <typename Text>
    void report(const Text& text) const {
        if (validationMode) logMessage(validationLogger, kLogError, text);
    }
    // The failure that stops the load: logs the text at level 2, then reports
    // the report text when one is given, and returns the exception for the
    // caller to throw, carrying code unless it is kNoFinding.
    template <typename LogText, typename ReportText = std::nullptr_t>
    InvalidFormatException failure(std::uint8_t code, const LogText& logText,
                                   const ReportText& reportText = nullptr) const;
    void logVmetWarning(const std::string& text) const;

    sphyr_storage_sys_s* sys;
    std::shared_ptr<sphyr_storage_adm::Parser> parser;
    Logger logger;
    Logger validationLogger;
    std::map<std::string, std::uint32_t> objectInputChannels;
    std::map<std::string, std::uint32_t> chnaTracks;  // 1-based track numbers
    std::vector<std::uint32_t> trackInputChannels;
    std::string path;
    std::unique_ptr<VltWavFile> wavFile;
    std::unique_ptr<sphyr_storage_adm::KeptMetadata> keptMetadata;
    // What the load says of a data chunk that the end of the file cuts short;
    // empty when the file holds all of it.
    std::string dataCutShort;
    bool validationMode = false;
    std::uint8_t validationCode = 0;
};

}  // namespace sphyr_storage
