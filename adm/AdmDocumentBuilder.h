#pragma once

#include "adm/AdmContentInfo.h"
#include "adm/AdmDocument.h"

#include <cstdint>
#include <map>
#include <string>

// Builds the ADM document to be written from a content summary: the programme,
// the contents (shared by name), one audioObject per bed and per object, and
// the formats and track UIDs of every bed channel and object, each kind of ID
// numbered by its own counter from 0x1001. Beds share their formats through
// the room-centric channel names; every object gets a fresh set.
namespace sphyr_storage_adm {

class AdmDocumentBuilder {
public:
    // info is not copied and must outlive the builder.
    explicit AdmDocumentBuilder(const AdmContentInfo& info);

    // Builds the document once and returns a copy of it. Throws
    // std::runtime_error "Unsupported speaker label" for a bed label outside
    // the room-centric table. A builder serves one build.
    AdmDocument build();

    // Walks of the document built so far, in ID order; "" when nothing matches.
    std::string findChannelFormatIdByName(const std::string& name) const;
    std::string findStreamFormatIdByName(const std::string& name) const;
    std::string findTrackFormatIdByName(const std::string& name) const;
    // The last pack, in ID order, whose channels carry the bed's room-centric
    // names in the bed's order.
    std::string findPackFormatIdOfBed(const AdmBedInfo& bed) const;
    bool packFormatMatchesBed(const AudioPackFormat& pack, const AdmBedInfo& bed) const;

private:
    // The ID of the content of that name, made and listed in the programme on
    // first use.
    std::string contentIdForName(const std::string& name);
    void buildBed(const AdmBedInfo& bed, const std::string& sampleRateText, const std::string& bitDepthText);
    void buildObject(const AdmObjectInfo& object, std::uint32_t number, const std::string& sampleRateText,
                     const std::string& bitDepthText);

    const AdmContentInfo* info;
    AdmDocument document;
    std::map<std::string, std::string> contentNameToId;
    std::uint16_t contentCounter = 0x1000;
    std::uint16_t bedCounter = 0x1000;
    std::uint16_t bedPackCounter = 0x1000;
    std::uint16_t bedChannelCounter = 0x1000;
    std::uint16_t bedStreamCounter = 0x1000;
    std::uint16_t bedTrackCounter = 0x1000;
    std::uint16_t objectPackCounter = 0x1000;
    std::uint16_t objectChannelCounter = 0x1000;
    std::uint16_t objectStreamCounter = 0x1000;
    std::uint16_t objectTrackCounter = 0x1000;
};

}  // namespace sphyr_storage_adm
