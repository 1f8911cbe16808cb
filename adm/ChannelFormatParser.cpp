/*
 * Turns each audioChannelFormat into a record of the document and passes its Objects blocks on to
 * a handler or into kept metadata. The element's start tag fills the record and resets the
 * per-channel state, childFor picks the block parser for each audioBlockFormat, and the end tag
 * stores the record through commit. The three event overrides wrap this path so that, with kept
 * metadata, an AdmException from inside an Objects block is stored and the parse goes on.
 */
#include "ChannelFormatParser.h"

#include "XmlAttributes.h"

#include "adm/AdmExceptions.h"

#include <xercesc/util/XMLString.hpp>

namespace sphyr_storage_adm {

// speakerBlock holds the address of record, so record must stay the same object for as long as
// this parser lives; commit therefore empties it by assignment.
ChannelFormatParser::ChannelFormatParser(AdmDocument* document, ParserEventHandler* handler)
    : ElementParser(document),
      handler(handler),
      speakerBlock(std::make_unique<SpeakerBlockFormatParser>(&record)),
      objectBlock(std::make_unique<ObjectBlockFormatParser>(document, handler, std::string())) {}

// kept also serves as the handler, so the null check in childFor passes and the block parser
// reports into it.
ChannelFormatParser::ChannelFormatParser(AdmDocument* document, KeptMetadata& kept)
    : ChannelFormatParser(document, &kept) {
    this->kept = &kept;
}

void ChannelFormatParser::begin(xercesc::AttributeList& attributes) {
    record.id = requiredAttribute(idName.get(), attributes);
    record.name = optionalAttribute(nameName.get(), attributes);
    record.typeLabel = optionalAttribute(typeLabelName.get(), attributes);
    hasBlock = false;
    isObjects = record.typeLabel == "0003";
    trackUid.clear();
    blockFailed = false;
    if (isObjects && kept) {
        kept->keepChannelBegin(record.id);
    } else if (isObjects && handler) {
        trackUid = document->trackUidOfChannelFormat(record.id);
        handler->onObjectChannelBegin(trackUid);
    }
}

MiniParser* ChannelFormatParser::childFor(const XMLCh* name) {
    if (!xercesc::XMLString::equals(name, blockFormatName.get())) return nullptr;
    // Set before any block is skipped, so a channel whose blocks are all ignored still passes the
    // check in commit.
    hasBlock = true;
    if (!isObjects) return speakerBlock.get();
    if (!handler || blockFailed) return nullptr;
    objectBlock->setTrackUid(trackUid, kept != nullptr);
    return objectBlock.get();
}

void ChannelFormatParser::startElement(const XMLCh* name, xercesc::AttributeList& attributes) {
    // depth is counted up inside the call, so the tag now opening sits at depth + 1; endElement
    // tests before the count goes down and uses depth itself. A failure at the channel's own tags,
    // depth 1, is still thrown.
    if (keepsBlockFailures(depth + 1)) {
        try {
            ElementParser::startElement(name, attributes);
        } catch (const AdmException& failure) {
            keepBlockFailure(failure);
        }
        return;
    }
    ElementParser::startElement(name, attributes);
    if (depth == 2 && child && child.get() == objectBlock.get()) lastBlockId = objectBlock->blockFormatId();
}

void ChannelFormatParser::endElement(const XMLCh* name) {
    if (keepsBlockFailures(depth)) {
        try {
            ElementParser::endElement(name);
        } catch (const AdmException& failure) {
            keepBlockFailure(failure);
            // The failure left before the depth was counted down.
            --depth;
        }
        return;
    }
    ElementParser::endElement(name);
}

void ChannelFormatParser::characters(const XMLCh* chars, std::uint64_t length) {
    // Text goes to the open child alone, as ElementParser hands it on; the
    // channel's own text, between its blocks, is dropped.
    if (!child) return;
    if (!keepsBlockFailures(depth)) {
        child->characters(chars, length);
        return;
    }
    try {
        child->characters(chars, length);
    } catch (const AdmException& failure) {
        keepBlockFailure(failure);
    }
}

void ChannelFormatParser::keepBlockFailure(const AdmException& failure) {
    kept->keepFailure(failure);
    blockFailed = true;
    // The rest of the block is dropped; the block parser, stopped in the
    // middle of it, is replaced by a fresh one.
    child.reset();
    // child is let go first because it may point at the parser destroyed here.
    objectBlock = std::make_unique<ObjectBlockFormatParser>(document, handler, std::string());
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
        if (kept)
            kept->keepChannelEnd();
        else if (handler)
            handler->onObjectChannelEnd(lastBlockId);
    } else {
        document->channelFormats[record.id] = record;
    }
    record = AudioChannelFormat();
}

}  // namespace sphyr_storage_adm
