#pragma once

#include "AdmFileStorage.h"

#include "adm/ParserEventHandler.h"

#include <sphyr_storage/Progress.h>

#include <cstdint>
#include <string>

namespace sphyr_storage {

// The metadata phase of a reading storage: the callbacks of the event handler
// put one full-state event per block of every Objects channel into that
// object's stream, with the vendor headphone settings, and in validation mode
// check that each channel's blocks follow each other without gaps and cover
// the programme. The state below is what the callbacks share.
class AdmFileStorage::MetadataPhase {
public:
    MetadataPhase(AdmFileStorage& storage, const HeadphoneMap& headphones);

    // Reports the blocks of the axml chunk, whose payload lies at offset, to
    // the callbacks; then, in validation mode, the parser's own code to the
    // description. A failure of the parser throws InvalidFormatException.
    void run(std::uint64_t axmlOffset, std::uint64_t axmlSize, ProgressCallback progress, void* context);

    void channelBegin(std::string& trackUid, InputControlEvent& event);
    void blockBegin(std::string& trackUid, InputControlEvent& event);
    void blockEnd(InputControlEvent& event, std::uint64_t duration, const std::string& blockId);
    void channelEnd(InputControlEvent& event, const std::string& lastBlockId);

private:
    // Runs the blocks through handler: a replay of what the load kept when it
    // kept them in this validation mode, else a second scan of the text (a
    // second storage over one description, or a mode changed after the load).
    void reportBlocks(sphyr_storage_adm::ParserEventHandler& handler, std::uint64_t axmlOffset,
                      std::uint64_t axmlSize, ProgressCallback progress, void* context);

    AdmFileStorage& storage;
    AdmFileStorageDesc& desc;
    const HeadphoneMap& headphones;
    // Where the next block of the channel should start, in samples.
    std::uint64_t expectedStart = 0;
    std::string previousBlockId;
    std::string blockTrackUid;
    bool blockHasObject = false;
    // The object of the channel's track UID, looked up once per channel since
    // its blocks name the same track UID.
    std::string channelTrackUid;
    bool channelHasObject = false;
    std::uint32_t channelObjectId = 0;
    // That object's stream, which the storage keeps for its whole life.
    ObjectControlStream* channelStream = nullptr;
};

}  // namespace sphyr_storage
