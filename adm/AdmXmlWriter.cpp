/*
 * Streams an ADM document as XML in several calls. The constructor turns the summary into records,
 * beginDocument writes the head up to the bed channel formats, and finishDocument adds streams,
 * tracks, track UIDs and the closing tags. In between, the caller writes one object channel format
 * at a time: beginChannelFormat, its blocks, endChannelFormat. A block is beginBlockFormat,
 * setters, endBlockFormat. Static parts gather in the text member and block lines in the scratch
 * buffer, and both leave through emit. Elements go out as they come, so a call out of order puts
 * its element in the wrong place.
 */
#include "adm/AdmXmlWriter.h"

#include "AdmDocumentBuilder.h"
#include "XmlEscape.h"

#include "adm/AdmIds.h"
#include "adm/FixedDecimal.h"
#include "adm/ZonePresets.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <streambuf>

namespace sphyr_storage_adm {

namespace {

// Depth of the elements directly under audioFormatExtended; the four enclosing elements take
// depths 0 to 3.
constexpr int kBaseDepth = 4;
// Used for gain and object size as well as for coordinates.
constexpr int kPositionDecimals = 10;
// Used for the interpolation length and the zone bounds.
constexpr int kSixDecimals = 6;

// Text composition into a reused buffer. Numbers are written as std::to_chars
// writes them, independent of every locale and without a stream.
void indent(std::string& out, int depth) {
    out.append(static_cast<std::size_t>(depth), '\t');
}

void openStartTag(std::string& out, int depth, const char* name) {
    indent(out, depth);
    out += '<';
    out += name;
}

// The value goes out unescaped, so it must hold no quote, ampersand or angle bracket. Programme,
// content and object names use escapedAttribute instead.
void attribute(std::string& out, const char* name, const std::string& value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

// An empty value drops the whole attribute, not just its text.
void optionalAttribute(std::string& out, const char* name, const std::string& value) {
    if (!value.empty()) attribute(out, name, value);
}

void escapedAttribute(std::string& out, const char* name, const std::string& value) {
    out += ' ';
    out += name;
    out += "=\"";
    appendEscapedXml(out, value);
    out += '"';
}

// Ends the line, so it suits elements with children; textElement writes its own bracket to keep
// the value on the same line.
void closeStartTag(std::string& out) {
    out += ">\n";
}

void endTag(std::string& out, int depth, const char* name) {
    indent(out, depth);
    out += "</";
    out += name;
    out += ">\n";
}

void valueEnd(std::string& out, const char* name) {
    out += "</";
    out += name;
    out += ">\n";
}

std::string fixedText(double value, int decimals) {
    std::string text;
    appendFixedDecimal(text, value, decimals);
    return text;
}

// A block's lines are written in place into a buffer made large enough for
// them beforehand: a master holds a block per event, and a call per piece
// would cost more than the text.
template <std::size_t N>
char* put(char* out, const char (&literal)[N]) {
    // N counts the terminating null, which must not reach the output: kBlockOpenEnd has N = 4 and
    // writes three characters.
    std::memcpy(out, literal, N - 1);
    return out + N - 1;
}

char* put(char* out, const std::string& text) {
    // No bounds check here or in the literal form: the caller must have reserved the room through
    // scratchRoom.
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Enough for any u64 in hexadecimal or decimal.
constexpr std::size_t kIntegerMaxChars = 20;

// At least eight lower-case hexadecimal digits; a wider value is written whole.
char* putHex8(char* out, std::uint64_t value) {
    // The shift consumes the number from its low end, so the digits are filled from the right: 26
    // gives 0000001a. The value 0x100000000 needs nine digits and takes the to_chars path, which
    // does not pad.
    if (value <= 0xFFFFFFFFu) {
        static constexpr char kHexDigits[] = "0123456789abcdef";
        for (int i = 7; i >= 0; --i, value >>= 4) out[i] = kHexDigits[value & 0xFu];
        return out + 8;
    }
    return std::to_chars(out, out + kIntegerMaxChars, value, 16).ptr;
}

// The fixed text of a block's lines; each line indented by five or six tabs.
static_assert(kBaseDepth == 4, "the block's lines indent by five and six tabs");
// The two size bounds below count these arrays with sizeof. A line added to beginBlockFormat or
// endBlockFormat must be added to its bound as well, or put could write past the scratch buffer.
// Counting the terminating nulls leaves a few spare bytes.
constexpr char kBlockOpen[] = "\t\t\t\t\t<audioBlockFormat audioBlockFormatID=\"";
constexpr char kBlockRtime[] = "\" rtime=\"";
constexpr char kBlockDuration[] = "\" duration=\"";
constexpr char kBlockOpenEnd[] = "\">\n";
// X and Y are written for every block, so the texts around them can be joined; Z is optional and
// has its own opening text.
constexpr char kCartesianAndX[] =
    "\t\t\t\t\t\t<cartesian>1</cartesian>\n"
    "\t\t\t\t\t\t<position coordinate=\"X\">";
constexpr char kPositionEndAndY[] =
    "</position>\n"
    "\t\t\t\t\t\t<position coordinate=\"Y\">";
constexpr char kPositionZ[] = "\t\t\t\t\t\t<position coordinate=\"Z\">";
constexpr char kPositionEnd[] = "</position>\n";
constexpr char kGain[] = "\t\t\t\t\t\t<gain>";
constexpr char kGainEnd[] = "</gain>\n";
constexpr char kDiffuseOn[] = "\t\t\t\t\t\t<diffuse>1.000000</diffuse>\n";
constexpr char kWidth[] = "\t\t\t\t\t\t<width>";
constexpr char kWidthEnd[] = "</width>\n";
constexpr char kHeight[] = "\t\t\t\t\t\t<height>";
constexpr char kHeightEnd[] = "</height>\n";
constexpr char kDepth[] = "\t\t\t\t\t\t<depth>";
constexpr char kDepthEnd[] = "</depth>\n";
constexpr char kChannelLocked[] = "\t\t\t\t\t\t<channelLock>1</channelLock>\n";
constexpr char kJumpPosition[] = "\t\t\t\t\t\t<jumpPosition interpolationLength=\"";
constexpr char kJumpPositionEnd[] = "\">1</jumpPosition>\n";
constexpr char kImportance[] = "\t\t\t\t\t\t<importance>";
constexpr char kImportanceEnd[] = "</importance>\n";
constexpr char kBlockClose[] = "\t\t\t\t\t</audioBlockFormat>\n";

// The most a block's start tag writes besides its three texts.
constexpr std::size_t kBlockOpenFixedChars =
    sizeof kBlockOpen + kIntegerMaxChars + sizeof kBlockRtime + sizeof kBlockDuration + sizeof kBlockOpenEnd;
// The most a block's lines after the start tag write besides the zone
// exclusion: every optional line, and its eight numbers (x, y, z, gain,
// width, height, depth, interpolation length) at their longest.
constexpr std::size_t kBlockChildrenMaxChars =
    sizeof kCartesianAndX + sizeof kPositionEndAndY + sizeof kPositionZ + 2 * sizeof kPositionEnd + sizeof kGain +
    sizeof kGainEnd + sizeof kDiffuseOn + sizeof kWidth + sizeof kWidthEnd + sizeof kHeight + sizeof kHeightEnd +
    sizeof kDepth + sizeof kDepthEnd + sizeof kChannelLocked + sizeof kJumpPosition + sizeof kJumpPositionEnd +
    sizeof kImportance + kIntegerMaxChars + sizeof kImportanceEnd + sizeof kBlockClose + 8 * kFixedDecimalMaxChars;

// <name>value</name> on one line.
void textElement(std::string& out, int depth, const char* name, const std::string& value) {
    openStartTag(out, depth, name);
    out += '>';
    out += value;
    valueEnd(out, name);
}

void positionElement(std::string& out, int depth, const char* coordinate, double value) {
    openStartTag(out, depth, "position");
    out += " coordinate=\"";
    out += coordinate;
    out += "\">";
    appendFixedDecimal(out, value, kPositionDecimals);
    valueEnd(out, "position");
}

// Returns null for a label other than these two; typeAttributes then writes typeLabel alone.
const char* typeDefinitionOf(const std::string& typeLabel) {
    if (typeLabel == "0001") return "DirectSpeakers";
    if (typeLabel == "0003") return "Objects";
    return nullptr;
}

void typeAttributes(std::string& out, const std::string& typeLabel) {
    if (const char* definition = typeDefinitionOf(typeLabel)) attribute(out, "typeDefinition", definition);
    attribute(out, "typeLabel", typeLabel);
}

// The text must hold at least begin + count characters, since the loop does not check the length.
// Each digit moves the value up by four bits: 1001 runs through 0x1, 0x10 and 0x100 to 0x1001. On
// failure, value keeps what was read so far.
bool readHexDigits(const std::string& text, std::size_t begin, std::size_t count, std::uint32_t& value) {
    value = 0;
    for (std::size_t i = begin; i < begin + count; ++i) {
        const char c = text[i];
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return false;
        value = value << 4 | digit;
    }
    return true;
}

// "AP_" and two groups of four hexadecimal digits: the pack's type and index.
bool readPackTypeAndIndex(const std::string& packId, std::uint32_t& type, std::uint32_t& index) {
    // The length test comes first because the later steps read at fixed offsets. AP_00031001 gives
    // type 3 and index 0x1001; characters after the eleventh are ignored.
    return packId.size() >= 11 && packId.compare(0, 3, "AP_") == 0 && readHexDigits(packId, 3, 4, type) &&
           readHexDigits(packId, 7, 4, index);
}

std::string zoneLine(const char* name) {
    const ZonePreset& preset = zonePreset(name);
    std::string line;
    openStartTag(line, kBaseDepth + 3, "zone");
    attribute(line, "maxX", fixedText(preset.maxX, kSixDecimals));
    attribute(line, "maxY", fixedText(preset.maxY, kSixDecimals));
    attribute(line, "maxZ", fixedText(preset.maxZ, kSixDecimals));
    attribute(line, "minX", fixedText(preset.minX, kSixDecimals));
    attribute(line, "minY", fixedText(preset.minY, kSixDecimals));
    attribute(line, "minZ", fixedText(preset.minZ, kSixDecimals));
    line += '>';
    line += preset.name;
    valueEnd(line, "zone");
    return line;
}

// The whole zoneExclusion element of every zone selection with the elevation
// flag off and on, composed once.
const std::string& zoneExclusionText(std::uint32_t zoneIndex, bool elevation) {
    // Composed on the first call and kept until the program ends, so endBlockFormat may hold a
    // pointer into it. The language runs this initialisation once even with several threads.
    static const auto texts = [] {
        std::array<std::array<std::string, 2>, std::size(zoneSelections)> composed;
        for (const ZoneSelection& selection : zoneSelections) {
            for (int withElevation = 0; withElevation < 2; ++withElevation) {
                // The selection's own index picks the slot, so the indices must stay below the
                // number of selections.
                std::string& text = composed[selection.index][withElevation];
                openStartTag(text, kBaseDepth + 2, "zoneExclusion");
                closeStartTag(text);
                for (std::size_t i = 0; i < selection.presetCount; ++i) text += zoneLine(selection.presetNames[i]);
                // The flag works in reverse here: with elevation off, the elevation zones join the
                // listed ones.
                if (!withElevation)
                    for (const char* name : elevationZoneNames) text += zoneLine(name);
                endTag(text, kBaseDepth + 2, "zoneExclusion");
            }
        }
        return composed;
    }();
    // Any other selection writes no zone, as the no-zone selection does.
    return texts[zoneSelection(zoneIndex).index][elevation ? 1 : 0];
}

// Keeps NaN and infinities out of the XML, and out of the comparisons in endBlockFormat, where a
// NaN would differ from the default and force its line out.
double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

}  // namespace

// The builder keeps a pointer to info, which holds because the parameter lives until the
// constructor ends and build() returns a copy. The stream is kept as a pointer and must stay valid
// for as long as the writer is used.
AdmXmlWriter::AdmXmlWriter(AdmContentInfo info, std::ostream* out)
    : out(out), document(AdmDocumentBuilder(info).build()) {}

void AdmXmlWriter::emit() {
    // The pending text leaves in one write and is then emptied, so that a later emit does not send
    // it twice.
    out->write(text.data(), static_cast<std::streamsize>(text.size()));
    text.clear();
}

void AdmXmlWriter::emit(const char* begin, const char* end) {
    // Pending text must go first to keep the order, so the range is joined to it and both leave in
    // one write. With nothing pending, the range is written without a copy.
    if (!text.empty()) {
        text.append(begin, end);
        emit();
        return;
    }
    out->write(begin, static_cast<std::streamsize>(end - begin));
}

// The buffer grows but does not shrink. A later call that grows it invalidates the earlier
// pointer, so a caller asks once, for the full size, before it writes.
char* AdmXmlWriter::scratchRoom(std::size_t bytes) {
    if (scratch.size() < bytes) scratch.resize(bytes);
    return scratch.data();
}

// Object channel formats are left out, since their blocks arrive later through beginChannelFormat;
// the object packs written here already refer ahead to them. The head is collected in memory and
// leaves in a single write.
void AdmXmlWriter::beginDocument() {
    writeXmlDeclaration();
    writeCoreMetadataOpen();
    writeProgramme();
    for (const auto& [id, content] : document.contents) writeContent(content);
    for (const auto& [id, object] : document.objects) writeObject(object);
    for (const auto& [id, pack] : document.packFormats) writePackFormat(pack);
    for (const auto& [id, channel] : document.channelFormats) writeBedChannelFormat(channel);
    emit();
}

void AdmXmlWriter::beginChannelFormat(const std::string& trackUid) {
    // Block IDs count from 1 again within each channel format.
    blockCounter = 0;
    const AudioChannelFormat* channel = document.channelFormatOfTrackUid(trackUid);
    // Thrown before the element is started, so an unknown UID leaves no partial tag in the output.
    if (!channel) throw std::runtime_error("No Objects audioChannelFormat is linked to track UID " + trackUid);
    writeChannelFormatOpen(*channel);
    emit();
}

void AdmXmlWriter::beginBlockFormat(const std::string& trackUid, const std::string& rtime,
                                    const std::string& duration) {
    // Raised before use, so the first block of a channel gets an ID that ends in 00000001.
    ++blockCounter;
    const std::string& prefix = blockIdPrefixOf(trackUid);
    if (prefix.empty()) throw std::runtime_error("No audioBlockFormat ID can be made for track UID " + trackUid);
    // These three texts vary in length and are measured on top of the fixed bound. The two times
    // go out unescaped, so they must hold no markup characters.
    char* const start = scratchRoom(kBlockOpenFixedChars + prefix.size() + rtime.size() + duration.size());
    char* cursor = put(start, kBlockOpen);
    cursor = put(cursor, prefix);
    cursor = putHex8(cursor, blockCounter);
    cursor = put(cursor, kBlockRtime);
    cursor = put(cursor, rtime);
    cursor = put(cursor, kBlockDuration);
    cursor = put(cursor, duration);
    cursor = put(cursor, kBlockOpenEnd);
    emit(start, cursor);
    // Discards values set earlier, so a setter takes effect only when called between here and
    // endBlockFormat.
    resetBlockValues();
}

void AdmXmlWriter::setX(double value) {
    x = finiteOr(value, 0.0);
}
void AdmXmlWriter::setY(double value) {
    y = finiteOr(value, 0.0);
}
void AdmXmlWriter::setZ(double value) {
    z = finiteOr(value, 0.0);
}
void AdmXmlWriter::setSize(double value) {
    size = finiteOr(value, 0.0);
}
void AdmXmlWriter::setGain(double value) {
    // The fallback is unity gain, at which endBlockFormat writes no gain line; the other
    // floating-point setters fall back to 0.
    gain = finiteOr(value, 1.0);
}
void AdmXmlWriter::setDiffuse(std::uint8_t value) {
    diffuse = value;
}
void AdmXmlWriter::setChannelLock(std::uint8_t value) {
    channelLock = value;
}
void AdmXmlWriter::setInterpolationLength(double seconds) {
    interpolationLength = finiteOr(seconds, 0.0);
}
void AdmXmlWriter::setImportance(std::uint32_t value) {
    importance = value;
}
void AdmXmlWriter::setZoneExclusion(std::uint32_t zoneIndex, std::uint8_t elevation) {
    this->zoneIndex = zoneIndex;
    this->elevation = elevation != 0;
}

// These defaults pair with the tests in endBlockFormat: Z and size at 0, gain at 1 and importance
// at 10 produce no line. If a default changes on one side alone, blocks lose a line they need or
// gain one they do not.
void AdmXmlWriter::resetBlockValues() {
    x = y = z = size = 0.0;
    // Elevation starts on, which together with no zone selection means no zoneExclusion element.
    elevation = true;
    channelLock = 0;
    diffuse = 0;
    zoneIndex = kNoZoneSelection;
    gain = 1.0;
    interpolationLength = 0.0;
    importance = 10;
}

void AdmXmlWriter::endBlockFormat() {
    // A zone selection or elevation switched off is enough to need the element. The text is
    // fetched before the room is requested, because its length is part of the request.
    const std::string* zones =
        zoneIndex != kNoZoneSelection || !elevation ? &zoneExclusionText(zoneIndex, elevation) : nullptr;
    char* const start = scratchRoom(kBlockChildrenMaxChars + (zones ? zones->size() : 0));
    char* cursor = put(start, kCartesianAndX);
    cursor = writeFixedDecimal(cursor, x, kPositionDecimals);
    cursor = put(cursor, kPositionEndAndY);
    cursor = writeFixedDecimal(cursor, y, kPositionDecimals);
    cursor = put(cursor, kPositionEnd);
    // An exact comparison works because the default is assigned, not computed. A Z of -0.0
    // compares equal to 0.0 and is left out too.
    if (z != 0.0) {
        cursor = put(cursor, kPositionZ);
        cursor = writeFixedDecimal(cursor, z, kPositionDecimals);
        cursor = put(cursor, kPositionEnd);
    }
    if (gain != 1.0) {
        cursor = put(cursor, kGain);
        cursor = writeFixedDecimal(cursor, gain, kPositionDecimals);
        cursor = put(cursor, kGainEnd);
    }
    if (diffuse) cursor = put(cursor, kDiffuseOn);
    if (size != 0.0) cursor = writeObjectSize(cursor);
    if (channelLock) cursor = put(cursor, kChannelLocked);
    // Written for every block, also when the interpolation length is 0.
    cursor = put(cursor, kJumpPosition);
    cursor = writeFixedDecimal(cursor, interpolationLength, kSixDecimals);
    cursor = put(cursor, kJumpPositionEnd);
    if (zones) cursor = put(cursor, *zones);
    if (importance != 10) {
        cursor = put(cursor, kImportance);
        // to_chars adds no terminator and returns the end of the digits, from which the next put
        // carries on.
        cursor = std::to_chars(cursor, cursor + kIntegerMaxChars, importance).ptr;
        cursor = put(cursor, kImportanceEnd);
    }
    cursor = put(cursor, kBlockClose);
    emit(start, cursor);
}

void AdmXmlWriter::endChannelFormat() {
    writeChannelFormatClose();
    emit();
    // Passes the finished channel format on to the stream's target before the next one starts.
    out->flush();
}

void AdmXmlWriter::finishDocument() {
    // On a stream that has already failed, the tail is not composed, since writing it would have
    // no effect. The stream, track and UID maps hold bed and object records alike.
    if (!out->fail()) {
        for (const auto& [id, stream] : document.streamFormats) writeStreamFormat(stream);
        for (const auto& [id, track] : document.trackFormats) writeTrackFormat(track);
        for (const auto& [uid, trackUid] : document.trackUids) writeTrackUid(trackUid);
        writeCoreMetadataClose();
        emit();
    }
    // flush() does nothing on a failed stream, also one that failed on the
    // tail just written, but the text it already holds must still reach its
    // target.
    if (!out->fail())
        out->flush();
    else if (std::streambuf* buffer = out->rdbuf())
        buffer->pubsync();
}

const std::string& AdmXmlWriter::blockIdPrefixOf(const std::string& trackUid) {
    // The blocks of one channel format come in a run: the last answer is
    // kept, saving a hash per block.
    if (lastPrefix && lastPrefixTrackUid == trackUid) return *lastPrefix;
    auto cached = blockIdPrefixes.find(trackUid);
    if (cached != blockIdPrefixes.end()) {
        lastPrefixTrackUid = trackUid;
        // Standard maps keep their elements in place when they grow, so this pointer stays valid
        // as further prefixes are added.
        lastPrefix = &cached->second;
        return cached->second;
    }
    std::string prefix;
    // The first audioObject that lists the UID and has a readable pack ID supplies the prefix; one
    // that fails the test is passed over and the search goes on. Type and index are read from the
    // pack, which fits the channel because buildObject gives both the same index.
    for (const auto& [id, object] : document.objects) {
        for (const std::string& ref : object.audioTrackUIDRefs) {
            std::uint32_t type = 0;
            std::uint32_t index = 0;
            if (ref != trackUid || !readPackTypeAndIndex(object.audioPackFormatIDRef, type, index) || type == 0 ||
                index == 0)
                continue;
            // The ID of counter 0 less its eight counter digits.
            prefix = composeBlockFormatId("AB_", type, index, 0);
            // beginBlockFormat appends the counter through putHex8, so the eight digits cut here
            // must match the width written there.
            prefix.resize(prefix.size() - 8);
            break;
        }
        if (!prefix.empty()) break;
    }
    lastPrefixTrackUid = trackUid;
    // An empty prefix is stored as well: a UID without a usable pack is searched for once, and
    // beginBlockFormat throws on each call for it.
    lastPrefix = &blockIdPrefixes.emplace(trackUid, std::move(prefix)).first->second;
    return *lastPrefix;
}

void AdmXmlWriter::writeXmlDeclaration() {
    text += "<?xml";
    attribute(text, "version", "1.0");
    attribute(text, "encoding", "UTF-8");
    text += "?>\n";
}

// Opens four nested elements, which writeCoreMetadataClose must close in reverse order at the same
// depths.
void AdmXmlWriter::writeCoreMetadataOpen() {
    openStartTag(text, 0, "ebuCoreMain");
    attribute(text, "xmlns", "urn:ebu:metadata-schema:ebuCore_2016");
    attribute(text, "xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    attribute(text, "xsi:schemaLocation", "urn:ebu:metadata-schema:ebuCore_2016 ebucore.xsd");
    attribute(text, "xml:lang", "en");
    closeStartTag(text);
    openStartTag(text, 1, "coreMetadata");
    closeStartTag(text);
    openStartTag(text, 2, "format");
    closeStartTag(text);
    openStartTag(text, 3, "audioFormatExtended");
    // Written by hand because this tag has a space before its bracket, which closeStartTag does
    // not add.
    text += " >\n";
}

void AdmXmlWriter::writeProgramme() {
    const AudioProgramme& programme = document.programme;
    openStartTag(text, kBaseDepth, "audioProgramme");
    attribute(text, "audioProgrammeID", programme.id);
    escapedAttribute(text, "audioProgrammeName", programme.name);
    optionalAttribute(text, "start", programme.start);
    optionalAttribute(text, "end", programme.end);
    closeStartTag(text);
    for (const std::string& ref : programme.audioContentIDRefs)
        textElement(text, kBaseDepth + 1, "audioContentIDRef", ref);
    endTag(text, kBaseDepth, "audioProgramme");
}

void AdmXmlWriter::writeContent(const AudioContent& content) {
    openStartTag(text, kBaseDepth, "audioContent");
    attribute(text, "audioContentID", content.id);
    // The content name can come from the summary, so it is escaped.
    escapedAttribute(text, "audioContentName", content.name);
    closeStartTag(text);
    for (const std::string& ref : content.audioObjectIDRefs)
        textElement(text, kBaseDepth + 1, "audioObjectIDRef", ref);
    openStartTag(text, kBaseDepth + 1, "dialogue");
    // Fixed for every content; the value is not taken from the record.
    text += " mixedContentKind=\"0\">2";
    valueEnd(text, "dialogue");
    endTag(text, kBaseDepth, "audioContent");
}

void AdmXmlWriter::writeObject(const AudioObject& object) {
    openStartTag(text, kBaseDepth, "audioObject");
    attribute(text, "audioObjectID", object.id);
    escapedAttribute(text, "audioObjectName", object.name);
    optionalAttribute(text, "start", object.start);
    optionalAttribute(text, "duration", object.duration);
    closeStartTag(text);
    textElement(text, kBaseDepth + 1, "audioPackFormatIDRef", object.audioPackFormatIDRef);
    // An audioObject from buildObject lists one track UID; one from buildBed lists a UID per
    // channel, in channel order.
    for (const std::string& ref : object.audioTrackUIDRefs)
        textElement(text, kBaseDepth + 1, "audioTrackUIDRef", ref);
    endTag(text, kBaseDepth, "audioObject");
}

void AdmXmlWriter::writePackFormat(const AudioPackFormat& pack) {
    openStartTag(text, kBaseDepth, "audioPackFormat");
    attribute(text, "audioPackFormatID", pack.id);
    // Pack names are composed from fixed prefixes and numbers, so they go out without escaping.
    attribute(text, "audioPackFormatName", pack.name);
    typeAttributes(text, pack.typeLabel);
    closeStartTag(text);
    for (const std::string& ref : pack.audioChannelFormatIDRefs)
        textElement(text, kBaseDepth + 1, "audioChannelFormatIDRef", ref);
    endTag(text, kBaseDepth, "audioPackFormat");
}

// A bed channel has a fixed position, so its single block has counter 1 and carries neither rtime
// nor duration. The channel ID is taken apart to reuse its type and index in the block ID. Z is
// written even at 0, unlike in endBlockFormat.
void AdmXmlWriter::writeBedChannelFormat(const AudioChannelFormat& channel) {
    writeChannelFormatOpen(channel);
    // A channel with another type label gets an element without a block.
    if (channel.typeLabel == "0001") {
        std::string prefix;
        std::uint32_t typeCode = 0;
        std::uint32_t index = 0;
        std::uint32_t counter = 0;
        splitAdmId(channel.id, prefix, typeCode, index, counter);
        const int depth = kBaseDepth + 2;
        openStartTag(text, kBaseDepth + 1, "audioBlockFormat");
        attribute(text, "audioBlockFormatID", composeBlockFormatId("AB_", typeCode, index, 1));
        closeStartTag(text);
        textElement(text, depth, "speakerLabel", channel.speakerLabel);
        textElement(text, depth, "cartesian", "1");
        writePosition("X", channel.x);
        writePosition("Y", channel.y);
        writePosition("Z", channel.z);
        writeBlockFormatClose();
    }
    writeChannelFormatClose();
}

// Leaves the element open: a bed channel receives its block at once, an object channel its blocks
// over later calls, and writeChannelFormatClose ends both.
void AdmXmlWriter::writeChannelFormatOpen(const AudioChannelFormat& channel) {
    openStartTag(text, kBaseDepth, "audioChannelFormat");
    attribute(text, "audioChannelFormatID", channel.id);
    attribute(text, "audioChannelFormatName", channel.name);
    typeAttributes(text, channel.typeLabel);
    closeStartTag(text);
}

void AdmXmlWriter::writeChannelFormatClose() {
    endTag(text, kBaseDepth, "audioChannelFormat");
}

void AdmXmlWriter::writeBlockFormatClose() {
    endTag(text, kBaseDepth + 1, "audioBlockFormat");
}

void AdmXmlWriter::writePosition(const char* coordinate, double value) {
    positionElement(text, kBaseDepth + 2, coordinate, value);
}

char* AdmXmlWriter::writeObjectSize(char* cursor) const {
    // The three extents share one value: format it once.
    cursor = put(cursor, kWidth);
    // Marks where the digits begin. They stay in the scratch buffer and the two copies land beyond
    // them, so the ranges given to memcpy do not overlap.
    char* const value = cursor;
    cursor = writeFixedDecimal(cursor, size, kPositionDecimals);
    const std::size_t length = static_cast<std::size_t>(cursor - value);
    cursor = put(cursor, kWidthEnd);
    cursor = put(cursor, kHeight);
    std::memcpy(cursor, value, length);
    cursor = put(cursor + length, kHeightEnd);
    cursor = put(cursor, kDepth);
    std::memcpy(cursor, value, length);
    return put(cursor + length, kDepthEnd);
}

void AdmXmlWriter::writeStreamFormat(const AudioStreamFormat& stream) {
    openStartTag(text, kBaseDepth, "audioStreamFormat");
    attribute(text, "audioStreamFormatID", stream.id);
    attribute(text, "audioStreamFormatName", stream.name);
    attribute(text, "formatDefinition", stream.formatDefinition);
    // The label is the same for bed and object streams and is not taken from their type label;
    // writeTrackFormat does likewise.
    attribute(text, "formatLabel", "0001");
    closeStartTag(text);
    textElement(text, kBaseDepth + 1, "audioChannelFormatIDRef", stream.audioChannelFormatIDRef);
    // For a stream shared by several beds, this is the pack of the bed built last.
    textElement(text, kBaseDepth + 1, "audioPackFormatIDRef", stream.audioPackFormatIDRef);
    textElement(text, kBaseDepth + 1, "audioTrackFormatIDRef", stream.audioTrackFormatIDRef);
    endTag(text, kBaseDepth, "audioStreamFormat");
}

void AdmXmlWriter::writeTrackFormat(const AudioTrackFormat& track) {
    openStartTag(text, kBaseDepth, "audioTrackFormat");
    attribute(text, "audioTrackFormatID", track.id);
    attribute(text, "audioTrackFormatName", track.name);
    attribute(text, "formatDefinition", track.formatDefinition);
    attribute(text, "formatLabel", "0001");
    closeStartTag(text);
    // The stream element names this track in turn, so the link appears in both directions and the
    // two IDs must agree.
    textElement(text, kBaseDepth + 1, "audioStreamFormatIDRef", track.audioStreamFormatIDRef);
    endTag(text, kBaseDepth, "audioTrackFormat");
}

void AdmXmlWriter::writeTrackUid(const AudioTrackUID& uid) {
    openStartTag(text, kBaseDepth, "audioTrackUID");
    attribute(text, "UID", uid.UID);
    // Bit depth and sample rate are texts made once per build, so the track UIDs of a document
    // share them.
    attribute(text, "bitDepth", uid.bitDepth);
    attribute(text, "sampleRate", uid.sampleRate);
    closeStartTag(text);
    textElement(text, kBaseDepth + 1, "audioTrackFormatIDRef", uid.audioTrackFormatIDRef);
    textElement(text, kBaseDepth + 1, "audioPackFormatIDRef", uid.audioPackFormatIDRef);
    endTag(text, kBaseDepth, "audioTrackUID");
}

// The depths run from 3 down to 0, the reverse of writeCoreMetadataOpen; a level added there needs
// its end tag here.
void AdmXmlWriter::writeCoreMetadataClose() {
    endTag(text, 3, "audioFormatExtended");
    endTag(text, 2, "format");
    endTag(text, 1, "coreMetadata");
    endTag(text, 0, "ebuCoreMain");
}

}  // namespace sphyr_storage_adm
