#pragma once

#include <cstdint>

namespace sphyr_storage_adm {

// The one-byte ADM validation codes of the whole system. Within one load the
// first non-zero code wins; later findings are only logged.
enum ValidationCode : std::uint8_t {
    kNoFinding = 0,
    kObjectWithoutContent = 1,         // an audioObject no audioContent refers to (stops)
    kObjectDurationMismatch = 2,       // an audioObject's duration differs from the programme's
    kObjectStartNotZero = 3,           // an audioObject's start is not "00:00:00.00000"
    kObjectContentNotInProgramme = 4,  // an audioObject's content is not listed by the programme
    kDiffuseOutOfRange = 5,
    kBlockDurationMismatch = 6,  // a zero-length block, or blocks not ending at the programme's length
    kImportanceOutOfRange = 7,
    kPositionOutOfRange = 8,
    kSizeOutOfRange = 9,  // width, height or depth
    kUnknownZoneName = 10,
    kBlockTimeGap = 11,                // a gap between consecutive block formats
    kBlockNotCartesian = 12,           // polar position and size
    kChannelFormatWithoutBlocks = 13,  // or a track leading to no channel format (stops)
    kUnsupportedSampleRate = 14,       // neither 48000 nor 96000
    kVmetUndecodable = 15,
    kVmetNotSphyr = 16,
    kChnaEntryCountMismatch = 17,  // 'fmt ' channels differ from the 'chna' UIDs (stops)
    kBitDepthMismatch = 18,        // ADM against 'fmt ' (stops)
    kChnaTrackCountMismatch = 19,  // 'chna' tracks differ from the 'fmt ' channels
    kSampleRateMismatch = 20,      // ADM against 'fmt ' (stops)
    kContentNotInProgramme = 21,   // an audioContent the programme does not list
    kContentWithoutObject = 22,
    kNoProgramme = 23,
    kNoAxmlChunk = 24,  // (stops)
    kNoChnaChunk = 25,  // missing or unreadable (stops)
    kNoDataChunk = 26,  // (stops)
    kNoVmetChunk = 27,
    kNoFmtChunk = 28,      // (stops)
    kNoRiffHeader = 29,    // neither RIFF nor RF64 (stops)
    kNoWaveFormType = 30,  // (stops)
    kMultipleProgrammes = 31,
    kTooManyChannels = 32,        // more than 128
    kChnaTrackUnreferenced = 33,  // (stops)
    kChnaTrackOutOfRange = 34,
    kChnaTrackReferencedTwice = 35,  // referenced more than once (stops)
};

// Stores code unless slot already holds a finding, so the first one wins.
inline void recordValidationCode(std::uint8_t& slot, ValidationCode code) {
    if (slot == kNoFinding) slot = code;
}

}  // namespace sphyr_storage_adm
