#include "tools/CodeTexts.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace sphyr_tool {

std::optional<std::string> frameRateText(std::uint32_t code) {
    static const char* const texts[] = {"23.976", "24", "25", "29.97", "29.97df", "30", "30df",
                                        "48",     "50", "60", "96",    "100",     "120"};
    if (code >= sizeof(texts) / sizeof(texts[0])) return std::nullopt;
    return std::string(texts[code]);
}

std::string sampleFormatText(std::uint32_t code) {
    switch (code) {
        case 1:
            return "32-bit float";
        case 2:
            return "16-bit PCM";
        case 3:
            return "24-bit PCM";
        case 4:
            return "32-bit PCM";
        default:
            return "unknown";
    }
}

std::string validationMeaning(std::uint8_t code) {
    static const char* const meanings[] = {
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
    if (code >= sizeof(meanings) / sizeof(meanings[0])) return "unknown code";
    return meanings[code];
}

std::string timecodeText(double seconds) {
    const double scaled = std::round(seconds * 100000.0);
    std::uint64_t units = 0;
    if (scaled >= 18446744073709551615.0)
        units = UINT64_MAX;
    else if (scaled > 0.0)
        units = static_cast<std::uint64_t>(scaled);
    const std::uint64_t fraction = units % 100000;
    units /= 100000;
    char text[40];
    std::snprintf(text, sizeof text, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%05" PRIu64, units / 3600,
                  units / 60 % 60, units % 60, fraction);
    return text;
}

}  // namespace sphyr_tool
