/*
 * Checks timecode parsing, its error messages, and conversion to and from seconds and sample
 * counts. Timecodes have a fraction of two to five digits when read and exactly five when written,
 * so the written unit is 10 microseconds. Tables give inputs with exact results, and the error
 * tests compare the message text as well as the exception type. Both directions round to the
 * nearest unit, and formatting refuses a result that reaches 24 hours.
 */
#include "adm/Timecode.h"

#include "adm/AdmExceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sphyr_storage_adm {
namespace {

// Returns the message of the parse error, or an empty string when the text was accepted.
std::string timecodeError(const char* text) {
    std::uint32_t h = 0, m = 0, s = 0, us = 0;
    try {
        parseTimecode(text, h, m, s, us);
    } catch (const InvalidTimecodeFormat& error) {
        return error.what();
    }
    return "";
}

TEST(Timecode, ParseReadsEachField) {
    struct Case {
        const char* text;
        std::uint32_t hours, minutes, seconds, microseconds;
    };
    // The fraction is filled up with zeros on the right to six digits: "50" is 500000 and "00001"
    // is 10. Comma, semicolon and colon also work before it, blanks may precede a number, and a
    // suffix such as S48000 is ignored.
    const Case cases[] = {
        {"01:02:03.50", 1, 2, 3, 500000},   {"01:02:03,50000", 1, 2, 3, 500000},
        {"00:00:00.00001", 0, 0, 0, 10},    {"23:59:59;99999", 23, 59, 59, 999990},
        {"00:00:01:123", 0, 0, 1, 123000},  {"00:00:00.00000S48000", 0, 0, 0, 0},
        {" 1: 2: 3.1234", 1, 2, 3, 123400},
    };
    for (const Case& c : cases) {
        // Starting from 9 shows that zero fields are really written.
        std::uint32_t h = 9, m = 9, s = 9, us = 9;
        parseTimecode(c.text, h, m, s, us);
        EXPECT_EQ(h, c.hours) << c.text;
        EXPECT_EQ(m, c.minutes) << c.text;
        EXPECT_EQ(s, c.seconds) << c.text;
        EXPECT_EQ(us, c.microseconds) << c.text;
    }
}

TEST(Timecode, ParseErrorTexts) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Fields are checked from left to right and the first bad one decides the message. A missing
    // colon is blamed on the field before it, so "01:02" reports the minutes. 4294967297 is 2^32 +
    // 1 and would pass as hour 1 if it were cut to 32 bits.
    const Case cases[] = {
        {"", "Expecting a number for hours"},
        {"xx:00:00.00", "Expecting a number for hours"},
        {"24:00:00.00", "Invalid value for hours"},
        {"-1:00:00.00", "Invalid value for hours"},
        {"4294967297:00:00.00", "Invalid value for hours"},
        {"01.02:03.00", "Invalid value for hours"},
        {"01:", "Expecting a number for minutes"},
        {"01:60:00.00", "Invalid value for minutes"},
        {"01:02", "Invalid value for minutes"},
        {"01:02:", "Expecting a number of seconds"},
        {"01:02:03", "Invalid value for seconds"},
        {"01:02:60.00", "Invalid value for seconds"},
        {"01:02:03/50", "Invalid field delimeter"},
        {"01:02:03 50", "Invalid field delimeter"},
        {"01:02:03.", "Expecting a number for microseconds"},
        {"01:02:03.x1", "Expecting a number for microseconds"},
        {"01:02:03.5", "Microseconds length is invalid"},
        {"01:02:03.500000", "Microseconds length is invalid"},
    };
    for (const Case& c : cases) EXPECT_EQ(timecodeError(c.text), c.message) << c.text;
}

