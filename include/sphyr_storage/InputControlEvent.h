#pragma once

#include <cstdint>

namespace sphyr_storage {

// The rendering state of one object or bed channel. Default member values are
// the default state.
struct ControlState {
    float x = 0.5f;                       // mask bit 0: left to right, 0..1
    float y = 0.5f;                       // bit 1: front to back, 0..1
    float z = 0.0f;                       // bit 2: height, -1..1
    std::uint8_t elevation = 1;           // bit 3
    std::uint32_t zoneMask = 0;           // bit 7
    std::uint8_t diffuse = 0;             // bit 10
    float size = 0.0f;                    // bit 8
    std::uint32_t notChannelLocked = 1;   // bit 4
    std::int32_t headTrackMode = -1;      // bit 5: 0 head relative, 1 scene relative, -1 not indicated
    std::int32_t binauralRenderMode = -1; // bit 6: 0 off, 1 near, 2 far, -1 not indicated
    std::uint8_t active = 1;              // travels with any of bits 1, 2, 3
    std::uint32_t interpolationLength = 0;  // bit 11: ramp length in samples
    std::uint8_t trimBypass = 0;          // bit 12
    float gainDb = 0.0f;                  // bit 13
};
static_assert(sizeof(ControlState) == 56, "ControlState layout is fixed by the host");

// Field-mask bits of InputControlEvent::fieldMask.
enum ControlMaskBits : std::uint16_t {
    kMaskX = 0x0001,
    kMaskY = 0x0002,
    kMaskZ = 0x0004,
    kMaskElevation = 0x0008,
    kMaskNotChannelLocked = 0x0010,
    kMaskHeadTrackMode = 0x0020,
    kMaskBinauralRenderMode = 0x0040,
    kMaskZoneMask = 0x0080,
    kMaskSize = 0x0100,
    kMaskDiffuse = 0x0400,
    kMaskInterpolationLength = 0x0800,
    kMaskTrimBypass = 0x1000,
    kMaskGainDb = 0x2000,
    kMaskSwitchedOff = 0x4000,  // selects no field: marks an event that switched the object off
    kMaskFullState = 0x7DFF,
};

// One timed change of an object's control state: from `time` on, the fields
// named by `fieldMask` have the values in `state`.
struct InputControlEvent {
    std::uint64_t time = 0;
    std::uint32_t objectId = 0;
    std::uint8_t betweenEvents = 0;
    std::uint8_t holdPoint = 0;
    std::uint16_t fieldMask = 0;
    ControlState state;
};
static_assert(sizeof(InputControlEvent) == 72, "InputControlEvent layout is fixed by the host");

}  // namespace sphyr_storage
