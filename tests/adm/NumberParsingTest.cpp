/*
 * Checks the reading of doubles and 32-bit integers from text, mostly by holding it against strtod
 * and strtol. Fixed tables pin values and error texts, while edge cases and random texts go
 * through readsAsStrtod and readsAsStrtol, which demand the same value or a failure on both sides.
 * Further tests cover strings with a NUL inside, a locale with a decimal comma, narrowing to float
 * and the clamped integer read that reports where it stopped.
 */
#include "adm/NumberParsing.h"

#include "CommaLocale.h"
#include "adm/AdmExceptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>

namespace sphyr_storage_adm {
namespace {

// An empty result means that nothing was thrown. Exceptions of other types pass through and fail
// the test.
template <typename Parse>
std::string errorOf(Parse parse) {
    try {
        parse();
    } catch (const InvalidDocumentFormat& error) {
        return error.what();
    }
    return "";
}

TEST(NumberParsing, Doubles) {
    struct Case {
        const char* text;
        double value;
    };
    // Reading stops at the first character that can't belong to the number, and what follows is no
    // error: "1,5" is 1 because the comma ends it.
    const Case cases[] = {
        {"1.5", 1.5}, {"1.5abc", 1.5}, {" -0.25", -0.25}, {"1e3", 1000.0}, {"0", 0.0}, {"1,5", 1.0},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDouble(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(parseDouble("inf")));
}

TEST(NumberParsing, DoubleErrorTexts) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "Expecting a floating point number"},        {"abc", "Expecting a floating point number"},
        {".", "Expecting a floating point number"},       {"1e999", "Floating point number out of range"},
        {"-1e999", "Floating point number out of range"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf([&] { parseDouble(c.text); }), c.message) << c.text;
}

TEST(NumberParsing, DoublesReadAsStrtodReadsThem) {
    // Plain decimals take a faster road than other texts: every one must
    // come out bit for bit as strtod gives it, or fail as it does.
    const char* const texts[] = {
        "0.5000000000",
        "-0.4193400000",
        "0.83871",
        "1",
        "-1.000000",
        "0.499",
        "123456789012345678901234567890",
        "0.1234567890123456789",
        "1e-300",
        "2.2250738585072014e-308",
        "1e308",
        "4.9e-324",
        "1e-400",
        "0e-400",
        "00000.000",
        "-0",
        "1.7976931348623157e308",
        "1.7976931348623159e308",
        "12e",
        "3.5e+",
        "0x1p3",
        "-0x10",
        "0.5abc",
        "7.",
        "1e5.5",
        "-.5",
        "+2.5",
        " 1.25",
        "nan",
        "-inf",
        "infinity",
    };
    for (const char* text : texts) {
        // strtod sets errno on a range error but doesn't clear it on success, so an old ERANGE
        // would make a good text look like a failure.
        errno = 0;
        char* end = nullptr;
        double expected = std::strtod(text, &end);
        // No characters used means that there was no number. ERANGE can stand for results too
        // small as well as too large, so the C library's verdict on a text like "1e-400" is the
        // one that parseDouble must share.
        bool fails = end == text || errno == ERANGE;
        try {
            double value = parseDouble(text);
            EXPECT_FALSE(fails) << text;
            // A NaN may come with different bits, so it is only asked to be a NaN. Other values
            // are compared by their bytes, which tells -0 from 0 where == would not.
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(value)) << text;
            else
                EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text << " " << value << " " << expected;
        } catch (const InvalidDocumentFormat&) {
            EXPECT_TRUE(fails) << text;
        }
    }
}

// strtod's reading of text: its bits, or a failure as parseDouble reports it.
bool readsAsStrtod(const std::string& text) {
    // Returns whether the two agree, besides reporting a difference, so that a long loop can stop
    // at the first one.
    errno = 0;
    char* end = nullptr;
    const double expected = std::strtod(text.c_str(), &end);
    const bool fails = end == text.c_str() || errno == ERANGE;
    try {
        // This is the string form, which is handed what follows a NUL too, while strtod above sees
        // only the text up to it. They must still agree.
        const double value = parseDouble(text);
        const bool same =
            !fails && (std::isnan(expected) ? std::isnan(value) : std::memcmp(&value, &expected, sizeof value) == 0);
        EXPECT_TRUE(same) << '"' << text << "\" " << value << " " << expected;
        return same;
    } catch (const InvalidDocumentFormat&) {
        EXPECT_TRUE(fails) << '"' << text << '"';
        return fails;
    }
}

