/*
 * Pins the limits of the ADM value helpers and checks that the predicates agree with them at,
 * inside and just outside those limits, NaN and the infinities included.
 */
#include "adm/ValueRanges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace sphyr_storage_adm {
namespace {

TEST(ValueRanges, Bounds) {
    EXPECT_EQ(unitRange(), std::make_pair(0.0, 1.0));
    EXPECT_EQ(positionRange(), std::make_pair(-1.0, 1.0));
    EXPECT_EQ(importanceRange(), std::make_pair(std::uint32_t{0}, std::uint32_t{10}));
    EXPECT_EQ(maxChannelCount(), 128u);
}

TEST(ValueRanges, Predicates) {
    // NaN fails both x < 0 and x > 1, so a predicate that only rejected values outside the limits
    // would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        bool unit;
        bool position;
    };
    const Case cases[] = {
        {0.0, true, true},         {1.0, true, true},          {-1.0, false, true}, {0.5, true, true},
        {1.0000001, false, false}, {-1.0000001, false, false}, {-0.0, true, true},  {nan, false, false},
        {inf, false, false},       {-inf, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isInUnitRange(c.x), c.unit) << c.x;
        EXPECT_EQ(isInPositionRange(c.x), c.position) << c.x;
    }
    EXPECT_TRUE(isValidImportance(0));
    EXPECT_TRUE(isValidImportance(10));
    EXPECT_FALSE(isValidImportance(11));
    // The cast gives 4294967295, so a stray -1 is refused by the upper limit.
    EXPECT_FALSE(isValidImportance(static_cast<std::uint32_t>(-1)));
    EXPECT_TRUE(isCartesianFlag(true));
    EXPECT_FALSE(isCartesianFlag(false));
    EXPECT_TRUE(isValidChannelCount(0));
    EXPECT_TRUE(isValidChannelCount(128));
    EXPECT_FALSE(isValidChannelCount(129));
    // Rates must match exactly: 48000.000001 is a double of its own and fails, and so does 192000
    // although it is a multiple of 48000.
    for (double rate : {48000.0, 96000.0}) EXPECT_TRUE(isSupportedSampleRate(rate));
    for (double rate : {44100.0, 48000.000001, 192000.0, 0.0, nan}) EXPECT_FALSE(isSupportedSampleRate(rate)) << rate;
}

}  // namespace
}  // namespace sphyr_storage_adm
