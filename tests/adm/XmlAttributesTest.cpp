/*
 * Checks the attribute lookups against a list built in code, so that no XML has to be parsed.
 * Names must match exactly, and the first of two equal names wins. The tests separate an attribute
 * that is present but empty from one that is missing, and require one walk for several names to
 * agree with a separate search for each.
 */
#include "adm/XmlAttributes.h"

#include "adm/AdmExceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace sphyr_storage_adm {
namespace {

// An attribute list built in code, read by index like the SAX parser's.
class FakeAttributes : public xercesc::AttributeList {
public:
    explicit FakeAttributes(std::vector<std::pair<std::u16string, std::u16string>> attributes)
        : attributes(std::move(attributes)) {}

    XMLSize_t getLength() const override { return attributes.size(); }
    // The pointers lead into strings this object owns, so they hold only while it lives. at()
    // throws on an index past the end, which makes an overrun fail the test.
    const XMLCh* getName(const XMLSize_t index) const override { return attributes.at(index).first.c_str(); }
    const XMLCh* getValue(const XMLSize_t index) const override { return attributes.at(index).second.c_str(); }
    const XMLCh* getType(const XMLSize_t) const override { return u"CDATA"; }
    const XMLCh* getType(const XMLCh* const) const override { return u"CDATA"; }
    // Lookup by name finds nothing even for a name in the list, so code that relied on it instead
    // of the index walk would fail here.
    const XMLCh* getValue(const XMLCh* const) const override { return nullptr; }
    const XMLCh* getValue(const char* const) const override { return nullptr; }

private:
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
};

TEST(XmlAttributes, ReadsIntoAString) {
    FakeAttributes attributes({{u"coordinate", u"X"}, {u"empty", u""}});
    std::string value = "an earlier value";
    EXPECT_TRUE(readAttribute(u"coordinate", attributes, value));
    EXPECT_EQ(value, "X");
    EXPECT_TRUE(readAttribute(u"empty", attributes, value));
    EXPECT_EQ(value, "");
    // Filled beforehand to show that a miss clears the string. Both a missing and an empty
    // attribute leave "", so only the return value tells them apart.
    value = "kept?";
    EXPECT_FALSE(readAttribute(u"missing", attributes, value));
    EXPECT_EQ(value, "");
}

TEST(XmlAttributes, FirstAttributeWithTheNameWins) {
    FakeAttributes attributes(
        {{u"start", u"00:00:01.00000"}, {u"name", u"\u00e9t\u00e9"}, {u"empty", u""}, {u"start", u"later"}});
    struct Case {
        const XMLCh* name;
        std::string optional;
        bool present;
    };
    const Case cases[] = {
        {u"start", "00:00:01.00000", true},
        {u"name", "\xC3\xA9t\xC3\xA9", true},
        {u"empty", "", true},
        {u"Start", "", false},
        {u"missing", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(optionalAttribute(c.name, attributes), c.optional);
        if (c.present) {
            EXPECT_EQ(requiredAttribute(c.name, attributes), c.optional);
        } else {
            try {
                requiredAttribute(c.name, attributes);
                // Reached only when the call returns without throwing.
                ADD_FAILURE() << c.optional;
            } catch (const InvalidDocumentFormat& error) {
                EXPECT_STREQ(error.what(), "Missing required XML element attribute");
            }
        }
    }
}

TEST(XmlAttributes, OneWalkFindsWhatEachNameFindsAlone) {
    FakeAttributes attributes({{u"rtime", u"00:00:01.00000"},
                               {u"audioBlockFormatID", u"AB_00031001_00000001"},
                               {u"empty", u""},
                               {u"rtime", u"later"}});
    // In turn: a missing name among present ones, an order unlike the list's, one name asked for
    // twice, near misses in case and length, and no names at all.
    const std::vector<std::vector<const XMLCh*>> lists = {
        {u"rtime", u"audioBlockFormatID", u"duration"},
        {u"duration", u"rtime"},
        {u"rtime", u"rtime", u"empty"},
        {u"Rtime", u"audioBlockFormatIDs", u"audioBlockFormat"},
        {},
    };
    for (const auto& names : lists) {
        // The preset text exposes a slot that was never written, since a missing name must give
        // null.
        std::vector<const XMLCh*> values(names.size(), u"not written");
        findAttributes(names.data(), values.data(), names.size(), attributes);
        // This compares pointers, not text, so rtime must lead to the first rtime's own value.
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(values[i], findAttribute(names[i], attributes)) << i;
    }
    const XMLCh* const name = u"rtime";
    const XMLCh* value = u"not written";
    // The temporary list lasts until the call ends, and the null expected afterwards does not
    // point into it.
    findAttributes(&name, &value, 1, FakeAttributes({}));
    EXPECT_EQ(value, nullptr);
}

TEST(XmlAttributes, EmptyList) {
    FakeAttributes none({});
    EXPECT_EQ(optionalAttribute(u"UID", none), "");
    EXPECT_THROW(requiredAttribute(u"UID", none), InvalidDocumentFormat);
}

}  // namespace
}  // namespace sphyr_storage_adm
