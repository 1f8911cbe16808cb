/*
 * Records a new ADM BWF master from a description supplied by the host. The constructor copies
 * that description into an ADM one, gives its elements their ADM ids and refuses layouts or
 * formats that cannot be written, all before a wave file exists. Arming, or else the first write,
 * creates the file; each write then stores a block at position, records its control events and
 * extends length where needed. Arming and writing pass through one gate, which closes for good
 * once the metadata has been started. Failures are logged with their reason and thrown as
 * exceptions.
 */
#include "AdmFileStorage.h"

#include "adm/AdmExceptions.h"
#include "adm/AdmIds.h"
#include "adm/SpeakerLabels.h"
#include "adm/Timecode.h"
#include "storage/DescriptionTracks.h"
#include "storage/Log.h"
#include "storage/PathUtils.h"

#include <sphyr_storage/PrintmasterStorageDesc.h>

#include <boost/throw_exception.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <vector>

namespace sphyr_storage {

namespace {

// Input channel ids are written as audioObjectIDs of id + 1 in four hex digits.
constexpr std::uint32_t kMaxInputChannelId = 0x0FFE;
// The vendor record holds per-object settings for this many tracks.
constexpr std::uint32_t kMaxChannelCount = VMET_MAX_OBJECTS;
// Bed channel ids the loudspeaker labels know.
constexpr std::uint32_t kBedChannelIdCount = std::size(sphyr_storage_adm::roomCentricTable);

// Codes 1 and 4 both take four bytes. Any other code would too, so the constructor's check for 1
// to 4 has to stand before this is used.
std::uint32_t bytesPerSample(std::uint32_t sampleFormat) {
    return sampleFormat == 2 ? 2 : sampleFormat == 3 ? 3 : 4;
}

// The rate in whole hertz; 0 for a rate that is not a positive whole number that fits.
std::int32_t wholeHertz(double rate) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too. The
    // range is tested before the cast because converting a double that does not fit an int32 is
    // undefined. 48000.0 gives 48000, 44100.5 gives 0.
    if (!(rate >= 1.0 && rate <= 2147483647.0) || std::floor(rate) != rate) return 0;
    return static_cast<std::int32_t>(rate);
}

// a + b, or the largest sample count when the sum does not fit: that is far
// past 24 hours at any rate, so a sum that wraps is refused as one too late.
std::uint64_t saturatedSum(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The reason goes only to the log; the exception carries none. Being noreturn, it can stand as the
// last step of a check without a return behind it.
[[noreturn]] void refuseRecording(const Logger& logger, const std::string& text) {
    logMessage(logger, kLogError, text);
    BOOST_THROW_EXCEPTION(PrintmasterStorage::RuntimeException());
}

// Refuses layouts that would give a master which cannot be read back as written.
void checkRecordingLayout(const AdmFileStorageDesc& desc, const Logger& logger) {
    // One walk over the tracks collects what the checks need, and the refusals follow in a fixed
    // order, so a layout with several faults is always reported by the same one. The limits on the
    // total come last; without channels the loops before them simply find nothing.
    const std::uint32_t total = desc.totalChannelCount();
    std::vector<std::uint32_t> trackIndices;
    std::vector<std::uint32_t> inputChannelIds;
    trackIndices.reserve(total);
    inputChannelIds.reserve(total);
    // The first bed channel out of its bed's run of input channel ids and the
    // first unknown loudspeaker id, refused after the checks over all tracks.
    std::string idGapInBed;
    std::string unknownBedChannelId;
    std::uint32_t firstIdOfBed = 0;
    forEachTrack(desc, [&](const DescriptionTrack& track) {
        trackIndices.push_back(track.trackIndex);
        inputChannelIds.push_back(track.inputChannelId);
        if (!track.isBedChannel) return;
        // Channel 0 sets the start of the run: in a bed that begins at id 10, channel 2 must have
        // id 12, so ids 10, 11, 13 are refused at channel 2. The bed's audioObjectID is made from
        // channel 0's id alone, so the ids of its other channels follow from it only if they are
        // consecutive.
        if (track.index == 0) firstIdOfBed = track.inputChannelId;
        if (track.index > 0 && idGapInBed.empty() && track.inputChannelId != firstIdOfBed + track.index) {
            std::ostringstream text;
            text << "Bed " << track.bedIndex << " channel " << track.index << " has input channel id "
                 << track.inputChannelId << ", expected " << firstIdOfBed + track.index
                 << ": bed channels must have consecutive input channel ids";
            idGapInBed = text.str();
        }
        // Only the first unknown id is kept, with the bed it belongs to, as the refusal names just
        // one.
        if (unknownBedChannelId.empty() && track.bedChannelId >= kBedChannelIdCount) {
            std::ostringstream text;
            text << "Unsupported bed channel id " << track.bedChannelId << " in bed " << track.bedIndex;
            unknownBedChannelId = text.str();
        }
    });

    // As many tracks as slots, each index below total and none used twice, means that every slot
    // is filled, so gaps need no search of their own. Of three tracks, 0, 2, 2 fails at the second
    // 2 and 0, 1, 3 fails at the 3.
    std::vector<bool> claimed(total, false);
    for (std::uint32_t trackIndex : trackIndices) {
        // The range test has to come first, since it keeps claimed from being indexed outside its
        // size.
        if (trackIndex >= total || claimed[trackIndex]) {
            std::ostringstream text;
            text << "Invalid track index " << trackIndex << ": the " << total
                 << " tracks must be numbered 0 to channel count - 1, each once";
            refuseRecording(logger, text.str());
        }
        claimed[trackIndex] = true;
    }

    std::set<std::uint32_t> seen;
    for (std::uint32_t id : inputChannelIds) {
        // insert reports false in second when the id is already in the set.
        if (!seen.insert(id).second) {
            std::ostringstream text;
            text << "Duplicate input channel id " << id;
            refuseRecording(logger, text.str());
        }
    }
    for (std::uint32_t id : inputChannelIds) {
        // Tests the full 32-bit id, whereas the audioObjectIDs were made from its low 16 bits
        // only. An id of 65536 would share its audioObjectID with id 0 and is stopped here.
        if (id > kMaxInputChannelId) {
            std::ostringstream text;
            text << "Input channel id " << id << " is above the largest supported id " << kMaxInputChannelId;
            refuseRecording(logger, text.str());
        }
    }

    if (!idGapInBed.empty()) refuseRecording(logger, idGapInBed);
    if (!unknownBedChannelId.empty()) refuseRecording(logger, unknownBedChannelId);

    if (total == 0) refuseRecording(logger, "Cannot create a master without channels");
    if (total > kMaxChannelCount) {
        std::ostringstream text;
        text << "Too many channels: " << total << ", at most " << kMaxChannelCount << " are supported";
        refuseRecording(logger, text.str());
    }
}

void checkRecordingFormat(const AdmFileStorageDesc& desc, const Logger& logger) {
    // The negated comparison refuses a NaN start time as well as a negative one.
    if (!(desc.getStartTime() >= 0.0)) refuseRecording(logger, "Start of program is negative");
    const double rate = desc.getSampleRate();
    const std::int32_t hertz = wholeHertz(rate);
    // The WAVE format chunk holds the byte rate in 32 bits, so a larger one cannot be written. The
    // product is formed in 64 bits to be compared before it could wrap: 48000 Hz with 10 channels
    // of 3 bytes gives 1440000. A refused rate has hertz 0 and thus a byte rate of 0, hence the
    // separate test for it.
    const std::uint64_t byteRate =
        static_cast<std::uint64_t>(hertz) * desc.totalChannelCount() * bytesPerSample(desc.getSampleFormat());
    if (hertz == 0 || byteRate > 0xFFFFFFFFull) {
        std::ostringstream text;
        text << "Unsupported sample rate requested: " << rate;
        refuseRecording(logger, text.str());
    }
}

}  // namespace

std::string versionToString(const Version& version) {
    std::ostringstream text;
    text << version.major << "." << version.minor << "." << version.patch;
    return text.str();
}

// The base class and desc are initialised before the body can test source, so a null source passes
// as rate 0.0 up to the check below. The base is told write-only whatever the caller asked for;
// the requested mode is compared in the body.
AdmFileStorage::AdmFileStorage(sphyr_storage_sys_s* sys, std::shared_ptr<PrintmasterStorageDesc> source,
                               const FileSystem::Path& path, bool streamFlag, AccessMode accessMode)
    : GenericPrintmasterStorage(sys, source ? source->getSampleRate() : 0.0, streamFlag, 0, false, kWriteOnly),
      logger(sphyr_storage_get_logger(sys, "AdmFileStorage")),
      filePath(path.string()),
      sampleRateHz(truncatedHertz(sampleRate)),
      desc(AdmFileStorageDesc::createRecordingDescription(sys, sampleRate)) {
    logMessage(logger, kLogDetail, [](std::ostream& s) { s << "recording constructor"; });
    if (!source) {
        logMessage(logger, kLogError, [](std::ostream& s) { s << "Cannot create a master without a description"; });
        BOOST_THROW_EXCEPTION(RuntimeException());
    }

    if (accessMode != kWriteOnly) {
        logMessage(logger, kLogError, [](std::ostream& s) {
            s << "Unsupported access mode for ADM master creation: write-only mode expected.";
        });
        BOOST_THROW_EXCEPTION(FileIoException());
    }

    // A bare file name has no parent path and needs no directory.
    const std::string directory = FileSystem::parentPathString(path);
    if (!directory.empty() && !FileSystem::createDirectories(FileSystem::Path(directory))) {
        logMessage(logger, kLogError, [&](std::ostream& s) { s << "Cannot create directory for " << filePath; });
        BOOST_THROW_EXCEPTION(FileIoException());
    }

    const Version version = source->getVersion();
    // The one version accepted is that of a default-constructed Version.
    if (version != Version()) {
        logMessage(logger, kLogError,
                   [&](std::ostream& s) { s << "Invalid version requested: " << versionToString(version); });
        BOOST_THROW_EXCEPTION(InvalidVersionException());
    }

    sampleFormat = source->getSampleFormat();
    if (sampleFormat < 1 || sampleFormat > 4) {
        logMessage(logger, kLogError, [](std::ostream& s) { s << "Unsupported sample format requested"; });
        BOOST_THROW_EXCEPTION(InvalidSampleFormatException());
    }

    // Later steps, such as the format check and the programme end, read these values from desc and
    // not from source, so they must be copied before the checks at the end.
    desc->setFrameRate(source->getFrameRate());
    desc->setFirstActionTime(source->getFirstActionTime());
    desc->setSampleRate(source->getSampleRate());
    desc->setSampleFormat(sampleFormat);
    desc->setStartTime(source->getStartTime());
    desc->setFilePath(filePath);

    // Beds and objects are copied with empty ADM ids: addBed and addObject fill in the
    // audioObjectIDs, and the walk further down the audioTrackUIDs.
    for (std::uint32_t b = 0; b < source->getBedCount(); ++b) {
        const PrintmasterStorageDesc::Bed* sourceBed = source->getBed(static_cast<int>(b));
        AdmFileStorageDesc::Bed bed(sourceBed->name, sourceBed->contentName, "");
        // Null entries are skipped, and the channels that remain close up. A bed with nothing else
        // in it arrives empty at addBed and is refused there.
        for (const auto& channel : sourceBed->channels)
            if (channel) bed.addChannel(channel->bedChannelId, channel->inputChannelId, channel->trackIndex, "");
        addBed(bed, static_cast<int>(b));
    }
    for (std::uint32_t o = 0; o < source->getObjectCount(); ++o) {
        const PrintmasterStorageDesc::Object* sourceObject = source->getObject(static_cast<int>(o));
        AdmFileStorageDesc::Object object(sourceObject->inputChannelId, sourceObject->trackIndex, sourceObject->name,
                                          sourceObject->contentName);
        addObject(object, static_cast<int>(o));
    }

    // Runs once all beds and objects are in place, so that the numbers are unique across the
    // master. They start at 1 and follow the order of the walk, not the track index: the third
    // track visited gets number 3 even if it is track 0.
    std::uint32_t trackNumber = 0;
    forEachTrack(*desc, [&](const DescriptionTrack& track) {
        desc->audioTrackUid(track) = sphyr_storage_adm::makeAudioTrackUid(++trackNumber);
    });

    // The checks run on the finished copy, which is what will be written. The wave file is not
    // created until arming or the first write, so a refusal here leaves no partial master.
    checkRecordingLayout(*desc, logger);
    checkRecordingFormat(*desc, logger);
}

void AdmFileStorage::addBed(const AdmFileStorageDesc::Bed& bed, int) {
    // Also protects channel(0) below, which needs at least one channel.
    if (bed.channels.empty()) {
        logMessage(logger, kLogError, [](std::ostream& s) { s << "Cannot add bed that defines no channels"; });
        BOOST_THROW_EXCEPTION(RuntimeException());
    }
    auto copy = std::make_unique<AdmFileStorageDesc::Bed>(bed);
    // The number is the first channel's input channel id plus 1: id 0 gives 1, id 10 gives 11. The
    // narrowing to 16 bits drops the upper part of a large id without notice;
    // checkRecordingLayout, which runs later, refuses such ids.
    copy->audioObjectId = sphyr_storage_adm::makeAudioObjectId(
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(bed.channel(0).inputChannelId) + 1));
    desc->appendBed(std::move(copy));
}