TEST(Timecode, ToSecondsAndSamples) {
    EXPECT_DOUBLE_EQ(timecodeToSeconds("01:02:03.50"), 3723.5);
    EXPECT_DOUBLE_EQ(timecodeToSeconds("01:02:03,50000"), 3723.5);
    // Here an empty text means zero seconds, although parseTimecode rejects it.
    EXPECT_EQ(timecodeToSeconds(""), 0.0);
    EXPECT_THROW(timecodeToSeconds("01:02:03.5"), InvalidTimecodeFormat);

    struct Case {
        const char* text;
        double rate;
        std::uint64_t samples;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A rate that is zero, negative, NaN or infinite gives 0 samples, and so does a product too
    // large for 64 bits, as with 1e300.
    const Case cases[] = {
        {"00:00:01.00000", 48000.0, 48000}, {"", 48000.0, 0},
        {"00:00:00.00001", 48000.0, 0},  // 0.48 samples
        {"00:00:00.00002", 48000.0, 1},  // 0.96 samples
        {"00:00:00.00001", 50000.0, 1},  // exactly half a sample goes up
        {"01:00:00.00000", 0.0, 0},         {"01:00:00.00000", -48000.0, 0},
        {"01:00:00.00000", nan, 0},         {"01:00:00.00000", inf, 0},
        {"23:00:00.00000", 1e300, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timecodeToSamples(c.text, c.rate), c.samples) << c.text << " " << c.rate;
        // A duration the parser has read already is converted with the same rounding.
        EXPECT_EQ(secondsToSamples(timecodeToSeconds(c.text), c.rate), c.samples) << c.text << " " << c.rate;
    }
    EXPECT_THROW(timecodeToSamples("01:02", 48000.0), InvalidTimecodeFormat);
}

TEST(Timecode, FromSamplesAndSeconds) {
    struct Case {
        std::uint64_t samples;
        double rate;
        const char* text;
    };
    // One sample at 48000 is 2.08 units of 10 microseconds and is written as 2. In the last row
    // 47999 / 48000 is 99997.9 units, which rounds to 99998 without carrying into the next second.
    const Case cases[] = {
        {1, 48000.0, "00:00:00.00002"},
        {48000, 48000.0, "00:00:01.00000"},
        {0, 48000.0, "00:00:00.00000"},
        {48000ull * 3723 + 24000, 48000.0, "01:02:03.50000"},
        {48000ull * 86399 + 47999, 48000.0, "23:59:59.99998"},
    };
    for (const Case& c : cases) EXPECT_EQ(samplesToTimecode(c.samples, c.rate), c.text) << c.samples;

    EXPECT_EQ(secondsToTimecode(3723.5), "01:02:03.50000");
    EXPECT_EQ(secondsToTimecode(0.0), "00:00:00.00000");
    // A tiny negative time, here -0.1 units, rounds to zero and is accepted.
    EXPECT_EQ(secondsToTimecode(-1e-6), "00:00:00.00000");
    EXPECT_EQ(secondsToTimecode(86399.99999), "23:59:59.99999");
}

TEST(Timecode, PastTwentyFourHoursThrows) {
    const char* message = "Timecode value is past 24 hours boundary.";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto expectPast = [&](auto convert) {
        try {
            convert();
            ADD_FAILURE() << "no exception";
        } catch (const InvalidTimecodeFormat& error) {
            EXPECT_STREQ(error.what(), message);
        }
    };
    // Exactly 86400 seconds is the first value refused.
    expectPast([] { samplesToTimecode(48000ull * 86400, 48000.0); });
    expectPast([] { samplesToTimecode(1, 0.0); });
    // Zero samples at rate zero is no valid time either, so it must throw and not print
    // 00:00:00.00000.
    expectPast([] { samplesToTimecode(0, 0.0); });
    expectPast([&] { samplesToTimecode(1, nan); });
    expectPast([] { samplesToTimecode(~0ull, 1e-300); });
    expectPast([] { secondsToTimecode(86400.0); });
    // This is 8639999999.6 units, so the limit has to be tested after rounding.
    expectPast([] { secondsToTimecode(86399.999996); });  // rounds up to 24 hours
    expectPast([] { secondsToTimecode(-1.0); });
    expectPast([&] { secondsToTimecode(nan); });
    expectPast([] { secondsToTimecode(std::numeric_limits<double>::infinity()); });
    expectPast([] { secondsToTimecode(1e300); });
}

}  // namespace
}  // namespace sphyr_storage_adm
