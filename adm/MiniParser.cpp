/*
 * Supplies what the element parsers share: passing ends and text to an open child, gathering text
 * that arrives in pieces, and handling leaf elements. A leaf reports attributes at its start tag
 * and its whole text at its end tag. Starts and ends must come in pairs, since depth alone tells
 * which element an event belongs to.
 */
#include "MiniParser.h"

#include "XmlAttributes.h"

#include "adm/AdmExceptions.h"
#include "adm/ScopedXml.h"

namespace sphyr_storage_adm {

void DefaultMiniParser::endElement(const XMLCh* name) {
    if (child) {
        child->endElement(name);
        // Depth is still 2 when a direct child ends, as it is lowered below; ends from 3 up lie
        // deeper and leave the child open.
        if (depth == 2) child.reset();
    }
    --depth;
}

void DefaultMiniParser::characters(const XMLCh* chars, std::uint64_t length) {
    if (child) child->characters(chars, length);
}

void CollectedText::append(const XMLCh* chars, std::uint64_t length) {
    // Subtracting cannot wrap, since the kept text never exceeds the limit, whereas adding a huge
    // length to its size could.
    if (length > kMaxValueLength - text.size()) throw InvalidDocumentFormat("ADM element text longer than 1 MiB");
    text.append(chars, length);
}

const std::string& CollectedText::take() {
    utf16ToUtf8(text.data(), text.size(), utf8);
    text.clear();
    return utf8;
}

IDRefMiniParser::IDRefMiniParser(AdmDocument* document, TextHandler textHandler, AttributeHandler attributeHandler,
                                 const char* onlyAttribute)
    : DefaultMiniParser(document),
      textHandler(std::move(textHandler)),
      attributeHandler(std::move(attributeHandler)),
      onlyAttribute(onlyAttribute ? std::make_unique<ScopedXMLCh>(onlyAttribute) : nullptr),
      onlyAttributeName(onlyAttribute ? onlyAttribute : "") {}

void IDRefMiniParser::startElement(const XMLCh* name, xercesc::AttributeList& attributes) {
    ++depth;
    // Attributes of nested elements are ignored, though their text is still gathered.
    if (depth != 1 || !attributeHandler) return;
    if (onlyAttribute) {
        if (const XMLCh* value = findAttribute(onlyAttribute->get(), attributes)) {
            utf16ToUtf8(value, std::char_traits<char16_t>::length(value), attributeValue);
            attributeHandler(onlyAttributeName, attributeValue);
        }
        return;
    }
    XMLSize_t count = attributes.getLength();
    for (XMLSize_t index = 0; index < count; ++index) {
        const XMLCh* name = attributes.getName(index);
        const XMLCh* value = attributes.getValue(index);
        utf16ToUtf8(name, name ? std::char_traits<char16_t>::length(name) : 0, attributeName);
        utf16ToUtf8(value, value ? std::char_traits<char16_t>::length(value) : 0, attributeValue);
        attributeHandler(attributeName, attributeValue);
    }
}

void IDRefMiniParser::endElement(const XMLCh* name) {
    if (depth == 1) {
        // Taken before the handler runs, so a throwing handler leaves the
        // parser empty for the next element.
        const std::string& collected = text.take();
        if (textHandler && !collected.empty()) textHandler(collected);
    }
    // No child is ever opened here, so this call just lowers depth.
    DefaultMiniParser::endElement(name);
}

void IDRefMiniParser::characters(const XMLCh* chars, std::uint64_t length) {
    // Without a textHandler nothing is stored, and the length limit does not apply.
    if (textHandler) text.append(chars, length);
}

}  // namespace sphyr_storage_adm
