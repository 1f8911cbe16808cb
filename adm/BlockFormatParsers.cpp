/*
 * Turns the XML of object and speaker block formats into callbacks on an event handler, or into a
 * label stored on a channel. Start tags select a child parser by name, and the text that child
 * collects is converted to a number or flag and passed on straight away. The object parser is
 * reused from block to block, so its block id, times and gain unit are set afresh as elements
 * open. In validation mode values are also checked against their ranges, and a finding is reported
 * in addition to the value, not instead of it.
 */
#include "BlockFormatParsers.h"

#include "NumberParsing.h"
#include "XmlAttributes.h"
#include "ZoneExclusionParser.h"

#include "adm/AdmExceptions.h"
#include "adm/FixedDecimal.h"
#include "adm/ScopedXml.h"
#include "adm/Timecode.h"
#include "adm/ValueRanges.h"

#include <xercesc/util/XMLString.hpp>

#include <cmath>
#include <iterator>
#include <string>
#include <utility>

namespace sphyr_storage_adm {

namespace {

// The limits and the value arrive as text, so integer and decimal ranges share one wording:
// "width", "1.5", "0" and "1" give "has width 1.5 out of range [0, 1]".
std::string outOfRange(const std::string& blockId, const char* what, const std::string& value,
                       const std::string& lower, const std::string& upper) {
    return "Block format " + blockId + " has " + what + " " + value + " out of range [" + lower + ", " + upper + "]";
}

std::string outOfUnitRange(const std::string& blockId, const char* what, double value) {
    return outOfRange(blockId, what, fixedSixDecimals(value), fixedSixDecimals(unitRange().first),
                      fixedSixDecimals(unitRange().second));
}

}  // namespace

PositionParser::PositionParser(AdmDocument* document, ParserEventHandler* handler, const std::string& blockId)
    : DefaultMiniParser(document), handler(handler), blockId(blockId) {}

void PositionParser::startElement(const XMLCh* name, xercesc::AttributeList& attributes) {
    ++depth;
    // Elements nested in the position leave the axis alone; depth still counts them so that
    // endElement can recognise the outer one.
    if (depth != 1) return;
    // Compared as the XML parser holds it: only a single upper-case X, Y or Z counts.
    const XMLCh* coordinate = findAttribute(coordinateName.get(), attributes);
    // The order of the tests matters: a null or empty attribute fails before coordinate[1] is
    // read. "X" passes, while "XY" and "azimuth" leave axis at 0.
    const bool cartesian =
        coordinate && (coordinate[0] == u'X' || coordinate[0] == u'Y' || coordinate[0] == u'Z') && coordinate[1] == 0;
    axis = cartesian ? static_cast<char>(coordinate[0]) : 0;
}

// A SAX parser may deliver one text in several pieces, so they are gathered here and converted
// only when the element ends.
void PositionParser::characters(const XMLCh* chars, std::uint64_t length) {
    text.append(chars, length);
}

void PositionParser::endElement(const XMLCh* name) {
    if (depth == 1) {
        const std::string& collected = text.take();
        // Only the cartesian axes are read; a polar coordinate's text is not even converted.
        if (handler && axis != 0 && !collected.empty()) report(parseDouble(collected));
    }
    DefaultMiniParser::endElement(name);
}

// Expects axis to be 'X', 'Y' or 'Z', which endElement has checked. A finite value outside the
// range is reported in validation mode and still delivered.
void PositionParser::report(double value) {
    if (document->validationMode && !isInPositionRange(value))
        handler->onFinding(
            *document, sphyr_storage::kPositionOutOfRange,
            outOfRange(blockId, (std::string(1, axis) + " position").c_str(), fixedSixDecimals(value),
                       fixedSixDecimals(positionRange().first), fixedSixDecimals(positionRange().second)));
    // A non-finite value leaves the block's default in place.
    if (!std::isfinite(value)) return;
    if (axis == 'X') handler->onPositionX(value);
    if (axis == 'Y') handler->onPositionY(value);
    if (axis == 'Z') handler->onPositionZ(value);
}

// The flag is computed from the member through this->, because the parameter of the same name has
// been moved from by then. The position parser starts with an empty block id and gets the real one
// in begin. The callbacks capture this, so the object must stay at its address.
ObjectBlockFormatParser::ObjectBlockFormatParser(AdmDocument* document, ParserEventHandler* handler,
                                                 std::string trackUid)
    : ElementParser(document),
      handler(handler),
      trackUid(std::move(trackUid)),
      reporting(!this->trackUid.empty()),
      position(std::make_unique<PositionParser>(document, handler, std::string())) {
    // The names differ, so the order of the leaves decides nothing but how
    // soon a name is found: those of nearly every block come first.
    addTextChild("cartesian", [this](const std::string& text) { readCartesian(text); });
    // The element's own text is ignored; only its interpolationLength attribute is read.
    addTextChild(
        "jumpPosition", {},
        [this](const std::string&, const std::string& value) {
            this->handler->onInterpolationLength(parseDouble(value));
        },
        "interpolationLength");
    // The returned pointer is kept so that childFor can recognise this leaf and reset the unit.
    // The unit must be known before the text is read, and only the exact spelling "dB" selects
    // decibels.
    gain = addTextChild(
        "gain", [this](const std::string& text) { readGain(text); },
        [this](const std::string&, const std::string& value) { gainInDecibels = value == "dB"; }, "gainUnit");
    addTextChild("width", [this](const std::string& text) { readWidth(text); });
    addTextChild("diffuse", [this](const std::string& text) { readDiffuse(text); });
    addTextChild("channelLock",
                 [this](const std::string& text) { this->handler->onChannelLock(parseInt(text.c_str()) != 0); });
    addTextChild("importance", [this](const std::string& text) { readImportance(text); });
    // Height and depth stay out of the addTextChild table because childFor hands them out in
    // validation mode only.
    height =
        std::make_unique<IDRefMiniParser>(document, [this](const std::string& text) { readExtent("height", text); });
    depthExtent =
        std::make_unique<IDRefMiniParser>(document, [this](const std::string& text) { readExtent("depth", text); });
}

void ObjectBlockFormatParser::startElement(const XMLCh* name, xercesc::AttributeList& attributes) {
    // Counted before the early returns, so that nesting stays right for blocks that are not
    // reported.
    ++depth;
    if (depth == 1) blockId.clear();
    if (!reporting) return;
    if (depth == 1) {
        if (handler) begin(attributes);
        return;
    }
    // The choice made at depth 2 holds for everything nested below it, so an unknown element is
    // ignored with its whole content. With no handler no child is chosen, which is why the read
    // methods use handler without testing it.
    if (depth == 2) child = handler ? childFor(name) : nullptr;
    if (child) child->startElement(name, attributes);
}

void ObjectBlockFormatParser::begin(xercesc::AttributeList& attributes) {
    // The three attributes are found in one walk over the start tag's list.
    const XMLCh* const names[] = {rtimeName.get(), blockFormatIdName.get(), durationName.get()};
    // Parallel to names: 0 is the start time, 1 the block id, 2 the duration.
    const XMLCh* values[std::size(names)];
    findAttributes(names, values, std::size(names), attributes);
    const auto read = [](const XMLCh* value, std::string& text) {
        utf16ToUtf8(value, value ? std::char_traits<char16_t>::length(value) : 0, text);
    };
    // The handler has already received the block's begin and start time when a missing id throws.
    // A missing start time or duration does not throw: it is converted with length 0.
    handler->onBlockBegin(trackUid);
    // Read in place: the parser is reused for every block of a channel.
    read(values[0], rtime);
    handler->onRtime(rtime);
    if (!values[1]) throw InvalidDocumentFormat("Missing required XML element attribute");
    read(values[1], blockId);
    // Must happen before a position child is read, since its findings quote this id.
    position->setBlockId(blockId);
    read(values[2], duration);
    // The handler gets the duration through exactly one of two calls, with the parsed seconds in
    // validation mode and as text alone otherwise.
    if (document->validationMode) {
        // Read once: for the check here and for the handler's sample count.
        const double seconds = timecodeToSeconds(duration);
        if (seconds == 0.0)
            handler->onFinding(*document, sphyr_storage::kBlockDurationMismatch,
                               "Block format " + blockId + " has zero duration");
        handler->onParsedDuration(duration, seconds);
    } else {
        handler->onDuration(duration);
    }
}

void ObjectBlockFormatParser::endElement(const XMLCh* name) {
    // Without a track UID the block's begin was not reported, so its end is not either.
    if (depth == 1 && handler && reporting) handler->onBlockEnd(blockId);
    DefaultMiniParser::endElement(name);
}

MiniParser* ObjectBlockFormatParser::childFor(const XMLCh* name) {
    if (xercesc::XMLString::equals(name, positionName.get())) return position.get();
    if (MiniParser* leaf = textChild(name)) {
        // A gain is linear unless its own gainUnit says otherwise.
        if (leaf == gain) gainInDecibels = false;
        return leaf;
    }
    if (xercesc::XMLString::equals(name, heightName.get())) return document->validationMode ? height.get() : nullptr;
    if (xercesc::XMLString::equals(name, depthName.get()))
        return document->validationMode ? depthExtent.get() : nullptr;
    if (xercesc::XMLString::equals(name, zoneExclusionName.get())) {
        // A new parser for each such element replaces the one before. It is given blockId, so
        // begin must have run first.
        zoneExclusion = std::make_unique<ZoneExclusionParser>(document, handler, blockId);
        return zoneExclusion.get();
    }
    return nullptr;
}

// An out-of-range but finite width still reaches the handler; NaN and infinity do not.
void ObjectBlockFormatParser::readWidth(const std::string& text) {
    double value = parseDouble(text);
    if (document->validationMode && !isInUnitRange(value))
        handler->onFinding(*document, sphyr_storage::kSizeOutOfRange, outOfUnitRange(blockId, "width", value));
    if (std::isfinite(value)) handler->onSize(value);
}

// Needs no validation test of its own, as childFor offers these leaves in that mode only. The
// value is checked and then dropped.
void ObjectBlockFormatParser::readExtent(const char* dimension, const std::string& text) {
    double value = parseDouble(text);
    if (!isInUnitRange(value))
        handler->onFinding(*document, sphyr_storage::kSizeOutOfRange, outOfUnitRange(blockId, dimension, value));
}

void ObjectBlockFormatParser::readDiffuse(const std::string& text) {
    double value = parseDouble(text);
    if (document->validationMode && !isInUnitRange(value))
        handler->onFinding(*document, sphyr_storage::kDiffuseOutOfRange,
                           outOfUnitRange(blockId, "difusseness", value));
    // The number is reduced to a flag: 0 gives false, while 0.3 gives true just as 1 does. NaN
    // compares unequal to 0 and so gives true.
    handler->onDiffuse(value != 0.0);
}

void ObjectBlockFormatParser::readGain(const std::string& text) {
    double value = parseDouble(text);
    if (!std::isfinite(value)) return;
    // Decibels become an amplitude factor: -20 gives 10^-1 = 0.1, and 6 gives about 1.995. A huge
    // figure such as 7000 overflows to infinity, hence the second finite test below.
    if (gainInDecibels) value = std::pow(10.0, value / 20.0);
    if (std::isfinite(value)) handler->onGain(narrowToFloat(value));
}

void ObjectBlockFormatParser::readImportance(const std::string& text) {
    std::int32_t value = parseInt(text.c_str());
    // The cast turns a negative number into a very large one, -1 into 4294967295, so it is checked
    // as such, while the message prints the signed value.
    if (document->validationMode && !isValidImportance(static_cast<std::uint32_t>(value)))
        handler->onFinding(
            *document, sphyr_storage::kImportanceOutOfRange,
            outOfRange(blockId, "importance", std::to_string(value), std::to_string(importanceRange().first),
                       std::to_string(importanceRange().second)));
    handler->onImportance(value);
}

// Only 1 counts as cartesian. The flag serves the finding alone: outside validation mode it
// changes nothing, and positions are read by their coordinate attribute either way.
void ObjectBlockFormatParser::readCartesian(const std::string& text) {
    std::int32_t value = parseInt(text.c_str());
    if (document->validationMode && !isCartesianFlag(value == 1))
        handler->onFinding(*document, sphyr_storage::kBlockNotCartesian,
                           "Block format " + blockId + " has polar position and size coordinates");
}

// Works without a document or handler and writes directly into the channel format, which it does
// not own and which must outlive it. A later label overwrites an earlier one.
SpeakerBlockFormatParser::SpeakerBlockFormatParser(AudioChannelFormat* channelFormat)
    : ElementParser(nullptr), channelFormat(channelFormat) {
    addTextChild("speakerLabel", [this](const std::string& text) { this->channelFormat->speakerLabel = text; });
}

}  // namespace sphyr_storage_adm
