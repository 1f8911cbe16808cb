#pragma once

#include "adm/AdmContentInfo.h"
#include "adm/AdmDocument.h"
#include "adm/ZonePresets.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

// Writes the ADM document built from a content summary as the text of the
// 'axml' chunk: ADM XML inside the EBU Core wrapper, tab-indented, LF line
// ends, fixed attribute order and number formats. The text is streamed so the
// caller can move it into the chunk piece by piece:
//   beginDocument; per object: beginChannelFormat, per block
//   { beginBlockFormat, setters, endBlockFormat }, endChannelFormat;
//   finishDocument.
// The stream is the caller's; write errors show in its state.
namespace sphyr_storage_adm {

class AdmXmlWriter {
public:
    // Builds the document from info (AdmDocumentBuilder); its exceptions
    // leave the constructor.
    AdmXmlWriter(AdmContentInfo info, std::ostream* out);

    // The declaration, the wrapper's start tags, the programme, contents,
    // objects, pack formats and the bed channel formats with their block.
    void beginDocument();

    // Starts the Objects channel format linked to trackUid and restarts the
    // block numbering. Throws std::runtime_error when there is none.
    void beginChannelFormat(const std::string& trackUid);
    // Starts the next block of trackUid's channel and resets the pending
    // values to the block defaults. Throws std::runtime_error when no block ID
    // can be made for trackUid.
    void beginBlockFormat(const std::string& trackUid, const std::string& rtime, const std::string& duration);

    // Pending values of the current block. A non-finite double is taken as
    // that value's default.
    void setX(double value);
    void setY(double value);
    void setZ(double value);
    void setSize(double value);
    void setGain(double value);
    void setDiffuse(std::uint8_t value);
    void setChannelLock(std::uint8_t value);
    void setInterpolationLength(double seconds);
    void setImportance(std::uint32_t value);
    void setZoneExclusion(std::uint32_t zoneIndex, std::uint8_t elevation);

    // The block's children and its end tag.
    void endBlockFormat();
    // The channel format's end tag, then flushes the stream.
    void endChannelFormat();
    // The stream formats, track formats, track UIDs and closing wrapper tags,
    // unless the stream has failed; flushes the stream in every case.
    void finishDocument();

    // The document being written, from which the 'chna' table is built.
    const AdmDocument& getDocument() const { return document; }

private:
    void writeXmlDeclaration();
    void writeCoreMetadataOpen();
    void writeProgramme();
    void writeContent(const AudioContent& content);
    void writeObject(const AudioObject& object);
    void writePackFormat(const AudioPackFormat& pack);
    void writeBedChannelFormat(const AudioChannelFormat& channel);
    void writeChannelFormatOpen(const AudioChannelFormat& channel);
    void writeChannelFormatClose();
    void writeBlockFormatClose();
    void writePosition(const char* coordinate, double value);
    // Writes the width, height and depth lines at cursor and returns their end.
    char* writeObjectSize(char* cursor) const;
    void writeStreamFormat(const AudioStreamFormat& stream);
    void writeTrackFormat(const AudioTrackFormat& track);
    void writeTrackUid(const AudioTrackUID& uid);
    void writeCoreMetadataClose();
    void resetBlockValues();
    // The block-ID text before the counter ("AB_00031001_"), or "" when the
    // objects name no usable pack for trackUid; found once per track UID.
    const std::string& blockIdPrefixOf(const std::string& trackUid);
    // Moves the composed text to the stream.
    void emit();
    // Moves the composed text, then [begin, end), to the stream.
    void emit(const char* begin, const char* end);
    // The scratch buffer, with room for at least bytes.
    char* scratchRoom(std::size_t bytes);

    std::ostream* out;
    AdmDocument document;
    std::uint64_t blockCounter = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double size = 0.0;
    bool elevation = true;
    std::uint8_t channelLock = 0;
    std::uint8_t diffuse = 0;
    std::uint32_t zoneIndex = kNoZoneSelection;
    double gain = 1.0;
    double interpolationLength = 0.0;
    std::uint32_t importance = 10;

    std::string text;  // the piece being composed, reused
    // Where a block's text is composed in place, sized for its longest text.
    std::vector<char> scratch;
    std::unordered_map<std::string, std::string> blockIdPrefixes;
    // The track UID last asked for and its entry (the map's nodes stay put).
    std::string lastPrefixTrackUid;
    const std::string* lastPrefix = nullptr;
};

}  // namespace sphyr_storage_adm
