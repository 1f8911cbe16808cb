#include "adm/NumberParsing.h"

#include "adm/AdmExceptions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sphyr_storage_adm {
namespace {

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

TEST(NumberParsing, Integers) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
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
