#pragma once

#include <xercesc/sax/AttributeList.hpp>

#include <cstddef>
#include <string>

// Reading attributes from a SAX attribute list: the first attribute with the
// name wins; its value is returned as UTF-8.
namespace sphyr_storage_adm {

// InvalidDocumentFormat "Missing required XML element attribute" when absent;
// a present, empty value is "".
std::string requiredAttribute(const XMLCh* name, const xercesc::AttributeList& attributes);
// "" when absent.
std::string optionalAttribute(const XMLCh* name, const xercesc::AttributeList& attributes);
// The value of the attribute as the XML parser holds it; null when absent.
const XMLCh* findAttribute(const XMLCh* name, const xercesc::AttributeList& attributes);
// findAttribute for each of count names in one walk over the list, into values.
void findAttributes(const XMLCh* const* names, const XMLCh** values, std::size_t count,
                    const xercesc::AttributeList& attributes);
// Whether the attribute is present; its value (or "") goes into value, whose
// storage is reused.
bool readAttribute(const XMLCh* name, const xercesc::AttributeList& attributes, std::string& value);

}  // namespace sphyr_storage_adm
