#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The summary of an ADM document that travels between the ADM code and the
// storages in both directions: beds, objects, programme timing, sample rate,
// bit depth and a validation code.
namespace sphyr_storage_adm {

struct AdmBedChannelInfo {
    std::string audioTrackUid;
    std::string speakerLabel;
};

struct AdmBedInfo {
    AdmBedInfo() = default;
    AdmBedInfo(std::string name, std::string contentName, std::string audioObjectId)
        : name(std::move(name)), contentName(std::move(contentName)), audioObjectId(std::move(audioObjectId)) {}

    std::vector<AdmBedChannelInfo> channels;  // in track-reference order
    std::string name;                         // the audioObject's name
    std::string contentName;                  // the audioContent's name
    std::string audioObjectId;
};

struct AdmObjectInfo {
    AdmObjectInfo() = default;
    AdmObjectInfo(std::string audioObjectId, std::string audioTrackUid, std::string name, std::string contentName,
                  std::string start, std::string duration)
        : audioObjectId(std::move(audioObjectId)),
          audioTrackUid(std::move(audioTrackUid)),
          name(std::move(name)),
          contentName(std::move(contentName)),
          start(std::move(start)),
          duration(std::move(duration)) {}

    std::string audioObjectId;
    std::string audioTrackUid;
    std::string name;
    std::string contentName;
    std::string start;  // the audioObject's timecodes
    std::string duration;
};

struct AdmContentInfo {
    AdmContentInfo(double sampleRate, std::uint32_t bitDepth) : sampleRate(sampleRate), bitDepth(bitDepth) {}

    std::vector<AdmBedInfo> beds;        // in order of first appearance
    std::vector<AdmObjectInfo> objects;  // sorted by audioTrackUid
    std::string start;                   // programme timecodes
    std::string duration;
    std::string end;
    double sampleRate;  // Hz
    std::uint32_t bitDepth;
    std::uint8_t validationCode = 0;  // first finding of the document, 0 = none
};

}  // namespace sphyr_storage_adm
