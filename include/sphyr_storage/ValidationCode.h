#pragma once

#include <cstdint>

namespace sphyr_storage {

// The one-byte ADM validation codes that a plug-in hands to the host, in an
// InvalidFormatException's AdmValidationResultInfo and in its validation
// result. Within one load the first non-zero code wins; later findings are
// only logged. "Stops" marks the codes whose finding ends the load with a
// format error carrying the code.
enum ValidationCode : std::uint8_t {
    kNoFinding = 0,
    kObjectWithoutContent = 1,  // stops
    kObjectDurationMismatch = 2,
    kObjectStartNotZero = 3,
    kObjectContentNotInProgramme = 4,
    kDiffuseOutOfRange = 5,
    kBlockDurationMismatch = 6,
    kImportanceOutOfRange = 7,
    kPositionOutOfRange = 8,
    kSizeOutOfRange = 9,
    kUnknownZoneName = 10,
    kBlockTimeGap = 11,
    kBlockNotCartesian = 12,
    kChannelFormatWithoutBlocks = 13,  // stops
    kUnsupportedSampleRate = 14,
    kVmetUndecodable = 15,
    kVmetNotSphyr = 16,
    kChnaEntryCountMismatch = 17,  // stops
    kBitDepthMismatch = 18,        // stops
    kChnaTrackCountMismatch = 19,
    kSampleRateMismatch = 20,  // stops
    kContentNotInProgramme = 21,
    kContentWithoutObject = 22,
    kNoProgramme = 23,
    kNoAxmlChunk = 24,  // stops
    kNoChnaChunk = 25,  // stops
    kNoDataChunk = 26,  // stops
    kNoVmetChunk = 27,
    kNoFmtChunk = 28,      // stops
    kNoRiffHeader = 29,    // stops
    kNoWaveFormType = 30,  // stops
    kMultipleProgrammes = 31,
    kTooManyChannels = 32,
    kChnaTrackUnreferenced = 33,  // stops
    kChnaTrackOutOfRange = 34,
    kChnaTrackReferencedTwice = 35,  // stops
};

// The meaning of a code in words; "unknown code" for a code that no finding has.
inline const char* validationCodeMeaning(std::uint8_t code) {
    // Indexed by the code. A table local to the function needs no inline
    // variable, so the header compiles in every standard a host program uses.
    static constexpr const char* const kMeanings[] = {
        "no finding",
        "an audioObject that no audioContent refers to",
        "an audioObject whose duration differs from the programme's",
        "an audioObject that does not start at 00:00:00.00000",
        "an audioObject whose content the programme does not list",
        "diffuseness out of range",
        "a block format of zero duration, or blocks that do not end at the programme's length",
        "importance out of range",
        "a position out of range",
        "a width, height or depth out of range",
        "an unknown zone name",
        "a time gap between block formats",
        "a block format with polar position and size",
        "a channel format without block formats, or a track that leads to no channel format",
        "a sample rate other than 48000 or 96000 Hz",
        "a vmet chunk that cannot be decoded",
        "a vmet chunk without this system's equipment marker",
        "'fmt ' channels differ from the 'chna' entries",
        "the ADM bit depth differs from the 'fmt ' chunk's",
        "'chna' tracks differ from the 'fmt ' channels",
        "the ADM sample rate differs from the 'fmt ' chunk's",
        "an audioContent that the programme does not list",
        "an audioContent that refers to no audioObject",
        "no audioProgramme",
        "no axml chunk",
        "no chna chunk, or one that cannot be read",
        "no data chunk",
        "no vmet chunk",
        "no 'fmt ' chunk",
        "neither a RIFF nor an RF64 header",
        "no WAVE form type",
        "more than one audioProgramme",
        "more than 128 channels",
        "a 'chna' track that no entry references",
        "a 'chna' track number out of range",
        "a 'chna' track referenced more than once",
    };
    static_assert(sizeof(kMeanings) / sizeof(kMeanings[0]) == kChnaTrackReferencedTwice + 1,
                  "every validation code has its meaning");
    return code <= kChnaTrackReferencedTwice ? kMeanings[code] : "unknown code";
}

// Stores code unless slot already holds a finding, so the first one wins.
inline void recordValidationCode(std::uint8_t& slot, ValidationCode code) {
    if (slot == kNoFinding) slot = code;
}

}  // namespace sphyr_storage
