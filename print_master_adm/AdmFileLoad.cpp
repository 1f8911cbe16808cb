#include "print_master_adm/AdmFileStorageDesc.h"

#include "adm/AdmExceptions.h"
#include "adm/AdmIds.h"
#include "adm/Chna.h"
#include "adm/KeptMetadata.h"
#include "adm/Parser.h"
#include "adm/SpeakerLabels.h"
#include "adm/Timecode.h"
#include "adm/ValidationCode.h"
#include "adm/ValueRanges.h"
#include "adm/XmlInputSources.h"
#include "storage/Log.h"
#include "vmet/AdmVmetHelper.h"
#include "wave/VltWavFile.h"

#include <boost/exception/get_error_info.hpp>
#include <boost/throw_exception.hpp>

#include <iomanip>
#include <map>

namespace sphyr_storage {

using namespace sphyr_storage_adm;

namespace {

// The largest chna payload: the header and 65535 entries of 40 bytes.
constexpr std::uint64_t kMaxChnaSize = 4 + 40 * std::uint64_t{65535};
// A vmet body above this is not read at all.
constexpr std::uint64_t kMaxVmetSize = std::uint64_t{16} << 20;

const std::string kDefaultContentName = "Sphyr_Master_Content";

PrintmasterStorageDesc::InvalidFormatException invalidFormat(std::uint8_t code) {
    PrintmasterStorageDesc::InvalidFormatException error;
    error << AdmValidationResultInfo(code);
    return error;
}

// Doubles in messages print as "%f" does.
struct Fixed {
    double value;
};
std::ostream& operator<<(std::ostream& s, Fixed f) {
    return s << std::fixed << std::setprecision(6) << f.value;
}

std::string contentNameOf(const std::string& name) {
    return name == kDefaultContentName ? std::string() : name;
}

}  // namespace

template <typename Compose>
void AdmFileStorageDesc::report(Compose compose) const {
    if (validationMode) logMessage(validationLogger, kLogError, compose);
}

void AdmFileStorageDesc::load(const FileSystem::Path& filePath, ProgressCallback progress, void* context) {
    if (validationMode)
        loadWithValidation(filePath, progress, context);
    else
        loadWithExceptions(filePath, progress, context);
}

void AdmFileStorageDesc::loadWithValidation(const FileSystem::Path& filePath, ProgressCallback progress,
                                            void* context) {
    try {
        loadWithExceptions(filePath, progress, context);
    } catch (const PrintmasterStorageDesc::Exception& error) {
        if (const std::uint8_t* code = boost::get_error_info<AdmValidationResultInfo>(error))
            setValidationResult(*code);
        throw;
    }
    if (parser->wasCancelled()) {
        logMessage(logger, kLogNotice, std::string("ADM loading was cancelled"));
        return;
    }
    if (vmetRecord.sphyr.is_sphyr == 0 && validationCode != kNoVmetChunk && validationCode != kVmetUndecodable) {
        report([](std::ostream& s) { s << "Data in the 'vmet' chunk indicates the input file is not Velto Sphyr"; });
        setValidationResult(kVmetNotSphyr);
    }
    if (!isValidChannelCount(trackInputChannels.size())) {
        report([&](std::ostream& s) {
            s << "Number of channels declared in ADM ( " << trackInputChannels.size() << " ) exceeds maximum of "
              << maxChannelCount();
        });
        setValidationResult(kTooManyChannels);
    }
}

void AdmFileStorageDesc::loadWithExceptions(const FileSystem::Path& filePath, ProgressCallback progress,
                                            void* context) {
    keptMetadata.reset();
    AdmVmetHelper::clearDownmixInfo(&vmetRecord.sphyr);
    const std::string pathText = filePath.string();
    if (!sphyr_storage_get_filesys(sys)->exists(filePath)) {
        logMessage(logger, kLogError, [&](std::ostream& s) { s << "Cannot find file: " << pathText; });
        BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::FileException());
    }
    openWavFile(filePath, pathText);
    setFilePath(pathText);
    extractChnaInfo();

