/*
 * Checks how BaseEventHandler turns single parser calls into an InputControlEvent: a value is
 * mapped, clamped or converted, stored in event.state, and in many cases flagged by a bit in
 * event.fieldMask. The tests look at the result through the handler's public fields or through the
 * four callbacks given to its constructor. Event, duration, gain and importance live in the
 * handler and outlast a block, so the table tests build a new handler for each row. Where order
 * matters, calls run channel begin, block begin, values, block end, channel end. The last test
 * turns to ParserEventHandler, whose operations do nothing until overridden.
 */
#include "adm/BaseEventHandler.h"

#include "adm/HostValueMapping.h"
#include "adm/Timecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using sphyr_storage::InputControlEvent;
using sphyr_storage_adm::BaseEventHandler;
using sphyr_storage_adm::zoneIndexFromMask;
namespace mask = sphyr_storage;

namespace {

// Supplies callbacks that do nothing, so whatever a test reads from the handler was put there by
// the handler itself. Their order is channel begin, channel end, block begin, block end. The first
// and third share one signature, so swapping them still compiles.
BaseEventHandler makeHandler(double sampleRate = 48000.0) {
    return BaseEventHandler(
        sampleRate, [](std::string&, InputControlEvent&) {}, [](InputControlEvent&, const std::string&) {},
        [](std::string&, InputControlEvent&) {}, [](InputControlEvent&, std::uint64_t, const std::string&) {});
}

// The non-zero starting values matter later: gain 1 and importance 10 mean that neither a lone
// zero gain nor a lone zero importance can switch the event off.
TEST(BaseEventHandlerTest, StartsWithDefaultEventAndCarriedValues) {
    const BaseEventHandler handler = makeHandler(96000.0);
    const InputControlEvent defaults;
    EXPECT_EQ(handler.event.time, 0u);
    EXPECT_EQ(handler.event.fieldMask, 0);
    // Compared with a default-constructed event rather than a literal, so the test holds whatever
    // the default position is.
    EXPECT_EQ(handler.event.state.x, defaults.state.x);
    EXPECT_EQ(handler.event.state.active, 1);
    EXPECT_EQ(handler.duration, 0u);
    EXPECT_EQ(handler.gain, 1.0f);
    EXPECT_EQ(handler.importance, 10);
    EXPECT_EQ(handler.sampleRate, 96000.0);
}

TEST(BaseEventHandlerTest, MapsPositions) {
    enum Axis { X, Y, Z };
    struct Case {
        Axis axis;
        double input;
        float expected;
    };
    // The input -1000 is a marker that skips the clamp but not the mapping: X gives (-1000 + 1) /
    // 2 = -499.5, Y gives (1 + 1000) / 2 = 500.5, and Z stays -1000. Its neighbour -999 is an
    // ordinary value and clamps to 0 on X. 1e300 does not fit a float, yet must still end at 1.
    const Case cases[] = {
        {X, 1.0, 1.0f},        {X, -1.0, 0.0f},        {X, 0.0, 0.5f},       {X, 2.0, 1.0f},
        {X, -1000.0, -499.5f}, {X, -999.0, 0.0f},      {X, 1e300, 1.0f},     {Y, 1.0, 0.0f},
        {Y, -1.0, 1.0f},       {Y, 0.5, 0.25f},        {Y, -1000.0, 500.5f}, {Y, -7.0, 1.0f},
        {Z, -3.0, -1.0f},      {Z, -1000.0, -1000.0f}, {Z, 0.25, 0.25f},     {Z, 1.5, 1.0f},
    };
    for (const Case& c : cases) {
        BaseEventHandler handler = makeHandler();
        float* field = nullptr;
        std::uint16_t bit = 0;
        switch (c.axis) {
            case X:
                handler.onPositionX(c.input);
                field = &handler.event.state.x;
                bit = mask::kMaskX;
                break;
            case Y:
                handler.onPositionY(c.input);
                field = &handler.event.state.y;
                bit = mask::kMaskY;
                break;
            case Z:
                handler.onPositionZ(c.input);
                field = &handler.event.state.z;
                bit = mask::kMaskZ;
                break;
        }
        // Exact comparison works here because the expected values, such as 0.25 and -499.5, have
        // exact float representations.
        EXPECT_EQ(*field, c.expected) << "axis " << c.axis << " input " << c.input;
        // Comparing the whole mask, not just testing the bit, also proves that no other field was
        // flagged. This needs a handler without earlier calls, since bits add up.
        EXPECT_EQ(handler.event.fieldMask, bit) << "axis " << c.axis << " input " << c.input;
    }
}

TEST(BaseEventHandlerTest, ClampsSizeExceptMarker) {
    struct Case {
        double input;
        float expected;
    };
    // Size is clamped to 0..1 and is not rescaled. Only the exact marker -1000 passes through:
    // -999.9 is already treated as an ordinary negative size and gives 0.
    const Case cases[] = {{1.5, 1.0f},         {-0.2, 0.0f},   {0.3, 0.3f},   {1.0, 1.0f},
                          {-1000.0, -1000.0f}, {-999.9, 0.0f}, {1e300, 1.0f}, {-1e300, 0.0f}};
    for (const Case& c : cases) {
        BaseEventHandler handler = makeHandler();
        handler.onSize(c.input);
        EXPECT_EQ(handler.event.state.size, c.expected) << c.input;
        EXPECT_EQ(handler.event.fieldMask, mask::kMaskSize) << c.input;
    }
}

TEST(BaseEventHandlerTest, EachValueCallSetsOnlyItsOwnField) {
    struct Case {
        const char* name;
        std::function<void(BaseEventHandler&)> call;
        std::uint16_t expectedMask;
        std::function<bool(const InputControlEvent&)> holds;
    };
    // Channel lock is stored inverted: locking writes 0 to notChannelLocked, and unlocking writes
    // 1. Both settings of a flag raise its bit, so a reported false differs from a value that was
    // not reported. Gain, importance and rtime change the handler without raising a bit; rtime 1 s
    // at 48000 Hz still sets time to 48000.
    const Case cases[] = {
        {"elevation off", [](BaseEventHandler& h) { h.onElevation(false); }, mask::kMaskElevation,
         [](const InputControlEvent& e) { return e.state.elevation == 0; }},
        {"elevation on", [](BaseEventHandler& h) { h.onElevation(true); }, mask::kMaskElevation,
         [](const InputControlEvent& e) { return e.state.elevation == 1; }},
        {"channel lock", [](BaseEventHandler& h) { h.onChannelLock(true); }, mask::kMaskNotChannelLocked,
         [](const InputControlEvent& e) { return e.state.notChannelLocked == 0; }},
        {"no channel lock", [](BaseEventHandler& h) { h.onChannelLock(false); }, mask::kMaskNotChannelLocked,
         [](const InputControlEvent& e) { return e.state.notChannelLocked == 1; }},
        {"diffuse", [](BaseEventHandler& h) { h.onDiffuse(true); }, mask::kMaskDiffuse,
         [](const InputControlEvent& e) { return e.state.diffuse == 1; }},
        {"not diffuse", [](BaseEventHandler& h) { h.onDiffuse(false); }, mask::kMaskDiffuse,
         [](const InputControlEvent& e) { return e.state.diffuse == 0; }},
        {"gain sets no bit", [](BaseEventHandler& h) { h.onGain(0.5f); }, 0,
         [](const InputControlEvent& e) { return e.state.active == 1; }},
        {"importance sets no bit", [](BaseEventHandler& h) { h.onImportance(0); }, 0,
         [](const InputControlEvent& e) { return e.state.active == 1; }},
        {"interpolation length", [](BaseEventHandler& h) { h.onInterpolationLength(0.25); },
         mask::kMaskInterpolationLength,
         [](const InputControlEvent& e) { return e.state.interpolationLength == 12000; }},
        {"rtime sets no bit", [](BaseEventHandler& h) { h.onRtime("00:00:01.00000"); }, 0,
         [](const InputControlEvent& e) { return e.time == 48000; }},
    };
    for (const Case& c : cases) {
        BaseEventHandler handler = makeHandler();
        c.call(handler);
        EXPECT_EQ(handler.event.fieldMask, c.expectedMask) << c.name;
        EXPECT_TRUE(c.holds(handler.event)) << c.name;
    }
}

// The level is 20 * log10(gain), so 0.5 gives about -6.0206 dB and 10 gives 20 dB. A logarithm of
// a negative number or NaN would be NaN, but the handler has to report minus infinity for both, as
// it does for zero.
TEST(BaseEventHandlerTest, ConvertsGainToDecibels) {
    struct Case {
        float gain;
        float expectedDb;
    };
    const float minusInfinity = -std::numeric_limits<float>::infinity();
    const Case cases[] = {{1.0f, 0.0f},
                          {0.5f, -6.0206f},
                          {10.0f, 20.0f},
                          {0.0f, minusInfinity},
                          {-0.5f, minusInfinity},
                          {-0.0f, minusInfinity},
                          {std::numeric_limits<float>::quiet_NaN(), minusInfinity}};  // "nan" reads as a number
    for (const Case& c : cases) {
        BaseEventHandler handler = makeHandler();
        handler.onGain(c.gain);
        // NaN compares unequal even to itself, so EXPECT_EQ could not confirm that it was stored.
        if (!std::isnan(c.gain)) {
            EXPECT_EQ(handler.gain, c.gain);
        }
        // Infinity has to be matched exactly, since the difference of two equal infinities is NaN
        // and says nothing about closeness.
        if (std::isinf(c.expectedDb)) {
            EXPECT_EQ(handler.event.state.gainDb, c.expectedDb) << c.gain;
        } else {
            EXPECT_NEAR(handler.event.state.gainDb, c.expectedDb, 1e-4) << c.gain;
        }
    }
}

// Switching off takes a gain of exactly zero and an importance of exactly zero together. Either
// call may come last, so both have to check the pair using the value the other one stored.
TEST(BaseEventHandlerTest, SwitchesOffAtZeroGainAndZeroImportance) {
    struct Case {
        const char* name;
        std::function<void(BaseEventHandler&)> calls;
        bool switchedOff;
    };
    const Case cases[] = {
        {"importance 0 then gain 0", [](BaseEventHandler& h) { h.onImportance(0), h.onGain(0.0f); }, true},
        {"gain 0 then importance 0", [](BaseEventHandler& h) { h.onGain(0.0f), h.onImportance(0); }, true},
        {"importance 3 then gain 0", [](BaseEventHandler& h) { h.onImportance(3), h.onGain(0.0f); }, false},
        {"gain 0 alone (importance starts at 10)", [](BaseEventHandler& h) { h.onGain(0.0f); }, false},
        {"importance 0 at the initial gain", [](BaseEventHandler& h) { h.onImportance(0); }, false},
        {"negative gain does not switch off", [](BaseEventHandler& h) { h.onImportance(0), h.onGain(-1.0f); }, false},
        {"gain and importance carry to the next block",
         [](BaseEventHandler& h) {
             // The second block reports importance 0 but no gain. The stored 0.5 still counts, so
             // the event stays active.
             h.onGain(0.5f), h.onImportance(0), h.onBlockEnd("AB_1");
             h.onBlockBegin("ATU_1"), h.onImportance(0);
         },
         false},
        {"zero importance carries to the next channel",
         [](BaseEventHandler& h) {
             h.onImportance(0), h.onBlockEnd("AB_1"), h.onObjectChannelEnd("AB_1");
             // Importance 0 from the previous channel is still stored, so gain 0 alone completes
             // the pair in this one. Resetting importance at a channel or block boundary would
             // break this row.
             h.onObjectChannelBegin("ATU_2"), h.onBlockBegin("ATU_2"), h.onGain(0.0f);
         },
         true},
        {"zero gain carries to the next block",
         [](BaseEventHandler& h) {
             h.onGain(0.0f), h.onBlockEnd("AB_1");
             h.onBlockBegin("ATU_1"), h.onImportance(0);
         },
         true},
    };
    for (const Case& c : cases) {
        BaseEventHandler handler = makeHandler();
        c.calls(handler);
        EXPECT_EQ(handler.event.state.active, c.switchedOff ? 0 : 1) << c.name;
        // The state and the mask bit have to agree: active is 0 exactly when kMaskSwitchedOff is
        // set, so a consumer reading just the flagged fields sees the change.
        EXPECT_EQ((handler.event.fieldMask & mask::kMaskSwitchedOff) != 0, c.switchedOff) << c.name;
    }
}

TEST(BaseEventHandlerTest, ConvertsInterpolationLengthToSamples) {
    struct Case {
        const char* name;
        double seconds;
        double sampleRate;
        std::uint32_t expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Samples are seconds * sampleRate + 0.5, truncated. Results from 2^32 up to 2^64 wrap to
    // their low 32 bits: 4294968000 - 4294967296 = 704. Negative, non-finite and larger products
    // give 0 instead; 3.9e14 * 48000 is about 1.87e19, just above 2^64.
    const Case cases[] = {
        {"quarter second", 0.25, 48000.0, 12000},
        {"0.4992 + 0.5 truncates to 0", 0.0000104, 48000.0, 0},
        {"0.504 + 0.5 truncates to 1", 0.0000105, 48000.0, 1},
        {"one second at 96 kHz", 1.0, 96000.0, 96000},
        {"zero", 0.0, 48000.0, 0},
        {"2^32 keeps only the low 32 bits", 4294967296.0, 1.0, 0},
        {"2^32 + 704", 4294968000.0, 1.0, 704},
        {"negative", -0.25, 48000.0, 0},
        {"NaN", nan, 48000.0, 0},
        {"infinite", infinity, 48000.0, 0},
        {"minus infinite", -infinity, 48000.0, 0},
        {"2^64 samples or more", 3.9e14, 48000.0, 0},
        {"product overflows", 1e300, 1e300, 0},
    };
    for (const Case& c : cases) {
        BaseEventHandler handler = makeHandler(c.sampleRate);
        handler.onInterpolationLength(c.seconds);
        EXPECT_EQ(handler.event.state.interpolationLength, c.expected) << c.name;
        // The bit is raised even when the input is unusable and the length becomes 0.
        EXPECT_EQ(handler.event.fieldMask, mask::kMaskInterpolationLength) << c.name;
    }
}

TEST(BaseEventHandlerTest, MapsZoneIndexToMaskAndBack) {
    struct Case {
        std::uint32_t index;
        std::uint32_t mask;
    };
    // Indices 0 to 4 have their own masks, where 60 is 48 | 12 and 51 is 48 | 3. Index 5 and
    // anything above it give mask 0.
    const Case cases[] = {{0, 48}, {1, 12}, {2, 3}, {3, 60}, {4, 51}, {5, 0}, {6, 0}, {0xFFFFFFFF, 0}};
    for (const Case& c : cases) {
        BaseEventHandler handler = makeHandler();
        // Starting from a non-zero mask shows that the rows expecting 0 really overwrite the old
        // value.
        handler.event.state.zoneMask = 0xFF;
        handler.onZoneExclusion(c.index);
        EXPECT_EQ(handler.event.state.zoneMask, c.mask) << c.index;
        EXPECT_EQ(handler.event.fieldMask, mask::kMaskZoneMask) << c.index;
        // Larger indices share mask 0 with index 5, so the way back yields 5 and they cannot
        // round-trip.
        if (c.index <= 5) {
            EXPECT_EQ(zoneIndexFromMask(c.mask), static_cast<int>(c.index)) << c.index;
        }
    }
    // Masks outside the table also read as 5. 0x130 has the low byte 0x30, which is 48, so it
    // would give index 0 if the higher bits were ignored.
    for (std::uint32_t other : {0u, 15u, 63u, 1u, 0x130u}) EXPECT_EQ(zoneIndexFromMask(other), 5) << other;
}

TEST(BaseEventHandlerTest, PassesEventsAndTimesToCallbacks) {
    std::vector<std::string> calls;
    BaseEventHandler handler(
        48000.0,
        [&](std::string& uid, InputControlEvent& e) {
            calls.push_back("channelBegin " + uid + " mask " + std::to_string(e.fieldMask));
        },
        [&](InputControlEvent& e, const std::string& last) {
            calls.push_back("channelEnd " + last + " time " + std::to_string(e.time));
        },
        [&](std::string& uid, InputControlEvent& e) {
            calls.push_back("blockBegin " + uid);
            // The callback receives the handler's own event by reference, so this assignment
            // clears time, state and mask for the new block. Duration is held outside the event
            // and survives it.
            e = InputControlEvent();
        },
        [&](InputControlEvent& e, std::uint64_t duration, const std::string& id) {
            calls.push_back("blockEnd " + id + " time " + std::to_string(e.time) + " duration " +
                            std::to_string(duration) + " mask " + std::to_string(e.fieldMask));
        });
    handler.onObjectChannelBegin("ATU_00000003");
    handler.onBlockBegin("ATU_00000003");
    handler.onRtime("00:00:00.50000");
    handler.onDuration("00:00:01.00000");
    handler.onPositionX(0.0);
    handler.onBlockEnd("AB_00031001_00000001");
    handler.onBlockBegin("ATU_00000003");
    handler.onRtime("00:00:01.50000");
    handler.onBlockEnd("AB_00031001_00000002");
    handler.onObjectChannelEnd("AB_00031001_00000002");

    // Times are in samples at 48000 Hz: 0.5 s gives 24000 and 1.5 s gives 72000. The first block's
    // mask holds just the X bit, as rtime and duration raise none. The channel end still sees
    // 72000 because ending a block leaves the event as it was.
    const std::vector<std::string> expected = {
        "channelBegin ATU_00000003 mask 0",
        "blockBegin ATU_00000003",
        "blockEnd AB_00031001_00000001 time 24000 duration 48000 mask 1",
        "blockBegin ATU_00000003",
        "blockEnd AB_00031001_00000002 time 72000 duration 48000 mask 0",  // duration carried over
        "channelEnd AB_00031001_00000002 time 72000",
    };
    EXPECT_EQ(calls, expected);
}

// The handler resets nothing itself: a block that reports no value keeps the
// event, duration, gain and importance that earlier blocks and channels left.
TEST(BaseEventHandlerTest, KeepsEarlierValuesWhenCallbacksResetNothing) {
    // Holds the event by value, because the callback gets a reference to an event that later calls
    // go on changing.
    struct Seen {
        InputControlEvent event;
        std::uint64_t duration;
    };
    std::vector<Seen> seen;
    BaseEventHandler handler(
        48000.0, [](std::string&, InputControlEvent&) {}, [](InputControlEvent&, const std::string&) {},
        [](std::string&, InputControlEvent&) {},
        [&](InputControlEvent& e, std::uint64_t duration, const std::string&) {
            seen.push_back({e, duration});
        });
    handler.onObjectChannelBegin("ATU_1");
    handler.onBlockBegin("ATU_1");
    handler.onRtime("00:00:01.00000");
    handler.onDuration("00:00:02.00000");
    handler.onPositionX(1.0);
    handler.onZoneExclusion(3);
    handler.onGain(0.5f);
    handler.onImportance(4);
    handler.onBlockEnd("AB_1");
    handler.onObjectChannelEnd("AB_1");
    handler.onObjectChannelBegin("ATU_2");
    handler.onBlockBegin("ATU_2");
    handler.onPositionY(1.0);
    handler.onBlockEnd("AB_2");

    ASSERT_EQ(seen.size(), 2u);
    const InputControlEvent& second = seen[1].event;
    EXPECT_EQ(second.time, 48000u);
    EXPECT_EQ(seen[1].duration, 96000u);
    // X and the zone mask come from the first channel's block and Y from the second, so bits
    // gather across both boundaries until a callback clears the event.
    EXPECT_EQ(second.fieldMask, mask::kMaskX | mask::kMaskY | mask::kMaskZoneMask);
    EXPECT_EQ(second.state.x, 1.0f);
    EXPECT_EQ(second.state.y, 0.0f);
    EXPECT_EQ(second.state.zoneMask, 60u);
    EXPECT_NEAR(second.state.gainDb, -6.0206f, 1e-4);
    EXPECT_EQ(handler.gain, 0.5f);
    EXPECT_EQ(handler.importance, 4);
}

TEST(BaseEventHandlerTest, EmptyTimecodesGiveZero) {
    BaseEventHandler handler = makeHandler();
    // The non-zero start values prove that an empty text writes 0 rather than leaving the field
    // alone.
    handler.event.time = 5;
    handler.duration = 5;
    handler.onRtime("");
    handler.onDuration("");
    EXPECT_EQ(handler.event.time, 0u);
    EXPECT_EQ(handler.duration, 0u);
}

// In validation mode the parser reads a duration once and hands over its
// seconds; the block's length in samples is the one its text gives.
TEST(BaseEventHandlerTest, AParsedDurationGivesTheSamplesOfItsText) {
    // The texts include lengths that are not whole samples at 48000 Hz: 0.00001 s is 0.48 samples,
    // and 3723.45678 s is 178725925.44. Both routes therefore have to round alike.
    for (const char* text : {"", "00:00:00.00001", "00:00:02.00000", "01:02:03.45678"}) {
        BaseEventHandler fromText = makeHandler();
        BaseEventHandler fromSeconds = makeHandler();
        fromText.onDuration(text);
        fromSeconds.onParsedDuration(text, sphyr_storage_adm::timecodeToSeconds(text));
        EXPECT_EQ(fromSeconds.duration, fromText.duration) << text;
    }
}

TEST(BaseEventHandlerTest, EmptyCallbackThrows) {
    // A null callback becomes an empty std::function, which the constructor accepts. The exception
    // comes with the first call that needs it, so all four have to be set before the handler is
    // driven.
    BaseEventHandler handler(48000.0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_THROW(handler.onObjectChannelBegin("ATU_1"), std::bad_function_call);
    EXPECT_THROW(handler.onBlockBegin("ATU_1"), std::bad_function_call);
    EXPECT_THROW(handler.onBlockEnd("AB_1"), std::bad_function_call);
    EXPECT_THROW(handler.onObjectChannelEnd("AB_1"), std::bad_function_call);
}

// A handler that overrides one operation sees only that one: every default
// operation, even with input no handler would accept, leaves it untouched.
TEST(ParserEventHandlerTest, DefaultOperationsLeaveAHandlerUntouched) {
    struct BlockCounter : sphyr_storage_adm::ParserEventHandler {
        void onBlockEnd(const std::string& blockId) override { blocks.push_back(blockId); }
        std::vector<std::string> blocks;
    } counter;
    // Calls go through the base reference, as a caller that knows just the interface would make
    // them, so onBlockEnd reaches the override by virtual dispatch.
    sphyr_storage_adm::ParserEventHandler& handler = counter;
    handler.onObjectChannelBegin("ATU_1");
    handler.onBlockBegin("ATU_1");
    handler.onRtime("not a timecode");
    handler.onDuration("");
    handler.onPositionX(std::numeric_limits<double>::quiet_NaN());
    handler.onPositionY(-1000.0);
    handler.onPositionZ(1e300);
    handler.onSize(-1.0);
    handler.onElevation(false);
    handler.onChannelLock(true);
    handler.onZoneExclusion(0xFFFFFFFF);
    handler.onDiffuse(true);
    handler.onGain(0.0f);
    handler.onImportance(-1);
    handler.onInterpolationLength(-1.0);
    handler.onBlockEnd("AB_1");
    handler.onObjectChannelEnd("AB_1");
    // One entry shows that the override ran once and that no default operation forwarded to it. An
    // exception from any call above would also have failed the test.
    EXPECT_EQ(counter.blocks, std::vector<std::string>{"AB_1"});
}

}  // namespace
