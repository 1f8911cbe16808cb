#pragma once

#include "ElementParser.h"
#include "ZoneExclusionParser.h"

#include "adm/AdmDocument.h"
#include "adm/ParserEventHandler.h"
#include "adm/ScopedXml.h"

#include <memory>
#include <string>

// The parsers of one audioBlockFormat. An Objects block becomes a fixed
// sequence of handler calls and, in validation mode, range checks with their
// validation codes; a failed check never stops the parse and never changes a
// reported value. A non-finite position, size or gain is not reported, so the
// block keeps its default for it. A DirectSpeakers block only gives its
// speaker label.
namespace sphyr_storage_adm {

// A position element: its text is the value of the coordinate X, Y or Z; any
// other coordinate (lower case, polar) is ignored, its text not even read.
class PositionParser : public DefaultMiniParser {
public:
    PositionParser(AdmDocument* document, ParserEventHandler* handler, const std::string& blockId);

    void startElement(const XMLCh* name, xercesc::AttributeList& attributes) override;
    void endElement(const XMLCh* name) override;
    void characters(const XMLCh* chars, std::uint64_t length) override;

    void setBlockId(const std::string& id) { blockId = id; }

private:
    void report(double value);

    ParserEventHandler* handler;
    // 'X', 'Y' or 'Z' when the coordinate attribute is exactly that letter, else 0.
    char axis = 0;
    std::string blockId;
    ScopedXMLCh coordinateName{"coordinate"};
    CollectedText text;
};

// An Objects block. Without a track UID (the channel is linked to no
// audioTrackUID) the block and everything in it are ignored, unless the
// blocks are kept for a later replay, which looks the track UID up itself.
// Reused for every block of a channel parser, with the track UID set before
// each.
class ObjectBlockFormatParser : public ElementParser {
public:
    ObjectBlockFormatParser(AdmDocument* document, ParserEventHandler* handler, std::string trackUid);

    void startElement(const XMLCh* name, xercesc::AttributeList& attributes) override;
    void endElement(const XMLCh* name) override;

    void setTrackUid(std::string uid, bool keeping = false) {
        trackUid = std::move(uid);
        reporting = keeping || !trackUid.empty();
    }
    // The audioBlockFormatID read at the block's start tag.
    const std::string& blockFormatId() const { return blockId; }

protected:
    MiniParser* childFor(const XMLCh* name) override;

private:
    void begin(xercesc::AttributeList& attributes) override;

    void readWidth(const std::string& text);
    void readExtent(const char* dimension, const std::string& text);
    void readDiffuse(const std::string& text);
    void readGain(const std::string& text);
    void readImportance(const std::string& text);
    void readCartesian(const std::string& text);

    ParserEventHandler* handler;
    std::string trackUid;
    bool reporting;
    std::string blockId;
    // The start tag's rtime and duration, read into storage kept from block to block.
    std::string rtime;
    std::string duration;
    bool gainInDecibels = false;
    ScopedXMLCh positionName{"position"};
    ScopedXMLCh rtimeName{"rtime"};
    ScopedXMLCh heightName{"height"};
    ScopedXMLCh depthName{"depth"};
    ScopedXMLCh zoneExclusionName{"zoneExclusion"};
    ScopedXMLCh durationName{"duration"};
    ScopedXMLCh blockFormatIdName{"audioBlockFormatID"};
    std::unique_ptr<PositionParser> position;
    IDRefMiniParser* gain;
    std::unique_ptr<IDRefMiniParser> height;
    std::unique_ptr<IDRefMiniParser> depthExtent;
    // Made for each zoneExclusion element, which is rare.
    std::unique_ptr<ZoneExclusionParser> zoneExclusion;
};

// A DirectSpeakers block: its speakerLabel text replaces the channel
// record's; everything else is ignored.
class SpeakerBlockFormatParser : public ElementParser {
public:
    explicit SpeakerBlockFormatParser(AudioChannelFormat* channelFormat);

private:
    AudioChannelFormat* channelFormat;
};

}  // namespace sphyr_storage_adm