// strtol's reading of text, clamped to 32 bits: its value, or a failure.
bool readsAsStrtol(const std::string& text) {
    // Base 10 is fixed, so "0x10" reads as 0 and stops at the x.
    errno = 0;
    char* end = nullptr;
    const long expected = std::strtol(text.c_str(), &end, 10);
    // Where long has 64 bits, 2147483648 is no range error for strtol, so the 32-bit limits are
    // tested as well; where it has 32 bits, ERANGE covers that case.
    const bool fails = end == text.c_str() || errno == ERANGE || expected > INT32_MAX || expected < INT32_MIN;
    try {
        const std::int32_t value = parseInt(text.c_str());
        EXPECT_TRUE(!fails && value == expected) << '"' << text << "\" " << value << " " << expected;
        return !fails && value == expected;
    } catch (const InvalidDocumentFormat&) {
        EXPECT_TRUE(fails) << '"' << text << '"';
        return fails;
    }
}

TEST(NumberParsing, ShortDecimalsAndIntegersReadAsStrtodAndStrtolReadThem) {
    // Short decimals and integers are read digit by digit; around the limits
    // of that road (2^53, 19 digits, 22 decimals, nine integer digits) and
    // over random texts, they must read as the C library reads them.
    const char* const edges[] = {
        "9007199254740992",
        "9007199254740993",
        "-9007199254740993",
        "900719925474099.3",
        "0.9007199254740993",
        "9007.199254740995",
        "1234567890123456789",
        "12345678901234567890",
        "0.0000000000000000001",
        "0.00000000000000000001",
        "1.0000000000000000000000",
        "0.1234567890123456789012",
        "4.35",
        "0.1",
        "0.3",
        "-0.0",
        "-0",
        "00",
        "007.50",
        "1.",
        "1.e5",
        "1.5.5",
        "0x10",
        "0X1p1",
        "2.5E2",
        "3e",
        "-",
        "-.5",
        "999999999",
        "-999999999",
        "1000000000",
        "-2147483648",
        "2147483648",
        "12abc",
        "0.000001",
        "123456789.987654321",
    };
    // Each text goes to both readers, whatever it was written for: "-.5" is a double but fails as
    // an integer, and "1.5.5" reads as 1.5 and as 1.
    for (const char* text : edges) {
        readsAsStrtod(text);
        readsAsStrtol(text);
    }
    // The seed is fixed and the numbers are used without a distribution, so each run tries the
    // same texts and a failure can be repeated.
    std::mt19937_64 random(29);
    // The literal is in two pieces because "\05" would be a single octal escape. The length is
    // given because the constructor would otherwise stop at the NUL.
    const std::string nulThenDigit(
        "\0"
        "5",
        2);
    // The empty tail stands three times among the fourteen, so about one text in five ends cleanly
    // after its digits.
    const std::string tails[] = {"",  "",  "",  "abc", ".", "e3",       "E-2",
                                 "x", " ", "<", ":",   "/", "\xC3\xA9", nulThenDigit};
    // A count of 0 gives no digits, so the loop also makes texts such as "-", "." and the empty
    // one.
    auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
        return text;
    };
    for (int i = 0; i < 200000; ++i) {
        std::string text = random() % 3 == 0 ? "-" : "";
        // Up to 20 digits before the point and, in three of four texts, up to 24 after it, which
        // goes past the limits of 19 digits and 22 decimals on both sides.
        text += digits(static_cast<int>(random() % 21));
        if (random() % 4 != 0) text += "." + digits(static_cast<int>(random() % 25));
        text += tails[random() % std::size(tails)];
        // Stops at the first text that differs, so that one mistake doesn't fill the report with
        // thousands of lines.
        if (!readsAsStrtod(text) || !readsAsStrtol(text)) return;
    }
}

