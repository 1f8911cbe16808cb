#include "tools/CodeTexts.h"

#include <gtest/gtest.h>

using namespace sphyr_tool;

namespace {

TEST(CodeTexts, TimecodesCountTenMicrosecondUnits) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "00:00:00.00000"},      {-3.0, "00:00:00.00000"},   {10.0, "00:00:10.00000"},
        {0.000015, "00:00:00.00002"}, {3723.5, "01:02:03.50000"}, {86399.99999, "23:59:59.99999"},
    };
    for (const Case& c : cases) EXPECT_EQ(timecodeText(c.seconds), c.text) << c.seconds;
}

TEST(CodeTexts, FrameRatesAndSampleFormats) {
    EXPECT_EQ(frameRateText(0), "23.976");
    EXPECT_EQ(frameRateText(1), "24");
    EXPECT_EQ(frameRateText(4), "29.97df");
    EXPECT_EQ(frameRateText(12), "120");
    EXPECT_EQ(frameRateText(13), std::nullopt);
    EXPECT_EQ(frameRateText(0xFFFFFFFFu), std::nullopt);
    EXPECT_EQ(sampleFormatText(1), "32-bit float");
    EXPECT_EQ(sampleFormatText(3), "24-bit PCM");
    EXPECT_EQ(sampleFormatText(0), "unknown");
}

TEST(CodeTexts, EveryValidationCodeHasAMeaning) {
    EXPECT_EQ(validationMeaning(0), "no finding");
    EXPECT_EQ(validationMeaning(11), "a time gap between block formats");
    EXPECT_EQ(validationMeaning(25), "no chna chunk, or one that cannot be read");
    EXPECT_EQ(validationMeaning(35), "a 'chna' track referenced more than once");
    EXPECT_EQ(validationMeaning(36), "unknown code");
}

}  // namespace