void AdmFileStorage::addObject(const AdmFileStorageDesc::Object& object, int) {
    auto copy = std::make_unique<AdmFileStorageDesc::Object>(object);
    // Numbered like a bed, from the object's own input channel. Unique input channel ids therefore
    // keep object and bed numbers apart.
    copy->audioObjectId = sphyr_storage_adm::makeAudioObjectId(
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(object.inputChannelId) + 1));
    desc->appendObject(std::move(copy));
}

// Sorts the UIDs by track index, whatever order the walk has. After the constructor's layout check
// each slot gets exactly one UID.
void AdmFileStorage::collectTrackUids(std::vector<std::string>& out) const {
    out.assign(desc->totalChannelCount(), std::string());
    forEachTrack(*desc, [&](const DescriptionTrack& track) {
        if (track.trackIndex < out.size()) out[track.trackIndex] = desc->audioTrackUid(track);
    });
}

// Has to run before anything that creates or changes the file, so both arming and writing call it
// first.
void AdmFileStorage::refuseUnlessRecording() {
    if (accessMode != kWriteOnly) {
        logMessage(logger, kLogError, [](std::ostream& s) { s << "Cannot write to a master opened for reading"; });
        BOOST_THROW_EXCEPTION(FileIoException());
    }
    // A second "wb" open would truncate the finished master, and a second
    // axml behind a partial one would never be read.
    if (metadataStarted) {
        logMessage(logger, kLogError,
                   [](std::ostream& s) { s << "Cannot write to a master after its metadata was written"; });
        BOOST_THROW_EXCEPTION(FileIoException());
    }
}

