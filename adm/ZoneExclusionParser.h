#pragma once

#include "MiniParser.h"

#include "adm/AdmDocument.h"
#include "adm/ParserEventHandler.h"
#include "adm/ScopedXml.h"
#include "adm/ZonePresets.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sphyr_storage_adm {

// One zone element: its box from the six required attributes, its name from
// its text. Appends a copy of the box to the list at every end tag it gets.
class ZoneParser : public DefaultMiniParser {
public:
    ZoneParser(AdmDocument* document, ParserEventHandler* handler, std::vector<ZoneBox>* zones,
               const std::string& blockId);

    void startElement(const XMLCh* name, xercesc::AttributeList& attributes) override;
    void endElement(const XMLCh* name) override;
    void characters(const XMLCh* chars, std::uint64_t length) override;

private:
    ParserEventHandler* handler;
    ZoneBox zone;
    std::vector<ZoneBox>* zones;
    ScopedXMLCh zoneName{"zone"};
    ScopedXMLCh maxXName{"maxX"};
    ScopedXMLCh maxYName{"maxY"};
    ScopedXMLCh maxZName{"maxZ"};
    ScopedXMLCh minXName{"minX"};
    ScopedXMLCh minYName{"minY"};
    ScopedXMLCh minZName{"minZ"};
    std::string blockId;
    CollectedText text;
};

// A zoneExclusion element: its boxes, matched exactly against the zone
// presets at its end tag, become one zone selection (0 to 5) and, when both
// the bottom and the top zone are excluded, elevation off.
class ZoneExclusionParser : public DefaultMiniParser {
public:
    ZoneExclusionParser(AdmDocument* document, ParserEventHandler* handler, const std::string& blockId);

    void startElement(const XMLCh* name, xercesc::AttributeList& attributes) override;
    void endElement(const XMLCh* name) override;

private:
    void evaluate();

    std::vector<ZoneBox> zones;
    ParserEventHandler* handler;
    std::string blockId;
    std::unique_ptr<ZoneParser> zone;
};

}  // namespace sphyr_storage_adm
