/*
 * Checks the conversions between UTF-8 and UTF-16, and the string holders built on them, against
 * tables of exact expected text. The tables mix well-formed characters of one to four UTF-8 bytes
 * with malformed bytes and lone surrogates. The UTF-16 direction runs both as a returned string
 * and into a reused one, and the two must agree. The last tests cover null and empty holders and
 * pin the hash of element names.
 */
#include "adm/ScopedXml.h"

#include <xercesc/util/XMLString.hpp>

#include <gtest/gtest.h>

namespace sphyr_storage_adm {
namespace {

TEST(ScopedXml, Utf8ToUtf16) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // A cut-off sequence that began well gives one mark, and the byte that broke it is read again:
    // E2 82 x becomes U+FFFD and x. Where the second byte cannot follow the lead, every byte is
    // marked alone, so ED A0 80 gives three. The split literal keeps the b out of the hex escape.
    const Case cases[] = {
        {"", u""},
        {"audioObject", u"audioObject"},
        {"\xC3\xA9t\xC3\xA9", u"\u00e9t\u00e9"},
        {"\xE2\x82\xAC", u"\u20ac"},
        {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
        // Malformed input: each bad sequence becomes one U+FFFD.
        {"a\xFF"
         "b",
         u"a\ufffdb"},
        {"\xC3", u"\ufffd"},
        {"\xC3(", u"\ufffd("},
        {"\xC0\xAF", u"\ufffd\ufffd"},            // overlong
        {"\xED\xA0\x80", u"\ufffd\ufffd\ufffd"},  // encoded surrogate
        {"\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
        {"\xE2\x82", u"\ufffd"},
        {"\xE2\x82x", u"\ufffdx"},
        {"\x80", u"\ufffd"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8ToUtf16(c.utf8.data(), c.utf8.size()), c.utf16) << c.utf8;
}

TEST(ScopedXml, Utf16ToUtf8) {
    struct Case {
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {u"", ""},
        {u"RC_L", "RC_L"},
        {u"\u00e9", "\xC3\xA9"},
        {u"\u20ac", "\xE2\x82\xAC"},
        {u"\U0001F3B5", "\xF0\x9F\x8E\xB5"},
        {std::u16string(1, u'\xD800'), "\xEF\xBF\xBD"},
        {std::u16string(u"\xDC00x"), "\xEF\xBF\xBDx"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf16ToUtf8(c.utf16.data(), c.utf16.size()), c.utf8);
    // Into a string that held a longer text: its contents are replaced.
    std::string reused = "a much longer earlier text";
    // The first case is empty, so it shows that nothing of the longer text stays behind.
    for (const Case& c : cases) {
        utf16ToUtf8(c.utf16.data(), c.utf16.size(), reused);
        EXPECT_EQ(reused, c.utf8);
    }
}

TEST(ScopedXml, Utf16ToUtf8FindsTheFirstNonAsciiUnitWherever) {
    // ASCII runs are copied in groups: a non-ASCII unit or a lone surrogate
    // at any place of a group, or after it, must still be converted.
    struct Insert {
        std::u16string utf16;
        std::string utf8;
    };
    // U+007F and U+0080 sit on either side of the ASCII limit. U+0100 has a zero low byte, so a
    // check of low bytes alone would take it for ASCII.
    const Insert inserts[] = {{u"\u00e9", "\xC3\xA9"},
                              {std::u16string(1, u'\xDC00'), "\xEF\xBF\xBD"},
                              {u"\u007f", "\x7F"},
                              {u"\u0080", "\xC2\x80"},
                              {u"\u0100", "\xC4\x80"}};
    std::string reused;
    for (const Insert& insert : inserts) {
        // With seven letters after the insert, the texts run from 8 to 33 units, and the insert
        // moves through every place from 0 to 25.
        for (std::size_t at = 0; at <= 25; ++at) {
            const std::u16string utf16 = std::u16string(at, u'a') + insert.utf16 + u"bcdefgh";
            const std::string expected = std::string(at, 'a') + insert.utf8 + "bcdefgh";
            EXPECT_EQ(utf16ToUtf8(utf16.data(), utf16.size()), expected) << at;
            utf16ToUtf8(utf16.data(), utf16.size(), reused);
            EXPECT_EQ(reused, expected) << at;
        }
    }
}

TEST(ScopedXml, HoldersConvertAndCopy) {
    ScopedXMLCh fromUtf8("audioProgramme");
    ScopedXMLCh copy(fromUtf8.get());
    EXPECT_TRUE(xercesc::XMLString::equals(copy.get(), u"audioProgramme"));
    // The copy must have its own buffer, not share the source's pointer.
    EXPECT_NE(copy.get(), fromUtf8.get());
    EXPECT_EQ(ScopedXMLString(copy.get()).toString(), "audioProgramme");

    // Null stays null through get(), while hash() gives 0 and toString() an empty string.
    ScopedXMLCh nullText(static_cast<const char*>(nullptr));
    EXPECT_EQ(nullText.get(), nullptr);
    EXPECT_EQ(nullText.hash(), 0u);
    ScopedXMLString nullString(nullptr);
    EXPECT_EQ(nullString.get(), nullptr);
    EXPECT_EQ(nullString.toString(), "");
    EXPECT_EQ(ScopedXMLString(u"").toString(), "");
}

TEST(ScopedXml, HashesOfTheTopLevelElementNames) {
    struct Case {
        const char* name;
        std::uint64_t hash;
    };
    // The eight names have eight different hashes. The empty string gives 0, as a null holder
    // does, so the hash cannot tell those two apart.
    const Case cases[] = {
        {"audioProgramme", 181},     {"audioContent", 358},      {"audioObject", 340},
        {"audioTrackUID", 504},      {"audioPackFormat", 842},   {"audioTrackFormat", 437},
        {"audioChannelFormat", 336}, {"audioStreamFormat", 907}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ScopedXMLCh(c.name).hash(), c.hash) << c.name;
}

}  // namespace
}  // namespace sphyr_storage_adm
