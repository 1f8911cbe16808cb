#include "adm/ZoneExclusionParser.h"

#include "adm/ElementParser.h"
#include "adm/NumberParsing.h"
#include "adm/XmlAttributes.h"

#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <initializer_list>

namespace sphyr_storage_adm {

namespace {

constexpr std::uint32_t kNoZoneExcluded = 5;

float toCoordinate(const std::string& text) {
    return narrowToFloat(parseDouble(text.c_str()));
}

}  // namespace

ZoneParser::ZoneParser(AdmDocument* document, ParserEventHandler* handler, std::vector<ZoneBox>* zones,
                       const std::string& blockId)
    : DefaultMiniParser(document), handler(handler), zones(zones), blockId(blockId) {}

void ZoneParser::startElement(const XMLCh* name, xercesc::AttributeList& attributes) {
    ++depth;
    // Deeper start tags arrive only to keep the depth; they hold no box.
    if (depth != 1 || !xercesc::XMLString::equals(name, zoneName.get())) return;
    // Each triple is read whole before it is converted, last axis first.
    std::string maxXText = requiredAttribute(maxXName.get(), attributes);
    std::string maxYText = requiredAttribute(maxYName.get(), attributes);
    std::string maxZText = requiredAttribute(maxZName.get(), attributes);
    float maxZ = toCoordinate(maxZText);
    float maxY = toCoordinate(maxYText);
    float maxX = toCoordinate(maxXText);
    std::string minXText = requiredAttribute(minXName.get(), attributes);
    std::string minYText = requiredAttribute(minYName.get(), attributes);
    std::string minZText = requiredAttribute(minZName.get(), attributes);
    float minZ = toCoordinate(minZText);
    float minY = toCoordinate(minYText);
    float minX = toCoordinate(minXText);
    zone.minX = minX;
    zone.minY = minY;
    zone.minZ = minZ;
    zone.maxX = maxX;
    zone.maxY = maxY;
    zone.maxZ = maxZ;
}

void ZoneParser::characters(const XMLCh* chars, std::uint64_t length) {
    text.append(chars, length);
}

void ZoneParser::endElement(const XMLCh* name) {
    if (depth == 1 && !text.empty()) {
        zone.name = text.take();
        if (!isKnownZoneName(zone.name))
            handler->onFinding(*document, kUnknownZoneName,
                               "Block format " + blockId + " has unrecognized zone named '" + zone.name + "'");
    }
    zones->push_back(zone);
    DefaultMiniParser::endElement(name);
}

ZoneExclusionParser::ZoneExclusionParser(AdmDocument* document, ParserEventHandler* handler,
                                         const std::string& blockId)
    : DefaultMiniParser(document), handler(handler), blockId(blockId) {}

void ZoneExclusionParser::startElement(const XMLCh* name, xercesc::AttributeList& attributes) {
    ++depth;
    if (depth == 2) child = std::make_shared<ZoneParser>(document, handler, &zones, blockId);
    // Deeper start tags go on too, so the zone parser knows which end tag is its own.
    if (depth >= 2) child->startElement(name, attributes);
}

void ZoneExclusionParser::endElement(const XMLCh* name) {
    if (depth == 1) evaluate();
    DefaultMiniParser::endElement(name);
}

void ZoneExclusionParser::evaluate() {
    auto excluded = [this](std::initializer_list<const char*> names) {
        return std::all_of(names.begin(), names.end(), [this](const char* name) {
            const ZonePreset& preset = zonePreset(name);
            return std::any_of(zones.begin(), zones.end(),
                               [&preset](const ZoneBox& box) { return matchesPreset(box, preset); });
        });
    };
    std::uint32_t index = kNoZoneExcluded;
    if (!zones.empty()) {
        if (excluded({"ZM1"}))
            index = 0;
        else if (excluded({"ZM4"}))
            index = 3;
        else if (excluded({"ZM5"}))
            index = 4;
    }
    if (zones.size() >= 2) {
        if (excluded({"ZM2L", "ZM2R"})) index = 1;
        if (excluded({"ZB", "ZT"})) handler->onElevation(false);
    }
    if (zones.size() >= 4 && excluded({"ZM3L", "ZM3R", "ZM3Lss", "ZM3Rss"})) index = 2;
    handler->onZoneExclusion(index);
}

}  // namespace sphyr_storage_adm
