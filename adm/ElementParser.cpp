/*
 * Gives the element parsers their shared control flow: the own start tag goes to begin, the start
 * tag of each direct child picks a parser through childFor, which then gets the tags inside it,
 * and the own end tag goes to commit. The leaves added by addTextChild are what the default
 * childFor searches. Validation findings also pass through here on their way to the document.
 */
#include "ElementParser.h"

#include "adm/ParserEventHandler.h"

#include <xercesc/util/XMLString.hpp>

namespace sphyr_storage_adm {

void ElementParser::startElement(const XMLCh* name, xercesc::AttributeList& attributes) {
    ++depth;
    if (depth == 1) {
        begin(attributes);
        return;
    }
    // Set anew for each direct child, to null as well, so that the elements inside an ignored
    // child are ignored with it.
    if (depth == 2) child = childFor(name);
    if (child) child->startElement(name, attributes);
}

void ElementParser::endElement(const XMLCh* name) {
    // commit runs before the base class counts the depth down, so the depth is still 1 if it
    // throws.
    if (depth == 1) commit();
    DefaultMiniParser::endElement(name);
}

MiniParser* ElementParser::childFor(const XMLCh* name) {
    return textChild(name);
}

IDRefMiniParser* ElementParser::addTextChild(const char* name, IDRefMiniParser::TextHandler textHandler,
                                             IDRefMiniParser::AttributeHandler attributeHandler,
                                             const char* onlyAttribute) {
    auto parser = std::make_unique<IDRefMiniParser>(document, std::move(textHandler), std::move(attributeHandler),
                                                    onlyAttribute);
    // Stays valid when textChildren grows, because the vector then moves the owning pointers and
    // not the parsers.
    IDRefMiniParser* added = parser.get();
    textChildren.push_back(TextChild{std::make_unique<ScopedXMLCh>(name), std::move(parser)});
    return added;
}

MiniParser* ElementParser::textChild(const XMLCh* name) const {
    // The first characters mostly differ, which spares the full comparisons.
    for (const TextChild& known : textChildren)
        if (name[0] == known.name->get()[0] && xercesc::XMLString::equals(name, known.name->get()))
            return known.parser.get();
    return nullptr;
}

void ParserEventHandler::onFinding(AdmDocument& document, sphyr_storage::ValidationCode code,
                                   const std::string& message) {
    reportFinding(&document, code, message);
}

void reportFinding(AdmDocument* document, sphyr_storage::ValidationCode code, const std::string& message) {
    if (!document->validationMode) return;
    document->reportProblem(message);
    sphyr_storage::recordValidationCode(document->validationCode, code);
}

}  // namespace sphyr_storage_adm
