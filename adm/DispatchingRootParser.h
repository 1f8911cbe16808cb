#pragma once

#include "MiniParser.h"

#include "adm/KeptMetadata.h"
#include "adm/ParserEventHandler.h"
#include "adm/ScopedXml.h"

#include <cstdint>
#include <map>
#include <memory>

// The roots of the two passes. The ADM elements sit at depth 5 of the EBU
// Core wrapper (ebuCoreMain, coreMetadata, format, audioFormatExtended); the
// wrapper's names are not compared. Each element at depth 5 goes to the
// parser its name is registered under, found by the name's hash and then
// confirmed by the name itself; any other element is swallowed whole. One
// parser per kind serves every element of that kind during the pass.
namespace sphyr_storage_adm {

class DispatchingRootParser : public DefaultMiniParser {
public:
    void startElement(const XMLCh* name, xercesc::AttributeList& attributes) override;
    void endElement(const XMLCh* name) override;

protected:
    explicit DispatchingRootParser(AdmDocument* document);

    void addElement(const char* name, std::unique_ptr<MiniParser> parser);

private:
    struct Entry {
        std::unique_ptr<ScopedXMLCh> name;
        std::unique_ptr<MiniParser> parser;
    };

    // Keyed by XMLString::hash (name, 997).
    std::map<std::uint64_t, Entry> elementTable;
    NullMiniParser ignored;
};

// Every top-level ADM element into the document; Objects blocks are skipped,
// or kept for the metadata phase when kept is given.
class ContentRootParser : public DispatchingRootParser {
public:
    explicit ContentRootParser(AdmDocument* document, KeptMetadata* kept = nullptr);
};

// Only the channel formats, whose Objects blocks go to handler.
class MetadataRootParser : public DispatchingRootParser {
public:
    MetadataRootParser(AdmDocument* document, ParserEventHandler* handler);
};

}  // namespace sphyr_storage_adm
