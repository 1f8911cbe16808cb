#include "adm/XmlAttributes.h"

#include "adm/AdmExceptions.h"
#include "adm/ScopedXml.h"

#include <xercesc/util/XMLString.hpp>

namespace sphyr_storage_adm {

namespace {

bool findAttribute(const XMLCh* name, const xercesc::AttributeList& attributes, std::string& value) {
    XMLSize_t count = attributes.getLength();
    for (XMLSize_t index = 0; index < count; ++index) {
        if (!xercesc::XMLString::equals(attributes.getName(index), name)) continue;
        value = ScopedXMLString(attributes.getValue(index)).toString();
        return true;
    }
    return false;
}

}  // namespace

std::string requiredAttribute(const XMLCh* name, const xercesc::AttributeList& attributes) {
    std::string value;
    if (!findAttribute(name, attributes, value))
        throw InvalidDocumentFormat("Missing required XML element attribute");
    return value;
}

std::string optionalAttribute(const XMLCh* name, const xercesc::AttributeList& attributes) {
    std::string value;
    findAttribute(name, attributes, value);
    return value;
}

}  // namespace sphyr_storage_adm
