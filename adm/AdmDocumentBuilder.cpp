/*
 * Turns a content summary into a linked set of ADM records. build() handles the beds first and
 * then the objects, and each step adds formats, track UIDs, an audioObject and a content reference
 * to one shared document. Beds look up existing formats by name before making new ones, so two
 * beds with a common channel share its channel, stream and track formats. Objects skip the lookup
 * and take new IDs.
 */
#include "AdmDocumentBuilder.h"

#include "adm/AdmIds.h"
#include "adm/SpeakerLabels.h"

#include <locale>
#include <sstream>

namespace sphyr_storage_adm {

namespace {

constexpr const char* kDefaultContentName = "Sphyr_Master_Content";
constexpr const char* kBedStart = "00:00:00.00000";

// Counters become part of names with bit 12 cleared, so 0x1001 gives 1.
std::uint32_t nameNumber(std::uint32_t counter) {
    return counter & 0xEFFFu;
}

// Six significant digits without trailing zeros: 48000 gives 48000.
std::string sampleRateText(double sampleRate) {
    std::ostringstream stream;
    // A global locale with digit grouping could otherwise turn 48000 into 48,000.
    stream.imbue(std::locale::classic());
    stream << sampleRate;
    return stream.str();
}

template <typename Map>
std::string findIdByName(const Map& records, const std::string& name) {
    // The first hit ends the walk, so with duplicate names the lowest ID wins. buildBed takes the
    // empty result as the signal to make a new ID.
    for (const auto& [id, record] : records)
        if (record.name == name) return id;
    return {};
}

}  // namespace

// The programme is made here because contentIdForName appends to its reference list during the
// build.
AdmDocumentBuilder::AdmDocumentBuilder(const AdmContentInfo& info) : info(&info) {
    document.programme = AudioProgramme(makeAudioProgrammeId(1), "Sphyr_Master", info.start, info.duration, info.end);
}

// Sees bed channels alone; object channels sit in objectChannelFormats and are not found by this
// walk.
std::string AdmDocumentBuilder::findChannelFormatIdByName(const std::string& name) const {
    return findIdByName(document.channelFormats, name);
}

std::string AdmDocumentBuilder::findStreamFormatIdByName(const std::string& name) const {
    return findIdByName(document.streamFormats, name);
}

std::string AdmDocumentBuilder::findTrackFormatIdByName(const std::string& name) const {
    return findIdByName(document.trackFormats, name);
}

std::string AdmDocumentBuilder::findPackFormatIdOfBed(const AdmBedInfo& bed) const {
    std::string found;
    for (const auto& [id, pack] : document.packFormats)
        if (packFormatMatchesBed(pack, bed)) found = id;
    return found;
}

// Compares the sizes first, then the names position by position: a pack of channels A, B does not
// match a bed that lists B, A. The lookup with at() throws for a reference outside channelFormats,
// which is where the pack of an object points.
bool AdmDocumentBuilder::packFormatMatchesBed(const AudioPackFormat& pack, const AdmBedInfo& bed) const {
    const IdList& refs = pack.audioChannelFormatIDRefs;
    if (refs.size() != bed.channels.size()) return false;
    for (std::size_t i = 0; i < refs.size(); ++i)
        if (document.channelFormats.at(refs[i]).name != roomCentricName(bed.channels[i].speakerLabel)) return false;
    return true;
}

std::string AdmDocumentBuilder::contentIdForName(const std::string& name) {
    auto known = contentNameToId.find(name);
    if (known != contentNameToId.end()) return known->second;
    // The counter is raised before use, so the first content takes 0x1001, and a known name
    // consumes no number.
    const std::string id = makeAudioContentId(++contentCounter);
    document.contents[id] = AudioContent(id, name);
    document.programme.audioContentIDRefs.push_back(id);
    contentNameToId.emplace(name, id);
    return id;
}

AdmDocument AdmDocumentBuilder::build() {
    const std::string rateText = sampleRateText(info->sampleRate);
    const std::string bitDepthText = std::to_string(info->bitDepth);
    // Beds must come before objects: a one-channel bed compared with the one-channel pack of an
    // object would make packFormatMatchesBed throw.
    for (const AdmBedInfo& bed : info->beds) buildBed(bed, rateText, bitDepthText);
    // Objects are numbered from 1 in summary order, apart from the ID counters.
    std::uint32_t number = 0;
    for (const AdmObjectInfo& object : info->objects) buildObject(object, ++number, rateText, bitDepthText);
    return document;
}

// Example with beds (A, B) and then (A, C): the first makes channels 0x1001 and 0x1002 and pack
// 0x1001. The second finds A by name, makes channel 0x1003 for C and takes pack 0x1002.
void AdmDocumentBuilder::buildBed(const AdmBedInfo& bed, const std::string& rateText,
                                  const std::string& bitDepthText) {
    const std::uint16_t bedNumber = ++bedCounter;
    std::string packId = findPackFormatIdOfBed(bed);
    if (packId.empty()) packId = makeAudioPackFormatId(ChannelKind::DirectSpeakers, ++bedPackCounter);

    IdList uids;
    IdList channels;
    for (const AdmBedChannelInfo& channel : bed.channels) {
        const std::string& label = channel.speakerLabel;
        const std::string name = roomCentricName(label);
        const std::string trackName = "PCM_" + name;
        std::string chId = findChannelFormatIdByName(name);
        std::string streamId = findStreamFormatIdByName(trackName);
        std::string trackId = findTrackFormatIdByName(trackName);
        if (chId.empty()) {
            chId = makeAudioChannelFormatId(ChannelKind::DirectSpeakers, ++bedChannelCounter);
            document.channelFormats[chId] = AudioChannelFormat(chId, name, "0001", addRoomCentricPrefix(label));
        }
        // Track and stream refer to each other, so both IDs must be settled before either record
        // is made.
        if (trackId.empty()) trackId = makeAudioTrackFormatId(ChannelKind::DirectSpeakers, ++bedTrackCounter, 1);
        if (streamId.empty()) streamId = makeAudioStreamFormatId(ChannelKind::DirectSpeakers, ++bedStreamCounter);
        if (document.trackFormats.count(trackId) == 0)
            document.trackFormats[trackId] = AudioTrackFormat(trackId, "PCM", "0001", trackName, streamId);
        // A shared stream holds one pack reference, so it ends up naming the pack of the last bed
        // that used it: in the example, the stream of A moves from pack 0x1001 to 0x1002. The
        // track UID below keeps the pack of its own bed.
        auto stream = document.streamFormats.find(streamId);
        if (stream == document.streamFormats.end())
            document.streamFormats[streamId] =
                AudioStreamFormat(streamId, "PCM", "0001", trackName, chId, packId, trackId);
        else
            stream->second.audioPackFormatIDRef = packId;
        document.trackUids[channel.audioTrackUid] =
            AudioTrackUID(channel.audioTrackUid, rateText, bitDepthText, trackId, packId);
        uids.push_back(channel.audioTrackUid);
        channels.push_back(chId);
    }

    // A reused pack already lists the same channel names in the same order, so the IDs gathered
    // here are dropped. For a new pack, bedPackCounter still holds the number taken above.
    if (document.packFormats.count(packId) == 0)
        document.packFormats[packId] =
            AudioPackFormat(packId, "0001", makeIndexedName("SphyrCustomPackFormat", nameNumber(bedPackCounter)),
                            std::move(channels));

    // The conditional yields a temporary string, whose life the reference extends to the end of
    // the function.
    const std::string& contentName = bed.contentName.empty() ? kDefaultContentName : bed.contentName;
    document.contents[contentIdForName(contentName)].audioObjectIDRefs.push_back(bed.audioObjectId);
    const std::string objectName = bed.name.empty() ? makeIndexedName("Sphyr_Bed_", nameNumber(bedNumber)) : bed.name;
    document.objects[bed.audioObjectId] =
        AudioObject(bed.audioObjectId, objectName, kBedStart, info->duration, packId, std::move(uids));
}

// The four counters move together, one step per object, so the channel, stream, track and pack of
// an object share an index: 0x1002 for the second object.
void AdmDocumentBuilder::buildObject(const AdmObjectInfo& object, std::uint32_t number, const std::string& rateText,
                                     const std::string& bitDepthText) {
    const std::string chId = makeAudioChannelFormatId(ChannelKind::Objects, ++objectChannelCounter);
    const std::string streamId = makeAudioStreamFormatId(ChannelKind::Objects, ++objectStreamCounter);
    const std::string trackId = makeAudioTrackFormatId(ChannelKind::Objects, ++objectTrackCounter, 1);
    const std::string packId = makeAudioPackFormatId(ChannelKind::Objects, ++objectPackCounter);
    const std::string channelName = makeIndexedName("Sphyr_Obj_", number);
    const std::string packName = makeIndexedName("Sphyr_Obj_", nameNumber(number));
    const std::string trackName = "PCM_" + channelName;
    const std::string typeLabel = typeLabelForKind(ChannelKind::Objects);

    document.trackUids[object.audioTrackUid] =
        AudioTrackUID(object.audioTrackUid, rateText, bitDepthText, trackId, packId);
    // Object channels are kept apart from channelFormats, so the bed lookups do not meet them and
    // the writer can emit them one at a time with their blocks.
    document.objectChannelFormats[chId] = AudioChannelFormat(chId, channelName, typeLabel);
    document.streamFormats[streamId] =
        AudioStreamFormat(streamId, "PCM", typeLabel, trackName, chId, packId, trackId);
    document.trackFormats[trackId] = AudioTrackFormat(trackId, "PCM", typeLabel, trackName, streamId);
    document.packFormats[packId] = AudioPackFormat(packId, typeLabel, packName, IdList{chId});
    document.objects[object.audioObjectId] =
        AudioObject(object.audioObjectId, object.name.empty() ? packName : object.name, object.start, object.duration,
                    packId, IdList{object.audioTrackUid});

    const std::string& contentName = object.contentName.empty() ? kDefaultContentName : object.contentName;
    document.contents[contentIdForName(contentName)].audioObjectIDRefs.push_back(object.audioObjectId);
}

}  // namespace sphyr_storage_adm
