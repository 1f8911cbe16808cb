/*
 * Looks up SAX attributes by a linear walk over the list and converts the value found to UTF-8. A
 * null pointer means absent throughout, and the required and optional readers differ only in what
 * they make of that: the one throws, the other returns an empty string.
 */
#include "XmlAttributes.h"

#include "adm/AdmExceptions.h"
#include "adm/ScopedXml.h"

#include <xercesc/util/XMLString.hpp>

#include <algorithm>

namespace sphyr_storage_adm {

namespace {

// A null or empty name skips the shortcut and is left to equals, which takes null and empty
// strings as equal.
bool isNamed(const XMLCh* candidate, const XMLCh* name) {
    // The first characters mostly differ, which spares the full comparison.
    if (name && name[0] != 0 && (!candidate || candidate[0] != name[0])) return false;
    return xercesc::XMLString::equals(candidate, name);
}

// A present attribute is never reported as absent.
const XMLCh* presentValue(const XMLCh* text) {
    return text ? text : u"";
}

}  // namespace

const XMLCh* findAttribute(const XMLCh* name, const xercesc::AttributeList& attributes) {
    XMLSize_t count = attributes.getLength();
    for (XMLSize_t index = 0; index < count; ++index)
        if (isNamed(attributes.getName(index), name)) return presentValue(attributes.getValue(index));
    return nullptr;
}

void findAttributes(const XMLCh* const* names, const XMLCh** values, std::size_t count,
                    const xercesc::AttributeList& attributes) {
    std::fill_n(values, count, nullptr);
    // Counts the unfilled slots, so the walk stops as soon as each name has its value.
    std::size_t missing = count;
    const XMLSize_t length = attributes.getLength();
    for (XMLSize_t index = 0; index < length && missing > 0; ++index) {
        const XMLCh* candidate = attributes.getName(index);
        const XMLCh* text = nullptr;
        for (std::size_t wanted = 0; wanted < count; ++wanted) {
            // A filled slot is skipped, which lets the first attribute of a name win. The inner
            // loop does not stop at a match, because a name may be listed twice: for x, y, x one
            // attribute x fills slots 0 and 2, and missing drops from 3 to 1.
            if (values[wanted] || !isNamed(candidate, names[wanted])) continue;
            if (!text) text = presentValue(attributes.getValue(index));
            values[wanted] = text;
            --missing;
        }
    }
}

bool readAttribute(const XMLCh* name, const xercesc::AttributeList& attributes, std::string& value) {
    const XMLCh* text = findAttribute(name, attributes);
    if (!text) {
        // The caller's string is reused, so an earlier attribute's value must not linger in it.
        value.clear();
        return false;
    }
    utf16ToUtf8(text, std::char_traits<char16_t>::length(text), value);
    return true;
}

std::string requiredAttribute(const XMLCh* name, const xercesc::AttributeList& attributes) {
    std::string value;
    if (!readAttribute(name, attributes, value))
        throw InvalidDocumentFormat("Missing required XML element attribute");
    return value;
}

std::string optionalAttribute(const XMLCh* name, const xercesc::AttributeList& attributes) {
    std::string value;
    readAttribute(name, attributes, value);
    return value;
}

}  // namespace sphyr_storage_adm
