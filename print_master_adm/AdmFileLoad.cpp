#include "AdmFileStorageDesc.h"

#include "adm/AdmExceptions.h"
#include "adm/AdmIds.h"
#include "adm/Chna.h"
#include "adm/FixedDecimal.h"
#include "adm/KeptMetadata.h"
#include "adm/Parser.h"
#include "adm/ScopedInputSource.h"
#include "adm/SpeakerLabels.h"
#include "adm/Timecode.h"
#include "adm/ValueRanges.h"
#include "adm/XmlInputSources.h"
#include "storage/Log.h"
#include "vmet/AdmVmetHelper.h"
#include "wave/VltWavFile.h"

#include <sphyr_storage/ValidationCode.h>

#include <boost/exception/get_error_info.hpp>
#include <boost/throw_exception.hpp>

#include <map>
#include <sstream>

namespace sphyr_storage {

using namespace sphyr_storage_adm;

namespace {

// The largest chna payload: the header and 65535 entries of 40 bytes.
constexpr std::uint64_t kMaxChnaSize = 4 + 40 * std::uint64_t{65535};
// A vmet body above this is not read at all.
constexpr std::uint64_t kMaxVmetSize = std::uint64_t{16} << 20;

const std::string kDefaultContentName = "Sphyr_Master_Content";

// The code travels inside the exception as boost error info, which is where loadWithValidation
// looks for it after the catch.
PrintmasterStorageDesc::InvalidFormatException invalidFormat(std::uint8_t code) {
    PrintmasterStorageDesc::InvalidFormatException error;
    error << AdmValidationResultInfo(code);
    return error;
}

// The match is exact: a longer name that merely begins with the default one is kept as it is.
std::string contentNameOf(const std::string& name) {
    return name == kDefaultContentName ? std::string() : name;
}

// "Cannot open WAV file: " and the path.
auto openFailure(const std::string& pathText) {
    // The lambda holds a reference, so it must run while the caller's string still exists. The
    // callers here hand it straight to failure.
    return [&pathText](std::ostream& s) { s << "Cannot open WAV file: " << pathText; };
}

// "Error parsing ADM XML: " and what the ADM model said.
auto parseError(const AdmException& error) {
    return [&error](std::ostream& s) { s << "Error parsing ADM XML: " << error.what(); };
}

// "(M of N bytes present)" of a chunk that the end of the file cuts short.
struct BytesPresent {
    std::uint64_t present;
    std::uint64_t declared;
};
std::ostream& operator<<(std::ostream& s, BytesPresent b) {
    return s << "(" << b.present << " of " << b.declared << " bytes present)";
}

// The report of a channel count above the limit, declared in where.
auto tooManyChannels(const char* where, std::uint64_t count) {
    // Both values are captured by copy, so the result may outlive this call; where must still
    // point to lasting text, such as the literals passed here.
    return [where, count](std::ostream& s) {
        s << "Number of channels declared in " << where << " ( " << count << " ) exceeds maximum of "
          << maxChannelCount();
    };
}

}  // namespace

// Builds the exception but does not throw it. Callers wrap it in BOOST_THROW_EXCEPTION, so the
// recorded throw position is that of the failing check and not of this helper.
template <typename LogText, typename ReportText>
PrintmasterStorageDesc::InvalidFormatException AdmFileStorageDesc::failure(std::uint8_t code, const LogText& logText,
                                                                           const ReportText& reportText) const {
    logMessage(logger, kLogError, logText);
    // A null report text drops the call at compile time, for failures that have no report or have
    // already made it.
    if constexpr (!std::is_same_v<ReportText, std::nullptr_t>) report(reportText);
    // kNoFinding yields an exception without error info, so loadWithValidation finds no code and
    // records nothing for it.
    return code == kNoFinding ? InvalidFormatException() : invalidFormat(code);
}

void AdmFileStorageDesc::load(const FileSystem::Path& filePath, ProgressCallback progress, void* context) {
    try {
        if (validationMode)
            loadWithValidation(filePath, progress, context);
        else
            loadWithExceptions(filePath, progress, context);
    } catch (...) {
        // The chunks after the audio went with the end of the file: that is
        // why the load failed, so it is said last.
        if (!dataCutShort.empty()) logMessage(logger, kLogError, dataCutShort);
        throw;
    }
    if (!dataCutShort.empty()) logMessage(logger, kLogWarning, dataCutShort);
}

// Adds to the plain load what only validation needs: the code of a failure is recorded before the
// exception moves on, and a completed load gets two more checks on its results.
void AdmFileStorageDesc::loadWithValidation(const FileSystem::Path& filePath, ProgressCallback progress,
                                            void* context) {
    try {
        loadWithExceptions(filePath, progress, context);
    } catch (const PrintmasterStorageDesc::Exception& error) {
        if (const std::uint8_t* code = boost::get_error_info<AdmValidationResultInfo>(error))
            setValidationResult(*code);
        // Rethrows the same object, so its exact type and error info reach the caller even though
        // the code has been recorded.
        throw;
    }
    // A cancelled load also returns normally, so the parser has to be asked. Without this exit the
    // checks below would judge a vmet record and a track table that this load had not filled.
    if (parser->wasCancelled()) {
        logMessage(logger, kLogNotice, std::string("ADM loading was cancelled"));
        return;
    }
    // A missing or undecodable chunk leaves the flag at 0 as well. Those cases already have their
    // own code, so they are not reported a second time as foreign data.
    if (vmetRecord.sphyr.is_sphyr == 0 && validationCode != kNoVmetChunk && validationCode != kVmetUndecodable)
        addFinding(kVmetNotSphyr, "Data in the 'vmet' chunk indicates the input file is not Velto Sphyr");
    // mapBedsAndObjects sizes this table to the WAV channel count, which checkAudioFormat has by
    // then required to equal the number of chna entries.
    if (!isValidChannelCount(trackInputChannels.size()))
        addFinding(kTooManyChannels, tooManyChannels("ADM", trackInputChannels.size()));
}

void AdmFileStorageDesc::loadWithExceptions(const FileSystem::Path& filePath, ProgressCallback progress,
                                            void* context) {
    keptMetadata.reset();
    dataCutShort.clear();
    AdmVmetHelper::clearDownmixInfo(&vmetRecord.sphyr);
    const std::string pathText = filePath.string();
    if (!sphyr_storage_get_filesys(sys)->exists(filePath)) {
        logMessage(logger, kLogError, [&](std::ostream& s) { s << "Cannot find file: " << pathText; });
        BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::FileException());
    }
    openWavFile(filePath, pathText);
    const VltWavFile::ChunkInfo data = wavFile->dataChunk();
    if (const std::optional<std::uint64_t> present = wavFile->bytesPresentWhenCutShort(data)) {
        std::ostringstream text;
        text << "the file ends inside its 'data' chunk " << BytesPresent{*present, data.declaredSize};
        dataCutShort = text.str();
    }
    setFilePath(pathText);
    extractChnaInfo();

