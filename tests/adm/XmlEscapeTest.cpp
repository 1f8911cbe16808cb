/*
 * Checks that escapeXml turns text into something that can stand in an XML document, first for
 * markup and line ends, then for bytes that are not valid UTF-8 or not XML characters.
 */
#include "adm/XmlEscape.h"

#include <gtest/gtest.h>

#include <string>

using sphyr_storage_adm::escapeXml;

TEST(XmlEscapeTest, EscapesMarkupAndLineEnds) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Input is plain text, so the ampersand of an entity in it is escaped again. Line ends become
    // character references because an XML parser would otherwise normalize them.
    const Case cases[] = {
        {"", ""},
        {"Plain name 1", "Plain name 1"},
        {"Bird & <Bee>", "Bird &amp; &lt;Bee&gt;"},
        {"it's \"quoted\"", "it&apos;s &quot;quoted&quot;"},
        {"two\nlines\r\n", "two&#xA;lines&#xD;&#xA;"},
        {"tab\there", "tab\there"},
        {"&amp;", "&amp;amp;"},
    };
    for (const Case& c : cases) EXPECT_EQ(escapeXml(c.text), c.expected) << c.text;
}

TEST(XmlEscapeTest, ReplacesWhatXmlDoesNotAllow) {
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    // A sequence that starts well and breaks off gives one replacement: E2 82 at the end is two
    // bytes but one mark. Where no valid sequence could follow, each byte is replaced on its own,
    // so the surrogate ED A0 80 gives three. The NUL row needs an explicit length, or the string
    // would end at the NUL.
    const Case cases[] = {
        {"valid UTF-8 passes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E"},
        {"DEL and C1 controls are XML characters", "\x7F\xC2\x85", "\x7F\xC2\x85"},
        {"NUL", std::string("a\0b", 3), "a" + replacement + "b"},
        {"C0 controls", "\x01\x1F\x0B", replacement + replacement + replacement},
        {"lone continuation byte", "a\x80z", "a" + replacement + "z"},
        {"truncated sequence at the end", "ab\xE2\x82", "ab" + replacement},
        {"truncated sequence before ASCII", "\xC3<", replacement + "&lt;"},
        {"overlong", "\xC0\xAF", replacement + replacement},
        {"surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
        {"invalid lead byte", "\xFF\xFE", replacement + replacement},
        {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", replacement + replacement},
        {"U+FFFD itself", replacement, replacement},
    };
    for (const Case& c : cases) EXPECT_EQ(escapeXml(c.text), c.expected) << c.what;
}
