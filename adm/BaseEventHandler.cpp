/*
 * Each call converts one parsed value and stores it in a single event member that is reused for
 * block after block. The begin and end callbacks get that event by reference, so whatever they
 * change is what later calls build on, and a begin callback is the place to clear old values. Gain
 * and importance are also held beside the event, because the switch-off test needs both and they
 * arrive in separate calls.
 */
#include "adm/BaseEventHandler.h"

#include "adm/HostValueMapping.h"
#include "adm/Timecode.h"

#include <utility>

namespace sphyr_storage_adm {

BaseEventHandler::BaseEventHandler(double sampleRate, ChannelBeginCallback channelBegin,
                                   ChannelEndCallback channelEnd, BlockBeginCallback blockBegin,
                                   BlockEndCallback blockEnd)
    : channelBegin(std::move(channelBegin)),
      channelEnd(std::move(channelEnd)),
      blockBegin(std::move(blockBegin)),
      blockEnd(std::move(blockEnd)),
      sampleRate(sampleRate) {}

void BaseEventHandler::onObjectChannelBegin(std::string trackUid) {
    // The callback gets a modifiable reference to this method's own copy, so changing the UID does
    // not reach the parser.
    channelBegin(trackUid, event);
}

void BaseEventHandler::onBlockBegin(std::string trackUid) {
    blockBegin(trackUid, event);
}

void BaseEventHandler::onRtime(std::string rtime) {
    event.time = timecodeToSamples(rtime, sampleRate);
}

void BaseEventHandler::onDuration(std::string text) {
    duration = timecodeToSamples(text, sampleRate);
}

void BaseEventHandler::onParsedDuration(std::string text, double seconds) {
    // The text is ignored because the caller has already parsed it; onDuration fills the same
    // member from text.
    duration = secondsToSamples(seconds, sampleRate);
}

void BaseEventHandler::onPositionX(double value) {
    event.fieldMask |= sphyr_storage::kMaskX;
    event.state.x = positionXToHost(value);
}

void BaseEventHandler::onPositionY(double value) {
    event.fieldMask |= sphyr_storage::kMaskY;
    event.state.y = positionYToHost(value);
}

void BaseEventHandler::onPositionZ(double value) {
    event.fieldMask |= sphyr_storage::kMaskZ;
    event.state.z = positionZToHost(value);
}

void BaseEventHandler::onSize(double value) {
    event.fieldMask |= sphyr_storage::kMaskSize;
    event.state.size = sizeToHost(value);
}

void BaseEventHandler::onElevation(bool enabled) {
    event.fieldMask |= sphyr_storage::kMaskElevation;
    event.state.elevation = enabled ? 1 : 0;
}

void BaseEventHandler::onChannelLock(bool locked) {
    event.fieldMask |= sphyr_storage::kMaskNotChannelLocked;
    // The stored flag is the inverse of the argument: locked gives 0, unlocked gives 1.
    event.state.notChannelLocked = locked ? 0 : 1;
}

void BaseEventHandler::onZoneExclusion(std::uint32_t zoneIndex) {
    event.fieldMask |= sphyr_storage::kMaskZoneMask;
    event.state.zoneMask = zoneMaskFromIndex(zoneIndex);
}

void BaseEventHandler::onDiffuse(bool diffuse) {
    event.fieldMask |= sphyr_storage::kMaskDiffuse;
    event.state.diffuse = diffuse ? 1 : 0;
}

void BaseEventHandler::onGain(float value) {
    gain = value;
    // Gain and importance may come in either order, so both calls run the test after storing their
    // value. With importance still 10, gain 0 changes nothing; a following importance 0 then
    // switches the object off.
    switchOffWhenSilent();
    event.state.gainDb = linearToDb(value);
}

void BaseEventHandler::onImportance(int value) {
    importance = value;
    switchOffWhenSilent();
}

void BaseEventHandler::onInterpolationLength(double seconds) {
    event.fieldMask |= sphyr_storage::kMaskInterpolationLength;
    event.state.interpolationLength = interpolationLengthToHost(seconds, sampleRate);
}

void BaseEventHandler::onBlockEnd(const std::string& blockId) {
    // The duration travels beside the event, as the sample count last set by either duration call.
    blockEnd(event, duration, blockId);
}

void BaseEventHandler::onObjectChannelEnd(const std::string& lastBlockId) {
    channelEnd(event, lastBlockId);
}

// An object of importance 0 at gain 0 is switched off.
void BaseEventHandler::switchOffWhenSilent() {
    if (importance == 0 && gain == 0.0f) {
        event.state.active = 0;
        event.fieldMask |= sphyr_storage::kMaskSwitchedOff;
    }
}

}  // namespace sphyr_storage_adm
