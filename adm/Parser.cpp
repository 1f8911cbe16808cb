#include "adm/Parser.h"

#include "adm/AdmExceptions.h"

namespace sphyr_storage_adm {

Parser::Parser(sphyr_storage_sys_s* sys)
    : sys(sys), document(new AdmDocument), logger(sphyr_storage_get_logger(sys, "AdmParser")) {}

Parser::~Parser() {
    delete document;
}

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

void Parser::parseContent(std::optional<AdmContentInfo>& out, sphyr_storage::ProgressCallback callback, void* context,
                          bool schemaValidation) {
    throw InvalidDocumentFormat("parsing exception");
}

void Parser::parseMetadata(ParserEventHandler* handler, sphyr_storage::ProgressCallback callback, void* context,
                           bool schemaValidation) {
    throw InvalidDocumentFormat("parsing exception");
}

}  // namespace sphyr_storage_adm