    std::optional<VltWavFile::ChunkInfo> axml = wavFile->findChunk("axml");
    if (!axml)
        BOOST_THROW_EXCEPTION(failure(kNoAxmlChunk, "Invalid ADM BWF file: missing 'axml' chunk.",
                                      "File does not have a required 'axml' chunk"));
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
        BOOST_THROW_EXCEPTION(failure(kNoFinding, parseError(error)));
    } catch (const AudioContentMismatchAudioObject& error) {
        BOOST_THROW_EXCEPTION(failure(kObjectWithoutContent, parseError(error)));
    } catch (const InvalidDocumentFormatMissingAudioBlockFormat&) {
        BOOST_THROW_EXCEPTION(invalidFormat(kChannelFormatWithoutBlocks));
    } catch (const AdmException&) {
        BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException());
    }
    keptMetadata = std::move(kept);
    wavFile.reset();
}

// Turns each way an open can fail into an exception the host knows, with a code that names the
// missing chunk.
void AdmFileStorageDesc::openWavFile(const FileSystem::Path& filePath, const std::string& pathText) {
    // These are reported before the open failure is logged.
    auto fail = [&](std::uint8_t code, const char* reportText) {
        report(reportText);
        return failure(code, openFailure(pathText));
    };
    try {
        wavFile = std::make_unique<VltWavFile>(sys, filePath, "rb", filesystem::FileSysOptions());
    } catch (const VltWavFile::MissingRiffChunkException&) {
        BOOST_THROW_EXCEPTION(
            fail(kNoRiffHeader, "File does not have a 'RIFF' or 'RF64' chunk -- it must have one of them"));
    } catch (const VltWavFile::MissingDataChunkException&) {
        BOOST_THROW_EXCEPTION(fail(kNoDataChunk, "File does not have a required 'data' chunk"));
    } catch (const VltWavFile::MissingFmtChunkException&) {
        BOOST_THROW_EXCEPTION(fail(kNoFmtChunk, "File does not have a required 'fmt' chunk"));
    } catch (const VltWavFile::MissingWaveChunkException&) {
        BOOST_THROW_EXCEPTION(fail(kNoWaveFormType, "File does not have a required 'WAVE' chunk"));
    } catch (const AudioStorage::FileException&) {
        // A general file failure says nothing about the format, so it carries no code, although it
        // too is thrown as InvalidFormatException.
        BOOST_THROW_EXCEPTION(failure(kNoFinding, openFailure(pathText)));
    }
}

