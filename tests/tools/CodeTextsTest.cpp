/*
 * Checks the exact wording of the timecodes, counts and sample format names that the tool prints.
 */
#include "tools/CodeTexts.h"

#include <gtest/gtest.h>

using namespace sphyr_tool;

namespace {

TEST(CodeTexts, TimecodesCountTenMicrosecondUnits) {
    struct Case {
        double seconds;
        const char* text;
    };
    // A negative time shows as zero. Other times round to the nearest unit: 0.000015 s is 1.5
    // units and shows as 2.
    const Case cases[] = {
        {0.0, "00:00:00.00000"},      {-3.0, "00:00:00.00000"},   {10.0, "00:00:10.00000"},
        {0.000015, "00:00:00.00002"}, {3723.5, "01:02:03.50000"}, {86399.99999, "23:59:59.99999"},
    };
    for (const Case& c : cases) EXPECT_EQ(timecodeText(c.seconds), c.text) << c.seconds;
}

TEST(CodeTexts, CountsOfOneAreSingular) {
    EXPECT_EQ(countText(0, "sample"), "0 samples");
    EXPECT_EQ(countText(1, "sample"), "1 sample");
    EXPECT_EQ(countText(2, "event"), "2 events");
}

// A code without a name, such as 0, gives a word instead of failing.
TEST(CodeTexts, SampleFormats) {
    EXPECT_EQ(sampleFormatText(1), "32-bit float");
    EXPECT_EQ(sampleFormatText(3), "24-bit PCM");
    EXPECT_EQ(sampleFormatText(0), "unknown");
}

}  // namespace
