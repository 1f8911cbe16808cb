/*
 * Completes a recorded master by writing its metadata chunks and closing the file. writeSync
 * drives the work in a fixed order: axml, then chna, which is built from the document the XML
 * writer leaves behind, then vmet, then flush and close. While axml is open, writeAdmXml puts text
 * into a memory buffer, reached through xmlStream, and flushXmlToChunk moves it to the chunk piece
 * by piece, so the buffer stays small. One counter carries progress through the blocks and the bed
 * channels.
 */
#include "AdmFileStorage.h"

#include "adm/AdmContentInfo.h"
#include "adm/AdmExceptions.h"
#include "adm/AdmXmlWriter.h"
#include "adm/Chna.h"
#include "adm/HostValueMapping.h"
#include "adm/SpeakerLabels.h"
#include "adm/Timecode.h"
#include "storage/CounterProgress.h"
#include "storage/DescriptionTracks.h"
#include "storage/Log.h"
#include "storage/PathUtils.h"
#include "vmet/AdmVmetHelper.h"

#include <boost/throw_exception.hpp>

#include <algorithm>
#include <exception>
#include <fstream>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace sphyr_storage {

namespace {

using sphyr_storage_adm::AdmXmlWriter;

// The writer's text since the last move into the chunk. Unlike a string
// stream it hands its text out in place, and keeps its capacity when cleared.
class PendingXmlText : public std::streambuf {
public:
    const std::string& text() const { return pending; }
    void clear() { pending.clear(); }

protected:
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        pending.append(data, static_cast<std::size_t>(count));
        return count;
    }
    // No put area is ever set, so single characters arrive here and longer text in xsputn. An eof
    // argument adds nothing, and not_eof turns it into another value, since returning eof would
    // tell the stream that the write failed.
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) pending += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }

private:
    std::string pending;
};

// An event that mutes its object: the object is switched off (active 0), or
// it is muted the host's other way, by a position of x = y = -1000, the
// marker that lies nowhere in the room's 0 to 1, with z 0. ADM has no place
// outside [-1, 1] to carry that position, so both are written as a silent
// block at the centre, gain and importance 0, which a load reads back as the
// object switched off.
bool isMutedEvent(const InputControlEvent& event) {
    const ControlState& state = event.state;
    const std::uint16_t positionBits = kMaskX | kMaskY | kMaskZ;
    return state.active == 0 || ((event.fieldMask & positionBits) == positionBits && state.x == -1000.0f &&
                                 state.y == -1000.0f && state.z == 0.0f);
}

// The block values the event carries, in the writer's terms.
void setBlockValues(AdmXmlWriter& writer, const InputControlEvent& event, double sampleRate) {
    using namespace sphyr_storage_adm;
    if (isMutedEvent(event)) {
        writer.setX(0.0);
        writer.setY(0.0);
        writer.setZ(0.0);
        writer.setGain(0.0);
        writer.setImportance(0);
        return;
    }
    const ControlState& state = event.state;
    const std::uint16_t mask = event.fieldMask;
    if (mask & kMaskX) writer.setX(positionXToAdm(state.x));
    if (mask & kMaskY) writer.setY(positionYToAdm(state.y));
    if (mask & kMaskZ) writer.setZ(positionZToAdm(state.z));
    // Diffuse and size of zero and an unlocked channel are not written, as these are ADM's
    // defaults. The lock is stored inverted: notChannelLocked 0 becomes channel lock 1.
    if ((mask & kMaskDiffuse) && state.diffuse != 0) writer.setDiffuse(state.diffuse);
    if ((mask & kMaskSize) && state.size != 0.0f) writer.setSize(sizeToAdm(state.size));
    if ((mask & kMaskNotChannelLocked) && state.notChannelLocked == 0) writer.setChannelLock(1);
    if (mask & kMaskInterpolationLength)
        writer.setInterpolationLength(interpolationLengthToAdm(state.interpolationLength, sampleRate));
    // False only when the event carries an elevation of 0. Zones and elevation go out in one call,
    // so an event with kMaskElevation and elevation 0 but without kMaskZoneMask still calls
    // setZoneExclusion, with 0 as its second argument.
    const bool elevation = !((mask & kMaskElevation) && state.elevation == 0);
    if ((mask & kMaskZoneMask) || !elevation)
        writer.setZoneExclusion(static_cast<std::uint32_t>(zoneIndexFromMask(state.zoneMask)), elevation ? 1 : 0);
    if (mask & kMaskGainDb) writer.setGain(dbToLinear(state.gainDb));
}

}  // namespace