    std::optional<VltWavFile::ChunkInfo> axml = wavFile->findChunk("axml");
    if (!axml) {
        logMessage(logger, kLogError, std::string("Invalid ADM BWF file: missing 'axml' chunk."));
        report([](std::ostream& s) { s << "File does not have a required 'axml' chunk"; });
        BOOST_THROW_EXCEPTION(invalidFormat(kNoAxmlChunk));
    }
    checkAudioFormat();

    auto kept = std::make_unique<KeptMetadata>(validationMode);
    try {
        std::optional<AdmContentInfo> info = parseAdm(pathText, axml->offset, axml->size, progress, context, *kept);
        if (!info) {
            logMessage(logger, kLogNotice, std::string("ADM parsing was cancelled"));
            return;
        }
        applyContentSummary(*info, pathText);
        mapBedsAndObjects(*info);
        readVendorMetadata();
    } catch (const InvalidTimecodeFormat& error) {
        logMessage(logger, kLogError, [&](std::ostream& s) { s << "Error parsing ADM XML: " << error.what(); });
        BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException());
    } catch (const AudioContentMismatchAudioObject& error) {
        logMessage(logger, kLogError, [&](std::ostream& s) { s << "Error parsing ADM XML: " << error.what(); });
        BOOST_THROW_EXCEPTION(invalidFormat(kObjectWithoutContent));
    } catch (const InvalidDocumentFormatMissingAudioBlockFormat&) {
        BOOST_THROW_EXCEPTION(invalidFormat(kChannelFormatWithoutBlocks));
    } catch (const AdmException&) {
        BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException());
    }
    keptMetadata = std::move(kept);
    wavFile.reset();
}

void AdmFileStorageDesc::openWavFile(const FileSystem::Path& filePath, const std::string& pathText) {
    // Report first, then the open failure, then the throw.
    auto fail = [&](const char* reportText, std::uint8_t code) {
        report([&](std::ostream& s) { s << reportText; });
        logOpenFailure(pathText);
        BOOST_THROW_EXCEPTION(invalidFormat(code));
    };
    try {
        wavFile = std::make_unique<VltWavFile>(sys, filePath, "rb", filesystem::FileSysOptions());
    } catch (const VltWavFile::MissingRiffChunkException&) {
        fail("File does not have a 'RIFF' or 'RF64' chunk -- it must have one of them", kNoRiffHeader);
    } catch (const VltWavFile::MissingDataChunkException&) {
        fail("File does not have a required 'data' chunk", kNoDataChunk);
    } catch (const VltWavFile::MissingFmtChunkException&) {
        fail("File does not have a required 'fmt' chunk", kNoFmtChunk);
    } catch (const VltWavFile::MissingWaveChunkException&) {
        fail("File does not have a required 'WAVE' chunk", kNoWaveFormType);
    } catch (const AudioStorage::FileException&) {
        logOpenFailure(pathText);
        BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException());
    }
}

void AdmFileStorageDesc::extractChnaInfo() {
    std::vector<char> payload;
    std::optional<VltWavFile::ChunkInfo> chunk = wavFile->findChunk("chna");
    const std::int64_t read = chunk ? wavFile->readChunk(*chunk, payload, kMaxChnaSize) : 0;
    if (read == VltWavFile::kChunkTooLarge) {
        logMessage(logger, kLogError, [&](std::ostream& s) {
            s << "Invalid ADM BWF file: 'chna' chunk of " << chunk->size << " bytes exceeds the largest UID table.";
        });
        report([](std::ostream& s) { s << "File does not have a readable 'chna' chunk"; });
        BOOST_THROW_EXCEPTION(invalidFormat(kNoChnaChunk));
    }
    if (payload.empty()) {
        logMessage(logger, kLogNotice, std::string("Invalid ADM BWF file: missing 'chna' chunk."));
        logMessage(logger, kLogError, std::string("Error opening input master: Must be a valid ADM BWF file."));
        report([](std::ostream& s) { s << "File does not have a required 'chna' chunk"; });
        BOOST_THROW_EXCEPTION(invalidFormat(kNoChnaChunk));
    }
    if (!readChnaUidTable(payload, chnaTracks)) {
        logMessage(logger, kLogError, [&](std::ostream& s) {
            s << "Invalid ADM BWF file: 'chna' chunk of " << payload.size() << " bytes does not hold its UID table.";
        });
        report([](std::ostream& s) { s << "File does not have a readable 'chna' chunk"; });
        BOOST_THROW_EXCEPTION(invalidFormat(kNoChnaChunk));
    }
    // The table's findings go to the validation logger in every mode; only
    // recording them as a code waits for validation mode.
    const std::uint8_t code = validateChna(payload, wavFile->getChannelCount(), &validationLogger);
    if (code == kChnaTrackUnreferenced || code == kChnaTrackReferencedTwice) {
        logMessage(logger, kLogError, std::string("Invalid ADM BWF file: invalid 'chna' track table."));
        BOOST_THROW_EXCEPTION(invalidFormat(code));
    }
    if (code != kNoFinding && validationMode) setValidationResult(code);
}

