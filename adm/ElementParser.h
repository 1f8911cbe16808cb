#pragma once

#include "MiniParser.h"

#include "adm/ScopedXml.h"

#include <sphyr_storage/ValidationCode.h>

#include <memory>
#include <string>
#include <vector>

namespace sphyr_storage_adm {

// The common shape of an element parser: attributes at its own start tag
// (begin), known children by exact name at depth 2, anything else ignored,
// and the record committed at its own end tag (commit). Child parsers are
// made once and reused for every child element of their name.
class ElementParser : public DefaultMiniParser {
public:
    void startElement(const XMLCh* name, xercesc::AttributeList& attributes) override;
    void endElement(const XMLCh* name) override;

protected:
    using DefaultMiniParser::DefaultMiniParser;

    virtual void begin(xercesc::AttributeList& attributes) {}
    virtual void commit() {}
    // The parser of a direct child element; null to ignore it. By default the
    // leaf registered under that name.
    virtual MiniParser* childFor(const XMLCh* name);

    // A leaf child whose text goes to textHandler (and its attributes, or only
    // the one named onlyAttribute, to attributeHandler).
    IDRefMiniParser* addTextChild(const char* name, IDRefMiniParser::TextHandler textHandler,
                                  IDRefMiniParser::AttributeHandler attributeHandler = {},
                                  const char* onlyAttribute = nullptr);
    // The leaf registered under name; null when none.
    MiniParser* textChild(const XMLCh* name) const;

private:
    struct TextChild {
        std::unique_ptr<ScopedXMLCh> name;
        std::unique_ptr<IDRefMiniParser> parser;
    };
    std::vector<TextChild> textChildren;
};

// A validation finding: the message goes to the validation logger and the code
// is kept unless an earlier finding's is. Only in validation mode.
void reportFinding(AdmDocument* document, sphyr_storage::ValidationCode code, const std::string& message);

}  // namespace sphyr_storage_adm
