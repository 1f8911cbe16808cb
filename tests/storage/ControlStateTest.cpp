/*
 * Checks the control-state helpers with tables of cases: which fields a mask copies, when two
 * states count as equal, and how a summary record gathers one setting over a run of events. A
 * table row holds a lambda that edits a default state, and a loop below it compares the outcome
 * with the helper's answer. The summary tests first call init with a bit number, then feed events
 * through merge or reset, and look at the stored time, value and changed flag after those calls.
 */
#include "storage/ControlState.h"

#include "ControlEventTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace sphyr_storage;
using sphyr_test::identicalStates;

namespace {

// A state with every field away from its default.
ControlState distinctState() {
    // The values matter only in being unlike the defaults: a field that kept its default here
    // would hide a missing copy in the mask test.
    ControlState s;
    s.x = 0.1f;
    s.y = 0.2f;
    s.z = 0.3f;
    s.elevation = 0;
    s.zoneMask = 7;
    s.diffuse = 1;
    s.size = 0.4f;
    s.notChannelLocked = 0;
    s.headTrackMode = 1;
    s.binauralRenderMode = 2;
    s.active = 0;
    s.interpolationLength = 480;
    s.trimBypass = 1;
    s.gainDb = -6.0f;
    return s;
}

// Target and expected state both start from the defaults, and the row's lambda makes by hand the
// edits that applyEventMask should make. A field left out and a field copied by mistake therefore
// both fail.
TEST(ApplyEventMask, CopiesExactlyTheMaskedFields) {
    const ControlState source = distinctState();
    struct Case {
        std::uint16_t mask;
        std::function<void(ControlState&)> expectCopied;
    };
    // The bits for y, z and elevation also carry active, while the x bit 0x0001 does not. Bits
    // 0x0200, 0x4000 and 0x8000 copy nothing on their own. The last mask, 0x7DFF, leaves out only
    // 0x0200 and 0x8000 and must copy the whole state.
    const Case cases[] = {
        {0x0001, [&](ControlState& s) { s.x = source.x; }},
        {0x0002, [&](ControlState& s) { s.y = source.y, s.active = source.active; }},
        {0x0004, [&](ControlState& s) { s.z = source.z, s.active = source.active; }},
        {0x0008, [&](ControlState& s) { s.elevation = source.elevation, s.active = source.active; }},
        {0x0010, [&](ControlState& s) { s.notChannelLocked = source.notChannelLocked; }},
        {0x0020, [&](ControlState& s) { s.headTrackMode = source.headTrackMode; }},
        {0x0040, [&](ControlState& s) { s.binauralRenderMode = source.binauralRenderMode; }},
        {0x0080, [&](ControlState& s) { s.zoneMask = source.zoneMask; }},
        {0x0100, [&](ControlState& s) { s.size = source.size; }},
        {0x0200, [](ControlState&) {}},
        {0x0400, [&](ControlState& s) { s.diffuse = source.diffuse; }},
        {0x0800, [&](ControlState& s) { s.interpolationLength = source.interpolationLength; }},
        {0x1000, [&](ControlState& s) { s.trimBypass = source.trimBypass; }},
        {0x2000, [&](ControlState& s) { s.gainDb = source.gainDb; }},
        {0x4000, [](ControlState&) {}},
        {0x8000, [](ControlState&) {}},
        {0x7DFF, [&](ControlState& s) { s = source; }},
    };
    for (const Case& c : cases) {
        ControlState target;
        applyEventMask(target, source, c.mask);
        ControlState expected;
        c.expectCopied(expected);
        // identicalStates is needed here because controlStateEquals ignores the interpolation
        // length, so the 0x0800 row would pass with it even if nothing were copied.
        EXPECT_TRUE(identicalStates(target, expected)) << "mask 0x" << std::hex << c.mask;
    }
}

TEST(ControlStateEquals, ComparesAsRendered) {
    // About 1.19e-7. Floats just above 0.5, the default x, are epsilon / 2 apart, so the first x
    // row moves by one float step and the second by four.
    const float epsilon = std::numeric_limits<float>::epsilon();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float minusInfinity = -std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void(ControlState&)> change;
        bool equal;
    };
    // Positions have a tolerance, but gain has none: even 1e-30 makes the states differ. Minus
    // zero still matches because floating-point comparison treats both zeros as equal.
    const Case cases[] = {
        {"identical", [](ControlState&) {}, true},
        {"x within epsilon", [&](ControlState& s) { s.x += epsilon / 2; }, true},
        {"x beyond epsilon", [&](ControlState& s) { s.x += 2 * epsilon; }, false},
        {"y beyond epsilon", [](ControlState& s) { s.y = 0.5001f; }, false},
        {"z within epsilon", [&](ControlState& s) { s.z = epsilon / 2; }, true},
        {"z beyond epsilon", [](ControlState& s) { s.z = 1e-3f; }, false},
        {"size beyond epsilon", [](ControlState& s) { s.size = 1e-3f; }, false},
        {"interpolation length ignored", [](ControlState& s) { s.interpolationLength = 99; }, true},
        {"gain tiny difference", [](ControlState& s) { s.gainDb = 1e-30f; }, false},
        {"minus zero gain", [](ControlState& s) { s.gainDb = -0.0f; }, true},
        {"active", [](ControlState& s) { s.active = 0; }, false},
        {"zone mask", [](ControlState& s) { s.zoneMask = 1; }, false},
        {"elevation", [](ControlState& s) { s.elevation = 0; }, false},
        {"diffuse", [](ControlState& s) { s.diffuse = 1; }, false},
        {"channel lock", [](ControlState& s) { s.notChannelLocked = 0; }, false},
        {"head tracking", [](ControlState& s) { s.headTrackMode = 0; }, false},
        {"binaural mode", [](ControlState& s) { s.binauralRenderMode = 1; }, false},
        {"trim bypass", [](ControlState& s) { s.trimBypass = 1; }, false},
    };
    for (const Case& c : cases) {
        ControlState changed;
        c.change(changed);
        EXPECT_EQ(controlStateEquals(ControlState(), changed), c.equal) << c.name;
        // The swapped call catches a comparison that treats its two arguments differently.
        EXPECT_EQ(controlStateEquals(changed, ControlState()), c.equal) << c.name << " (swapped)";
    }