void AdmFileStorageDesc::checkAudioFormat() {
    sampleRate = wavFile->getSampleRate();
    if (validationMode && !isSupportedSampleRate(sampleRate)) {
        report([&](std::ostream& s) { s << "Invalid sample rate: " << Fixed{sampleRate}; });
        setValidationResult(kUnsupportedSampleRate);
    }
    const std::uint32_t format = wavFile->getSampleFormat();
    if (format < 1 || format > 4) {
        logMessage(logger, kLogError, std::string("Unsupported sample format detected"));
        BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException());
    }
    sampleFormat = format;

    const std::uint32_t channels = wavFile->getChannelCount();
    if (channels != chnaTracks.size()) {
        logMessage(logger, kLogError, std::string("Mismatched number of audio channels and chna entries"));
        report([&](std::ostream& s) {
            s << "Mismatched channel count -- 'fmt ' chunk = " << channels << " , ADM = " << chnaTracks.size();
        });
        BOOST_THROW_EXCEPTION(invalidFormat(kChnaEntryCountMismatch));
    }
    if (validationMode && !isValidChannelCount(channels)) {
        report([&](std::ostream& s) {
            s << "Number of channels declared in 'fmt ' chunk ( " << channels << " ) exceeds maximum of "
              << maxChannelCount();
        });
        setValidationResult(kTooManyChannels);
    }
}

std::optional<AdmContentInfo> AdmFileStorageDesc::parseAdm(const std::string& pathText, std::uint64_t axmlOffset,
                                                           std::uint64_t axmlSize, ProgressCallback progress,
                                                           void* context, KeptMetadata& kept) {
    parser->setInputSourceFactory(std::make_unique<FileInputSourceFactory>(
        sys, sphyr_storage_get_filesys(sys), pathText, wavFile->getFile(), axmlOffset, axmlSize));
    std::optional<AdmContentInfo> info;
    parser->parseContent(info, progress, context, false, &kept);
    if (parser->wasCancelled()) info.reset();
    return info;
}

void AdmFileStorageDesc::applyContentSummary(const AdmContentInfo& info, const std::string& pathText) {
    if (info.validationCode != kNoFinding) setValidationResult(info.validationCode);
    if (info.start.empty() && info.end.empty()) {
        report([](std::ostream& s) { s << "ADM does not have a required audioProgramme object"; });
        setValidationResult(kNoProgramme);
    }
    startTime = timecodeToSeconds(info.start);
    const std::uint64_t first = timecodeToSamples(info.start, sampleRate);
    const std::uint64_t last = timecodeToSamples(info.end, sampleRate);
    // A programme that ends before it starts has no length.
    length = last > first ? last - first : 0;
    if (length > wavFile->getFrameCount()) length = wavFile->getFrameCount();

    if (info.sampleRate != sampleRate) {
        // The mismatch explains the unsupported rate; it is the finding to keep.
        if (validationMode && validationCode == kUnsupportedSampleRate) validationCode = kNoFinding;
        logMessage(logger, kLogError, std::string("Mismatched track sample rate between ADM and WAV."));
        report([&](std::ostream& s) {
            s << "ADM track " << pathText << " sample rate " << Fixed{info.sampleRate}
              << " does not match 'fmt ' chunk sample rate " << Fixed{sampleRate};
        });
        BOOST_THROW_EXCEPTION(invalidFormat(kSampleRateMismatch));
    }
    if (info.bitDepth != getBitDepth()) {
        report([&](std::ostream& s) {
            s << "ADM track " << pathText << " bit depth " << info.bitDepth
              << " does not match 'fmt ' chunk bit depth " << getBitDepth();
        });
        logMessage(logger, kLogError, std::string("Mismatched track bit depth between ADM and WAV."));
        BOOST_THROW_EXCEPTION(invalidFormat(kBitDepthMismatch));
    }
}

