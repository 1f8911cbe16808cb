/*
 * Checks the words for validation codes, first for chosen codes and two without a meaning, then
 * across the whole range.
 */
#include <sphyr_storage/ValidationCode.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace sphyr_storage;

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
    // The cast prints the code as a number, since a std::uint8_t would stream as a character.
    for (const Case& c : cases) EXPECT_STREQ(validationCodeMeaning(c.code), c.meaning) << unsigned(c.code);
}

// A meaning left out or written twice would shift the table's later meanings
// onto the wrong codes.
TEST(ValidationCode, EachCodeHasAMeaningOfItsOwn) {
    std::set<std::string> meanings;
    // The bounds take kChnaTrackReferencedTwice as the highest code; one added after it is not
    // checked until this limit moves.
    for (unsigned code = kNoFinding; code <= kChnaTrackReferencedTwice; ++code) {
        const std::string meaning = validationCodeMeaning(static_cast<std::uint8_t>(code));
        EXPECT_NE(meaning, "unknown code") << code;
        // insert() reports false in second when the set already holds the text.
        EXPECT_TRUE(meanings.insert(meaning).second) << code << " means what another code means: " << meaning;
    }
}

}  // namespace