    ControlState silent;
    // Infinity minus infinity is NaN, so a gain check based on a difference would make a silent
    // state unequal to itself.
    silent.gainDb = minusInfinity;
    EXPECT_TRUE(controlStateEquals(silent, silent)) << "minus infinity equals itself";
    ControlState undefined;
    undefined.gainDb = nan;
    EXPECT_FALSE(controlStateEquals(undefined, undefined)) << "a NaN gain is never equal";
    // Back to the defaults first; otherwise the NaN gain would already make the states unequal and
    // the x check would show nothing.
    undefined = ControlState();
    undefined.x = nan;
    EXPECT_FALSE(controlStateEquals(undefined, undefined)) << "a NaN position is never equal";
}

// isDefaultState is stricter than controlStateEquals: an interpolation length of 1 is enough to
// make a state non-default, although the equality test ignores that field.
TEST(ControlStateEquals, DefaultStateTestIncludesInterpolationLength) {
    EXPECT_TRUE(isDefaultState(ControlState()));
    ControlState nearly;
    nearly.x = 0.5f + std::numeric_limits<float>::epsilon() / 4;
    nearly.gainDb = -0.0f;
    EXPECT_TRUE(isDefaultState(nearly));
    ControlState ramped;
    ramped.interpolationLength = 1;
    EXPECT_FALSE(isDefaultState(ramped));
    EXPECT_FALSE(isDefaultState(distinctState()));
}

