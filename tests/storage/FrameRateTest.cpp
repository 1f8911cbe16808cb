/*
 * Checks the mapping between frame-rate texts and numeric codes in both directions, including
 * refused texts and codes without a name.
 */
#include "storage/FrameRate.h"

#include <gtest/gtest.h>

using namespace sphyr_storage;

namespace {

TEST(FrameRate, ParsesExactlyTheAcceptedTexts) {
    struct Case {
        const char* text;
        std::int32_t code;
    };
    // Matching is exact: the drop-frame suffix may be df or DF with at most one space, but mixed
    // case, a second space, outer spaces or extra digits give -1, as does a null pointer.
    const Case cases[] = {
        {"23.976", 0},   {"24", 1},       {"25", 2},     {"29.97", 3},   {"29.97df", 4}, {"29.97DF", 4},
        {"29.97 df", 4}, {"29.97 DF", 4}, {"30", 5},     {"30df", 6},    {"30DF", 6},    {"30 df", 6},
        {"30 DF", 6},    {"48", 7},       {"50", 8},     {"60", 9},      {"96", 10},     {"100", 11},
        {"120", 12},     {"29.97Df", -1}, {" 24", -1},   {"24 ", -1},    {"24.0", -1},   {"023.976", -1},
        {"", -1},        {"30dF", -1},    {"29.97  df", -1}, {"1200", -1}, {nullptr, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(parseFrameRate(c.text), c.code) << (c.text ? c.text : "(null)");
}

TEST(FrameRate, ApplyStoresTheCodeAsUnsigned) {
    std::uint32_t code = 7;
    EXPECT_EQ(&applyFrameRateText(code, "24"), &code);
    EXPECT_EQ(code, kFrameRate24);
    // A refused text does not keep the old code: the -1 is stored and becomes 0xFFFFFFFF as an
    // unsigned value.
    applyFrameRateText(code, "23.98");
    EXPECT_EQ(code, 0xFFFFFFFFu);
}

TEST(FrameRate, EachCodeIsNamedByItsFirstText) {
    struct Case {
        std::uint32_t code;
        const char* name;
    };
    // Code 4 has four accepted spellings and is named by the lower-case one without a space. 13 is
    // one past the last code, so it has no name.
    const Case cases[] = {
        {0, "23.976"}, {1, "24"},   {3, "29.97"},  {4, "29.97df"},
        {6, "30df"},   {12, "120"}, {13, nullptr}, {kFrameRateUnknown, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = frameRateName(c.code);
        if (c.name) {
            ASSERT_NE(name, nullptr) << c.code;
            EXPECT_STREQ(name, c.name);
            EXPECT_EQ(parseFrameRate(name), static_cast<std::int32_t>(c.code)) << "the name reads back";
        } else {
            EXPECT_EQ(name, nullptr) << c.code;
        }
    }
}

}  // namespace
