/*
 * Feeds small XML texts to AttributeValueWatch and checks which of them it refuses by throwing
 * InvalidDocumentFormat. The watch carries its place in the markup from one scan call to the next,
 * so the helpers run a text through a fresh watch in many different splits and expect the same
 * verdict however it is cut. One test sets a limit of 16 bytes, which keeps values on either side
 * of it readable; the other takes the default limit and tries kMaxValueLength and one byte more.
 */
#include "adm/AttributeValueLimit.h"

#include "adm/AdmExceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sphyr_storage_adm {
namespace {

constexpr std::uint64_t kLimit = 16;
const std::string kFits = "0123456789abcdef";     // kLimit bytes
const std::string kTooLong = kFits + "g";         // one more
const std::string kLong = kFits + "ghijklmnopq";  // far more

// Whether the watch refuses bytes fed in pieces of at most piece bytes.
bool refused(const std::string& bytes, std::size_t piece) {
    AttributeValueWatch watch(kLimit);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    try {
        // A piece must be larger than 0, or the loop would not advance. The last piece shrinks to
        // what is left: 25 bytes in pieces of 16 are scanned as 16 and 9.
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            watch.scan(data + at, std::min(piece, bytes.size() - at));
    } catch (const InvalidDocumentFormat& failure) {
        // The text is fixed: it names 1 MiB even though this watch was given a limit of 16.
        EXPECT_STREQ(failure.what(), "ADM attribute value longer than 1 MiB");
        return true;
    }
    return false;
}

// Whether the watch refuses bytes fed in two pieces, cut at `cut`.
bool refusedWhenCut(const std::string& bytes, std::size_t cut) {
    AttributeValueWatch watch(kLimit);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    try {
        // A cut at 0 or at bytes.size() makes one of the two calls empty, which must not change
        // the verdict.
        watch.scan(data, cut);
        watch.scan(data + cut, bytes.size() - cut);
    } catch (const InvalidDocumentFormat&) {
        return true;
    }
    return false;
}

// Works for ASCII input only, where a zero high byte completes each code unit: '<' becomes 3C 00.
std::string utf16le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string utf16be(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += '\0';
        out += c;
    }
    return out;
}

