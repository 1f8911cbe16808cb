// The digit-arithmetic formatter against the printf formatting it replaced,
// and the parser's fixed-form fast path against a strtol reading of the
// general form, over edges, dense sweeps and random texts.

#include "adm/Timecode.h"

#include "adm/AdmExceptions.h"
#include "adm/ValueRanges.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace sphyr_storage_adm {
namespace {

constexpr std::uint64_t kUnitsPerSecond = 100000;
constexpr std::uint64_t kUnitsPerDay = 24ull * 3600ull * kUnitsPerSecond;
const std::string kPastDay = "error: Timecode value is past 24 hours boundary.";

// The printf formatting as it was, kept as the reference; errors read as
// "error: " and the message.
std::string referenceUnitsToTimecode(double units) {
    if (!(units > -1.0) || !(units < static_cast<double>(kUnitsPerDay))) return kPastDay;
    auto total = static_cast<std::uint64_t>(units);
    auto hours = static_cast<unsigned>(total / 360000000u);
    auto minutes = static_cast<unsigned>(total / 6000000u - hours * 60u);
    auto seconds = static_cast<unsigned>(total / kUnitsPerSecond - (total / 6000000u) * 60u);
    auto fraction = static_cast<unsigned>(total % kUnitsPerSecond);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u.%05u", hours, minutes, seconds, fraction);
    return buffer;
}

std::string referenceSamplesToTimecode(std::uint64_t samples, double rate) {
    if (rate == 0.0) return kPastDay;
    return referenceUnitsToTimecode(static_cast<double>(samples) / rate * static_cast<double>(kUnitsPerSecond) + 0.5);
}

std::string referenceSecondsToTimecode(double seconds) {
    return referenceUnitsToTimecode(seconds * static_cast<double>(kUnitsPerSecond) + 0.5);
}

template <typename Convert>
std::string formatted(Convert convert) {
    try {
        return convert();
    } catch (const InvalidTimecodeFormat& error) {
        return std::string("error: ") + error.what();
    }
}

// Compares both formatters for one sample count; false on the first mismatch
// so that a sweep stops after reporting it.
bool sameSamplesText(std::uint64_t samples, double rate) {
    const std::string expected = referenceSamplesToTimecode(samples, rate);
    const std::string actual = formatted([&] { return samplesToTimecode(samples, rate); });
    EXPECT_EQ(actual, expected) << samples << " samples at " << rate;
    return actual == expected;
}

bool sameSecondsText(double seconds) {
    const std::string expected = referenceSecondsToTimecode(seconds);
    const std::string actual = formatted([&] { return secondsToTimecode(seconds); });
    EXPECT_EQ(actual, expected) << seconds << " seconds";
    return actual == expected;
}

// Sample counts around every boundary where a digit carries: each second
// (a sample either side), each minute (more), each hour and the day's end
// (many), through to just past 24 hours.
TEST(TimecodeEquivalence, FormatterMatchesPrintfAroundEveryBoundary) {
    for (double rate : supportedSampleRates) {
        const auto perSecond = static_cast<std::uint64_t>(rate);
        for (std::uint64_t second = 0; second <= 86400; ++second) {
            const std::int64_t reach = second % 3600 == 0 ? 2048 : second % 60 == 0 ? 64 : 1;
            const auto centre = static_cast<std::int64_t>(second * perSecond);
            for (std::int64_t d = -reach; d <= reach; ++d) {
                if (centre + d < 0) continue;
                if (!sameSamplesText(static_cast<std::uint64_t>(centre + d), rate)) return;
            }
        }
    }
}

// Random sample counts over the day and a little past it, at the supported
// rates and one that is not a divisor of the unit.
TEST(TimecodeEquivalence, FormatterMatchesPrintfForRandomSampleCounts) {
    std::mt19937_64 random(20240522);
    const double rates[] = {supportedSampleRates[0], supportedSampleRates[1], 44100.0};
    for (double rate : rates) {
        std::uniform_int_distribution<std::uint64_t> samples(0, static_cast<std::uint64_t>(rate * 86400.5));
        for (int i = 0; i < 100000; ++i)
            if (!sameSamplesText(samples(random), rate)) return;
    }
    const std::uint64_t extremes[] = {0, 1, ~0ull, 1ull << 53, (1ull << 53) + 1};
    for (std::uint64_t n : extremes)
        for (double rate : rates) sameSamplesText(n, rate);
    sameSamplesText(1, 0.0);
    sameSamplesText(1, -48000.0);
    sameSamplesText(1, std::nan(""));
}

TEST(TimecodeEquivalence, FormatterMatchesPrintfForSeconds) {
    const double edges[] = {0.0,     -0.0,     -1e-6,     -5e-6,      -1.0,        1e-5,         4.999e-6,
                            5e-6,    59.99999, 59.999995, 3599.99999, 86399.99999, 86399.999994, 86399.999996,
                            86400.0, 1e300,    -1e300,    INFINITY,   -INFINITY,   std::nan("")};
    for (double seconds : edges) sameSecondsText(seconds);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> day(-1.0, 86401.0);
    for (int i = 0; i < 100000; ++i)
        if (!sameSecondsText(day(random))) return;
}

// The general reading, written with strtol as the reference: the parts or
// "error: " and the message.
struct Parsed {
    std::uint32_t hours = 0, minutes = 0, seconds = 0, microseconds = 0;
    std::string error;
};

bool operator==(const Parsed& a, const Parsed& b) {
    if (!a.error.empty() || !b.error.empty()) return a.error == b.error;
    return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds && a.microseconds == b.microseconds;
}

std::ostream& operator<<(std::ostream& out, const Parsed& p) {
    if (!p.error.empty()) return out << p.error;
    return out << p.hours << "h " << p.minutes << "m " << p.seconds << "s " << p.microseconds << "us";
}

bool readReferenceField(const char*& cursor, std::int32_t& value) {
    char* end = nullptr;
    long read = std::strtol(cursor, &end, 10);
    if (end == cursor) return false;
    value = read > INT32_MAX ? INT32_MAX : read < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(read);
    cursor = end;
    return true;
}

Parsed referenceParse(const char* text) {
    Parsed p;
    const char* cursor = text;
    std::int32_t value = 0;
    auto fail = [&](const char* message) {
        p.error = std::string("error: ") + message;
        return p;
    };
    if (!readReferenceField(cursor, value)) return fail("Expecting a number for hours");
    p.hours = static_cast<std::uint32_t>(value);
    if (*cursor != ':' || p.hours > 23) return fail("Invalid value for hours");
    ++cursor;
    if (!readReferenceField(cursor, value)) return fail("Expecting a number for minutes");
    p.minutes = static_cast<std::uint32_t>(value);
    if (*cursor != ':' || p.minutes > 59) return fail("Invalid value for minutes");
    ++cursor;
    if (!readReferenceField(cursor, value)) return fail("Expecting a number of seconds");
    p.seconds = static_cast<std::uint32_t>(value);
    if (*cursor == '\0' || p.seconds > 59) return fail("Invalid value for seconds");
    if (*cursor != ',' && *cursor != '.' && *cursor != ':' && *cursor != ';') return fail("Invalid field delimeter");
    ++cursor;
    const char* fractionStart = cursor;
    if (!readReferenceField(cursor, value)) return fail("Expecting a number for microseconds");
    auto length = cursor - fractionStart;
    if (length < 2 || length > 5) return fail("Microseconds length is invalid");
    p.microseconds = static_cast<std::uint32_t>(value);
    for (auto digits = length; digits < 6; ++digits) p.microseconds *= 10u;
    return p;
}

Parsed parsed(const std::string& text) {
    Parsed p;
    try {
        parseTimecode(text.c_str(), p.hours, p.minutes, p.seconds, p.microseconds);
    } catch (const InvalidTimecodeFormat& error) {
        p.error = std::string("error: ") + error.what();
    }
    return p;
}

// The seconds of a reading as timecodeToSeconds composes them, or its error.
std::string secondsText(const Parsed& p) {
    if (!p.error.empty()) return p.error;
    const double seconds = static_cast<double>(p.minutes) * 60.0 + static_cast<double>(p.hours) * 3600.0 +
                           (static_cast<double>(p.microseconds) / 1000000.0 + static_cast<double>(p.seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", seconds);
    return text;
}

std::string secondsOf(const std::string& text) {
    try {
        const double seconds = timecodeToSeconds(text);
        char out[32];
        std::snprintf(out, sizeof out, "%.17g", seconds);
        return out;
    } catch (const InvalidTimecodeFormat& error) {
        return std::string("error: ") + error.what();
    }
}

// Both readings, of the characters and of a string whose length is known,
// against the reference; the empty string is 0 seconds without a reading.
bool sameReading(const std::string& text) {
    const Parsed expected = referenceParse(text.c_str());
    const Parsed actual = parsed(text);
    EXPECT_EQ(actual, expected) << '"' << text << '"';
    const std::string expectedSeconds = text.empty() ? "0" : secondsText(expected);
    const std::string actualSeconds = secondsOf(text);
    EXPECT_EQ(actualSeconds, expectedSeconds) << '"' << text << '"';
    return actual == expected && actualSeconds == expectedSeconds;
}

std::string twoDigits(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02u", value);
    return text;
}

// Every field value of two digits, in range and out of it, in the fixed form
// and with each suffix that must and must not end the fraction.
TEST(TimecodeEquivalence, ParserMatchesForEveryTwoDigitField) {
    const char* suffixes[] = {"", "S48000", " ", "0", "9", ".5", ":", "x"};
    for (unsigned value = 0; value < 100; ++value) {
        const std::string v = twoDigits(value);
        for (const char* suffix : suffixes) {
            sameReading(v + ":00:00.00000" + suffix);
            sameReading("23:" + v + ":00.00000" + suffix);
            sameReading("00:59:" + v + ".99999" + suffix);
        }
    }
}

// One good text, then every deletion, replacement and insertion of a
// character that the reading gives a meaning to, at every position: wrong
// digit counts, signs, blanks, other delimiters, missing or extra fields.
TEST(TimecodeEquivalence, ParserMatchesForNearlyValidTexts) {
    const std::string bases[] = {"12:34:56.78901", "00:00:00.00000", "23:59:59.99999", "09:05:07.00010"};
    const std::string alphabet = "0159 +-\t:.,;/xS";
    for (const std::string& base : bases) {
        sameReading(base);
        for (std::size_t i = 0; i <= base.size(); ++i) {
            if (i < base.size()) sameReading(base.substr(0, i) + base.substr(i + 1));
            sameReading(base.substr(0, i));
            for (char c : alphabet) {
                sameReading(base.substr(0, i) + c + base.substr(i));
                if (i < base.size()) {
                    std::string replaced = base;
                    replaced[i] = c;
                    sameReading(replaced);
                }
            }
        }
    }
    const char* others[] = {"1:2:3.45",       "001:02:03.45678",   "01:02:03.4",      "01:02:03.45",
                            "01:02:03.456",   "01:02:03.4567",     "01:02:03.456789", "01:02:03,45678",
                            "01:02:03;45678", "01:02:03:45678",    "01:02:03",        "01:02:03.",
                            "+1:02:03.45678", "-0:00:00.00000",    "00:00:00.-0000",  "00:00:00.+0000",
                            "00:00:00. 0000", " 01:02:03.45678",   "01:02:03.45678 ", "4294967296:00:00.00000",
                            "99:99:99.99999", "00:00:00.000000000"};
    for (const char* text : others) sameReading(text);
}

// Random texts over the characters of a timecode, shaped like the fixed
// form most of the time so that both paths are exercised.
TEST(TimecodeEquivalence, ParserMatchesForRandomTexts) {
    std::mt19937 random(11);
    const std::string alphabet = "0123456789:.,; -+";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> digit(0, 9), percent(0, 99);
    for (int i = 0; i < 40000; ++i) {
        std::string text = "00:00:00.00000";
        for (char& c : text)
            if (c == '0') c = static_cast<char>('0' + digit(random));
        if (percent(random) < 30)
            text[std::uniform_int_distribution<std::size_t>(0, 13)(random)] = alphabet[pick(random)];
        if (percent(random) < 20) text += alphabet[pick(random)];
        if (!sameReading(text)) return;
    }
}

}  // namespace
}  // namespace sphyr_storage_adm
