/*
 * Turns the block formats of the axml chunk into events in the storage's object streams. run
 * connects a handler to the four callbacks, and reportBlocks feeds that handler from kept metadata
 * or from a new parse. For each channel, channelBegin must come first, since it resets the running
 * start and looks up the object; each block then passes blockBegin and blockEnd, and channelEnd
 * checks the total. Blocks must arrive in time order, because each is measured against the
 * durations summed so far.
 */
#include "AdmMetadataPhase.h"

#include "adm/AdmExceptions.h"
#include "adm/BaseEventHandler.h"
#include "adm/KeptMetadata.h"
#include "adm/Parser.h"
#include "adm/ScopedInputSource.h"
#include "adm/XmlInputSources.h"
#include "storage/ControlState.h"
#include "storage/Log.h"

#include <sphyr_storage/ValidationCode.h>

#include <boost/throw_exception.hpp>

#include <memory>
#include <utility>

namespace sphyr_storage {

// headphones is kept by reference, so the map must outlive this phase; storage.desc must already
// be set.
AdmFileStorage::MetadataPhase::MetadataPhase(AdmFileStorage& storage, const HeadphoneMap& headphones)
    : storage(storage), desc(*storage.desc), headphones(headphones) {}

void AdmFileStorage::MetadataPhase::run(std::uint64_t axmlOffset, std::uint64_t axmlSize, ProgressCallback progress,
                                        void* context) {
    sphyr_storage_adm::BaseEventHandler handler(
        desc.getSampleRate(),
        [this](std::string& trackUid, InputControlEvent& event) { channelBegin(trackUid, event); },
        [this](InputControlEvent& event, const std::string& lastBlockId) { channelEnd(event, lastBlockId); },
        [this](std::string& trackUid, InputControlEvent& event) { blockBegin(trackUid, event); },
        [this](InputControlEvent& event, std::uint64_t duration, const std::string& blockId) {
            blockEnd(event, duration, blockId);
        });
    try {
        reportBlocks(handler, axmlOffset, axmlSize, progress, context);
    } catch (const sphyr_storage_adm::AdmException&) {
        // The parser has logged the failure.
        BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException());
    }
    if (storage.validationMode) desc.setValidationResult(desc.getParser()->validationCode());
}

void AdmFileStorage::MetadataPhase::reportBlocks(sphyr_storage_adm::ParserEventHandler& handler,
                                                 std::uint64_t axmlOffset, std::uint64_t axmlSize,
                                                 ProgressCallback progress, void* context) {
    sphyr_storage_adm::Parser& parser = *desc.getParser();
    // Released as soon as it has been replayed.
    const std::unique_ptr<sphyr_storage_adm::KeptMetadata> kept = desc.takeKeptMetadata();
    // The kept metadata has been taken from the description either way, so when its mode differs
    // it is given up and the text is parsed.
    if (kept && kept->keptInValidationMode() == desc.isValidationMode()) {
        parser.replayMetadata(*kept, handler, progress, context);
        return;
    }
    // The parser outlives this storage's file.
    sphyr_storage_adm::ScopedInputSource source(
        parser, std::make_unique<sphyr_storage_adm::FileInputSourceFactory>(
                    storage.sys, sphyr_storage_get_filesys(storage.sys), storage.filePath, storage.wavFile->getFile(),
                    axmlOffset, axmlSize));
    parser.parseMetadata(&handler, progress, context, false);
}

void AdmFileStorage::MetadataPhase::channelBegin(std::string& trackUid, InputControlEvent& event) {
    expectedStart = 0;
    previousBlockId.clear();
    channelTrackUid = trackUid;
    channelObjectId = 0;
    channelHasObject = desc.findObjectInputChannel(trackUid, channelObjectId);
    channelStream = nullptr;
    if (channelHasObject) {
        event.objectId = channelObjectId;
        channelStream = storage.streamFor(channelObjectId).get();
    }
}

void AdmFileStorage::MetadataPhase::blockBegin(std::string& trackUid, InputControlEvent& event) {
    // Clears what the block before left in the shared event, so the object id has to be set after
    // this.
    event = InputControlEvent();
    std::uint32_t id = channelObjectId;
    blockHasObject = trackUid == channelTrackUid ? channelHasObject : desc.findObjectInputChannel(trackUid, id);
    if (blockHasObject) event.objectId = id;
    blockTrackUid = trackUid;
}

void AdmFileStorage::MetadataPhase::blockEnd(InputControlEvent& event, std::uint64_t duration,
                                             const std::string& blockId) {
    // Each block becomes a full state, so every field counts as set. The headphone settings are
    // laid over the parsed values afterwards and replace only the fields in their own mask.
    event.fieldMask = kMaskFullState;
    const auto headphone = headphones.find(event.objectId);
    if (headphone != headphones.end())
        applyEventMask(event.state, headphone->second.state, headphone->second.fieldMask);
    // A block of no object is dropped rather than merged into another
    // object's stream.
    if (blockHasObject) {
        ObjectControlStream* stream = channelStream && event.objectId == channelObjectId
                                          ? channelStream
                                          : storage.streamFor(event.objectId).get();
        stream->insertEvent(event, ObjectControlStream::kNewData);
    } else {
        logMessage(storage.logger, kLogWarning, [&](std::ostream& s) {
            s << "Dropping block format " << blockId << ": audioTrackUID '" << blockTrackUid << "' names no object";
        });
    }
    // Start and sum must match exactly, so overlaps are reported too. With a first block of 1000
    // samples and a second at 1200, the expected start is 1000 and a finding is made. The sum then
    // grows by the duration alone, so with 800 samples it becomes 1800, not 2000. A channel's
    // first block has no predecessor and is named twice.
    if (storage.validationMode && event.time != expectedStart) {
        const std::string& earlier = previousBlockId.empty() ? blockId : previousBlockId;
        desc.addFinding(kBlockTimeGap, "Time gap between block format " + earlier + " and block format " + blockId);
    }
    expectedStart += duration;
    previousBlockId = blockId;
}

// Compares the summed durations, not the end of the last block, with the programme length: 12000
// and 36000 fit a length of 48000.
void AdmFileStorage::MetadataPhase::channelEnd(InputControlEvent&, const std::string& lastBlockId) {
    if (storage.validationMode && desc.getLength() != expectedStart) {
        desc.addFinding(kBlockDurationMismatch, "Block format " + lastBlockId +
                                                    " must have rtime plus duration equal to the program duration");
    }
}

}  // namespace sphyr_storage
