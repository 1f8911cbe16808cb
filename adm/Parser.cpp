#include "adm/Parser.h"

#include "AdmValidation.h"
#include "AttributeValueLimit.h"
#include "DispatchingRootParser.h"
#include "RootParser.h"

#include "adm/AdmExceptions.h"
#include "adm/ScopedXml.h"
#include "storage/Log.h"

#include <xercesc/framework/XMLRecognizer.hpp>
#include <xercesc/internal/ReaderMgr.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>

namespace sphyr_storage_adm {

namespace {

// Far above what an ADM document uses (it uses none), far below what makes
// nested entity definitions blow up.
constexpr XMLSize_t kEntityExpansionLimit = 10000;

using sphyr_storage::logMessage;

void logError(const Logger& logger, const std::string& text) {
    logMessage(logger, kLogError, [&](std::ostream& stream) { stream << text; });
}

void logDetail(const Logger& logger, const char* text) {
    logMessage(logger, kLogDetail, [&](std::ostream& stream) { stream << text; });
}

// Raised by the pass's SAX parser to end a scan whose fatal error it has
// already reported to the root handler.
struct ScanStopped {};

// Constructed before the SAX parser that points at it, destroyed after it.
struct PassSecurity {
    xercesc::SecurityManager securityManager;
};

// The SAX parser of one pass, with the root handler in every role. The
// document comes from a file, so it may not load external DTDs or entities,
// and entity expansion is bounded. ADM documents never carry a DTD, and one
// that does could declare entities that expand a small chunk into gigabytes:
// its DOCTYPE is a fatal error, raised before the internal subset is read.
class PassSaxParser : private PassSecurity, public xercesc::SAXParser {
public:
    explicit PassSaxParser(RootParser& handler)
        : xercesc::SAXParser(nullptr, xercesc::XMLPlatformUtils::fgMemoryManager, nullptr), handler(handler) {
        setDocumentHandler(&handler);
        setErrorHandler(&handler);
        setEntityResolver(&handler);
        // The DTD handler is what makes the scanner report the DOCTYPE.
        setDTDHandler(&handler);
        setLoadExternalDTD(false);
        setDisableDefaultEntityResolution(true);
        securityManager.setEntityExpansionLimit(kEntityExpansionLimit);
        setSecurityManager(&securityManager);
    }

    // The error goes to the root handler first, because ScanStopped carries no message or
    // position. The throw then unwinds out of the scan to ScanPass::run, which swallows it, and
    // the failure surfaces later through hadFatalError.
    void doctypeDecl(const xercesc::DTDElementDecl& elemDecl, const XMLCh* const publicId,
                     const XMLCh* const systemId, const bool hasIntSubset, const bool hasExtSubset) override {
        const ScopedXMLCh message("the axml carries a DTD (a DOCTYPE declaration), which ADM XML never has");
        handler.fatalError(xercesc::SAXParseException(message.get(), *getScanner().getLocator()));
        throw ScanStopped{};
    }

    // The encoding is settled by the root's start tag: the XML declaration,
    // the only place that can change it, comes before it.
    void startElement(const xercesc::XMLElementDecl& elemDecl, const unsigned int urlId,
                      const XMLCh* const elemPrefix, const xercesc::RefVectorOf<xercesc::XMLAttr>& attrList,
                      const XMLSize_t attrCount, const bool isEmpty, const bool isRoot) override {
        if (isRoot) {
            const xercesc::XMLRecognizer::Encodings encoding =
                xercesc::XMLRecognizer::encodingForName(getScanner().getReaderMgr()->getCurrentEncodingStr());
            handler.setReadAsUtf8(encoding == xercesc::XMLRecognizer::UTF_8 ||
                                  encoding == xercesc::XMLRecognizer::US_ASCII);
        }
        xercesc::SAXParser::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount, isEmpty, isRoot);
    }

private:
    RootParser& handler;
};

}  // namespace

Parser::Parser(sphyr_storage_sys_s* sys)
    : sys(sys), document(new AdmDocument), logger(sphyr_storage_get_logger(sys, "AdmParser")) {}

