#pragma once

#include <sphyr_storage/ValidationCode.h>

#include <cstdint>
#include <string>
#include <utility>

namespace sphyr_storage_adm {

class AdmDocument;

// What the metadata pass reads from each Objects audioChannelFormat, reported
// call by call: the channel begins, then per block the block begins, its rtime
// and duration, one call per value element in document order, the block ends;
// finally the channel ends. Every operation does nothing unless overridden,
// except onFinding.
class ParserEventHandler {
public:
    virtual ~ParserEventHandler() = default;

    virtual void onObjectChannelBegin(std::string trackUid) {}
    virtual void onBlockBegin(std::string trackUid) {}
    virtual void onRtime(std::string rtime) {}
    virtual void onDuration(std::string duration) {}
    // A duration whose text the parser has already read as seconds (it does
    // so in validation mode, to check it); by default handled as onDuration.
    virtual void onParsedDuration(std::string duration, double seconds) { onDuration(std::move(duration)); }
    virtual void onPositionX(double value) {}
    virtual void onPositionY(double value) {}
    virtual void onPositionZ(double value) {}
    virtual void onSize(double value) {}
    // False when the zone exclusion excludes both the bottom and the top zone.
    virtual void onElevation(bool enabled) {}
    virtual void onChannelLock(bool locked) {}
    // The matched zone preset, 0 to 5.
    virtual void onZoneExclusion(std::uint32_t zoneIndex) {}
    virtual void onDiffuse(bool diffuse) {}
    // Linear gain.
    virtual void onGain(float gain) {}
    virtual void onImportance(int importance) {}
    // Seconds.
    virtual void onInterpolationLength(double seconds) {}
    virtual void onBlockEnd(const std::string& blockId) {}
    virtual void onObjectChannelEnd(const std::string& lastBlockId) {}
    // A block parser's validation finding, in its place among the calls; by
    // default reported to the document at once.
    virtual void onFinding(AdmDocument& document, sphyr_storage::ValidationCode code, const std::string& message);
};

}  // namespace sphyr_storage_adm
