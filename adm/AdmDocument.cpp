/*
 * Fills the records of the in-memory ADM document and follows the references between them. The
 * records refer to one another by ID string, not by pointer, so a query resolves each reference
 * with a lookup in the map of the target kind. A dangling ID therefore ends in a null pointer or
 * an empty string, not in an exception. The queries are const and read what the maps hold at that
 * moment, so they also work on a document that is still being filled.
 */
#include "adm/AdmDocument.h"

#include "adm/SpeakerLabels.h"
#include "storage/Log.h"

#include <algorithm>

namespace sphyr_storage_adm {

AudioProgramme::AudioProgramme(std::string id, std::string name, std::string start, std::string duration,
                               std::string end)
    : id(std::move(id)),
      name(std::move(name)),
      start(std::move(start)),
      end(std::move(end)),
      duration(std::move(duration)) {}

AudioContent::AudioContent(std::string id, std::string name) : id(std::move(id)), name(std::move(name)) {}

AudioObject::AudioObject(std::string id, std::string name, std::string start, std::string duration,
                         std::string audioPackFormatIDRef, IdList audioTrackUIDRefs)
    : id(std::move(id)),
      name(std::move(name)),
      start(std::move(start)),
      duration(std::move(duration)),
      audioPackFormatIDRef(std::move(audioPackFormatIDRef)),
      audioTrackUIDRefs(std::move(audioTrackUIDRefs)) {}

AudioPackFormat::AudioPackFormat(std::string id, std::string typeLabel, std::string name,
                                 IdList audioChannelFormatIDRefs)
    : id(std::move(id)),
      typeLabel(std::move(typeLabel)),
      name(std::move(name)),
      audioChannelFormatIDRefs(std::move(audioChannelFormatIDRefs)) {}

AudioChannelFormat::AudioChannelFormat(std::string id, std::string name, std::string typeLabel,
                                       std::string speakerLabel)
    : id(std::move(id)),
      name(std::move(name)),
      typeLabel(std::move(typeLabel)),
      speakerLabel(std::move(speakerLabel)) {
    // The member has to be named through this: the parameter of the same name has already been
    // moved from, so looking it up in the table would miss the label.
    roomCentricPosition(this->speakerLabel, x, y, z);
}

AudioChannelFormat::AudioChannelFormat(std::string id, std::string name, std::string typeLabel)
    : id(std::move(id)), name(std::move(name)), typeLabel(std::move(typeLabel)) {}

AudioStreamFormat::AudioStreamFormat(std::string id, std::string formatDefinition, std::string formatLabel,
                                     std::string name, std::string audioChannelFormatIDRef,
                                     std::string audioPackFormatIDRef, std::string audioTrackFormatIDRef)
    : id(std::move(id)),
      formatDefinition(std::move(formatDefinition)),
      formatLabel(std::move(formatLabel)),
      name(std::move(name)),
      audioChannelFormatIDRef(std::move(audioChannelFormatIDRef)),
      audioPackFormatIDRef(std::move(audioPackFormatIDRef)),
      audioTrackFormatIDRef(std::move(audioTrackFormatIDRef)) {}

AudioTrackFormat::AudioTrackFormat(std::string id, std::string formatDefinition, std::string formatLabel,
                                   std::string name, std::string audioStreamFormatIDRef)
    : id(std::move(id)),
      formatDefinition(std::move(formatDefinition)),
      formatLabel(std::move(formatLabel)),
      name(std::move(name)),
      audioStreamFormatIDRef(std::move(audioStreamFormatIDRef)) {}

AudioTrackUID::AudioTrackUID(std::string UID, std::string sampleRate, std::string bitDepth,
                             std::string audioTrackFormatIDRef, std::string audioPackFormatIDRef)
    : UID(std::move(UID)),
      sampleRate(std::move(sampleRate)),
      bitDepth(std::move(bitDepth)),
      audioTrackFormatIDRef(std::move(audioTrackFormatIDRef)),
      audioPackFormatIDRef(std::move(audioPackFormatIDRef)) {}

void AdmDocument::reportProblem(const std::string& message) const {
    // Both conditions are needed: the logger is dereferenced below, and outside validation mode a
    // problem is dropped without a trace. Callers that must stop on a problem throw by themselves.
    if (!validationMode || !validationLogger) return;
    sphyr_storage::logMessage(*validationLogger, kLogError, [&](std::ostream& stream) { stream << message; });
}

// Four lookups in a row, each keyed by the reference found in the record before it: track UID,
// track format, stream format, channel format.
const AudioChannelFormat* AdmDocument::channelFormatOfTrackUid(const std::string& trackUid) const {
    auto uid = trackUids.find(trackUid);
    if (uid == trackUids.end()) return nullptr;
    auto track = trackFormats.find(uid->second.audioTrackFormatIDRef);
    if (track == trackFormats.end()) return nullptr;
    auto stream = streamFormats.find(track->second.audioStreamFormatIDRef);
    if (stream == streamFormats.end()) return nullptr;
    // Only the Objects channels are searched, so the track UID of a bed channel gives null even
    // when its chain is complete.
    auto channel = objectChannelFormats.find(stream->second.audioChannelFormatIDRef);
    if (channel == objectChannelFormats.end()) return nullptr;
    // Points into the map, so it is valid until that record is erased or the document goes away;
    // inserting other records does not move it.
    return &channel->second;
}

// An index entry is returned as it stands, without checking that trackUids holds it.
// AdmDocumentBuilder does not fill the index, so a document it built takes the scan below.
std::string AdmDocument::trackUidOfChannelFormat(const std::string& channelFormatId) const {
    auto indexed = trackUidByChannelFormat.find(channelFormatId);
    if (indexed != trackUidByChannelFormat.end()) return indexed->second;
    for (const auto& [streamId, stream] : streamFormats) {
        if (stream.audioChannelFormatIDRef != channelFormatId) continue;
        // The stream names a track format, not a track UID, so the UIDs are searched for the same
        // reference. For channel AC_00031001 and a stream naming AT_00031001_01, the result is the
        // first UID that also names AT_00031001_01. Without a match the outer loop goes on to the
        // next stream of the channel.
        for (const auto& [uid, track] : trackUids)
            if (track.audioTrackFormatIDRef == stream.audioTrackFormatIDRef) return track.UID;
    }
    return {};
}

// A content lists its objects but an object has no link back, so the parent is found by scanning
// the reference list of each content.
const AudioContent* AdmDocument::findContentOfObject(const std::string& objectId) const {
    for (const auto& [id, content] : contents) {
        const IdList& refs = content.audioObjectIDRefs;
        if (std::find(refs.begin(), refs.end(), objectId) != refs.end()) return &content;
    }
    return nullptr;
}

}  // namespace sphyr_storage_adm