void AdmFileStorage::buildContentInfo(sphyr_storage_adm::AdmContentInfo& info) {
    using namespace sphyr_storage_adm;
    const double rate = desc->getSampleRate();
    const std::uint64_t samples = getSampleCount();
    try {
        info.start = secondsToTimecode(desc->getStartTime());
        info.end = programmeEndTimecode(samples);
        info.duration = samplesToTimecode(samples, rate);
    } catch (const InvalidTimecodeFormat& error) {
        logMessage(logger, kLogError,
                   [&](std::ostream& s) { s << "Cannot create audioProgramme: " << error.what(); });
        BOOST_THROW_EXCEPTION(FileIoException());
    }

    for (std::uint32_t b = 0; b < desc->getBedCount(); ++b) {
        const AdmFileStorageDesc::Bed& bed = desc->admBed(b);
        AdmBedInfo bedInfo(bed.name, bed.contentName, bed.audioObjectId);
        for (std::size_t c = 0; c < bed.channels.size(); ++c) {
            const AdmFileStorageDesc::Bed::Channel& channel = bed.channel(c);
            bedInfo.channels.push_back(
                {channel.audioTrackUid, speakerLabelForChannelType(static_cast<std::uint8_t>(channel.bedChannelId))});
        }
        info.beds.push_back(std::move(bedInfo));
    }
    // Object times count from the start of the programme, not from info.start: with a start time
    // of 3600 s, info.start is one hour while each object still starts at 0. Each object lasts the
    // whole programme.
    const std::string objectStart = secondsToTimecode(0.0);
    for (std::uint32_t o = 0; o < desc->getObjectCount(); ++o) {
        const AdmFileStorageDesc::Object& object = desc->admObject(o);
        info.objects.emplace_back(object.audioObjectId, object.audioTrackUid, object.name, object.contentName,
                                  objectStart, info.duration);
    }
}

// Returns false when the stream has another kind of buffer or the chunk took fewer bytes than
// offered; with no text waiting it succeeds without touching the chunk. piece refers to the buffer
// itself, so the append must come before clear(). The text is dropped even after a short append,
// so a caller cannot retry and has to give up.
bool AdmFileStorage::flushXmlToChunk(std::ostream* out, VltWavFile::ChunkInfo& chunk) {
    auto* pending = dynamic_cast<PendingXmlText*>(out->rdbuf());
    if (!pending) return false;
    const std::string& piece = pending->text();
    if (piece.empty()) return true;
    const bool appended = wavFile->appendToChunk(chunk, piece.data(), piece.size()) == piece.size();
    pending->clear();
    return appended;
}

// Returns false when no stream is set or text could not be moved into the chunk. A stop by the
// caller's progress returns true, so the document is known to be whole only after asking the
// progress object.
bool AdmFileStorage::writeAdmXml(sphyr_storage_adm::AdmXmlWriter& writer, VltWavFile::ChunkInfo& chunk,
                                 std::uint64_t& counter, Progress* progress) {
    using namespace sphyr_storage_adm;
    std::ostream* out = xmlStream;
    if (!out) return false;
    const double rate = desc->getSampleRate();
    const std::uint64_t samples = getSampleCount();
    const std::string wholeMaster = samplesToTimecode(samples, rate);

    writer.beginDocument();
    if (!flushXmlToChunk(out, chunk)) return false;

    for (std::uint32_t o = 0; o < desc->getObjectCount(); ++o) {
        const AdmFileStorageDesc::Object& object = desc->admObject(o);
        writer.beginChannelFormat(object.audioTrackUid);
        if (!flushXmlToChunk(out, chunk)) return false;

        bool wroteBlock = false;
        const auto found = streams.find(object.inputChannelId);
        ObjectControlStream* stream = found != streams.end() ? found->second.get() : nullptr;
        if (stream && stream->size() > 0) {
            stream->rewind();
            InputControlEvent event;
            // Events at or after the end would give blocks without duration; the
            // stream is in time order, so the first such event ends the walk.
            while (stream->currentEvent(event) && event.time < samples) {
                stream->advance();
                InputControlEvent next;
                const bool hasNext = stream->currentEvent(next) && next.time < samples;
                // A block lasts until the next event or the end of the master. With 48000 samples
                // and events at 0, 12000 and 48000, the blocks are 0 for 12000 and 12000 for
                // 36000; the event at 48000 is left out.
                const std::uint64_t end = hasNext ? next.time : samples;
                writer.beginBlockFormat(object.audioTrackUid, samplesToTimecode(event.time, rate),
                                        samplesToTimecode(end - event.time, rate));
                setBlockValues(writer, event, rate);
                writer.endBlockFormat();
                if (!flushXmlToChunk(out, chunk)) return false;
                wroteBlock = true;
                // The block has already been moved out here, so a stop leaves the chunk with
                // complete blocks but open outer elements.
                if (progress && !progress->update(++counter)) return true;
            }
        }
        // A channel format without blocks would stop every later load.
        if (!wroteBlock) {
            writer.beginBlockFormat(object.audioTrackUid, secondsToTimecode(0.0), wholeMaster);
            writer.endBlockFormat();
        }

        writer.endChannelFormat();
        if (!flushXmlToChunk(out, chunk)) return false;
    }

    writer.finishDocument();
    return flushXmlToChunk(out, chunk);
}