bool AdmFileStorage::setArmed(bool armed) {
    // Disarming changes nothing and passes no gate; it only tells whether an earlier arming went
    // through.
    if (!armed) return armedResult != 0;
    refuseUnlessRecording();
    if (!GenericPrintmasterStorage::setArmed(armed)) return false;
    try {
        // Called only for its exception, so that a start time no timecode can express is refused
        // before a file is created.
        sphyr_storage_adm::secondsToTimecode(desc->getStartTime());
    } catch (const sphyr_storage_adm::InvalidTimecodeFormat& error) {
        logMessage(logger, kLogError, [&](std::ostream& s) { s << "Start of program is invalid: " << error.what(); });
        BOOST_THROW_EXCEPTION(FileIoException());
    }
    // Arming again keeps the open file, since a new "wb" open would discard the audio already
    // written.
    if (!wavFile) createWavFile();
    armedResult = 1;
    return true;
}

void AdmFileStorage::createWavFile() {
    try {
        // The channel count is fixed here for the life of the file, from the beds and objects the
        // constructor took over.
        wavFile = std::make_unique<VltWavFile>(sys, FileSystem::Path(filePath), desc->totalChannelCount(),
                                               static_cast<double>(sampleRateHz), sampleFormat, "wb",
                                               filesystem::FileSysOptions());
    } catch (const AudioStorage::FileException&) {
        logMessage(logger, kLogError, [&](std::ostream& s) { s << "Failed to create RIFF file: " << filePath; });
        BOOST_THROW_EXCEPTION(FileIoException());
    }
    // A seek before the file existed set only the position: the next write
    // starts there, and the frames before it are silence.
    wavFile->setPosition(position);
}

