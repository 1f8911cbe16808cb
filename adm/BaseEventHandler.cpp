#include "adm/BaseEventHandler.h"

#include "adm/Timecode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace sphyr_storage_adm {

namespace {

// -1000 is a marker value that passes through unclamped.
constexpr double kUnclampedMarker = -1000.0;

double clampCoordinate(double value) {
    if (value == kUnclampedMarker) return value;
    return std::clamp(value, -1.0, 1.0);
}

float clampSize(double value) {
    // Values far outside the float range clamp to the same ends; converting
    // only values near the range keeps the conversion defined.
    if (value > 2.0) return 1.0f;
    if (value < -2000.0) return 0.0f;
    const float size = static_cast<float>(value);
    if (size == static_cast<float>(kUnclampedMarker)) return size;
    return std::clamp(size, 0.0f, 1.0f);
}

// Rounds to the nearest sample and keeps the low 32 bits; a length that no
// sample count can hold (negative, NaN, infinite, 2^64 or more) gives 0.
std::uint32_t interpolationSamples(double seconds, double sampleRate) {
    const double samples = seconds * sampleRate + 0.5;
    constexpr double kTwoTo64 = 18446744073709551616.0;
    if (!(samples >= 0.0 && samples < kTwoTo64)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(samples));
}

float gainToDb(float gain) {
    if (!(gain > 0.0f)) return -std::numeric_limits<float>::infinity();
    return 20.0f * std::log10(gain);
}

struct ZonePreset {
    std::uint32_t index;
    std::uint32_t mask;
};

constexpr ZonePreset kZonePresets[] = {{0, 0x30}, {1, 0x0C}, {2, 0x03}, {3, 0x3C}, {4, 0x33}};
constexpr int kNoZonePreset = 5;

}  // namespace

std::uint32_t zoneMaskFromIndex(std::uint32_t zoneIndex) {
    for (const ZonePreset& preset : kZonePresets)
        if (preset.index == zoneIndex) return preset.mask;
    return 0;
}

int zoneIndexFromMask(const std::uint32_t& zoneMask) {
    for (const ZonePreset& preset : kZonePresets)
        if (preset.mask == zoneMask) return static_cast<int>(preset.index);
    return kNoZonePreset;
}

BaseEventHandler::BaseEventHandler(double sampleRate, ChannelBeginCallback channelBegin,
                                   ChannelEndCallback channelEnd, BlockBeginCallback blockBegin,
                                   BlockEndCallback blockEnd)
    : channelBegin(std::move(channelBegin)),
      channelEnd(std::move(channelEnd)),
      blockBegin(std::move(blockBegin)),
      blockEnd(std::move(blockEnd)),
      sampleRate(sampleRate) {}

void BaseEventHandler::onObjectChannelBegin(std::string trackUid) {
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

void BaseEventHandler::onPositionX(double value) {
    event.fieldMask |= sphyr_storage::kMaskX;
    event.state.x = static_cast<float>(clampCoordinate(value) * 0.5 + 0.5);
}

void BaseEventHandler::onPositionY(double value) {
    // ADM's front (+1) is the host's 0.
    event.fieldMask |= sphyr_storage::kMaskY;
    event.state.y = static_cast<float>(0.5 - clampCoordinate(value) * 0.5);
}

void BaseEventHandler::onPositionZ(double value) {
    event.fieldMask |= sphyr_storage::kMaskZ;
    event.state.z = static_cast<float>(clampCoordinate(value));
}

void BaseEventHandler::onSize(double value) {
    event.fieldMask |= sphyr_storage::kMaskSize;
    event.state.size = clampSize(value);
}

void BaseEventHandler::onElevation(bool enabled) {
    event.fieldMask |= sphyr_storage::kMaskElevation;
    event.state.elevation = enabled ? 1 : 0;
}

void BaseEventHandler::onChannelLock(bool locked) {
    event.fieldMask |= sphyr_storage::kMaskNotChannelLocked;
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
    switchOffWhenSilent();
    event.state.gainDb = gainToDb(value);
}

void BaseEventHandler::onImportance(int value) {
    importance = value;
    switchOffWhenSilent();
}

void BaseEventHandler::onInterpolationLength(double seconds) {
    event.fieldMask |= sphyr_storage::kMaskInterpolationLength;
    event.state.interpolationLength = interpolationSamples(seconds, sampleRate);
}

void BaseEventHandler::onBlockEnd(const std::string& blockId) {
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