// Gives each track's entry in the supplemental record the headphone settings of the first event in
// its stream; later events are not looked at. Tracks without a stream or event, or with an index
// past the VMET_MAX_OBJECTS entries, are passed over. counter goes on from where writeAdmXml left
// it, since both report against one total.
void AdmFileStorage::collectHeadphoneMetadata(StreamMap& streamMap, std::uint64_t& counter, Progress* progress) {
    VmetRecord* record = desc->getVmetMetadata();
    sphyr_vmet_supplemental_metadata& supplemental = record->supplemental;
    const auto copyFirstEvent = [&](std::uint32_t inputChannelId, std::uint32_t trackIndex) {
        const auto found = streamMap.find(inputChannelId);
        if (found == streamMap.end() || !found->second || trackIndex >= VMET_MAX_OBJECTS) return;
        found->second->rewind();
        InputControlEvent event;
        if (!found->second->currentEvent(event)) return;
        AdmVmetHelper::headphoneSettingsToVmet(event.state, trackIndex, supplemental);
    };

    // Each bed channel is a progress step; a stop leaves the rest and the count as they were.
    bool stopped = false;
    forEachTrack(*desc, [&](const DescriptionTrack& track) {
        if (stopped) return;
        copyFirstEvent(track.inputChannelId, track.trackIndex);
        if (track.isBedChannel && progress && !progress->update(++counter)) stopped = true;
    });
    if (stopped) return;
    supplemental.object_count = std::min<std::uint32_t>(desc->totalChannelCount(), VMET_MAX_OBJECTS);
}