// The programme's end as synchronisation writes it: start timecode in samples
// plus the length. Throws InvalidTimecodeFormat at 24 hours or more.
std::string AdmFileStorage::programmeEndTimecode(std::uint64_t samples) const {
    // The start is first turned into a timecode and then back into samples, so the end is counted
    // from the start as the timecode expresses it. A start of 3600 seconds at 48000 Hz is
    // 172800000 samples; with 480000 more the end is ten seconds after one hour.
    const double rate = desc->getSampleRate();
    const std::string start = sphyr_storage_adm::secondsToTimecode(desc->getStartTime());
    return sphyr_storage_adm::samplesToTimecode(
        saturatedSum(sphyr_storage_adm::timecodeToSamples(start, rate), samples), rate);
}

template <typename T>
std::uint64_t AdmFileStorage::writeFrames(std::uint64_t bufferOffset, std::uint64_t count,
                                          const MultiChannelBuffer<T>& buffer,
                                          const std::vector<InputControlEvent>& events) {
    refuseUnlessRecording();
    const std::uint32_t channelCount = desc->totalChannelCount();
    // The buffer may have more channels than the master, but the pointers of the first
    // channelCount must all be set. The loop ends at the first null one.
    bool channelsPresent = buffer.channels != nullptr && buffer.channelCount >= channelCount;
    for (std::uint32_t c = 0; channelsPresent && c < channelCount; ++c) channelsPresent = buffer.channels[c];
    if (!channelsPresent || bufferOffset >= buffer.frameCount) {
        logMessage(logger, kLogError, [&](std::ostream& s) {
            s << "Invalid buffer for writing: " << buffer.channelCount << " channels of " << buffer.frameCount
              << " frames from offset " << bufferOffset << ", the master has " << channelCount << " channels";
        });
        BOOST_THROW_EXCEPTION(RuntimeException());
    }
    // Frames beyond the buffer are left out, not refused: 1024 frames from offset 512 of a
    // 1024-frame buffer write 512, and the return value says so. The offset check above keeps the
    // subtraction from wrapping.
    const std::uint64_t n = std::min(count, buffer.frameCount - bufferOffset);

    // A position equal to length is allowed, as that is plain appending; a smaller one overwrites
    // earlier audio.
    if (endOfMasterCheck && position > length) {
        logMessage(logger, kLogError, [](std::ostream& s) { s << "Cannot write past the end of the master"; });
        BOOST_THROW_EXCEPTION(InvalidPunchPointException());
    }
    const std::uint64_t end = saturatedSum(position, n);
    // Only a block that makes the master longer can move the programme end, so overwriting skips
    // the test. It comes before file creation and writing, and a refusal thus changes neither
    // audio nor position.
    if (end > length) {
        try {
            programmeEndTimecode(end);
        } catch (const sphyr_storage_adm::InvalidTimecodeFormat&) {
            logMessage(logger, kLogError, [&](std::ostream& s) {
                s << "Cannot write past 24 hours of programme time: " << n << " frames at sample position "
                  << position;
            });
            BOOST_THROW_EXCEPTION(FileIoException());
        }
    }

    // Writing without arming first is allowed. The qualified call runs just the base class's part
    // of arming.
    if (!wavFile) {
        // Streams first, so that the events of this block are kept.
        GenericPrintmasterStorage::setArmed(true);
        createWavFile();
    }

    const std::uint64_t written =
        wavFile->writeFrames(buffer.channels, buffer.channelCount, buffer.frameCount, bufferOffset, n);
    // A short write counts as a failure. It is thrown before the events, position and length are
    // touched, so these still describe the master as it was before this block.
    if (written != n) {
        logMessage(logger, kLogError, [](std::ostream& s) { s << "Failed to write audio to RIFF file"; });
        BOOST_THROW_EXCEPTION(FileIoException());
    }

    // Must run while position still marks the start of this block, as the call is given only the
    // number of frames.
    writeEventsInFrame(written, events);
    // From position 4800 with length 5000, 512 frames move both to 5312. From position 1000 only
    // position moves, to 1512, and length stays at 5000.
    position += written;
    // A write of no frames leaves the length, wherever the position stands.
    if (written > 0 && position > length) length = position;
    logMessage(logger, kLogDetail, [&](std::ostream& s) {
        s << "end of write: samplePosition = " << position << " samplesWritten = " << written
          << " sampleCount = " << length;
    });
    return written;
}

// Integer and float blocks go through the same gate, limits and event handling.
std::uint64_t AdmFileStorage::writeData(std::uint64_t bufferOffset, std::uint64_t count,
                                        const MultiChannelBuffer<int>& buffer,
                                        const std::vector<InputControlEvent>& events) {
    return writeFrames(bufferOffset, count, buffer, events);
}

std::uint64_t AdmFileStorage::writeData(std::uint64_t bufferOffset, std::uint64_t count,
                                        const MultiChannelBuffer<float>& buffer,
                                        const std::vector<InputControlEvent>& events) {
    return writeFrames(bufferOffset, count, buffer, events);
}

}  // namespace sphyr_storage
