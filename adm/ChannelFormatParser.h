#pragma once

#include "adm/AdmDocument.h"
#include "adm/BlockFormatParsers.h"
#include "adm/ElementParser.h"
#include "adm/ParserEventHandler.h"
#include "adm/ScopedXml.h"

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

    void startElement(const XMLCh* name, xercesc::AttributeList& attributes) override;

protected:
    void begin(xercesc::AttributeList& attributes) override;
    void commit() override;
    std::shared_ptr<MiniParser> childFor(const XMLCh* name) override;

private:
    AudioChannelFormat record;
    ParserEventHandler* handler;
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
    std::shared_ptr<SpeakerBlockFormatParser> speakerBlock;
    std::shared_ptr<ObjectBlockFormatParser> objectBlock;
};

}  // namespace sphyr_storage_adm