// Throws on failure, but a cancel returns normally with the file still open and the later chunks
// absent. After full success wavFile is null, so a further call cannot write again.
void AdmFileStorage::writeSync(ProgressCallback progress, void* context) {
    refuseUnlessRecording();
    if (!wavFile) {
        logMessage(logger, kLogError, [](std::ostream& s) { s << "Cannot synchronise a master that has no file"; });
        BOOST_THROW_EXCEPTION(FileIoException());
    }
    CounterProgress counterProgress(progress, context, getEventCount(), 100);

    std::optional<VltWavFile::ChunkInfo> axml = wavFile->beginChunk("axml");
    if (!axml) {
        logMessage(logger, kLogError, [](std::ostream& s) { s << "Could not create axml chunk"; });
        BOOST_THROW_EXCEPTION(FileIoException());
    }
    metadataStarted = true;

    std::uint64_t counter = 0;
    bool emitted = false;
    std::unique_ptr<AdmXmlWriter> writer;
    PendingXmlText pendingXml;
    std::ostream xml(&pendingXml);
    // The stream lives only for this call.
    struct StreamScope {
        // Refers to the member itself, so every way out, a throw included, sets xmlStream to null
        // before the local stream it points to is destroyed.
        std::ostream*& slot;
        ~StreamScope() { slot = nullptr; }
    } streamScope{xmlStream};
    // A FileException leaves at once without ending the chunk; a storage exception ends it and
    // goes on. Other standard exceptions are only logged: emitted stays false, so the code below
    // ends the chunk and then throws FileIoException.
    try {
        sphyr_storage_adm::AdmContentInfo info(desc->getSampleRate(), desc->getBitDepth());
        buildContentInfo(info);
        writer = std::make_unique<AdmXmlWriter>(info, &xml);
        xmlStream = &xml;
        emitted = writeAdmXml(*writer, *axml, counter, &counterProgress);
    } catch (const AudioStorage::FileException&) {
        throw;
    } catch (const PrintmasterStorage::Exception&) {
        wavFile->endChunk(*axml);
        throw;
    } catch (const std::exception& error) {
        logMessage(logger, kLogError, [&](std::ostream& s) { s << "Cannot write ADM XML: " << error.what(); });
    }
    if (!emitted) logMessage(logger, kLogError, [](std::ostream& s) { s << "Failed to emit ADM XML"; });
    const bool ended = wavFile->endChunk(*axml) == 0;
    if (!emitted) BOOST_THROW_EXCEPTION(FileIoException());
    if (!ended) {
        logMessage(logger, kLogError, [](std::ostream& s) { s << "Could not complete axml chunk"; });
        BOOST_THROW_EXCEPTION(FileIoException());
    }
    // A stopped writeAdmXml counts as emitted, so this test keeps chna and vmet from being written
    // after a partial document.
    if (counterProgress.isCancelled()) {
        logMessage(logger, kLogNotice, [](std::ostream& s) { s << "Writing ADM was cancelled"; });
        return;
    }

    std::vector<std::string> trackUids;
    collectTrackUids(trackUids);
    std::vector<std::uint8_t> chna;
    try {
        sphyr_storage_adm::buildChnaPayload(writer->getDocument(), trackUids, chna);
    } catch (const std::exception& error) {
        logMessage(logger, kLogError, [&](std::ostream& s) { s << "Cannot build the chna chunk: " << error.what(); });
        // A throw may leave part of the payload behind; clearing it sends this case through the
        // same failure test as an empty payload.
        chna.clear();
    }
    if (chna.empty() || !wavFile->writeChunk("chna", chna.data(), chna.size())) {
        logMessage(logger, kLogError, [](std::ostream& s) { s << "Could not create chnaChunk chunk"; });
        BOOST_THROW_EXCEPTION(FileIoException());
    }
    logMessage(logger, kLogDetail, [](std::ostream& s) { s << "Added chna chunk"; });

    desc->setLength(getSampleCount());
    // The pointer leads to the description's own record. Everything that changes it has to run
    // before its size is taken and it is encoded below.
    VmetRecord* record = desc->getVmetMetadata();
    record->sphyr.frames_per_second = AdmVmetHelper::frameRateToVmet(desc->getFrameRate());
    AdmVmetHelper::secondsToFirstActionFrame(desc->getFirstActionTime(), desc->getStartTime(), &record->sphyr);
    desc->storeTrims();
    collectHeadphoneMetadata(streams, counter, &counterProgress);
    if (counterProgress.isCancelled()) {
        logMessage(logger, kLogNotice, [](std::ostream& s) { s << "Writing ADM was cancelled"; });
        return;
    }

    // encodeVmet gets a pointer without a length, so the buffer must have the size computed from
    // this same record, with no change to the record in between.
    std::vector<std::uint8_t> vmet(AdmVmetHelper::encodedVmetSize(*record), 0);
    AdmVmetHelper::encodeVmet(vmet.data(), *record);
    if (!wavFile->writeChunk("vmet", vmet.data(), vmet.size())) {
        logMessage(logger, kLogError, [](std::ostream& s) { s << "Could not create vmet chunk"; });
        BOOST_THROW_EXCEPTION(FileIoException());
    }

    const auto failToComplete = [&] {
        logMessage(logger, kLogError, [&](std::ostream& s) { s << "Failed to complete RIFF file: " << filePath; });
        BOOST_THROW_EXCEPTION(FileIoException());
    };
    // A file whose flush failed stays open, so that its destructor tries again.
    if (wavFile->flush() != 0) failToComplete();
    // Closed here rather than by the destructor: the system may report a write
    // it could not complete only when the file is closed.
    const bool closed = wavFile->close() == 0;
    wavFile.reset();
    if (!closed) failToComplete();

    if (writeYamlSideFile) writeVmetSideFile(*record);
}

// Runs after the master is closed, so a failure here leaves a finished master behind. For a
// filePath of mix.wav it writes mix.vmet.yml and replaces an earlier one. A side file that cannot
// be opened is skipped without a message, while a failed conversion throws FileIoException.
void AdmFileStorage::writeVmetSideFile(const VmetRecord& record) {
    FileSystem::Path path(filePath);
    FileSystem::replaceExtension(path, ".vmet.yml");
    std::ofstream out(FileSystem::pathString(path), std::ios::out | std::ios::trunc);
    if (!out) return;
    try {
        out << AdmVmetHelper::convertVmetToYaml(record, false, AdmVmetHelper::LogCallback());
    } catch (const AdmVmetHelper::Exception&) {
        BOOST_THROW_EXCEPTION(FileIoException());
    }
}

}  // namespace sphyr_storage
