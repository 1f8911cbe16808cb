#pragma once

#include "storage/VmetRecord.h"
#include "support/TestData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Builds ADM BWF test files from parts: a RIFF (or RF64) header, `fmt `,
// `data`, `axml`, `chna`, `vmet` and any other chunk, each optional, each
// with a declared size that can be made wrong, and the whole file cut short
// when asked. Also writes small ADM documents in the form this system reads.
//
//     AdmDocumentLayout doc = simpleAdmDocument({"L", "R"}, 1);   // a 2.0 bed and one object
//     AdmBwfFixture file;
//     file.adm(doc, 480);                          // fmt, 480 silent frames, axml, chna
//     file.vmet(vmetBody(vmetRecordFor(doc)));     // a decodable vmet chunk
//     file.remove("chna");                         // ... or break it
//     std::string path = file.write();             // into the fixture's own temp dir
namespace sphyr_test {

using ByteVector = std::vector<std::uint8_t>;

// ---- ADM documents ----

// One audioBlockFormat of an object channel.
struct AdmBlockLayout {
    std::string rtime = "00:00:00.00000";
    std::string duration = "00:00:01.00000";
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    // Further child elements written verbatim inside the block (gain, width, zoneExclusion ...).
    std::string extraXml;
};

// One bed: one audioObject over DirectSpeakers channels.
struct AdmBedLayout {
    std::string audioObjectId;           // "AO_1001": the bed's first input channel is 0
    std::string name;                    // audioObjectName
    std::string contentName = "Main";    // the audioContent the object belongs to
    std::vector<std::string> labels;     // speakerLabel texts as written ("RC_L", "RC_R", ...)
    std::vector<std::string> trackUids;  // one audioTrackUID per label ("ATU_00000001", ...)
};

// One object: one audioObject over one Objects channel.
struct AdmObjectLayout {
    std::string audioObjectId;  // "AO_1003": input channel 2
    std::string trackUid;
    std::string name;
    std::string contentName = "Main";
    std::vector<AdmBlockLayout> blocks;  // none gives a channel format without blocks
};

struct AdmDocumentLayout {
    std::vector<AdmBedLayout> beds;
    std::vector<AdmObjectLayout> objects;
    bool withProgramme = true;  // false: no audioProgramme element at all
    std::string start = "00:00:00.00000";
    std::string end = "00:00:01.00000";
    std::string duration = "00:00:01.00000";  // programme and every audioObject
    std::string sampleRate = "48000";         // of every audioTrackUID
    std::string bitDepth = "24";

    // Bed channels then objects: the track count.
    std::uint32_t trackCount() const;
};

// Bed "AO_1001" named "Bed" over labels (written with "RC_"), then objects
// "AO_10xx" named "Object 1", "Object 2" ... on the input channels after the
// bed, each with one block over the whole programme. Track UIDs are
// ATU_00000001 ... in that order. No bed when labels is empty.
AdmDocumentLayout simpleAdmDocument(const std::vector<std::string>& labels, std::uint32_t objectCount);

// The axml text: ADM inside the EBU Core wrapper, elements in the order
// programme, contents, objects, pack formats, channel formats, stream formats,
// track formats, track UIDs (so every track UID follows its formats).
std::string admXml(const AdmDocumentLayout& layout);

// ---- chna and vmet ----

struct ChnaEntry {
    std::uint32_t track = 0;  // 1-based; written as u16
    std::string uid;          // up to 12 characters
    std::string trackFormatRef;
    std::string packFormatRef;
};

// numTracks, numUIDs = entries.size() (or numUids when given), then the entries.
ByteVector chnaPayload(const std::vector<ChnaEntry>& entries, std::uint32_t numTracks,
                       std::optional<std::uint32_t> numUids = std::nullopt);
// One entry per track of the document, in track order, numbered from 1.
std::vector<ChnaEntry> chnaEntriesFor(const AdmDocumentLayout& layout);

// A record with the supplemental object count equal to the document's track
// count, so that a load accepts it; other fields are the defaults.
sphyr_storage::VmetRecord vmetRecordFor(const AdmDocumentLayout& layout);
// The chunk body of AdmVmetHelper::encodeVmet.
ByteVector vmetBody(const sphyr_storage::VmetRecord& record);

// ---- the file ----

class AdmBwfFixture {
public:
    AdmBwfFixture() = default;

    // `fmt `: PCM (format code 1) or IEEE float (3), or any other code; block
    // align and byte rate follow from channels and bits.
    AdmBwfFixture& fmt(std::uint32_t channels, std::uint32_t sampleRate = 48000, std::uint32_t bits = 24,
                       std::uint32_t formatCode = 1);
    // `data` with these bytes, or silence for frames of the current `fmt `.
    AdmBwfFixture& data(ByteVector bytes);
    AdmBwfFixture& silence(std::uint64_t frames);
    AdmBwfFixture& axml(const std::string& text);
    // numTracks defaults to the channel count of the current `fmt `.
    AdmBwfFixture& chna(const std::vector<ChnaEntry>& entries, std::optional<std::uint32_t> numTracks = std::nullopt);
    AdmBwfFixture& vmet(ByteVector body);
    // Any chunk by id, replacing one of the same id (chunks keep the order
    // fmt, data, axml, chna, vmet, then the others as added).
    AdmBwfFixture& chunk(const std::string& id, ByteVector payload);
    AdmBwfFixture& remove(const std::string& id);

    // fmt of trackCount channels of bits at the document's rate, frames of
    // silence, its axml and its chna. No vmet.
    AdmBwfFixture& adm(const AdmDocumentLayout& layout, std::uint64_t frames, std::uint32_t bits = 24);

    // Corruption.
    // The size field written in this chunk's header (its payload stays as set).
    AdmBwfFixture& declaredSize(const std::string& id, std::uint32_t size);
    // The first four bytes ("RIFF") and the form type ("WAVE").
    AdmBwfFixture& riffId(const std::string& id);
    AdmBwfFixture& formType(const std::string& type);
    // RF64 with a ds64 chunk holding the RIFF and data sizes.
    AdmBwfFixture& rf64(bool on = true);
    // Cut the written file to this many bytes.
    AdmBwfFixture& truncate(std::uint64_t fileSize);

    ByteVector bytes() const;
    // Writes the file into the fixture's temp dir and returns its path.
    std::string write(const std::string& name = "master.wav") const;
    const TempDir& dir() const { return dir_; }

private:
    struct Chunk {
        std::string id;
        ByteVector payload;
        std::optional<std::uint32_t> declaredSize;
    };
    Chunk* find(const std::string& id);

    std::vector<Chunk> chunks_;
    std::string riffId_ = "RIFF";
    std::string formType_ = "WAVE";
    bool rf64_ = false;
    std::optional<std::uint64_t> truncate_;
    std::uint32_t channels_ = 0;
    std::uint32_t bytesPerSample_ = 3;
    TempDir dir_;
};

}  // namespace sphyr_test
