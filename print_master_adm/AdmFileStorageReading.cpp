/*
 * Plays back an ADM BWF master as blocks of samples plus timed control events. Construction opens
 * the wave file, gives a control stream to every track with non-default headphone settings, then
 * lets the metadata phase run over the axml chunk. After that, position is the one playback clock:
 * seek sets it together with the stream cursors, and a read delivers the frames and events from
 * there on and moves it forward. The int and float reads share one template, so both follow the
 * same rules for silence and events.
 */
#include "AdmFileStorage.h"

#include "AdmMetadataPhase.h"

#include "storage/ControlState.h"
#include "storage/DescriptionTracks.h"
#include "storage/Log.h"
#include "vmet/AdmVmetHelper.h"

#include <boost/throw_exception.hpp>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace sphyr_storage {

namespace {

constexpr std::uint16_t kHeadphoneMask = kMaskHeadTrackMode | kMaskBinauralRenderMode | kMaskTrimBypass;

// Does no bounds check of its own: the caller must keep start + count within the frame count of
// the buffer.
template <typename T>
void zeroFillFrames(MultiChannelBuffer<T>& buffer, std::uint64_t start, std::uint64_t count,
                    std::uint64_t firstChannel = 0) {
    for (std::uint64_t c = firstChannel; c < buffer.channelCount; ++c)
        std::fill_n(buffer.channels[c] + start, count, T(0));
}

}  // namespace

// Members are initialised in the order of their declaration, so desc, which takes over source, has
// to stay declared behind filePath and sampleRateHz, which still read source, and ahead of
// validationMode, which reads desc.
AdmFileStorage::AdmFileStorage(sphyr_storage_sys_s* sys, std::shared_ptr<AdmFileStorageDesc> source, bool streamFlag,
                               AccessMode accessMode, ProgressCallback progress, void* context)
    : GenericPrintmasterStorage(sys, source->getSampleRate(), streamFlag, source->getLength(), true, kReadOnly),
      logger(sphyr_storage_get_logger(sys, "AdmFileStorage")),
      filePath(source->getFilePath()),
      sampleRateHz(truncatedHertz(source->getSampleRate())),
      desc(std::move(source)),
      validationMode(desc->isValidationMode()) {
    if (accessMode != kReadOnly) {
        logMessage(logger, kLogError, [](std::ostream& s) {
            s << "Unsupported access mode for opening of ADM file: read-only mode expected";
        });
        BOOST_THROW_EXCEPTION(FileIoException());
    }

    wavFile = std::make_unique<VltWavFile>(sys, FileSystem::Path(filePath), "rb", filesystem::FileSysOptions());

    HeadphoneMap headphones;
    applyHeadphoneMetadata(headphones);
    for (const auto& entry : headphones) {
        auto stream = std::make_shared<ObjectControlStream>(streamFlag);
        stream->insertEvent(entry.second, ObjectControlStream::kNewData);
        streams[entry.first] = std::move(stream);
    }

    const std::optional<VltWavFile::ChunkInfo> axml = wavFile->findChunk("axml");
    if (!axml) {
        logMessage(logger, kLogError, [](std::ostream& s) { s << "Invalid ADM BWF file: missing 'axml' chunk."; });
        BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException());
    }
    // Comes last because the phase is handed this storage itself, which by now has its wave file
    // open and its headphone streams in place.
    MetadataPhase(*this, headphones).run(axml->getOffset(), axml->getSize(), progress, context);
}

AdmFileStorage::~AdmFileStorage() {
    wavFile.reset();
    desc.reset();
    filePath.clear();
}

std::shared_ptr<PrintmasterStorageDesc> AdmFileStorage::getDesc() {
    return desc;
}

// The vendor record is indexed by track, the control streams by input channel id; this turns the
// one into the other. A description without a vendor record leaves the map empty and still counts
// as success.
bool AdmFileStorage::applyHeadphoneMetadata(HeadphoneMap& out) {
    const VmetRecord* vmet = desc->getVmetMetadata();
    if (!vmet) return true;
    const sphyr_vmet_supplemental_metadata& supplemental = vmet->supplemental;
    // The cap keeps a record that claims more objects than it can hold from leading to a lookup
    // beyond VMET_MAX_OBJECTS.
    const std::uint32_t known = std::min<std::uint32_t>(supplemental.object_count, VMET_MAX_OBJECTS);

    const auto add = [&](std::uint32_t inputChannelId, std::uint32_t trackIndex) {
        // With 10 known objects, tracks 0 to 9 have settings and track 10 gets no event.
        if (trackIndex >= known) return;
        InputControlEvent event;
        event.objectId = inputChannelId;
        event.fieldMask = kHeadphoneMask;
        AdmVmetHelper::headphoneSettingsToHost(supplemental, trackIndex, event.state);
        // Settings equal to the defaults need no event.
        if (event.state.headTrackMode == -1 && event.state.binauralRenderMode == -1 && event.state.trimBypass == 0)
            return;
        out[inputChannelId] = event;
    };

    forEachTrack(*desc, [&](const DescriptionTrack& track) { add(track.inputChannelId, track.trackIndex); });
    return true;
}

