#pragma once

#include "adm/AdmDocument.h"

#include <sphyr_storage/Host.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The payload of the 'chna' chunk: numTracks (u16), numUIDs (u16), then
// numUIDs entries of 40 bytes (trackIndex u16, audioTrackUID 12 bytes,
// audioTrackFormatIDRef 14, audioPackFormatIDRef 11, pad 1), little-endian.
namespace sphyr_storage_adm {

// Sets tracks[uid] = 1-based track number for every UID entry; a UID that comes
// again overwrites the earlier number. Returns false, leaving tracks
// untouched, when the payload is shorter than its header or its entries.
bool readChnaUidTable(const std::vector<char>& payload, std::map<std::string, std::uint32_t>& tracks);

// Checks the table against the 'fmt ' channel count and returns the first
// finding (19, 34, 33 or 35; 25 for an unreadable payload) or 0. The finding
// goes to logger at level 2 when a logger is given.
std::uint8_t validateChna(const std::vector<char>& payload, std::uint64_t fmtChannels, const Logger* logger);

// The most entries the two u16 counts can hold.
constexpr std::size_t kChnaMaxEntries = 0xFFFF;

// Makes payload the table of trackUids in that order, entry i on track i + 1
// with the track and pack format references of its audioTrackUID in document
// (empty for a UID the document lacks). Throws std::runtime_error for more than
// kChnaMaxEntries UIDs.
void buildChnaPayload(const AdmDocument& document, const std::vector<std::string>& trackUids,
                      std::vector<std::uint8_t>& payload);

}  // namespace sphyr_storage_adm
