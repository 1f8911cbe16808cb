#pragma once

#include "adm/ParserEventHandler.h"

#include <sphyr_storage/InputControlEvent.h>

#include <cstdint>
#include <functional>
#include <string>

namespace sphyr_storage_adm {

// Builds one InputControlEvent per audioBlockFormat in the host's conventions
// (positions 0 to 1, times and ramps in samples, gain in dB, zone exclusion as
// a zone mask) and hands it to the four callbacks. Each value call sets only
// its own mask bit. Nothing is reset between blocks: the event, duration, gain
// and importance keep what the previous block left unless a callback resets
// them.
class BaseEventHandler : public ParserEventHandler {
public:
    using ChannelBeginCallback = std::function<void(std::string& trackUid, sphyr_storage::InputControlEvent&)>;
    using ChannelEndCallback = std::function<void(sphyr_storage::InputControlEvent&, const std::string& lastBlockId)>;
    using BlockBeginCallback = std::function<void(std::string& trackUid, sphyr_storage::InputControlEvent&)>;
    using BlockEndCallback = std::function<void(sphyr_storage::InputControlEvent&, std::uint64_t durationSamples,
                                                const std::string& blockId)>;

    // Every callback must be set; calling an empty one throws
    // std::bad_function_call.
    BaseEventHandler(double sampleRate, ChannelBeginCallback channelBegin, ChannelEndCallback channelEnd,
                     BlockBeginCallback blockBegin, BlockEndCallback blockEnd);

    void onObjectChannelBegin(std::string trackUid) override;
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
    void onObjectChannelEnd(const std::string& lastBlockId) override;

    sphyr_storage::InputControlEvent event;
    ChannelBeginCallback channelBegin;
    ChannelEndCallback channelEnd;
    BlockBeginCallback blockBegin;
    BlockEndCallback blockEnd;
    std::uint64_t duration = 0;  // samples
    float gain = 1.0f;           // linear
    std::int32_t importance = 10;
    double sampleRate;

private:
    void switchOffWhenSilent();
};

}  // namespace sphyr_storage_adm
