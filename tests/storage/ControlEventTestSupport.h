#pragma once

#include "storage/ObjectControlStream.h"

#include <sphyr_storage/InputControlEvent.h>

#include <cstdint>
#include <vector>

namespace sphyr_test {

// A full-state event with the given x; other fields at their defaults.
inline sphyr_storage::InputControlEvent fullEvent(std::uint64_t time, float x, std::uint32_t objectId = 0) {
    sphyr_storage::InputControlEvent event;
    event.time = time;
    event.objectId = objectId;
    event.fieldMask = sphyr_storage::kMaskFullState;
    event.state.x = x;
    return event;
}

// An event carrying only the fields of mask, over the default state.
inline sphyr_storage::InputControlEvent maskedEvent(std::uint64_t time, std::uint16_t mask,
                                                    const sphyr_storage::ControlState& state,
                                                    std::uint32_t objectId = 0) {
    sphyr_storage::InputControlEvent event;
    event.time = time;
    event.objectId = objectId;
    event.fieldMask = mask;
    event.state = state;
    return event;
}

// Every stored event in time order; leaves the cursor at the end.
inline std::vector<sphyr_storage::InputControlEvent> storedEvents(sphyr_storage::ObjectControlStream& stream) {
    std::vector<sphyr_storage::InputControlEvent> events;
    sphyr_storage::InputControlEvent event;
    for (stream.rewind(); stream.currentEvent(event); stream.advance()) events.push_back(event);
    return events;
}

inline std::vector<std::uint64_t> storedTimes(sphyr_storage::ObjectControlStream& stream) {
    std::vector<std::uint64_t> times;
    for (const auto& event : storedEvents(stream)) times.push_back(event.time);
    return times;
}

// Field-by-field identity, interpolation length included (no padding bytes compared).
inline bool identicalStates(const sphyr_storage::ControlState& a, const sphyr_storage::ControlState& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.elevation == b.elevation && a.zoneMask == b.zoneMask &&
           a.diffuse == b.diffuse && a.size == b.size && a.notChannelLocked == b.notChannelLocked &&
           a.headTrackMode == b.headTrackMode && a.binauralRenderMode == b.binauralRenderMode &&
           a.active == b.active && a.interpolationLength == b.interpolationLength && a.trimBypass == b.trimBypass &&
           a.gainDb == b.gainDb;
}

}  // namespace sphyr_test
