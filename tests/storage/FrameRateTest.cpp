#include "storage/FrameRate.h"

#include <gtest/gtest.h>

#include <string>

using namespace sphyr_storage;

namespace {

TEST(FrameRate, EveryCodeIsNamedByATextThatReadsBackAsIt) {
    for (std::uint32_t code = kFrameRate23_976; code <= kFrameRate120; ++code) {
        const char* name = frameRateName(code);
        ASSERT_NE(name, nullptr) << code;
        EXPECT_EQ(parseFrameRate(name), static_cast<std::int32_t>(code)) << name;
    }
    for (std::uint32_t code : {13u, 100u, static_cast<std::uint32_t>(kFrameRateUnknown)})
        EXPECT_EQ(frameRateName(code), nullptr) << code;
}

TEST(FrameRate, KnownTextsAndNearMissesOfThem) {
    struct Case {
        const char* text;
        std::int32_t code;
    };
    const Case cases[] = {
        {"23.976", 0}, {"24", 1},    {"29.97", 3}, {"29.97df", 4}, {"30", 5},     {"30df", 6},
        {"120", 12},   {" 24", -1},  {"24 ", -1},  {"24.0", -1},   {"23.98", -1}, {"023.976", -1},
        {"1200", -1},  {"2997", -1}, {"", -1},     {nullptr, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(parseFrameRate(c.text), c.code) << (c.text ? c.text : "(null)");
}

TEST(FrameRate, DropFrameRatesAlsoReadInCapitalsAndAfterOneSpace) {
    for (std::uint32_t code : {kFrameRate29_97Drop, kFrameRate30Drop}) {
        const std::string name = frameRateName(code);
        ASSERT_EQ(name.substr(name.size() - 2), "df") << name;
        const std::string rate = name.substr(0, name.size() - 2);
        for (const std::string& text : {rate + "DF", rate + " df", rate + " DF"})
            EXPECT_EQ(parseFrameRate(text.c_str()), static_cast<std::int32_t>(code)) << text;
        for (const std::string& text : {rate + "dF", rate + "Df", rate + "  df", rate + "-df", rate + "df "})
            EXPECT_EQ(parseFrameRate(text.c_str()), -1) << text;
    }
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

}  // namespace