Parser::~Parser() {
    delete document;
}

// Each scan borrows the factory from here, so it must not be replaced while a pass is running.
void Parser::setInputSourceFactory(std::unique_ptr<CancellableInputSourceFactory> factory) {
    inputSourceFactory = std::move(factory);
}

void Parser::setValidationMode(bool on, const Logger* validationLogger) {
    document->validationMode = on;
    document->validationLogger = validationLogger;
}

std::uint8_t Parser::validationCode() const {
    return document->validationCode;
}

bool Parser::wasCancelled() const {
    return cancelled;
}

// The inner try settles whether a failure counts as a cancellation; the outer one logs what
// remains and translates it. An exception thrown by one of the outer handlers is not caught by its
// siblings, so it goes straight to the caller.
template <typename Pass>
void Parser::runPass(Pass& pass) {
    cancelled = false;
    try {
        try {
            logDetail(logger, "Started parsing ADM");
            pass.run();
            // Asked before release, since a scan's answer comes from the source that release
            // destroys. A pass can also return normally after being cancelled, so the flag is read
            // here as well as in the handler below.
            cancelled = pass.isCancelled();
            logDetail(logger, "Finished parsing ADM");
            pass.release();
        } catch (...) {
            cancelled = pass.isCancelled();
            // Stopping a scan midway can itself raise a parse error, so an exception is passed on
            // only when nobody asked to cancel. The pass is not released on this path; its
            // destructor drops the source.
            if (!cancelled) throw;
            logDetail(logger, "Error after parsing ADM was cancelled");
            pass.release();
        }
    } catch (const xercesc::XMLException& exception) {
        logError(logger, "Error parsing ADM: " + ScopedXMLString(exception.getMessage()).toString());
        // The parser's own message goes to the log only; the caller gets a fixed text.
        throw InvalidDocumentFormat("XML parsing exception");
    } catch (const xercesc::SAXParseException& exception) {
        logError(logger, "Error parsing ADM: " + ScopedXMLString(exception.getMessage()).toString());
        throw InvalidDocumentFormat("SAX parsing exception");
    } catch (const InvalidDocumentFormat& exception) {
        logError(logger, std::string("Error parsing ADM: ") + exception.what());
        throw InvalidDocumentFormat(exception.what());
    } catch (const InvalidDocumentFormatMissingAudioBlockFormat& exception) {
        logError(logger, std::string("Error parsing ADM: ") + exception.what());
        throw InvalidDocumentFormatMissingAudioBlockFormat(exception.what());
    } catch (const InvalidTimecodeFormat& exception) {
        logError(logger, std::string("Invalid ADM timecode value: ") + exception.what());
        throw InvalidDocumentFormat("Parsing exception");
    } catch (...) {
        // Whatever matched no handler above, such as std::bad_alloc, also reaches the caller as
        // InvalidDocumentFormat.
        logError(logger, "Unexpected error parsing ADM.");
        throw InvalidDocumentFormat("parsing exception");
    }
}

namespace {

// A SAX scan of the input that the factory gives; the handler learns the
// input's progress, so that it can tell errors caused by a cancellation.
class ScanPass {
public:
    ScanPass(xercesc::SAXParser& saxParser, RootParser& handler, CancellableInputSourceFactory* factory,
             sphyr_storage::ProgressCallback callback, void* context)
        : saxParser(saxParser), handler(handler), factory(factory), callback(callback), context(context) {}
    ~ScanPass() { handler.setInputProgress(nullptr); }
    ScanPass(const ScanPass&) = delete;
    ScanPass& operator=(const ScanPass&) = delete;

