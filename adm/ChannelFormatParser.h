#pragma once

#include "BlockFormatParsers.h"
#include "ElementParser.h"

#include "adm/AdmDocument.h"
#include "adm/KeptMetadata.h"
#include "adm/ParserEventHandler.h"
#include "adm/ScopedXml.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sphyr_storage_adm {

// An audioChannelFormat. A DirectSpeakers channel keeps its blocks' speaker
// label; the blocks of an Objects channel (typeLabel "0003") go to the
// handler, and are skipped when there is none (the content pass). A channel
// format without any block stops the pass.
class ChannelFormatParser : public ElementParser {
public:
    ChannelFormatParser(AdmDocument* document, ParserEventHandler* handler);
    // The content pass that keeps the Objects blocks for the metadata phase:
    // they go to kept whatever track UID the channel turns out to have, and a
    // failure inside a block is kept instead of thrown, the channel's further
    // blocks being skipped, since a replay stops at the failure.
    ChannelFormatParser(AdmDocument* document, KeptMetadata& kept);

    void startElement(const XMLCh* name, xercesc::AttributeList& attributes) override;
    void endElement(const XMLCh* name) override;
    void characters(const XMLCh* chars, std::uint64_t length) override;

protected:
    void begin(xercesc::AttributeList& attributes) override;
    void commit() override;
    MiniParser* childFor(const XMLCh* name) override;

private:
    // Whether the event belongs to an Objects block whose failures are kept.
    bool keepsBlockFailures(std::int32_t eventDepth) const { return kept && isObjects && eventDepth >= 2; }
    void keepBlockFailure(const AdmException& failure);

    AudioChannelFormat record;
    ParserEventHandler* handler;
    KeptMetadata* kept = nullptr;
    bool blockFailed = false;
    std::string lastBlockId;
    bool isObjects = false;
    bool hasBlock = false;
    // The track UID of the channel now open; the document does not change
    // while it is read, so it is looked up once per channel.
    std::string trackUid;
    ScopedXMLCh idName{"audioChannelFormatID"};
    ScopedXMLCh nameName{"audioChannelFormatName"};
    ScopedXMLCh typeLabelName{"typeLabel"};
    ScopedXMLCh blockFormatName{"audioBlockFormat"};
    std::unique_ptr<SpeakerBlockFormatParser> speakerBlock;
    std::unique_ptr<ObjectBlockFormatParser> objectBlock;
};

}  // namespace sphyr_storage_adm
