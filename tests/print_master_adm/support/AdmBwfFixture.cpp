/*
 * Builds ADM wave files for tests, from a short layout of beds and objects down to the bytes on
 * disk. admXml() and chnaEntriesFor() walk the same layout with the same id helpers, which is what
 * makes the references in the XML and in the chna chunk agree. The fixture class gathers chunks in
 * a fixed order, and bytes() turns them into a RIFF or RF64 image that write() stores in the
 * fixture's directory. fmt() has to run before silence() and chna(), since both use the channel
 * count it remembers. Sizes, ids and the file length can be overridden to produce malformed files.
 */
#include "AdmBwfFixture.h"

#include "adm/XmlEscape.h"
#include "vmet/AdmVmetHelper.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <locale>
#include <map>
#include <sstream>
#include <stdexcept>

namespace sphyr_test {

namespace {

// Lower-case digits, padded with zeros to at least width: 0x1001 at width 4 gives "1001", and 1 at
// width 8 gives "00000001". A longer value is not cut.
std::string hex(std::uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", width, value);
    return text;
}

// Little-endian, as RIFF requires. Bits above the low 16 are dropped, so 0x12345 is written as 45
// 23.
void putU16(ByteVector& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(ByteVector& out, std::uint32_t value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

void putU64(ByteVector& out, std::uint64_t value) {
    putU32(out, static_cast<std::uint32_t>(value));
    putU32(out, static_cast<std::uint32_t>(value >> 32));
}

// Writes exactly width bytes: shorter text is filled up with zeros and longer text is cut. Text
// that fills the width gets no terminator.
void putText(ByteVector& out, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

// The formats of one track, by the 1-based counter of its kind.
struct TrackIds {
    // The three ids share one type code and index and differ only in prefix and suffix.
    std::string channel;
    std::string stream;
    std::string track;
};

// Type code "0003" and counter 2 give AC_00031002, AS_00031002 and AT_00031002_01. Counters start
// at 1, so the first index is 1001.
TrackIds trackIds(const char* typeCode, std::uint32_t counter) {
    std::string index = hex(0x1000 + counter, 4);
    return {std::string("AC_") + typeCode + index, std::string("AS_") + typeCode + index,
            std::string("AT_") + typeCode + index + "_01"};
}

// Takes a 0-based index, unlike trackIds(), hence the offset of 0x1001 rather than 0x1000.
std::string bedPackId(std::size_t bed) {
    return "AP_0001" + hex(0x1001 + static_cast<std::uint32_t>(bed), 4);
}

std::string objectPackId(std::size_t object) {
    return "AP_0003" + hex(0x1001 + static_cast<std::uint32_t>(object), 4);
}

// The classic locale keeps the decimal point a dot whatever the global locale is. The stream's
// default precision applies, so 0.1234567 is written as 0.123457.
std::string position(const char* coordinate, double value) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << "<position coordinate=\"" << coordinate << "\">" << value << "</position>";
    return s.str();
}

// The order in which chunk() places chunks in the file. Ids not in the list share the last rank
// and so follow the known ones.
int chunkRank(const std::string& id) {
    static const char* order[] = {"fmt ", "data", "axml", "chna", "vmet"};
    for (int i = 0; i < 5; ++i)
        if (id == order[i]) return i;
    return 5;
}

}  // namespace

// Bed channels are counted by their track UIDs, not their labels, so a bed may have fewer labels
// than tracks.
std::uint32_t AdmDocumentLayout::trackCount() const {
    std::size_t count = objects.size();
    for (const AdmBedLayout& bed : beds) count += bed.trackUids.size();
    return static_cast<std::uint32_t>(count);
}

// One bed holds all labels, or there is no bed when the list is empty. Two labels and one object
// give ATU_00000001 and ATU_00000002 for the bed, and AO_1003 with ATU_00000003 for the object.
AdmDocumentLayout simpleAdmDocument(const std::vector<std::string>& labels, std::uint32_t objectCount) {
    AdmDocumentLayout layout;
    std::uint32_t track = 0;
    if (!labels.empty()) {
        AdmBedLayout bed;
        bed.audioObjectId = "AO_1001";
        bed.name = "Bed";
        for (const std::string& label : labels) {
            bed.labels.push_back("RC_" + label);
            bed.trackUids.push_back("ATU_" + hex(++track, 8));
        }
        layout.beds.push_back(bed);
    }
    for (std::uint32_t n = 1; n <= objectCount; ++n) {
        AdmObjectLayout object;
        // The track counter is read before the next line advances it. With at least one label the
        // result is AO_1002 or higher, so it cannot collide with the bed's AO_1001.
        object.audioObjectId = "AO_" + hex(0x1001 + track, 4);
        object.trackUid = "ATU_" + hex(++track, 8);
        object.name = "Object " + std::to_string(n);
        AdmBlockLayout block;
        // A single block that lasts as long as the whole document.
        block.duration = layout.duration;
        object.blocks.push_back(block);
        layout.objects.push_back(object);
    }
    return layout;
}

// Elements are written from the programme down to the track UIDs, and they refer to each other
// only by id. The loops must therefore number beds, objects and tracks in the same way.
std::string admXml(const AdmDocumentLayout& layout) {
    // Contents by name, in first-use order.
    std::vector<std::pair<std::string, std::vector<std::string>>> contents;
    auto addToContent = [&](const std::string& name, const std::string& objectId) {
        auto found = std::find_if(contents.begin(), contents.end(), [&](const auto& c) { return c.first == name; });
        if (found == contents.end()) {
            contents.emplace_back(name, std::vector<std::string>());
            // The iterator is fetched again because emplace_back may move the elements.
            found = contents.end() - 1;
        }
        found->second.push_back(objectId);
    };
    // Beds go first, so a content that a bed and an object share lists the bed's object id before
    // the other.
    for (const AdmBedLayout& bed : layout.beds) addToContent(bed.contentName, bed.audioObjectId);
    for (const AdmObjectLayout& object : layout.objects) addToContent(object.contentName, object.audioObjectId);
    auto contentId = [](std::size_t i) { return "ACO_" + hex(0x1001 + static_cast<std::uint32_t>(i), 4); };

    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<ebuCoreMain xmlns=\"urn:ebu:metadata-schema:ebuCore_2016\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:schemaLocation=\"urn:ebu:metadata-schema:ebuCore_2016 ebucore.xsd\" xml:lang=\"en\">\n"
      << "\t<coreMetadata>\n\t\t<format>\n\t\t\t<audioFormatExtended>\n";

    // Without a programme the contents are still written, but nothing refers to them. An empty
    // start or end leaves out the attribute instead of writing an empty one.
    if (layout.withProgramme) {
        x << "\t\t\t\t<audioProgramme audioProgrammeID=\"APR_1001\" audioProgrammeName=\"Master\"";
        if (!layout.start.empty()) x << " start=\"" << layout.start << "\"";
        if (!layout.end.empty()) x << " end=\"" << layout.end << "\"";
        x << ">\n";
        for (std::size_t i = 0; i < contents.size(); ++i)
            x << "\t\t\t\t\t<audioContentIDRef>" << contentId(i) << "</audioContentIDRef>\n";
        x << "\t\t\t\t</audioProgramme>\n";
    }
    for (std::size_t i = 0; i < contents.size(); ++i) {
        x << "\t\t\t\t<audioContent audioContentID=\"" << contentId(i) << "\" audioContentName=\""
          << sphyr_storage_adm::escapeXml(contents[i].first) << "\">\n";
        for (const std::string& ref : contents[i].second)
            x << "\t\t\t\t\t<audioObjectIDRef>" << ref << "</audioObjectIDRef>\n";
        x << "\t\t\t\t</audioContent>\n";
    }
    // Names are escaped, while ids and the duration are copied as they stand, so a test can put
    // any text in them.
    auto objectElement = [&](const std::string& id, const std::string& name, const std::string& pack,
                             const std::vector<std::string>& uids) {
        x << "\t\t\t\t<audioObject audioObjectID=\"" << id << "\" audioObjectName=\""
          << sphyr_storage_adm::escapeXml(name) << "\" start=\"00:00:00.00000\" duration=\"" << layout.duration
          << "\">\n"
          << "\t\t\t\t\t<audioPackFormatIDRef>" << pack << "</audioPackFormatIDRef>\n";
        for (const std::string& uid : uids) x << "\t\t\t\t\t<audioTrackUIDRef>" << uid << "</audioTrackUIDRef>\n";
        x << "\t\t\t\t</audioObject>\n";
    };
    for (std::size_t b = 0; b < layout.beds.size(); ++b)
        objectElement(layout.beds[b].audioObjectId, layout.beds[b].name, bedPackId(b), layout.beds[b].trackUids);
    for (std::size_t o = 0; o < layout.objects.size(); ++o)
        objectElement(layout.objects[o].audioObjectId, layout.objects[o].name, objectPackId(o),
                      {layout.objects[o].trackUid});

    // Every track with its formats, bed channels first.
    struct Track {
        // Collected while the pack formats are written and reused for the channel, stream, track
        // and UID elements, so each id is worked out once for all of these.
        TrackIds ids;
        std::string uid;
        std::string pack;
    };
    std::vector<Track> tracks;
    std::uint32_t bedCounter = 0;
    for (std::size_t b = 0; b < layout.beds.size(); ++b) {
        const AdmBedLayout& bed = layout.beds[b];
        x << "\t\t\t\t<audioPackFormat audioPackFormatID=\"" << bedPackId(b)
          << "\" audioPackFormatName=\"BedPack\" typeDefinition=\"DirectSpeakers\" typeLabel=\"0001\">\n";
        // The counter runs on across beds: after a bed with six channels, the next one starts at
        // index 1007. Keeping its value here lets the references below use the same ids that the
        // second loop assigns while advancing it.
        std::uint32_t first = bedCounter;
        for (std::size_t k = 0; k < bed.trackUids.size(); ++k)
            x << "\t\t\t\t\t<audioChannelFormatIDRef>" << trackIds("0001", first + 1 + k).channel
              << "</audioChannelFormatIDRef>\n";
        x << "\t\t\t\t</audioPackFormat>\n";
        for (std::size_t k = 0; k < bed.trackUids.size(); ++k)
            tracks.push_back({trackIds("0001", ++bedCounter), bed.trackUids[k], bedPackId(b)});
    }
    for (std::size_t o = 0; o < layout.objects.size(); ++o) {
        // Objects count from 1 again. The type code in the id keeps them distinct from bed
        // channels with the same index.
        TrackIds ids = trackIds("0003", static_cast<std::uint32_t>(o + 1));
        x << "\t\t\t\t<audioPackFormat audioPackFormatID=\"" << objectPackId(o)
          << "\" audioPackFormatName=\"ObjectPack\" typeDefinition=\"Objects\" typeLabel=\"0003\">\n"
          << "\t\t\t\t\t<audioChannelFormatIDRef>" << ids.channel << "</audioChannelFormatIDRef>\n"
          << "\t\t\t\t</audioPackFormat>\n";
        tracks.push_back({ids, layout.objects[o].trackUid, objectPackId(o)});
    }

    // Steps through the tracks in the order they were added, beds before objects, so these two
    // loops must keep that order.
    std::size_t t = 0;
    for (const AdmBedLayout& bed : layout.beds) {
        for (std::size_t k = 0; k < bed.trackUids.size(); ++k, ++t) {
            const TrackIds& ids = tracks[t].ids;
            // Dropping the "AC_" prefix turns AC_00011001 into AB_00011001_00000001. A track
            // without a label gets an empty speakerLabel element.
            x << "\t\t\t\t<audioChannelFormat audioChannelFormatID=\"" << ids.channel
              << "\" audioChannelFormatName=\"BedChannel\" typeDefinition=\"DirectSpeakers\" typeLabel=\"0001\">\n"
              << "\t\t\t\t\t<audioBlockFormat audioBlockFormatID=\"AB_" << ids.channel.substr(3) << "_00000001\">\n"
              << "\t\t\t\t\t\t<speakerLabel>" << (k < bed.labels.size() ? bed.labels[k] : "") << "</speakerLabel>\n"
              << "\t\t\t\t\t\t<cartesian>1</cartesian>\n"
              << "\t\t\t\t\t</audioBlockFormat>\n"
              << "\t\t\t\t</audioChannelFormat>\n";
        }
    }
    for (std::size_t o = 0; o < layout.objects.size(); ++o, ++t) {
        const TrackIds& ids = tracks[t].ids;
        x << "\t\t\t\t<audioChannelFormat audioChannelFormatID=\"" << ids.channel << "\" audioChannelFormatName=\""
          << sphyr_storage_adm::escapeXml(layout.objects[o].name)
          << "\" typeDefinition=\"Objects\" typeLabel=\"0003\">\n";
        // Block numbers start at 1 for each object and are written with eight hex digits.
        std::uint32_t j = 0;
        for (const AdmBlockLayout& block : layout.objects[o].blocks) {
            x << "\t\t\t\t\t<audioBlockFormat audioBlockFormatID=\"AB_" << ids.channel.substr(3) << "_" << hex(++j, 8)
              << "\" rtime=\"" << block.rtime << "\" duration=\"" << block.duration << "\">\n"
              << "\t\t\t\t\t\t<cartesian>1</cartesian>\n"
              << "\t\t\t\t\t\t" << position("X", block.x) << "\n"
              << "\t\t\t\t\t\t" << position("Y", block.y) << "\n"
              << "\t\t\t\t\t\t" << position("Z", block.z) << "\n";
            // Inserted without escaping, so that it can hold whole elements.
            if (!block.extraXml.empty()) x << "\t\t\t\t\t\t" << block.extraXml << "\n";
            x << "\t\t\t\t\t</audioBlockFormat>\n";
        }
        x << "\t\t\t\t</audioChannelFormat>\n";
    }
    // The remaining elements close the chain of references: a track UID names its track format,
    // that names the stream, and the stream names the channel and pack.
    for (const Track& track : tracks)
        x << "\t\t\t\t<audioStreamFormat audioStreamFormatID=\"" << track.ids.stream
          << "\" audioStreamFormatName=\"PCM\" formatDefinition=\"PCM\" formatLabel=\"0001\">\n"
          << "\t\t\t\t\t<audioChannelFormatIDRef>" << track.ids.channel << "</audioChannelFormatIDRef>\n"
          << "\t\t\t\t\t<audioPackFormatIDRef>" << track.pack << "</audioPackFormatIDRef>\n"
          << "\t\t\t\t\t<audioTrackFormatIDRef>" << track.ids.track << "</audioTrackFormatIDRef>\n"
          << "\t\t\t\t</audioStreamFormat>\n";
    for (const Track& track : tracks)
        x << "\t\t\t\t<audioTrackFormat audioTrackFormatID=\"" << track.ids.track
          << "\" audioTrackFormatName=\"PCM\" formatDefinition=\"PCM\" formatLabel=\"0001\">\n"
          << "\t\t\t\t\t<audioStreamFormatIDRef>" << track.ids.stream << "</audioStreamFormatIDRef>\n"
          << "\t\t\t\t</audioTrackFormat>\n";
    // The bit depth comes from the layout, whereas adm() takes the depth for the fmt chunk from
    // its own argument, so the two can be made to differ.
    for (const Track& track : tracks)
        x << "\t\t\t\t<audioTrackUID UID=\"" << track.uid << "\" bitDepth=\"" << layout.bitDepth << "\" sampleRate=\""
          << layout.sampleRate << "\">\n"
          << "\t\t\t\t\t<audioTrackFormatIDRef>" << track.ids.track << "</audioTrackFormatIDRef>\n"
          << "\t\t\t\t\t<audioPackFormatIDRef>" << track.pack << "</audioPackFormatIDRef>\n"
          << "\t\t\t\t</audioTrackUID>\n";
    x << "\t\t\t</audioFormatExtended>\n\t\t</format>\n\t</coreMetadata>\n</ebuCoreMain>\n";
    return x.str();
}

// A header of 4 bytes, then 40 per entry: 2 for the track, 12, 14 and 11 for the ids, and 1 of
// padding. Three entries take 124 bytes. Both counts in the header can be set independently of the
// entries that follow.
ByteVector chnaPayload(const std::vector<ChnaEntry>& entries, std::uint32_t numTracks,
                       std::optional<std::uint32_t> numUids) {
    ByteVector out;
    putU16(out, numTracks);
    putU16(out, numUids ? *numUids : static_cast<std::uint32_t>(entries.size()));
    for (const ChnaEntry& entry : entries) {
        putU16(out, entry.track);
        // The widths match the generated ids exactly: ATU_00000001 has 12 characters,
        // AT_00011001_01 has 14 and AP_00011001 has 11.
        putText(out, entry.uid, 12);
        putText(out, entry.trackFormatRef, 14);
        putText(out, entry.packFormatRef, 11);
        out.push_back(0);
    }
    return out;
}

// Track numbers start at 1 and run through beds and then objects. The bed and object counters must
// advance just as in admXml(), or the entries would name formats that the XML does not define.
std::vector<ChnaEntry> chnaEntriesFor(const AdmDocumentLayout& layout) {
    std::vector<ChnaEntry> entries;
    std::uint32_t track = 0;
    std::uint32_t bedCounter = 0;
    for (std::size_t b = 0; b < layout.beds.size(); ++b)
        for (const std::string& uid : layout.beds[b].trackUids)
            entries.push_back({++track, uid, trackIds("0001", ++bedCounter).track, bedPackId(b)});
    for (std::size_t o = 0; o < layout.objects.size(); ++o)
        entries.push_back({++track, layout.objects[o].trackUid,
                           trackIds("0003", static_cast<std::uint32_t>(o + 1)).track, objectPackId(o)});
    return entries;
}

sphyr_storage::VmetRecord vmetRecordFor(const AdmDocumentLayout& layout) {
    sphyr_storage::VmetRecord record;
    // Bed channels count as objects here, so six bed channels and two objects give 8.
    record.supplemental.object_count = layout.trackCount();
    return record;
}

ByteVector vmetBody(const sphyr_storage::VmetRecord& record) {
    ByteVector body(sphyr_storage::AdmVmetHelper::encodedVmetSize(record));
    // The buffer is allocated at the size announced beforehand and then set to the length that the
    // encoder returns.
    body.resize(sphyr_storage::AdmVmetHelper::encodeVmet(body.data(), record));
    return body;
}

// Null when there is no such chunk. The pointer must not be kept across a call that adds or
// removes chunks.
AdmBwfFixture::Chunk* AdmBwfFixture::find(const std::string& id) {
    for (Chunk& chunk : chunks_)
        if (chunk.id == id) return &chunk;
    return nullptr;
}

// Each id occurs at most once. Setting an existing chunk replaces its payload but keeps its
// position and any declared size.
AdmBwfFixture& AdmBwfFixture::chunk(const std::string& id, ByteVector payload) {
    if (id.size() != 4) throw std::invalid_argument("chunk ids have four characters");
    if (Chunk* existing = find(id)) {
        existing->payload = std::move(payload);
        return *this;
    }
    Chunk added{id, std::move(payload), std::nullopt};
    // A new chunk goes before the first one of higher rank: axml added when data and chna exist
    // lands between them. Chunks of equal rank stay in the order they were added.
    auto at =
        std::find_if(chunks_.begin(), chunks_.end(), [&](const Chunk& c) { return chunkRank(c.id) > chunkRank(id); });
    chunks_.insert(at, std::move(added));
    return *this;
}

// Does nothing if the chunk is absent. Removing "fmt " keeps the remembered channel count and
// sample width.
AdmBwfFixture& AdmBwfFixture::remove(const std::string& id) {
    chunks_.erase(std::remove_if(chunks_.begin(), chunks_.end(), [&](const Chunk& c) { return c.id == id; }),
                  chunks_.end());
    return *this;
}

AdmBwfFixture& AdmBwfFixture::fmt(std::uint32_t channels, std::uint32_t sampleRate, std::uint32_t bits,
                                  std::uint32_t formatCode) {
    channels_ = channels;
    // Rounds up to whole bytes: 20 bits need 3, so two channels give a block alignment of 6 and,
    // at 48000 Hz, a byte rate of 288000.
    bytesPerSample_ = (bits + 7) / 8;
    std::uint32_t align = channels * bytesPerSample_;
    ByteVector payload;
    putU16(payload, formatCode);
    putU16(payload, channels);
    putU32(payload, sampleRate);
    putU32(payload, sampleRate * align);
    putU16(payload, align);
    putU16(payload, bits);
    return chunk("fmt ", std::move(payload));
}

AdmBwfFixture& AdmBwfFixture::data(ByteVector bytes) {
    return chunk("data", std::move(bytes));
}

// Uses the format of the last fmt() call, and a later fmt() does not resize the data. 100 frames
// of ten 24-bit channels make 3000 bytes.
AdmBwfFixture& AdmBwfFixture::silence(std::uint64_t frames) {
    return data(ByteVector(frames * channels_ * bytesPerSample_, 0));
}

AdmBwfFixture& AdmBwfFixture::axml(const std::string& text) {
    return chunk("axml", ByteVector(text.begin(), text.end()));
}

// The track count defaults to the channel count from fmt(); an explicit one lets the chunk
// disagree with it.
AdmBwfFixture& AdmBwfFixture::chna(const std::vector<ChnaEntry>& entries, std::optional<std::uint32_t> numTracks) {
    return chunk("chna", chnaPayload(entries, numTracks ? *numTracks : channels_));
}

AdmBwfFixture& AdmBwfFixture::vmet(ByteVector body) {
    return chunk("vmet", std::move(body));
}

AdmBwfFixture& AdmBwfFixture::adm(const AdmDocumentLayout& layout, std::uint64_t frames, std::uint32_t bits) {
    // Comes first because the silence and the chna chunk depend on the channel count set here.
    // std::stoul throws if the layout's sample rate does not start with a number. No vmet chunk is
    // added, so a test that needs one calls vmet() itself.
    fmt(layout.trackCount(), static_cast<std::uint32_t>(std::stoul(layout.sampleRate)), bits);
    silence(frames);
    axml(admXml(layout));
    return chna(chnaEntriesFor(layout));
}

// Changes only the size written in the chunk's header; the payload stays whole. The chunk must
// already exist.
AdmBwfFixture& AdmBwfFixture::declaredSize(const std::string& id, std::uint32_t size) {
    Chunk* existing = find(id);
    if (!existing) throw std::invalid_argument("no chunk " + id);
    existing->declaredSize = size;
    return *this;
}

AdmBwfFixture& AdmBwfFixture::riffId(const std::string& id) {
    riffId_ = id;
    return *this;
}

AdmBwfFixture& AdmBwfFixture::formType(const std::string& type) {
    formType_ = type;
    return *this;
}

AdmBwfFixture& AdmBwfFixture::rf64(bool on) {
    rf64_ = on;
    return *this;
}

// Takes effect in bytes(), after the image is complete, so the order of this call among the others
// does not matter.
AdmBwfFixture& AdmBwfFixture::truncate(std::uint64_t fileSize) {
    truncate_ = fileSize;
    return *this;
}

ByteVector AdmBwfFixture::bytes() const {
    ByteVector out;
    // RF64 replaces only the normal id, so one set through riffId() wins even in RF64 mode.
    putText(out, rf64_ && riffId_ == "RIFF" ? "RF64" : riffId_, 4);
    // Holds the place of the RIFF size, which is known only once all chunks are written.
    putU32(out, 0);
    putText(out, formType_, 4);
    std::size_t ds64Payload = 0;
    if (rf64_) {
        putText(out, "ds64", 4);
        putU32(out, 28);
        // An offset rather than a pointer, as the vector may reallocate while chunks are added.
        // The 28 bytes are three 64-bit sizes and a 32-bit table length.
        ds64Payload = out.size();
        out.resize(out.size() + 28, 0);
    }
    std::uint64_t dataSize = 0;
    for (const Chunk& chunk : chunks_) {
        bool bigData = rf64_ && chunk.id == "data";
        putText(out, chunk.id, 4);
        std::uint32_t size = static_cast<std::uint32_t>(chunk.payload.size());
        // In RF64 the 32-bit size of the data chunk is only a marker, and the real size goes into
        // ds64.
        if (bigData) {
            dataSize = chunk.payload.size();
            size = 0xFFFFFFFFu;
        }
        // A declared size takes precedence even over the RF64 marker.
        putU32(out, chunk.declaredSize ? *chunk.declaredSize : size);
        out.insert(out.end(), chunk.payload.begin(), chunk.payload.end());
        // Chunks start at even offsets. The pad byte is not part of the chunk's own size but does
        // count towards the RIFF size.
        if (chunk.payload.size() % 2 != 0) out.push_back(0);
    }
    // The RIFF size leaves out the id and the size field themselves, 8 bytes in all.
    std::uint64_t riffSize = out.size() - 8;
    std::uint32_t headerSize = rf64_ ? 0xFFFFFFFFu : static_cast<std::uint32_t>(riffSize);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(headerSize >> (8 * i));
    if (rf64_) {
        ByteVector ds64;
        putU64(ds64, riffSize);
        putU64(ds64, dataSize);
        // The number of frames, for example 3000 / (10 * 3) = 100. It is 0 if the format has no
        // channels or no sample width, which also avoids dividing by zero.
        putU64(ds64, channels_ && bytesPerSample_ ? dataSize / (channels_ * bytesPerSample_) : 0);
        // No further chunk sizes follow in the table.
        putU32(ds64, 0);
        std::copy(ds64.begin(), ds64.end(), out.begin() + static_cast<std::ptrdiff_t>(ds64Payload));
    }
    // Cutting comes last, so the headers still state the sizes of the full file. A limit beyond
    // the end changes nothing.
    if (truncate_ && *truncate_ < out.size()) out.resize(*truncate_);
    return out;
}

std::string AdmBwfFixture::write(const std::string& name) const {
    std::string path = dir_.file(name);
    ByteVector content = bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    // Also catches a file that could not be opened, since the stream stays in its failed state
    // through the write.
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

}  // namespace sphyr_test