void AdmFileStorageDesc::extractChnaInfo() {
    std::vector<char> payload;
    std::optional<VltWavFile::ChunkInfo> chunk = wavFile->findChunk("chna");
    // An absent chunk counts as zero bytes read and leaves the payload empty, so it shares the
    // report below with a chunk that is present but empty. The limit comes to 4 + 40 * 65535 =
    // 2621404 bytes.
    const std::int64_t read = chunk ? wavFile->readChunk(*chunk, payload, kMaxChnaSize) : 0;
    const char* const unreadable = "File does not have a readable 'chna' chunk";
    // Tested before the empty payload, since an oversized chunk is not read and would otherwise be
    // reported as missing.
    if (read == VltWavFile::kChunkTooLarge)
        BOOST_THROW_EXCEPTION(failure(
            kNoChnaChunk,
            [&](std::ostream& s) {
                s << "Invalid ADM BWF file: 'chna' chunk of " << chunk->size
                  << " bytes exceeds the largest UID table.";
            },
            unreadable));
    if (payload.empty()) {
        logMessage(logger, kLogNotice, "Invalid ADM BWF file: missing 'chna' chunk.");
        BOOST_THROW_EXCEPTION(failure(kNoChnaChunk, "Error opening input master: Must be a valid ADM BWF file.",
                                      "File does not have a required 'chna' chunk"));
    }
    // Fills chnaTracks, whose size checkAudioFormat compares with the channel count of the file.
    if (!readChnaUidTable(payload, chnaTracks))
        BOOST_THROW_EXCEPTION(failure(
            kNoChnaChunk,
            [&](std::ostream& s) {
                s << "Invalid ADM BWF file: 'chna' chunk of " << payload.size()
                  << " bytes does not hold its UID table.";
            },
            unreadable));
    // The table's findings go to the validation logger in every mode; only
    // recording them as a code waits for validation mode.
    const std::uint8_t code = validateChna(payload, wavFile->getChannelCount(), &validationLogger);
    // These two findings stop the load in either mode, because the mapping needs one UID for each
    // track. No report text is passed, as validateChna has already written to the validation
    // logger.
    if (code == kChnaTrackUnreferenced || code == kChnaTrackReferencedTwice)
        BOOST_THROW_EXCEPTION(failure(code, "Invalid ADM BWF file: invalid 'chna' track table."));
    if (code != kNoFinding && validationMode) setValidationResult(code);
}

void AdmFileStorageDesc::checkAudioFormat() {
    sampleRate = wavFile->getSampleRate();
    if (validationMode && !isSupportedSampleRate(sampleRate))
        addFinding(kUnsupportedSampleRate,
                   [&](std::ostream& s) { s << "Invalid sample rate: " << fixedSixDecimals(sampleRate); });
    const std::uint32_t format = wavFile->getSampleFormat();
    if (format < 1 || format > 4) BOOST_THROW_EXCEPTION(failure(kNoFinding, "Unsupported sample format detected"));
    sampleFormat = format;

    const std::uint32_t channels = wavFile->getChannelCount();
    if (channels != chnaTracks.size())
        BOOST_THROW_EXCEPTION(failure(
            kChnaEntryCountMismatch, "Mismatched number of audio channels and chna entries", [&](std::ostream& s) {
                s << "Mismatched channel count -- 'fmt ' chunk = " << channels << " , ADM = " << chnaTracks.size();
            }));
    if (validationMode && !isValidChannelCount(channels))
        addFinding(kTooManyChannels, tooManyChannels("'fmt ' chunk", channels));
}

std::optional<AdmContentInfo> AdmFileStorageDesc::parseAdm(const std::string& pathText, std::uint64_t axmlOffset,
                                                           std::uint64_t axmlSize, ProgressCallback progress,
                                                           void* context, KeptMetadata& kept) {
    // The parser outlives the file, which the load closes when it is done.
    ScopedInputSource source(*parser,
                             std::make_unique<FileInputSourceFactory>(sys, sphyr_storage_get_filesys(sys), pathText,
                                                                      wavFile->getFile(), axmlOffset, axmlSize));
    std::optional<AdmContentInfo> info;
    parser->parseContent(info, progress, context, false, &kept);
    if (parser->wasCancelled()) info.reset();
    return info;
}