    void run() {
        if (!factory) throw InvalidDocumentFormat("No ADM input to parse");
        source = factory->makeInputSource(callback, context);
        handler.setInputProgress(&source->getProgress());
        WatchedInputSource watched(source->getInputSource());
        // The handler sees the watch for as long as it lives.
        struct WatchInUse {
            RootParser& handler;
            ~WatchInUse() { handler.setValueWatch(nullptr); }
        } inUse{handler};
        handler.setValueWatch(&watched.byteWatch());
        try {
            saxParser.parse(watched);
        } catch (const ScanStopped&) {
            // The root handler holds the fatal error that stopped the scan.
        }
    }
    bool isCancelled() const { return source && source->isCancelled(); }
    void release() { source.reset(); }

private:
    xercesc::SAXParser& saxParser;
    RootParser& handler;
    CancellableInputSourceFactory* factory;
    sphyr_storage::ProgressCallback callback;
    void* context;
    std::unique_ptr<CancellableInputSource> source;
};

// What the content pass kept, handed to a handler.
class ReplayPass {
public:
    // Holds references to the kept data, document and handler, all of which must outlive the pass.
    // The progress counter is its own and also answers whether the replay was cancelled.
    ReplayPass(KeptMetadata& kept, AdmDocument& document, ParserEventHandler& handler,
               sphyr_storage::ProgressCallback callback, void* context, Logger rootLogger)
        : kept(kept),
          document(document),
          handler(handler),
          progress(callback, context, 0, kProgressReports),
          rootLogger(rootLogger) {}

    void run() { kept.replay(document, handler, progress, rootLogger); }
    bool isCancelled() const { return progress.isCancelled(); }
    // A replay opens no source, so there is nothing to give back.
    void release() {}

private:
    KeptMetadata& kept;
    AdmDocument& document;
    ParserEventHandler& handler;
    sphyr_storage::CounterProgress progress;
    Logger rootLogger;
};

}  // namespace

void Parser::parse(xercesc::SAXParser& saxParser, RootParser& handler, sphyr_storage::ProgressCallback callback,
                   void* context, bool schemaValidation) {
    if (schemaValidation) {
        saxParser.setDoSchema(true);
        saxParser.setDoNamespaces(true);
        saxParser.setValidationScheme(xercesc::SAXParser::Val_Always);
    }
    ScanPass pass(saxParser, handler, inputSourceFactory.get(), callback, context);
    runPass(pass);
}

// Works on the document as earlier passes left it and needs no input source factory.
void Parser::replayMetadata(KeptMetadata& kept, ParserEventHandler& handler, sphyr_storage::ProgressCallback callback,
                            void* context) {
    ReplayPass pass(kept, *document, handler, callback, context, sphyr_storage_get_logger(sys, "RootParser"));
    runPass(pass);
}

void Parser::parseContent(std::optional<AdmContentInfo>& out, sphyr_storage::ProgressCallback callback, void* context,
                          bool schemaValidation, KeptMetadata* kept) {
    ContentRootParser root(document, kept);
    RootParser handler(sys, &root, kept);
    PassSaxParser saxParser(handler);
    parse(saxParser, handler, callback, context, schemaValidation);
    out.reset();
    if (cancelled) return;
    if (handler.hadFatalError()) {
        logError(logger, "Fatal errors encountered while parsing ADM XML content.");
        throw InvalidDocumentFormat("fatal parsing errors");
    }
    try {
        AdmContentInfo info = validateAdm(sys, *document);
        if (document->validationMode && document->validationCode != 0 && info.validationCode == 0)
            info.validationCode = document->validationCode;
        out = std::move(info);
    } catch (const InvalidDocumentFormat& exception) {
        logError(logger, std::string("Error parsing ADM XML content : ") + exception.what());
        throw InvalidDocumentFormat(exception.what());
    } catch (const AudioContentMismatchAudioObject& exception) {
        logError(logger, std::string("Error parsing ADM XML content : ") + exception.what());
        throw AudioContentMismatchAudioObject(exception.what());
    }
}

void Parser::parseMetadata(ParserEventHandler* handler, sphyr_storage::ProgressCallback callback, void* context,
                           bool schemaValidation) {
    MetadataRootParser root(document, handler);
    RootParser rootHandler(sys, &root);
    PassSaxParser saxParser(rootHandler);
    parse(saxParser, rootHandler, callback, context, schemaValidation);
    if (!cancelled && rootHandler.hadFatalError()) {
        logError(logger, "Fatal errors encountered while parsing ADM metadata");
        throw InvalidDocumentFormat("fatal parsing errors");
    }
}

}  // namespace sphyr_storage_adm
