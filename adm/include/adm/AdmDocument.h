#pragma once

#include <sphyr_storage/Host.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The in-memory ADM document: one programme and the ADM elements, each a plain
// record of UTF-8 strings keyed by its ID, plus the validation state of a parse.
namespace sphyr_storage_adm {

using IdList = std::vector<std::string>;

struct AudioProgramme {
    AudioProgramme() = default;
    AudioProgramme(std::string id, std::string name, std::string start, std::string duration, std::string end);

    std::string id;
    std::string name;
    std::string start;
    std::string end;
    std::string duration;
    IdList audioContentIDRefs;
};

struct AudioContent {
    AudioContent() = default;
    AudioContent(std::string id, std::string name);

    std::string id;
    std::string name;
    IdList audioObjectIDRefs;
};

struct AudioObject {
    AudioObject() = default;
    AudioObject(std::string id, std::string name, std::string start, std::string duration,
                std::string audioPackFormatIDRef, IdList audioTrackUIDRefs);

    std::string id;
    std::string name;
    std::string start;
    std::string duration;
    std::string audioPackFormatIDRef;
    IdList audioTrackUIDRefs;
};

struct AudioPackFormat {
    AudioPackFormat() = default;
    AudioPackFormat(std::string id, std::string typeLabel, std::string name, IdList audioChannelFormatIDRefs);

    std::string id;
    std::string typeLabel;
    std::string name;
    IdList audioChannelFormatIDRefs;
};

struct AudioChannelFormat {
    AudioChannelFormat() = default;
    // A bed channel: the position comes from the room-centric table row of
    // speakerLabel, or stays 0, 0, 0 for a label the table lacks.
    AudioChannelFormat(std::string id, std::string name, std::string typeLabel, std::string speakerLabel);
    // An object channel: no speaker label, position 0, 0, 0.
    AudioChannelFormat(std::string id, std::string name, std::string typeLabel);

    std::string id;
    std::string name;
    std::string typeLabel;
    std::string speakerLabel;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct AudioStreamFormat {
    AudioStreamFormat() = default;
    AudioStreamFormat(std::string id, std::string formatDefinition, std::string formatLabel, std::string name,
                      std::string audioChannelFormatIDRef, std::string audioPackFormatIDRef,
                      std::string audioTrackFormatIDRef);

    std::string id;
    std::string formatDefinition;
    std::string formatLabel;
    std::string name;
    std::string audioChannelFormatIDRef;
    std::string audioPackFormatIDRef;
    std::string audioTrackFormatIDRef;
};

struct AudioTrackFormat {
    AudioTrackFormat() = default;
    AudioTrackFormat(std::string id, std::string formatDefinition, std::string formatLabel, std::string name,
                     std::string audioStreamFormatIDRef);

    std::string id;
    std::string formatDefinition;
    std::string formatLabel;
    std::string name;
    std::string audioStreamFormatIDRef;
};

struct AudioTrackUID {
    AudioTrackUID() = default;
    AudioTrackUID(std::string UID, std::string sampleRate, std::string bitDepth, std::string audioTrackFormatIDRef,
                  std::string audioPackFormatIDRef);

    std::string UID;
    std::string sampleRate;
    std::string bitDepth;
    std::string audioTrackFormatIDRef;
    std::string audioPackFormatIDRef;
};

// Maps order their keys byte-wise, so every walk is in ascending ID order.
// Storing under a present key replaces the earlier record. Copies are deep;
// copy and move assignment both carry the validation members over.
class AdmDocument {
public:
    AdmDocument() = default;

    // Logs message at level 2 on the validation logger, in validation mode
    // only. Never changes validationCode.
    void reportProblem(const std::string& message) const;

    // The Objects channel format reached from a track UID through its track
    // and stream formats; null when any link of the chain is missing.
    const AudioChannelFormat* channelFormatOfTrackUid(const std::string& trackUid) const;
    // The track UID of a channel format: the index entry, else the first track
    // UID (in UID order) sharing the track format of a stream format (in ID
    // order) of that channel; "" when none.
    std::string trackUidOfChannelFormat(const std::string& channelFormatId) const;
    // The first content, in ID order, that lists objectId; null when none.
    const AudioContent* findContentOfObject(const std::string& objectId) const;

    std::map<std::string, AudioContent> contents;
    std::map<std::string, AudioObject> objects;
    std::map<std::string, AudioPackFormat> packFormats;
    std::map<std::string, AudioChannelFormat> channelFormats;
    std::map<std::string, AudioChannelFormat> objectChannelFormats;
    std::map<std::string, AudioStreamFormat> streamFormats;
    std::map<std::string, AudioTrackFormat> trackFormats;
    std::map<std::string, AudioTrackUID> trackUids;
    std::map<std::string, std::string> trackUidByChannelFormat;
    AudioProgramme programme;
    bool validationMode = false;
    const Logger* validationLogger = nullptr;
    std::uint8_t validationCode = 0;
};

}  // namespace sphyr_storage_adm
