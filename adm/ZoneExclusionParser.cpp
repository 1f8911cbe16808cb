/*
 * Reads the zone boxes of one block format's exclusion element and reduces them to two answers for
 * the handler: whether elevation is switched off, and which zone selection applies.
 * ZoneExclusionParser starts a new ZoneParser for each direct child; these add their boxes to the
 * one list it owns. When its own end tag comes, the complete list is compared with the presets, so
 * nothing but unknown names is reported earlier.
 */
#include "ZoneExclusionParser.h"

#include "ElementParser.h"
#include "NumberParsing.h"
#include "XmlAttributes.h"

#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <iterator>

namespace sphyr_storage_adm {

namespace {

// When the boxes exclude several selections, the first of these wins.
constexpr std::uint32_t kSelectionPrecedence[] = {2, 1, 0, 3, 4};

float toCoordinate(const std::string& text) {
    return narrowToFloat(parseDouble(text));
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
    // Reached only after the max values are converted, so a missing min attribute shows up after
    // any failure among those.
    std::string minXText = requiredAttribute(minXName.get(), attributes);
    std::string minYText = requiredAttribute(minYName.get(), attributes);
    std::string minZText = requiredAttribute(minZName.get(), attributes);
    float minZ = toCoordinate(minZText);
    float minY = toCoordinate(minYText);
    float minX = toCoordinate(minXText);
    // Assigned only once all six values are there, so an exception above leaves the box as it was.
    zone.minX = minX;
    zone.minY = minY;
    zone.minZ = minZ;
    zone.maxX = maxX;
    zone.maxY = maxY;
    zone.maxZ = maxZ;
}

void ZoneParser::characters(const XMLCh* chars, std::uint64_t length) {
    // SAX may deliver one text in several pieces, so they are collected until the end tag.
    text.append(chars, length);
}

void ZoneParser::endElement(const XMLCh* name) {
    // The name is only checked for the finding. A box with an unknown name, or with no text at
    // all, is still added to the list.
    if (depth == 1 && !text.empty()) {
        zone.name = text.take();
        if (!isKnownZoneName(zone.name))
            handler->onFinding(*document, sphyr_storage::kUnknownZoneName,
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
    // Depth 1 is the exclusion element itself and depth 2 a zone in it. Each zone gets a fresh
    // parser, so no text, depth or bounds carry over from the one before.
    if (depth == 2) {
        zone = std::make_unique<ZoneParser>(document, handler, &zones, blockId);
        child = zone.get();
    }
    // Deeper start tags go on too, so the zone parser knows which end tag is its own.
    if (depth >= 2) child->startElement(name, attributes);
}

void ZoneExclusionParser::endElement(const XMLCh* name) {
    // The depth tells this element's own end tag from those inside it, and is read before the base
    // class handles the tag.
    if (depth == 1) evaluate();
    DefaultMiniParser::endElement(name);
}

void ZoneExclusionParser::evaluate() {
    // A preset counts as excluded when at least one box matches it. With no boxes, no preset is
    // excluded.
    const auto excluded = [this](const char* name) {
        const ZonePreset& preset = zonePreset(name);
        return std::any_of(zones.begin(), zones.end(),
                           [&preset](const ZoneBox& box) { return matchesPreset(box, preset); });
    };
    // Independent of the selection below: the same boxes can switch elevation off and also yield a
    // selection.
    if (std::all_of(std::begin(elevationZoneNames), std::end(elevationZoneNames), excluded))
        handler->onElevation(false);
    std::uint32_t index = kNoZoneSelection;
    for (std::uint32_t candidate : kSelectionPrecedence) {
        const ZoneSelection& selection = zoneSelection(candidate);
        const auto names = selection.presetNames.begin();
        // Only the first presetCount names of the selection are used, and each of them must be
        // excluded. If the boxes satisfy both selections 0 and 2, 2 is tried first and ends the
        // search.
        if (std::all_of(names, names + selection.presetCount, excluded)) {
            index = candidate;
            break;
        }
    }
    // Called in either case, with kNoZoneSelection when no selection is fully excluded.
    handler->onZoneExclusion(index);
}

}  // namespace sphyr_storage_adm
