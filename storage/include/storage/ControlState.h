#pragma once

#include <sphyr_storage/InputControlEvent.h>

#include <cstdint>

namespace sphyr_storage {

// Mask bits that carry `active` along with the position fields.
constexpr std::uint16_t kMaskActiveCarriers = kMaskY | kMaskZ | kMaskElevation;

// Copies from source into target every field whose bit is set in mask, and
// `active` when any of the y, z or elevation bits is set.
void applyEventMask(ControlState& target, const ControlState& source, std::uint16_t mask);

// Equal as rendered: positions and size within FLT_EPSILON, gain exactly,
// everything else but the interpolation length exactly.
bool controlStateEquals(const ControlState& a, const ControlState& b);

// True when every field, the interpolation length included, has its default.
bool isDefaultState(const ControlState& state);

// Summarises one setting that is meant to hold for the whole master: the
// event's single mask bit names it, its time is the earliest seen, its state
// holds the value over the default state, and `changed` says that a later
// event gave another value.
struct SummaryRecord {
    static constexpr std::uint64_t kNoTime = 0x7FFFFFFFFFFFFFFFull;

    InputControlEvent event;
    bool changed = false;

    void init(unsigned bit);
    void merge(const InputControlEvent& e);
    void reset(const InputControlEvent& e);
};

}  // namespace sphyr_storage
