#pragma once

#include "adm/AdmContentInfo.h"
#include "adm/AdmDocument.h"
#include "adm/KeptMetadata.h"
#include "adm/ParserEventHandler.h"
#include "adm/XmlInputSources.h"

#include <sphyr_storage/Host.h>
#include <sphyr_storage/Progress.h>

#include <xercesc/util/XercesDefs.hpp>

#include <cstdint>
#include <memory>
#include <optional>

XERCES_CPP_NAMESPACE_BEGIN
class SAXParser;
XERCES_CPP_NAMESPACE_END

namespace sphyr_storage_adm {

class RootParser;

// Reads the ADM XML of one master in two SAX passes over the same input:
// the content pass parses every top-level ADM element into the document and
// summarises it; the metadata pass parses the channel formats again and
// reports every block of an Objects channel to a handler. Both passes fill the
// same document, which lives as long as the parser. Failures of a pass are
// logged and thrown as AdmException subclasses; a pass cancelled through the
// progress callback returns quietly.
class Parser {
public:
    explicit Parser(sphyr_storage_sys_s* sys);
    virtual ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Takes the factory over, destroying the previous one; set before each pass.
    void setInputSourceFactory(std::unique_ptr<CancellableInputSourceFactory> factory);
    // Sets the document's validation mode and the logger its findings go to.
    void setValidationMode(bool on, const Logger* validationLogger);
    // The document's first validation finding, 0 when none.
    std::uint8_t validationCode() const;
    // Whether the last pass stopped because the progress callback asked to.
    bool wasCancelled() const;

    // Parses every top-level ADM element into the document, then validates and
    // summarises it into out. When cancelled, out is left empty. With kept,
    // also keeps what the metadata pass would report, for replayMetadata; a
    // pass that fails or is cancelled leaves kept of no use.
    void parseContent(std::optional<AdmContentInfo>& out, sphyr_storage::ProgressCallback callback, void* context,
                      bool schemaValidation, KeptMetadata* kept = nullptr);
    // Parses the channel formats again and reports the blocks of each Objects
    // channel to handler. When cancelled, the handler keeps what it received.
    void parseMetadata(ParserEventHandler* handler, sphyr_storage::ProgressCallback callback, void* context,
                       bool schemaValidation);
    // What parseMetadata would do over the text the content pass kept, without
    // scanning it again: the same handler calls, findings, failures and log
    // lines, with progress over the kept bytes. Cancelled, both passes report
    // it and the handler keeps what it received, but not the same blocks: the
    // replay stops after the block at whose end the callback asked to, a scan
    // only once Xerces has parsed the text it had read ahead. The replay's is
    // the finer stop. What was kept is used up as it is replayed.
    void replayMetadata(KeptMetadata& kept, ParserEventHandler& handler, sphyr_storage::ProgressCallback callback,
                        void* context);

    const AdmDocument& getDocument() const { return *document; }

private:
    // One SAX pass of saxParser, whose handler is handler, over a source from the factory.
    void parse(xercesc::SAXParser& saxParser, RootParser& handler, sphyr_storage::ProgressCallback callback,
               void* context, bool schemaValidation);
    // Runs a pass between its log lines; a failure after a cancellation ends
    // it quietly, any other is logged and thrown as the pass's AdmException.
    template <typename Pass>
    void runPass(Pass& pass);

    sphyr_storage_sys_s* sys;
    AdmDocument* document;
    Logger logger;
    std::unique_ptr<CancellableInputSourceFactory> inputSourceFactory;
    bool cancelled = false;
};

}  // namespace sphyr_storage_adm