void AdmFileStorageDesc::applyContentSummary(const AdmContentInfo& info, const std::string& pathText) {
    if (info.validationCode != kNoFinding) setValidationResult(info.validationCode);
    if (info.start.empty() && info.end.empty())
        addFinding(kNoProgramme, "ADM does not have a required audioProgramme object");
    startTime = timecodeToSeconds(info.start);
    const std::uint64_t first = timecodeToSamples(info.start, sampleRate);
    const std::uint64_t last = timecodeToSamples(info.end, sampleRate);
    // A programme that ends before it starts has no length.
    length = last > first ? last - first : 0;
    if (length > wavFile->getFrameCount()) length = wavFile->getFrameCount();

    if (info.sampleRate != sampleRate) {
        // The mismatch explains the unsupported rate; it is the finding to keep.
        if (validationMode && validationCode == kUnsupportedSampleRate) validationCode = kNoFinding;
        BOOST_THROW_EXCEPTION(
            failure(kSampleRateMismatch, "Mismatched track sample rate between ADM and WAV.", [&](std::ostream& s) {
                s << "ADM track " << pathText << " sample rate " << fixedSixDecimals(info.sampleRate)
                  << " does not match 'fmt ' chunk sample rate " << fixedSixDecimals(sampleRate);
            }));
    }
    if (info.bitDepth != getBitDepth()) {
        // Reported before the mismatch is logged.
        report([&](std::ostream& s) {
            s << "ADM track " << pathText << " bit depth " << info.bitDepth
              << " does not match 'fmt ' chunk bit depth " << getBitDepth();
        });
        BOOST_THROW_EXCEPTION(failure(kBitDepthMismatch, "Mismatched track bit depth between ADM and WAV."));
    }
}

std::uint32_t AdmFileStorageDesc::checkedTrackIndex(const std::string& audioTrackUid, std::uint32_t track,
                                                    const char* element) const {
    // Track numbers in the table start at 1, indexes at 0. With 10 tracks, 1 gives 0 and 10 gives
    // 9, while 0 and 11 throw. The lower test also keeps 0 - 1 from wrapping to 4294967295.
    if (track >= 1 && track <= trackInputChannels.size()) return track - 1;
    BOOST_THROW_EXCEPTION(failure(kChnaTrackOutOfRange, [&](std::ostream& s) {
        s << "Cannot map " << element << " to audio track: 'chna' track number " << track << " of " << audioTrackUid
          << " is out of range [1, " << trackInputChannels.size() << "]";
    }));
}

void AdmFileStorageDesc::claimInputChannel(Owners& owners, std::uint32_t inputChannel,
                                           const std::string& audioObjectId) const {
    // Lambdas may not capture structured bindings before C++20 (clang refuses).
    const auto claim = owners.emplace(inputChannel, audioObjectId);
    if (claim.second) return;
    const auto owner = claim.first;
    BOOST_THROW_EXCEPTION(failure(kNoFinding, [&](std::ostream& s) {
        s << "Invalid ADM BWF XML format: input channel " << inputChannel << " of " << audioObjectId
          << " is already used by " << owner->second;
    }));
}

void AdmFileStorageDesc::claimTrack(Owners& owners, std::uint32_t trackIndex, const std::string& audioTrackUid,
                                    const char* element) const {
    const auto owner = owners.emplace(trackIndex, audioTrackUid).first;
    if (owner->second == audioTrackUid) return;
    BOOST_THROW_EXCEPTION(failure(kChnaTrackReferencedTwice, [&](std::ostream& s) {
        s << "Cannot map " << element << " to audio track: 'chna' track number " << trackIndex + 1
          << " is given to both " << owner->second << " and " << audioTrackUid;
    }));
}

std::uint32_t AdmFileStorageDesc::firstInputChannel(const std::string& audioObjectId) const {
    std::uint32_t index = 0;
    if (!decodeAudioObjectIndex(audioObjectId, index))
        BOOST_THROW_EXCEPTION(
            failure(kNoFinding, "Invalid ADM BWF XML format: cannot decode channel input ID from AudioObjectID"));
    return index;
}

