/*
 * Passes the XML parser's element events on to one root mini-parser, with guards on nesting and
 * attribute length in front of it. The two guards throw, whereas XML errors are only recorded, and
 * a caller has to ask for the fatal flag after the parse. For each input the watch is set first
 * and the encoding told afterwards, since setting a watch discards the earlier decision on who
 * measures the values.
 */
#include "RootParser.h"

#include "AttributeValueLimit.h"

#include "adm/AdmExceptions.h"
#include "adm/ScopedXml.h"
#include "storage/Log.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>

#include <locale>
#include <sstream>
#include <string>

namespace sphyr_storage_adm {

// The pointers are borrowed and must outlive the parse. Only kept may be null; root is used
// unchecked.
RootParser::RootParser(sphyr_storage_sys_s* sys, MiniParser* root, KeptMetadata* kept)
    : root(root), kept(kept), logger(sphyr_storage_get_logger(sys, "RootParser")) {}

void RootParser::startElement(const XMLCh* const name, xercesc::AttributeList& attributes) {
    // Counts open elements, so siblings do not add up: the 64th level passes and the 65th throws.
    if (++depth > kMaxDepth)
        throw InvalidDocumentFormat("ADM XML nested deeper than " + std::to_string(kMaxDepth) + " elements");
    if (!valuesMeasuredByTheWatch) refuseLongAttributeValues(attributes);
    root->startElement(name, attributes);
}

void RootParser::setValueWatch(const AttributeValueWatch* watch) {
    valueWatch = watch;
    valuesMeasuredByTheWatch = false;
}

void RootParser::setReadAsUtf8(bool utf8) {
    // The watch has seen the bytes up to the root's start tag, and whether it
    // follows the document never changes after its first bytes.
    valuesMeasuredByTheWatch = utf8 && valueWatch && valueWatch->follows();
}

void RootParser::endElement(const XMLCh* const name) {
    --depth;
    root->endElement(name);
}

void RootParser::characters(const XMLCh* const chars, const XMLSize_t length) {
    root->characters(chars, length);
}

void RootParser::error(const xercesc::SAXParseException& exception) {
    if (inputCancelled()) return;
    logParseError("error while parsing ", exception);
    if (kept) kept->keepXmlError(describeParseError("error while parsing ", exception));
}

void RootParser::fatalError(const xercesc::SAXParseException& exception) {
    // Set before the cancellation test, so a cancelled input that breaks the XML still reports a
    // fatal error, just without a log line.
    fatal = true;
    if (inputCancelled()) return;
    logParseError("fatal error while parsing ", exception);
}

xercesc::InputSource* RootParser::resolveEntity(const XMLCh* const publicId, const XMLCh* const systemId) {
    // Static because the input source refers to this buffer without copying it and is read after
    // the return.
    static const XMLByte nothing[1] = {0};
    static const XMLCh emptyId[] = {0};
    // The parser takes ownership of the source. Returning null instead would make it open the
    // system id itself.
    return new xercesc::MemBufInputSource(nothing, 0, emptyId);
}

namespace {

void writeParseError(std::ostream& stream, const char* prefix, const xercesc::SAXParseException& exception) {
    const XMLCh* systemId = exception.getSystemId();
    stream << prefix << (systemId ? ScopedXMLString(systemId).toString() : std::string("XML"))
           << " at line=" << static_cast<std::uint64_t>(exception.getLineNumber())
           << " pos=" << static_cast<std::uint64_t>(exception.getColumnNumber()) << " : "
           << ScopedXMLString(exception.getMessage()).toString();
}

}  // namespace

std::string RootParser::describeParseError(const char* prefix, const xercesc::SAXParseException& exception) {
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    writeParseError(stream, prefix, exception);
    return stream.str();
}

void RootParser::logParseError(const char* prefix, const xercesc::SAXParseException& exception) {
    sphyr_storage::logMessage(logger, kLogError,
                              [&](std::ostream& stream) { writeParseError(stream, prefix, exception); });
}

}  // namespace sphyr_storage_adm