TEST(NumberParsing, DoublesOfStringsReadAsTheirCharacters) {
    // The string form knows where its text ends; up to a NUL inside it, and
    // in its errors, it must read as the character form does.
    const std::string texts[] = {
        "0.83871",
        "-1.000000",
        "1e3",
        "0.5abc",
        " 1.25",
        "0x1p3",
        "1e999",
        "",
        "abc",
        std::string("1.5\0"
                    "9",
                    5),
        std::string("1\0e5", 4),
        std::string("\0"
                    "1",
                    2),
    };
    for (const std::string& text : texts) {
        // The character form ends at the first NUL and so sets what is expected: "1\0e5" is 1, not
        // 100000, and a text that begins with a NUL fails like an empty one.
        const std::string expectedError = errorOf([&] { parseDouble(text.c_str()); });
        EXPECT_EQ(errorOf([&] { parseDouble(text); }), expectedError) << text;
        // The values are read outside errorOf, so only texts that can be read get here; for the
        // others the call would throw.
        if (expectedError.empty()) {
            EXPECT_EQ(parseDouble(text), parseDouble(text.c_str())) << text;
        }
    }
}

TEST(NumberParsing, DoublesIgnoreTheProcessLocale) {
    // The locale lasts as long as this object, so it has to stay in scope until the last case is
    // read.
    sphyr_test::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma could be made";
    // Plain decimals and the texts only strtod reads (blanks, signs, hex).
    struct Case {
        const char* text;
        double value;
    };
    // Under such a locale a plain strtod would take "1,5" as one and a half and stop "1.5" at its
    // point; the expected values are those of the C locale. The hex text is 1.5 * 2 = 3.
    const Case cases[] = {
        {"1.5", 1.5},     {"-0.25", -0.25}, {"1,5", 1.0},     {" 1.5", 1.5},
        {"+2.5e1", 25.0}, {" 1,5", 1.0},    {"0x1.8p1", 3.0},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDouble(c.text), c.value) << c.text;
}

TEST(NumberParsing, NarrowingToFloatSaturates) {
    const float largest = std::numeric_limits<float>::max();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        float narrowed;
    };
    // 3.5e38 is just over the largest float, about 3.4028e38, and a bare cast of such a value is
    // undefined in C++. Finite values are held at the limit, real infinities stay infinite, and
    // 1e-50 is too small for a float and becomes 0.
    const Case cases[] = {
        {0.5, 0.5f},
        {-0.41934, -0.41934f},
        {1e300, largest},
        {-1e300, -largest},
        {3.5e38, largest},
        {static_cast<double>(largest), largest},
        {inf, std::numeric_limits<float>::infinity()},
        {-inf, -std::numeric_limits<float>::infinity()},
        {1e-50, 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(narrowToFloat(c.value), c.narrowed) << c.value;
    // NaN is unequal to itself, so it can't stand in the table above.
    EXPECT_TRUE(std::isnan(narrowToFloat(std::numeric_limits<double>::quiet_NaN())));
}

TEST(NumberParsing, Integers) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // "1.9" gives 1 because reading ends at the point; nothing is rounded.
    const Case cases[] = {
        {"12", 12}, {"12a", 12}, {" -7", -7}, {"+3", 3}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"1.9", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(parseInt(c.text), c.value) << c.text;
}

TEST(NumberParsing, IntegerErrorTexts) {
    struct Case {
        const char* text;
        const char* message;
    };
    // 4294967296 is 2^32, which would turn into 0 if it were merely cut to 32 bits. The last text
    // is too long for 64 bits as well, and a sign without digits counts as no integer at all.
    const Case cases[] = {
        {"", "Expecting integer value"},
        {"x1", "Expecting integer value"},
        {"-", "Expecting integer value"},
        {"2147483648", "Integer value out of range"},
        {"-2147483649", "Integer value out of range"},
        {"4294967296", "Integer value out of range"},
        {"99999999999999999999999", "Integer value out of range"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf([&] { parseInt(c.text); }), c.message) << c.text;
}

TEST(NumberParsing, ClampedReadReportsWhereItStopped) {
    struct Case {
        const char* text;
        std::int32_t value;
        std::ptrdiff_t consumed;
    };
    // A number too large is clamped, yet its digits are all consumed: 8589934592 moves the end by
    // 10, and by 11 with a minus sign. For "x" the value is 0, and only the end that hasn't moved
    // tells it from a real 0.
    const Case cases[] = {
        {"42:", 42, 2},
        {"x", 0, 0},
        {"8589934592", INT32_MAX, 10},
        {"-8589934592", INT32_MIN, 11},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(parseInt32Clamped(c.text, end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
}

}  // namespace
}  // namespace sphyr_storage_adm
