#include "adm/Timecode.h"

#include "DigitPairs.h"
#include "NumberParsing.h"

#include "adm/AdmExceptions.h"

#include <cstddef>
#include <cstring>

namespace sphyr_storage_adm {

namespace {

constexpr std::uint64_t kUnitsPerSecond = 100000;
constexpr std::uint64_t kUnitsPerDay = 24ull * 3600ull * kUnitsPerSecond;
// 2^64: the first double that no u64 holds.
constexpr double kSampleCountLimit = 18446744073709551616.0;
// Characters of "hh:mm:ss.fffff".
constexpr std::size_t kFixedTimecodeLength = 14;

// Reads one base-10 field; false when no digit was read.
bool readField(const char*& cursor, std::int32_t& value) {
    const char* end = cursor;
    value = parseInt32Clamped(cursor, end);
    if (end == cursor) return false;
    cursor = end;
    return true;
}

std::string unitsToTimecode(double units) {
    // The range check is made on the value that is converted, so whatever
    // truncates into [0, 24 h) is accepted.
    if (!(units > -1.0) || !(units < static_cast<double>(kUnitsPerDay)))
        throw InvalidTimecodeFormat("Timecode value is past 24 hours boundary.");
    const auto total = static_cast<std::uint64_t>(units);
    // Below a day of seconds, the rest fits 32-bit arithmetic.
    const auto wholeSeconds = static_cast<unsigned>(total / kUnitsPerSecond);
    const auto fraction = static_cast<unsigned>(total - std::uint64_t{wholeSeconds} * kUnitsPerSecond);
    const unsigned hours = wholeSeconds / 3600u;
    const unsigned minutes = wholeSeconds / 60u - hours * 60u;
    const unsigned seconds = wholeSeconds % 60u;
    // Every field is below its width's limit (24 h, 60, 60, 10^5), so the
    // digits are exactly those of "%02u:%02u:%02u.%05u".
    // Composed in the string itself: a copy from a buffer of single-byte
    // stores would stall on reading them back.
    std::string timecode(kFixedTimecodeLength, '0');
    char* text = timecode.data();
    writeDigitPair(text, hours);
    text[2] = ':';
    writeDigitPair(text + 3, minutes);
    text[5] = ':';
    writeDigitPair(text + 6, seconds);
    text[8] = '.';
    const unsigned fractionHigh = fraction / 1000u;
    const unsigned fractionLow = fraction % 1000u;
    writeDigitPair(text + 9, fractionHigh);
    writeDigitPair(text + 11, fractionLow / 10u);
    text[13] = static_cast<char>('0' + fractionLow % 10u);
    return timecode;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the exact form the formatter writes, "hh:mm:ss.fffff" with any text
// after it that does not start with a digit, when every field is in range;
// text has length characters. False for every other text, which the general
// reading then decides, so the values and errors stay those of the general
// reading. The clock "hh:mm:ss" and the fraction ".fffff" are tested and
// read as two words, each digit pair combined in its byte.
bool parseFixedTimecode(const char* text, std::size_t length, std::uint32_t& hours, std::uint32_t& minutes,
                        std::uint32_t& seconds, std::uint32_t& microseconds) {
    if (length < kFixedTimecodeLength) return false;
    if (length > kFixedTimecodeLength && isDigit(text[kFixedTimecodeLength])) return false;
    // The colons are bytes 2 and 5 of the clock, the point byte 0 of the
    // fraction; they are set to '0' for the test of the digits.
    constexpr std::uint64_t kColons = 0x0000FF0000FF0000ull;
    const std::uint64_t clock = characterWord(text);
    const std::uint64_t fraction = characterWord(text + 8, 6);
    if ((clock & kColons) != 0x00003A00003A0000ull || (fraction & 0xFF) != '.') return false;
    const std::uint64_t clockDigits = (clock & ~kColons) | 0x0000300000300000ull;
    const std::uint64_t fractionDigits = (fraction & ~0xFFull) | 0x3030000000000030ull;
    if (!allDecimalDigits(clockDigits) || !allDecimalDigits(fractionDigits)) return false;
    const std::uint64_t clockPairs = digitPairValues(clockDigits);
    const std::uint64_t fractionPairs = digitPairValues(fractionDigits);
    const auto h = static_cast<std::uint32_t>(clockPairs & 0xFF);
    const auto m = static_cast<std::uint32_t>(clockPairs >> 24 & 0xFF);
    const auto s = static_cast<std::uint32_t>(clockPairs >> 48 & 0xFF);
    if (h > 23 || m > 59 || s > 59) return false;
    hours = h;
    minutes = m;
    seconds = s;
    // The pairs at bytes 1 and 3, then the fifth digit alone.
    const auto fifth = static_cast<std::uint32_t>(fractionDigits >> 40 & 0xFF) - '0';
    microseconds = (static_cast<std::uint32_t>(fractionPairs >> 8 & 0xFF) * 1000u +
                    static_cast<std::uint32_t>(fractionPairs >> 24 & 0xFF) * 10u + fifth) *
                   10u;
    return true;
}

// Every timecode the fixed form does not fit, field by field with strtol.
void parseGeneralTimecode(const char* text, std::uint32_t& hours, std::uint32_t& minutes, std::uint32_t& seconds,
                          std::uint32_t& microseconds) {
    const char* cursor = text;
    std::int32_t value = 0;

    if (!readField(cursor, value)) throw InvalidTimecodeFormat("Expecting a number for hours");
    hours = static_cast<std::uint32_t>(value);
    if (*cursor != ':' || hours > 23) throw InvalidTimecodeFormat("Invalid value for hours");
    ++cursor;

    if (!readField(cursor, value)) throw InvalidTimecodeFormat("Expecting a number for minutes");
    minutes = static_cast<std::uint32_t>(value);
    if (*cursor != ':' || minutes > 59) throw InvalidTimecodeFormat("Invalid value for minutes");
    ++cursor;

    if (!readField(cursor, value)) throw InvalidTimecodeFormat("Expecting a number of seconds");
    seconds = static_cast<std::uint32_t>(value);
    if (*cursor == '\0' || seconds > 59) throw InvalidTimecodeFormat("Invalid value for seconds");

    if (*cursor != ',' && *cursor != '.' && *cursor != ':' && *cursor != ';')
        throw InvalidTimecodeFormat("Invalid field delimeter");
    ++cursor;

    const char* fractionStart = cursor;
    if (!readField(cursor, value)) throw InvalidTimecodeFormat("Expecting a number for microseconds");
    auto length = cursor - fractionStart;
    if (length < 2 || length > 5) throw InvalidTimecodeFormat("Microseconds length is invalid");
    std::uint32_t fraction = static_cast<std::uint32_t>(value);
    for (auto digits = length; digits < 6; ++digits) fraction *= 10u;
    microseconds = fraction;
}

}  // namespace

void parseTimecode(const char* text, std::uint32_t& hours, std::uint32_t& minutes, std::uint32_t& seconds,
                   std::uint32_t& microseconds) {
    if (parseFixedTimecode(text, std::strlen(text), hours, minutes, seconds, microseconds)) return;
    parseGeneralTimecode(text, hours, minutes, seconds, microseconds);
}

double timecodeToSeconds(const std::string& text) {
    if (text.empty()) return 0.0;
    std::uint32_t hours = 0, minutes = 0, seconds = 0, microseconds = 0;
    // The string's length spares the search for its end.
    if (!parseFixedTimecode(text.c_str(), text.size(), hours, minutes, seconds, microseconds))
        parseGeneralTimecode(text.c_str(), hours, minutes, seconds, microseconds);
    return static_cast<double>(minutes) * 60.0 + static_cast<double>(hours) * 3600.0 +
           (static_cast<double>(microseconds) / 1000000.0 + static_cast<double>(seconds));
}

std::uint64_t timecodeToSamples(const std::string& text, double sampleRate) {
    if (text.empty()) return 0;
    return secondsToSamples(timecodeToSeconds(text), sampleRate);
}

std::uint64_t secondsToSamples(double seconds, double sampleRate) {
    double samples = seconds * sampleRate + 0.5;
    if (!(samples >= 0.0) || !(samples < kSampleCountLimit)) return 0;
    return static_cast<std::uint64_t>(samples);
}

std::string samplesToTimecode(std::uint64_t samples, double sampleRate) {
    if (sampleRate == 0.0) throw InvalidTimecodeFormat("Timecode value is past 24 hours boundary.");
    return unitsToTimecode(static_cast<double>(samples) / sampleRate * static_cast<double>(kUnitsPerSecond) + 0.5);
}

std::string secondsToTimecode(double seconds) {
    return unitsToTimecode(seconds * static_cast<double>(kUnitsPerSecond) + 0.5);
}

}  // namespace sphyr_storage_adm