TEST(SummaryRecord, StartsUnseenWithOneBitOverTheDefaultState) {
    SummaryRecord record;
    // The argument is a bit number, not a mask: bit 5 gives 1 << 5 = 0x0020, the head tracking
    // bit.
    record.init(5);
    // The largest signed 64-bit value stands for no event yet, so an event with an ordinary time
    // counts as earlier and supplies the first value.
    EXPECT_EQ(record.event.time, 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(record.event.fieldMask, 0x0020);
    EXPECT_EQ(record.event.objectId, 0u);
    EXPECT_TRUE(identicalStates(record.event.state, ControlState()));
    EXPECT_FALSE(record.changed);
}

TEST(SummaryRecord, ChangedOnlyWhenALaterEventGivesAnotherValue) {
    struct Step {
        std::uint64_t time;
        std::uint16_t mask;
        std::int32_t headTrackMode;
        std::uint64_t expectedTime;
        std::int32_t expectedValue;
        bool expectedChanged;
    };
    // At time 5 the value goes from 1 to 0 without setting changed, because an earlier event only
    // moves the starting point. At time 30 the value 1 differs from the held 0 and sets the flag.
    // At time 40 the value matches again, but the flag is not cleared.
    const Step steps[] = {
        {10, 0x0020, 1, 10, 1, false},  // first seen
        {20, 0x0020, 1, 10, 1, false},  // same value later
        {15, 0x0001, 0, 10, 1, false},  // event without the setting's bit
        {5, 0x0020, 0, 5, 0, false},    // an earlier event replaces the value
        {30, 0x0020, 1, 5, 0, true},    // another value later
        {40, 0x0020, 0, 5, 0, true},    // stays changed
    };
    // One record runs through the whole table, so each expected row depends on the rows before it,
    // and their order matters.
    SummaryRecord record;
    record.init(5);
    for (const Step& step : steps) {
        InputControlEvent event;
        event.time = step.time;
        event.fieldMask = step.mask;
        event.state.headTrackMode = step.headTrackMode;
        event.state.x = 0.9f;  // other fields never enter the summary
        record.merge(event);
        EXPECT_EQ(record.event.time, step.expectedTime) << "after time " << step.time;
        EXPECT_EQ(record.event.state.headTrackMode, step.expectedValue) << "after time " << step.time;
        EXPECT_EQ(record.changed, step.expectedChanged) << "after time " << step.time;
        EXPECT_EQ(record.event.state.x, 0.5f);
    }
}

TEST(SummaryRecord, AnotherValueAtTheSameTimeIsAChange) {
    SummaryRecord record;
    record.init(6);
    InputControlEvent event;
    event.time = 10;
    event.fieldMask = kMaskBinauralRenderMode;
    event.state.binauralRenderMode = 1;
    record.merge(event);
    event.state.binauralRenderMode = 2;
    // The second event has the same time 10, so it is not earlier and cannot replace the held 1,
    // but its value 2 still marks the record as changed.
    record.merge(event);
    EXPECT_TRUE(record.changed);
    EXPECT_EQ(record.event.state.binauralRenderMode, 1) << "only an earlier event replaces the value";
}

TEST(SummaryRecord, ResetTakesTheValueAndForgetsTimeAndChange) {
    SummaryRecord record;
    // Bit 12 is 0x1000, the trim bypass bit.
    record.init(12);
    InputControlEvent event;
    event.time = 10;
    event.fieldMask = kMaskTrimBypass;
    record.merge(event);
    event.time = 20;
    event.state.trimBypass = 1;
    record.merge(event);
    // Stops the test here if the flag is not set, since the reset checks below mean something only
    // for a changed record.
    ASSERT_TRUE(record.changed);

    // It carries a different trimBypass but only the x bit, so a reset that ignored the mask would
    // show up as a cleared flag.
    InputControlEvent unrelated = event;
    unrelated.fieldMask = kMaskX;
    unrelated.state.trimBypass = 0;
    record.reset(unrelated);
    EXPECT_TRUE(record.changed) << "an event without the bit leaves the record alone";

    record.reset(event);
    EXPECT_FALSE(record.changed);
    // The time goes back to the unseen marker and does not take the event's 20, while the value 1
    // is kept.
    EXPECT_EQ(record.event.time, SummaryRecord::kNoTime);
    EXPECT_EQ(record.event.state.trimBypass, 1);
}

}  // namespace
