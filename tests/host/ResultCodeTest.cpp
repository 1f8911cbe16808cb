#include <sphyr_storage/ResultCode.h>

#include <gtest/gtest.h>

using namespace sphyr_storage;

namespace {

// The codes are the ones that pass between host and plug-in; the tool prints
// these words for a failed open, create or plug-in load.
TEST(ResultCode, EveryCodeHasItsMeaningInWords) {
    struct Case {
        std::uint8_t code;
        const char* meaning;
    };
    const Case cases[] = {
        {0, "success"},
        {1, "not a valid ADM BWF master"},
        {2, "out of memory, or no storage could be made"},
        {3, "the file is missing, unreadable or cannot be written"},
        {4, "the request is not supported (version, sample format or description)"},
        {16, "unexpected failure"},
        {255, "the plug-in library could not be loaded"},
        {5, "failure code 5"},
        {17, "failure code 17"},
        {254, "failure code 254"},
    };
    for (const Case& c : cases) EXPECT_EQ(resultCodeMeaning(c.code), c.meaning) << unsigned(c.code);
}

}  // namespace