void AdmFileStorageDesc::mapBedsAndObjects(const AdmContentInfo& info) {
    trackInputChannels.assign(wavFile->getChannelCount(), 0);
    Owners channelOwners;
    Owners trackOwners;

    for (const AdmBedInfo& bedInfo : info.beds) {
        const std::uint32_t first = firstInputChannel(bedInfo.audioObjectId);
        auto bed = std::make_unique<Bed>(stripDefaultName(bedInfo.name, "Sphyr_Bed_"),
                                         contentNameOf(bedInfo.contentName), bedInfo.audioObjectId);
        for (std::size_t j = 0; j < bedInfo.channels.size(); ++j) {
            const AdmBedChannelInfo& channel = bedInfo.channels[j];
            std::optional<int> bedChannelId = channelIdForLabel(channel.speakerLabel);
            if (!bedChannelId)
                BOOST_THROW_EXCEPTION(failure(
                    kNoFinding, [&](std::ostream& s) { s << "Found unsupported bed ID: " << channel.speakerLabel; }));
            std::uint32_t track = 0;
            if (!findTrackIndex(channel.audioTrackUid, track))
                BOOST_THROW_EXCEPTION(
                    failure(kNoFinding, "Cannot map bed channel to audio track, invalid chna table."));
            const std::uint32_t trackIndex = checkedTrackIndex(channel.audioTrackUid, track, "bed channel");
            claimTrack(trackOwners, trackIndex, channel.audioTrackUid, "bed channel");
            const std::uint32_t inputChannel = first + static_cast<std::uint32_t>(j);
            claimInputChannel(channelOwners, inputChannel, bedInfo.audioObjectId);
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
            std::uint64_t declared = info.objects.size();
            for (const AdmBedInfo& bedInfo : info.beds) declared += bedInfo.channels.size();
            const char* const unmapped = "Cannot map object channel to audio track";
            if (!isValidChannelCount(declared))
                BOOST_THROW_EXCEPTION(failure(kTooManyChannels, unmapped, tooManyChannels("ADM", declared)));
            BOOST_THROW_EXCEPTION(failure(kNoFinding, unmapped));
        }
        const std::uint32_t trackIndex = checkedTrackIndex(objectInfo.audioTrackUid, track, "object channel");
        claimTrack(trackOwners, trackIndex, objectInfo.audioTrackUid, "object channel");
        claimInputChannel(channelOwners, inputChannel, objectInfo.audioObjectId);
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
        addFinding(kNoVmetChunk, "File does not have a required 'vmet' chunk");
        vmetRecord.sphyr.is_sphyr = 0;
    } else {
        std::vector<char> body;
        std::int64_t read = 0;
        if (const std::optional<std::uint64_t> present = wavFile->bytesPresentWhenCutShort(*chunk)) {
            // What is left of it would decode as far as it goes and leave the
            // rest at defaults, as if the master held them.
            logMessage(logger, kLogError, [&](std::ostream& s) {
                s << "Cannot decode the 'vmet' chunk: it is cut short by the end of the file "
                  << BytesPresent{*present, chunk->declaredSize};
            });
        } else {
            read = wavFile->readChunk(*chunk, body, kMaxVmetSize);
            if (read == VltWavFile::kChunkTooLarge)
                logMessage(logger, kLogError, [&](std::ostream& s) {
                    s << "Cannot decode the 'vmet' chunk: " << chunk->size << " bytes exceed the largest body.";
                });
        }
        // A cut or oversized body is never read; decoding nothing restores the
        // defaults with the product flag cleared, as a failed decode does.
        const std::uint64_t size = read > 0 ? static_cast<std::uint64_t>(read) : 0;
        const bool decoded =
            AdmVmetHelper::decodeVmet(size > 0 ? reinterpret_cast<const std::uint8_t*>(body.data()) : nullptr, size,
                                      &vmetRecord, [this](std::string text) { logVmetWarning(text); });
        if (!decoded)
            addFinding(kVmetUndecodable, "Cannot decode the 'vmet' chunk");
        else if (vmetRecord.hasSupplemental && vmetRecord.supplemental.object_count != totalChannelCount())
            BOOST_THROW_EXCEPTION(
                failure(kNoFinding, "Invalid ADM: mismatch between number of channels read and 'vmet'chunk"));
    }
    loadTrims();
    frameRate = static_cast<std::uint32_t>(AdmVmetHelper::frameRateFromVmet(vmetRecord.sphyr.frames_per_second));
    const double offset = AdmVmetHelper::firstActionFrameToSeconds(vmetRecord.sphyr);
    if (offset >= 0.0) firstActionTime = startTime + offset;
}

}  // namespace sphyr_storage