std::uint32_t AdmFileStorageDesc::checkedTrackIndex(const std::string& audioTrackUid, std::uint32_t track,
                                                    const char* element) const {
    if (track >= 1 && track <= trackInputChannels.size()) return track - 1;
    logMessage(logger, kLogError, [&](std::ostream& s) {
        s << "Cannot map " << element << " to audio track: 'chna' track number " << track << " of " << audioTrackUid
          << " is out of range [1, " << trackInputChannels.size() << "]";
    });
    BOOST_THROW_EXCEPTION(invalidFormat(kChnaTrackOutOfRange));
}

void AdmFileStorageDesc::mapBedsAndObjects(const AdmContentInfo& info) {
    trackInputChannels.assign(wavFile->getChannelCount(), 0);
    // Each input channel names one control stream and one table entry, so
    // no two elements may share one.
    std::map<std::uint32_t, std::string> channelOwners;
    auto claimInputChannel = [&](std::uint32_t inputChannel, const std::string& audioObjectId) {
        // Lambdas may not capture structured bindings before C++20 (clang refuses).
        const auto claim = channelOwners.emplace(inputChannel, audioObjectId);
        if (claim.second) return;
        const auto owner = claim.first;
        logMessage(logger, kLogError, [&](std::ostream& s) {
            s << "Invalid ADM BWF XML format: input channel " << inputChannel << " of " << audioObjectId
              << " is already used by " << owner->second;
        });
        BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException());
    };
    // A chna table with another finding is not checked for tracks given to
    // two UIDs; two elements on one track would read the same samples and
    // leave another track unread.
    std::map<std::uint32_t, std::string> trackOwners;
    auto claimTrack = [&](std::uint32_t trackIndex, const std::string& audioTrackUid, const char* element) {
        const auto owner = trackOwners.emplace(trackIndex, audioTrackUid).first;
        if (owner->second == audioTrackUid) return;
        logMessage(logger, kLogError, [&](std::ostream& s) {
            s << "Cannot map " << element << " to audio track: 'chna' track number " << trackIndex + 1
              << " is given to both " << owner->second << " and " << audioTrackUid;
        });
        BOOST_THROW_EXCEPTION(invalidFormat(kChnaTrackReferencedTwice));
    };
    auto firstInputChannel = [&](const std::string& audioObjectId) {
        std::uint32_t index = 0;
        if (!decodeAudioObjectIndex(audioObjectId, index)) {
            logMessage(logger, kLogError,
                       std::string("Invalid ADM BWF XML format: cannot decode channel input ID from AudioObjectID"));
            BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException());
        }
        return index;
    };

    for (const AdmBedInfo& bedInfo : info.beds) {
        const std::uint32_t first = firstInputChannel(bedInfo.audioObjectId);
        auto bed = std::make_unique<Bed>(stripDefaultName(bedInfo.name, "Sphyr_Bed_"),
                                         contentNameOf(bedInfo.contentName), bedInfo.audioObjectId);
        for (std::size_t j = 0; j < bedInfo.channels.size(); ++j) {
            const AdmBedChannelInfo& channel = bedInfo.channels[j];
            std::optional<int> bedChannelId = channelIdForLabel(channel.speakerLabel);
            if (!bedChannelId) {
                logMessage(logger, kLogError,
                           [&](std::ostream& s) { s << "Found unsupported bed ID: " << channel.speakerLabel; });
                BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException());
            }
            std::uint32_t track = 0;
            if (!findTrackIndex(channel.audioTrackUid, track)) {
                logMessage(logger, kLogError,
                           std::string("Cannot map bed channel to audio track, invalid chna table."));
                BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException());
            }
            const std::uint32_t trackIndex = checkedTrackIndex(channel.audioTrackUid, track, "bed channel");
            claimTrack(trackIndex, channel.audioTrackUid, "bed channel");
            const std::uint32_t inputChannel = first + static_cast<std::uint32_t>(j);
            claimInputChannel(inputChannel, bedInfo.audioObjectId);
            bed->addChannel(static_cast<std::uint32_t>(*bedChannelId), inputChannel, trackIndex,
                            channel.audioTrackUid);
            trackInputChannels[trackIndex] = inputChannel;
        }
        appendBed(std::move(bed));
    }

    for (const AdmObjectInfo& objectInfo : info.objects) {
        const std::uint32_t inputChannel = firstInputChannel(objectInfo.audioObjectId);
        std::uint32_t track = 0;
        if (!findTrackIndex(objectInfo.audioTrackUid, track)) {
            logMessage(logger, kLogError, std::string("Cannot map object channel to audio track"));
            std::uint64_t declared = info.objects.size();
            for (const AdmBedInfo& bedInfo : info.beds) declared += bedInfo.channels.size();
            if (!isValidChannelCount(declared)) {
                report([&](std::ostream& s) {
                    s << "Number of channels declared in ADM ( " << declared << " ) exceeds maximum of "
                      << maxChannelCount();
                });
                BOOST_THROW_EXCEPTION(invalidFormat(kTooManyChannels));
            }
            BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException());
        }
        const std::uint32_t trackIndex = checkedTrackIndex(objectInfo.audioTrackUid, track, "object channel");
        claimTrack(trackIndex, objectInfo.audioTrackUid, "object channel");
        claimInputChannel(inputChannel, objectInfo.audioObjectId);
        auto object =
            std::make_unique<Object>(inputChannel, trackIndex, stripDefaultName(objectInfo.name, "Sphyr_Obj_"),
                                     contentNameOf(objectInfo.contentName));
        object->audioObjectId = objectInfo.audioObjectId;
        object->audioTrackUid = objectInfo.audioTrackUid;
        objectInputChannels[objectInfo.audioTrackUid] = inputChannel;
        appendObject(std::move(object));
        trackInputChannels[trackIndex] = inputChannel;
    }
}

