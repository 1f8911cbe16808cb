#include "adm/FixedDecimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace sphyr_storage_adm {
namespace {

std::string viaToChars(double value, int decimals) {
    // Room for the longest result here: the largest double has 309 digits before the point, plus a
    // sign, the point and up to 12 decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

bool sameText(double value, int decimals) {
    // The leading "<" shows that the text is appended and what stood before is kept.
    std::string text = "<";
    appendFixedDecimal(text, value, decimals);
    const std::string expected = "<" + viaToChars(value, decimals);
    EXPECT_EQ(text, expected) << value << " with " << decimals << " decimals";
    return text == expected;
}

double fromBits(std::uint64_t bits) {
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(FixedDecimal, MatchesToCharsOnEdges) {
    const double inf = std::numeric_limits<double>::infinity();
    // 0.99999999995 at ten decimals lies next to the tie between 0.9999999999 and 1.0000000000,
    // where rounding up carries through every digit; its neighbour 0.999999999949999 must stay
    // below.
    const double edges[] = {0.0,
                            -0.0,
                            1e-300,
                            -1e-20,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::min(),
                            0.00048828125,  // 2^-11: a tie at ten decimals
                            0.0078125,      // 2^-7: a tie at six decimals
                            -0.0078125,
                            0.5,
                            1.5,
                            2.5,
                            0.25,
                            0.1,
                            1.0 / 3.0,
                            0.99999999995,
                            0.999999999949999,
                            -0.99999999995,
                            1.0,
                            -1.0,
                            1048575.9999999999,
                            1048576.0,  // 2^20: the first value past the fast range
                            1048575.0,
                            1e17,
                            1e300,
                            std::numeric_limits<double>::max(),
                            inf,
                            -inf,
                            std::nan("")};
    for (double value : edges)
        for (int decimals = 0; decimals <= 12; ++decimals) sameText(value, decimals);
}

// The values that positions, gains and sizes take: floats widened to double,
// and doubles of every magnitude, sign and rounding case around the fast range.
TEST(FixedDecimal, MatchesToCharsOnRandomValues) {
    // The fixed seed makes a failing value come back on the next run.
    std::mt19937_64 random(3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Exponents from -40 to 22 put the scaled values on both sides of 2^20, where the fast range
    // ends.
    std::uniform_int_distribution<int> magnitude(-40, 22);
    std::uniform_int_distribution<std::uint64_t> anyBits;
    const int decimalCounts[] = {6, 10, 0, 3};
    for (int i = 0; i < 100000; ++i) {
        const double widened = static_cast<double>(unit(random));
        const double scaled = std::ldexp(static_cast<double>(unit(random)), magnitude(random));
        // Random bits reach huge and tiny values, and now and then a NaN.
        const double exact = fromBits(anyBits(random));
        // One mismatch ends the test, so that a broken formatter does not log hundreds of
        // thousands of failures.
        for (int decimals : decimalCounts)
            if (!sameText(widened, decimals) || !sameText(scaled, decimals)) return;
        if (!sameText(exact, 10)) return;
    }
    // Every tie k / 2^n with few enough bits that it is exact at ten decimals.
    for (std::uint64_t k = 1; k < 4096; k += 2)
        for (int n = 1; n <= 11; ++n) sameText(std::ldexp(static_cast<double>(k), -n), 10);
}

// The numbers of messages read as printf's "%f" writes them in the C locale.
TEST(FixedDecimal, SixDecimalsAreTheTextOfPercentF) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {48000.0, "48000.000000"},
        {44100.0, "44100.000000"},
        {-1.0, "-1.000000"},
        {0.0, "0.000000"},
        {-0.0, "-0.000000"},
        {0.0078125, "0.007812"},  // a tie, to even
        {0.0000015, "0.000002"},
        {1.0 / 3.0, "0.333333"},
        {1048576.25, "1048576.250000"},  // past the fast range
        {1e20, "100000000000000000000.000000"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixedSixDecimals(c.value), c.text) << c.text;
        char printed[400];
        std::snprintf(printed, sizeof printed, "%f", c.value);
        EXPECT_EQ(fixedSixDecimals(c.value), printed) << c.text;
    }
}

}  // namespace
}  // namespace sphyr_storage_adm
