/*
 * Checks that validationCodeMeaning gives fixed words for a validation code and answers "unknown
 * code" for numbers such as 36 and 255.
 */
#include "adm/ValidationCode.h"

#include <gtest/gtest.h>

#include <string>

using namespace sphyr_storage_adm;

namespace {

TEST(ValidationCode, EveryCodeHasAMeaningInWords) {
    struct Case {
        std::uint8_t code;
        const char* meaning;
    };
    const Case cases[] = {
        {kNoFinding, "no finding"},
        {kBlockTimeGap, "a time gap between block formats"},
        {kNoChnaChunk, "no chna chunk, or one that cannot be read"},
        {kNoVmetChunk, "no vmet chunk"},
        {kChnaTrackReferencedTwice, "a 'chna' track referenced more than once"},
        {36, "unknown code"},
        {255, "unknown code"},
    };
    // The cast makes a failure print the code as a number, since a uint8_t would be streamed as a
    // character.
    for (const Case& c : cases) EXPECT_STREQ(validationCodeMeaning(c.code), c.meaning) << unsigned(c.code);
}

}  // namespace
