#include "storage/ControlState.h"

#include <cfloat>
#include <cmath>

namespace sphyr_storage {

namespace {

// The tolerance is absolute: two different floats of 1.0 or more are at least FLT_EPSILON apart,
// so there the test amounts to exact equality.
bool nearlyEqual(float a, float b) {
    return std::fabs(a - b) < FLT_EPSILON;
}

// Whether a and b agree on the fields that mask selects: positions and size
// within FLT_EPSILON, everything else exactly, `active` with the bits that
// carry it.
bool maskedFieldsEqual(const ControlState& a, const ControlState& b, std::uint16_t mask) {
    if ((mask & kMaskX) && !nearlyEqual(a.x, b.x)) return false;
    if ((mask & kMaskY) && !nearlyEqual(a.y, b.y)) return false;
    if ((mask & kMaskZ) && !nearlyEqual(a.z, b.z)) return false;
    if ((mask & kMaskElevation) && a.elevation != b.elevation) return false;
    if ((mask & kMaskZoneMask) && a.zoneMask != b.zoneMask) return false;
    if ((mask & kMaskDiffuse) && a.diffuse != b.diffuse) return false;
    if ((mask & kMaskSize) && !nearlyEqual(a.size, b.size)) return false;
    if ((mask & kMaskNotChannelLocked) && a.notChannelLocked != b.notChannelLocked) return false;
    if ((mask & kMaskHeadTrackMode) && a.headTrackMode != b.headTrackMode) return false;
    if ((mask & kMaskBinauralRenderMode) && a.binauralRenderMode != b.binauralRenderMode) return false;
    if ((mask & kMaskActiveCarriers) && a.active != b.active) return false;
    if ((mask & kMaskInterpolationLength) && a.interpolationLength != b.interpolationLength) return false;
    if ((mask & kMaskTrimBypass) && a.trimBypass != b.trimBypass) return false;
    if ((mask & kMaskGainDb) && a.gainDb != b.gainDb) return false;
    return true;
}

}  // namespace

void applyEventMask(ControlState& target, const ControlState& source, std::uint16_t mask) {
    if (mask & kMaskX) target.x = source.x;
    if (mask & kMaskY) target.y = source.y;
    if (mask & kMaskZ) target.z = source.z;
    if (mask & kMaskElevation) target.elevation = source.elevation;
    if (mask & kMaskZoneMask) target.zoneMask = source.zoneMask;
    if (mask & kMaskDiffuse) target.diffuse = source.diffuse;
    if (mask & kMaskSize) target.size = source.size;
    if (mask & kMaskNotChannelLocked) target.notChannelLocked = source.notChannelLocked;
    if (mask & kMaskHeadTrackMode) target.headTrackMode = source.headTrackMode;
    if (mask & kMaskBinauralRenderMode) target.binauralRenderMode = source.binauralRenderMode;
    // An x-only mask leaves active untouched.
    if (mask & kMaskActiveCarriers) target.active = source.active;
    if (mask & kMaskInterpolationLength) target.interpolationLength = source.interpolationLength;
    if (mask & kMaskTrimBypass) target.trimBypass = source.trimBypass;
    if (mask & kMaskGainDb) target.gainDb = source.gainDb;
}

bool controlStateEquals(const ControlState& a, const ControlState& b) {
    return maskedFieldsEqual(a, b, kMaskFullState & ~kMaskInterpolationLength);
}

bool isDefaultState(const ControlState& state) {
    return maskedFieldsEqual(state, ControlState(), kMaskFullState);
}

void SummaryRecord::init(unsigned bit) {
    event = InputControlEvent();
    // The largest time merge expects, so the first matching event with a smaller time defines the
    // value.
    event.time = kNoTime;
    // bit must be below 16, or the cast leaves an empty mask that matches no event.
    event.fieldMask = static_cast<std::uint16_t>(1u << bit);
    changed = false;
}

void SummaryRecord::merge(const InputControlEvent& e) {
    if (!(e.fieldMask & event.fieldMask)) return;
    if (e.time < event.time) {
        // An earlier event defines the value; it is not a change.
        event.time = e.time;
        applyEventMask(event.state, e.state, event.fieldMask);
        return;
    }
    // The summary holds the default state but for its own fields, so only
    // those can differ.
    if (!maskedFieldsEqual(event.state, e.state, event.fieldMask)) changed = true;
}

void SummaryRecord::reset(const InputControlEvent& e) {
    if (!(e.fieldMask & event.fieldMask)) return;
    // The copied value is provisional: the next matching event before kNoTime replaces it without
    // setting changed.
    event.time = kNoTime;
    applyEventMask(event.state, e.state, event.fieldMask);
    changed = false;
}

}  // namespace sphyr_storage