void AdmFileStorageDesc::readVendorMetadata() {
    std::optional<VltWavFile::ChunkInfo> chunk = wavFile->findChunk("vmet");
    if (!chunk) {
        report([](std::ostream& s) { s << "File does not have a required 'vmet' chunk"; });
        setValidationResult(kNoVmetChunk);
        vmetRecord.sphyr.is_sphyr = 0;
    } else {
        std::vector<char> body;
        const std::int64_t read = wavFile->readChunk(*chunk, body, kMaxVmetSize);
        if (read == VltWavFile::kChunkTooLarge)
            logMessage(logger, kLogError, [&](std::ostream& s) {
                s << "Cannot decode the 'vmet' chunk: " << chunk->size << " bytes exceed the largest body.";
            });
        // An oversized body is never read; decoding nothing restores the
        // defaults with the product flag cleared, as a failed decode does.
        const std::uint64_t size = read > 0 ? static_cast<std::uint64_t>(read) : 0;
        const bool decoded =
            AdmVmetHelper::decodeVmet(size > 0 ? reinterpret_cast<const std::uint8_t*>(body.data()) : nullptr, size,
                                      &vmetRecord, [this](std::string text) { logVmetWarning(text); });
        if (!decoded) {
            report([](std::ostream& s) { s << "Cannot decode the 'vmet' chunk"; });
            setValidationResult(kVmetUndecodable);
        } else if (vmetRecord.hasSupplemental && vmetRecord.supplemental.object_count != totalChannelCount()) {
            logMessage(logger, kLogError,
                       std::string("Invalid ADM: mismatch between number of channels read and 'vmet'chunk"));
            BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException());
        }
    }
    loadTrims();
    frameRate = static_cast<std::uint32_t>(AdmVmetHelper::frameRateFromVmet(vmetRecord.sphyr.frames_per_second));
    const double offset = AdmVmetHelper::firstActionFrameToSeconds(vmetRecord.sphyr);
    if (offset >= 0.0) firstActionTime = startTime + offset;
}

}  // namespace sphyr_storage
