#include "adm/ChannelFormatParser.h"

#include "adm/AdmExceptions.h"
#include "adm/XmlAttributes.h"

#include <xercesc/util/XMLString.hpp>

namespace sphyr_storage_adm {

ChannelFormatParser::ChannelFormatParser(AdmDocument* document, ParserEventHandler* handler)
    : ElementParser(document),
      handler(handler),
      speakerBlock(std::make_shared<SpeakerBlockFormatParser>(&record)),
      objectBlock(std::make_shared<ObjectBlockFormatParser>(document, handler, std::string())) {}

void ChannelFormatParser::begin(xercesc::AttributeList& attributes) {
    record.id = requiredAttribute(idName.get(), attributes);
    record.name = optionalAttribute(nameName.get(), attributes);
    record.typeLabel = optionalAttribute(typeLabelName.get(), attributes);
    hasBlock = false;
    isObjects = record.typeLabel == "0003";
    trackUid.clear();
    if (isObjects && handler) {
        trackUid = document->trackUidOfChannelFormat(record.id);
        handler->onObjectChannelBegin(trackUid);
    }
}

std::shared_ptr<MiniParser> ChannelFormatParser::childFor(const XMLCh* name) {
    if (!xercesc::XMLString::equals(name, blockFormatName.get())) return nullptr;
    hasBlock = true;
    if (!isObjects) return speakerBlock;
    if (!handler) return nullptr;
    objectBlock->setTrackUid(trackUid);
    return objectBlock;
}

void ChannelFormatParser::startElement(const XMLCh* name, xercesc::AttributeList& attributes) {
    ElementParser::startElement(name, attributes);
    if (depth == 2 && child && child == objectBlock) lastBlockId = objectBlock->blockFormatId();
}

void ChannelFormatParser::commit() {
    if (!hasBlock) {
        document->reportProblem("Channel format object " + record.name +
                                " has no block format objects -- it must have at least one");
        throw InvalidDocumentFormatMissingAudioBlockFormat(
            "AudioChannelFormat is missing audioBlockFormat sub-element");
    }
    if (isObjects) {
        document->objectChannelFormats[record.id] = record;
        if (handler) handler->onObjectChannelEnd(lastBlockId);
    } else {
        document->channelFormats[record.id] = record;
    }
    record = AudioChannelFormat();
}

}  // namespace sphyr_storage_adm
