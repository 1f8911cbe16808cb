#pragma once

#include "adm/AdmDocument.h"
#include "adm/AdmExceptions.h"
#include "adm/ParserEventHandler.h"

#include "storage/CounterProgress.h"

#include <sphyr_storage/Host.h>
#include <sphyr_storage/ValidationCode.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sphyr_storage_adm {

// What the content pass keeps of the Objects channel formats so that the
// metadata phase needs no second scan of the XML: every call the metadata
// pass makes on its handler, the block parsers' findings and failures and the
// XML parser's errors, in document order, as a compact byte stream. A channel
// is kept under its audioChannelFormatID; its track UID is looked up when it
// is replayed, once the whole document is known, and a channel linked to no
// track UID then reports its begin and end only, as the scan would.
class KeptMetadata : public ParserEventHandler {
public:
    explicit KeptMetadata(bool validationMode) : validationMode(validationMode) {}

    // The validation mode of the document the blocks were read under; the
    // checks made depend on it.
    bool keptInValidationMode() const { return validationMode; }
    // Bytes held, and the blocks kept.
    std::size_t byteSize() const { return byteCount; }
    std::uint64_t blockCount() const { return blocks; }

    // Keeping, while the content pass reads the channel formats.
    void keepChannelBegin(const std::string& channelFormatId);
    void keepChannelEnd();
    // A failure inside a block; the replay stops there with it.
    void keepFailure(const AdmException& failure);
    // A recoverable XML error, logged again on the "RootParser" logger.
    void keepXmlError(const std::string& text);

    void onBlockBegin(std::string trackUid) override;
    void onRtime(std::string rtime) override;
    void onDuration(std::string duration) override;
    void onParsedDuration(std::string duration, double seconds) override;
    void onPositionX(double value) override;
    void onPositionY(double value) override;
    void onPositionZ(double value) override;
    void onSize(double value) override;
    void onElevation(bool enabled) override;
    void onChannelLock(bool locked) override;
    void onZoneExclusion(std::uint32_t zoneIndex) override;
    void onDiffuse(bool diffuse) override;
    void onGain(float gain) override;
    void onImportance(int importance) override;
    void onInterpolationLength(double seconds) override;
    void onBlockEnd(const std::string& blockId) override;
    void onFinding(AdmDocument& document, sphyr_storage::ValidationCode code, const std::string& message) override;

    // Hands everything kept to handler as the metadata pass would, with the
    // track UIDs of document, and reports the findings to it. Progress rises
    // over the kept bytes; false when the progress asked to stop. A kept
    // failure is thrown as the exception it was. Each chunk's memory is given
    // back once it has been read, so the blocks can be replayed only once.
    bool replay(AdmDocument& document, ParserEventHandler& handler, sphyr_storage::CounterProgress& progress,
                const Logger& rootLogger);

private:
    enum Tag : std::uint8_t;

    // Records laid out one after the other in storage that never moves.
    struct Chunk {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
        std::size_t capacity = 0;
    };

    // Where a record of at most size bytes goes, whole: records never
    // straddle chunks. The record is kept once finish is told where it ends.
    std::uint8_t* recordSpace(std::size_t size);
    void finish(const std::uint8_t* start, const std::uint8_t* end);
    void put(Tag tag);
    void putText(Tag tag, const std::string& text);
    template <typename Value>
    void putValue(Tag tag, Value value);
    // A tag, a one-byte value and a text.
    void putByteAndText(Tag tag, std::uint8_t value, const std::string& text);

    std::vector<Chunk> chunks;
    std::size_t byteCount = 0;
    std::uint64_t blocks = 0;
    bool validationMode;
};

}  // namespace sphyr_storage_adm
