#include "adm/XmlAttributes.h"

#include "adm/AdmExceptions.h"
#include "adm/ScopedXml.h"

#include <xercesc/util/XMLString.hpp>

namespace sphyr_storage_adm {

bool readAttribute(const XMLCh* name, const xercesc::AttributeList& attributes, std::string& value) {
    XMLSize_t count = attributes.getLength();
    for (XMLSize_t index = 0; index < count; ++index) {
        if (!xercesc::XMLString::equals(attributes.getName(index), name)) continue;
        const XMLCh* text = attributes.getValue(index);
        utf16ToUtf8(text, text ? std::char_traits<char16_t>::length(text) : 0, value);
        return true;
    }
    value.clear();
    return false;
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