std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(AttributeValueWatch, CountsOnlyTheValuesInsideTags) {
    struct Case {
        const char* name;
        std::string bytes;
        bool refused;
    };
    // The 40 values hold 640 bytes together, so a count that did not start afresh with each value
    // would refuse them.
    const std::string manyTags = repeated("<b c=\"" + kFits + "\"/>\n", 40);
    const std::string shortTags = repeated("<b/><c d=\"1\">2</c>", 20);
    // A first piece of 40 bytes, so that the next begins with what follows.
    const std::string padding = "<r>" + std::string(37, ' ');
    // The single-quoted value has 14 + 3 = 17 bytes, so it is refused only if '"' and '>' count as
    // part of it. In the value cut by '<', 16 bytes are already counted, so '<' has to end the
    // value instead of being its 17th byte; the quote after <c> is then plain text. Near-ends such
    // as "- ->", "]] ]>" and "? >" must not close their sections, or the long value behind them
    // would be refused. UTF-16 texts are expected to pass, even with a value of 27 characters.
    const Case cases[] = {
        {"a value at the limit", "<a b=\"" + kFits + "\"/>", false},
        {"a value past the limit", "<a b=\"" + kTooLong + "\"/>", true},
        {"a value that never ends", "<a b=\"" + kLong, true},
        {"single quotes around '\"' and '>'", "<a b='" + kFits.substr(2) + "\">x' c=\"1\"/>", true},
        {"two values at the limit", "<a b=\"" + kFits + "\" c='" + kFits + "'>text</a>", false},
        {"many tags at the limit", manyTags, false},
        {"many tags, then one past it", manyTags + "<b c=\"" + kTooLong + "\"/>", true},
        {"short tags", shortTags, false},
        {"short tags around one past the limit", shortTags + "<b c=\"" + kTooLong + "\"/>" + shortTags, true},
        {"quotes in text", "<a>\"" + kLong + "\"</a>\"" + kLong, false},
        {"a comment", "<r><!-- - -> <a b=\"" + kLong + "\"> --></r>", false},
        {"a comment among tags", shortTags + "<!--<a b=\"" + kLong + "\">-->" + shortTags, false},
        {"an instruction among tags", shortTags + "<?pi<a b=\"" + kLong + "\">?>" + shortTags, false},
        {"a mark in text just before a comment", padding + "<c>!</c><!--<a b=\"" + kLong + "\">--></r>", false},
        {"a mark in text just before an instruction", padding + "<c>?</c><?pi<a b=\"" + kLong + "\">?></r>", false},
        {"after a comment", "<r><!-- \" --><a b=\"" + kTooLong + "\"/></r>", true},
        {"a CDATA section", "<r><![CDATA[ ]] ]> <a b=\"" + kLong + "\"> ]]]></r>", false},
        {"after a CDATA section", "<r><![CDATA[\"]]><a b=\"" + kTooLong + "\"/></r>", true},
        {"an instruction", "<?pi ? > a=\"" + kLong + "\" ?><r/>", false},
        {"after the XML declaration", "<?xml version=\"1.0\"?>\n<a b=\"" + kTooLong + "\"/>", true},
        {"a declaration", "<!DOCTYPE r SYSTEM \"" + kLong + "\"><r/>", false},
        {"a value cut by '<'", "<a b=\"" + kFits + "<c>\"" + kLong + "</c>", false},
        {"a UTF-8 byte order mark", "\xEF\xBB\xBF<a b=\"" + kTooLong + "\"/>", true},
        {"white space first", "\n <a b=\"" + kTooLong + "\"/>", true},
        {"UTF-16 with a byte order mark", "\xFF\xFE" + utf16le("<a b=\"" + kLong + "\"/>"), false},
        {"UTF-16 little-endian", utf16le("<a b=\"" + kLong + "\"/>"), false},
        {"UTF-16 big-endian", utf16be("<a b=\"" + kLong + "\"/>"), false},
        {"UTF-16 after white space", utf16le(" <a b=\"" + kLong + "\"/>"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Single bytes split every marker, and 40 makes the padding fill the first piece exactly.
        for (std::size_t piece : {c.bytes.size(), std::size_t{1}, std::size_t{5}, kLimit, std::size_t{40}})
            EXPECT_EQ(refused(c.bytes, piece), c.refused) << "pieces of " << piece;
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut)
            EXPECT_EQ(refusedWhenCut(c.bytes, cut), c.refused) << "cut at " << cut;
    }
}

TEST(AttributeValueWatch, HoldsTheLimitOfTheDocumentsValues) {
    const std::string fits = "<a b=\"" + std::string(kMaxValueLength, 'x') + "\"/>";
    const std::string tooLong = "<a b=\"" + std::string(kMaxValueLength + 1, 'x') + "\"/>";
    // With fits.size() the longer text takes two scans, the second holding just its final '>'.
    for (std::size_t piece : {std::size_t{48 * 1024}, fits.size()}) {
        AttributeValueWatch watch;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(fits.data());
        for (std::size_t at = 0; at < fits.size(); at += piece)
            EXPECT_NO_THROW(watch.scan(bytes + at, std::min(piece, fits.size() - at)));
        // A second watch is needed because the first still holds the state left by the accepted
        // text.
        AttributeValueWatch other;
        bytes = reinterpret_cast<const std::uint8_t*>(tooLong.data());
        EXPECT_THROW(for (std::size_t at = 0; at < tooLong.size(); at += piece)
                         other.scan(bytes + at, std::min(piece, tooLong.size() - at)),
                     InvalidDocumentFormat);
    }
}

}  // namespace
}  // namespace sphyr_storage_adm
