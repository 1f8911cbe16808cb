#include "XmlAttributes.h"

#include "adm/AdmExceptions.h"
#include "adm/ScopedXml.h"

#include <xercesc/util/XMLString.hpp>

namespace sphyr_storage_adm {

const XMLCh* findAttribute(const XMLCh* name, const xercesc::AttributeList& attributes) {
    XMLSize_t count = attributes.getLength();
    for (XMLSize_t index = 0; index < count; ++index) {
        const XMLCh* candidate = attributes.getName(index);
        // The first characters mostly differ, which spares the full comparison.
        if (name && name[0] != 0 && (!candidate || candidate[0] != name[0])) continue;
        if (!xercesc::XMLString::equals(candidate, name)) continue;
        const XMLCh* text = attributes.getValue(index);
        // A present attribute is never reported as absent.
        return text ? text : u"";
    }
    return nullptr;
}

bool readAttribute(const XMLCh* name, const xercesc::AttributeList& attributes, std::string& value) {
    const XMLCh* text = findAttribute(name, attributes);
    if (!text) {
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