// Takes any position, even one past the end; the next read then yields silence.
std::uint64_t AdmFileStorage::seek(std::uint64_t samplePosition, EventCallback onEvent) {
    // Composed without a stream: a host that visits every event time, as
    // pre-buffering does, seeks once for each.
    logMessage(logger, kLogDetail, "AdmFileStorage::seek() to samplePosition: " + std::to_string(samplePosition));
    position = samplePosition;
    if (wavFile) wavFile->setPosition(samplePosition);

    for (const auto& entry : streams) {
        ObjectControlStream* stream = entry.second.get();
        if (!stream) continue;
        // Without a callback the state goes to no one: only the cursors move.
        if (!onEvent) {
            stream->moveCursorTo(samplePosition);
            continue;
        }
        InputControlEvent event;
        event.time = samplePosition;
        event.objectId = entry.first;
        // The host gets the complete state after a jump, since it may have missed any number of
        // earlier events.
        event.fieldMask = kMaskFullState;
        stream->stateAt(samplePosition, event.state);
        std::uint64_t next = 0;
        // 0 when the stream's current event lies exactly on the target, otherwise 1. After a seek
        // to 480, a stream with its current event at 480 gives 0; one with it at 960, or with no
        // current event, gives 1.
        event.betweenEvents = stream->currentTime(next) && next == samplePosition ? 0 : 1;
        onEvent(event);
    }
    return position;
}

std::uint64_t AdmFileStorage::readData(std::uint64_t bufferOffset, std::uint64_t count,
                                       MultiChannelBuffer<int>& buffer, EventCallback onEvent) {
    return readFrames(bufferOffset, count, buffer, onEvent);
}

std::uint64_t AdmFileStorage::readData(std::uint64_t bufferOffset, std::uint64_t count,
                                       MultiChannelBuffer<float>& buffer, EventCallback onEvent) {
    return readFrames(bufferOffset, count, buffer, onEvent);
}

template <typename T>
std::uint64_t AdmFileStorage::readFrames(std::uint64_t bufferOffset, std::uint64_t count,
                                         MultiChannelBuffer<T>& buffer, const EventCallback& onEvent) {
    // Nothing is ever written outside the host's arrays.
    const std::uint64_t fileChannels = wavFile ? wavFile->getChannelCount() : 0;
    // A buffer may have more channels than the file, but not fewer. One without frames fails as
    // well, since no offset is below 0.
    bool usable = buffer.channelCount >= fileChannels && bufferOffset < buffer.frameCount &&
                  (buffer.channels || buffer.channelCount == 0);
    for (std::uint64_t c = 0; usable && c < buffer.channelCount; ++c) usable = buffer.channels[c] != nullptr;
    if (!usable) {
        logMessage(logger, kLogError, [&](std::ostream& s) {
            s << "AdmFileStorage::readData() cannot read into a buffer of " << buffer.channelCount << " channels and "
              << buffer.frameCount << " frames at offset " << bufferOffset << " for a file of " << fileChannels
              << " channels";
        });
        BOOST_THROW_EXCEPTION(RuntimeException());
    }
    const std::uint64_t room = buffer.frameCount - bufferOffset;

    // This test also keeps length - position below from wrapping.
    if (position >= length) {
        // Past the end the host gets silence, never the samples of an earlier block.
        zeroFillFrames(buffer, bufferOffset, std::min(count, room));
        // The clock runs on by the full count, even if the buffer had room for less, and stops at
        // the largest value instead of wrapping to the start.
        position = count > std::numeric_limits<std::uint64_t>::max() - position
                       ? std::numeric_limits<std::uint64_t>::max()
                       : position + count;
        return count;
    }

    // With length 48000, position 47800, count 512 and ample room, n is 200: the host gets 200
    // back and the rest of its block is left untouched.
    const std::uint64_t n = std::min({count, length - position, room});
    // Only a count of 0 gets here, as length - position and room are both above 0.
    if (n == 0) return 0;

    // Frames the file does not fill (a storage whose file is not created
    // yet, a data chunk shorter than the master) and the buffer's channels
    // beyond the file's are silence. Zeroing only those, after the read,
    // spares the host's arrays a second pass.
    std::uint64_t read = 0;
    if (wavFile) {
        try {
            wavFile->setPosition(position);
            read = wavFile->readFrames(buffer.channels, buffer.channelCount, buffer.frameCount, bufferOffset, n);
        } catch (const AudioStorage::FileException&) {
            // The WAVE file has logged the failure.
            zeroFillFrames(buffer, bufferOffset, n);
            // Position and stream cursors have not moved yet, so the same block can be asked for
            // again.
            BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::FileException());
        }
    }
    // If 300 of 512 frames were read, frames 300 to 511 are cleared on all channels; the next line
    // clears the first 300 on channels the file does not have.
    if (read < n) zeroFillFrames(buffer, bufferOffset + read, n - read);
    if (read > 0) zeroFillFrames(buffer, bufferOffset, read, fileChannels);
    if (!wavFile) read = n;

    const std::uint64_t end = position + n;
    InputControlEvent event;
    // The block covers position up to, but not including, end: for 512 frames from 1000, an event
    // at 1511 goes out and one at 1512 waits for the next read. Events come stream by stream, so
    // times can step back from one object to the next.
    for (const auto& entry : streams) {
        ObjectControlStream* stream = entry.second.get();
        if (!stream) continue;
        while (stream->currentEvent(event)) {
            if (event.time < position) {
                logMessage(logger, kLogWarning, [](std::ostream& s) { s << "found stale playback evnt"; });
            } else if (event.time < end) {
                // Without a callback the event is still consumed, so it does not turn stale in the
                // next block.
                if (onEvent) onEvent(event);
            } else {
                break;
            }
            stream->advance();
        }
    }

    position += read;
    return read;
}

}  // namespace sphyr_storage
