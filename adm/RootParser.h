#pragma once

#include "AttributeValueLimit.h"
#include "MiniParser.h"

#include "adm/KeptMetadata.h"
#include "storage/CounterProgress.h"

#include <sphyr_storage/Host.h>

#include <xercesc/sax/HandlerBase.hpp>

#include <cstdint>
#include <string>

namespace sphyr_storage_adm {

// The Xerces handler of one pass: hands the element events to the root
// mini-parser and logs XML errors. A fatal error is remembered instead of
// thrown, so the pass decides what it means. Every entity resolves to empty
// text: the document comes from a file and must not make the parser read
// anything else. Elements nested deeper than kMaxDepth are refused with
// InvalidDocumentFormat: ADM needs fewer than a dozen levels, and every level
// costs the XML parser memory. So is an attribute value longer than
// kMaxValueLength, before any mini-parser copies it. Once the host has
// cancelled the input, XML errors are neither logged nor kept: they come from
// the input being cut.
class RootParser : public xercesc::HandlerBase {
public:
    static constexpr std::int32_t kMaxDepth = 64;

    // Recoverable errors are also kept in kept, when given, for the metadata phase.
    RootParser(sphyr_storage_sys_s* sys, MiniParser* root, KeptMetadata* kept = nullptr);

    void startElement(const XMLCh* const name, xercesc::AttributeList& attributes) override;
    void endElement(const XMLCh* const name) override;
    void characters(const XMLCh* const chars, const XMLSize_t length) override;

    void error(const xercesc::SAXParseException& exception) override;
    void fatalError(const xercesc::SAXParseException& exception) override;

    xercesc::InputSource* resolveEntity(const XMLCh* const publicId, const XMLCh* const systemId) override;

    // The progress of the input being parsed, whose cancellation cuts it;
    // null when there is none.
    void setInputProgress(const sphyr_storage::CounterProgress* progress) { inputProgress = progress; }
    // The byte watch over the input being parsed, null when there is none.
    void setValueWatch(const AttributeValueWatch* watch);
    // Whether the XML parser reads the document as UTF-8 or ASCII, told at
    // the root's start tag, once the encoding is settled. When it does and
    // the watch follows the document, the watch measures every attribute
    // value as it is read, in bytes that are at least its characters, so the
    // start tags need not.
    void setReadAsUtf8(bool utf8);

    bool hadFatalError() const { return fatal; }

private:
    bool inputCancelled() const { return inputProgress && inputProgress->isCancelled(); }
    void logParseError(const char* prefix, const xercesc::SAXParseException& exception);
    static std::string describeParseError(const char* prefix, const xercesc::SAXParseException& exception);

    MiniParser* root;
    KeptMetadata* kept;
    Logger logger;
    const sphyr_storage::CounterProgress* inputProgress = nullptr;
    const AttributeValueWatch* valueWatch = nullptr;
    bool valuesMeasuredByTheWatch = false;
    bool fatal = false;
    std::int32_t depth = 0;
};

}  // namespace sphyr_storage_adm
