/*
 * Checks a time-ordered stream of events in which a field mask says what each event sets.
 * insertEvent merges events of equal time, drops repeats and remembers the last trailing repeat as
 * a pending hold until a change arrives. stateAt combines the masked fields up to a time and moves
 * the cursor to the first event at or after it, which currentEvent, advance and eraseCurrent then
 * work on. Static controls rewrite the whole stream. Random edits compare stateAt with a plain
 * replay, because states it remembers from earlier queries must not go stale.
 */
#include "storage/ObjectControlStream.h"

#include "ControlEventTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <vector>

using namespace sphyr_storage;
using sphyr_test::fullEvent;
using sphyr_test::identicalStates;
using sphyr_test::maskedEvent;
using sphyr_test::storedEvents;
using sphyr_test::storedTimes;

namespace {

using Times = std::vector<std::uint64_t>;

ControlState withX(float x) {
    ControlState state;
    state.x = x;
    return state;
}

ControlState withSize(float size) {
    ControlState state;
    state.size = size;
    return state;
}

// One event at 40 collects fields from several inserts. New data overwrites the fields in its
// mask, while a restore may only add fields that are still unset. The mask grows from x to x and
// size (0x0101), then to 0x2101 with the gain.
TEST(ObjectControlStream, SameTimeEventsMergeAndARestoreLosesToStoredValues) {
    ObjectControlStream stream(false);
    ControlState state;
    state.x = 0.2f;
    stream.insertEvent(maskedEvent(40, kMaskX, state), ObjectControlStream::kNewData);
    state.size = 0.3f;
    // x is outside the next mask, so this 0.7 must not reach the stored event, which keeps 0.2.
    state.x = 0.7f;
    stream.insertEvent(maskedEvent(40, kMaskSize, state), ObjectControlStream::kNewData);

    auto events = storedEvents(stream);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].fieldMask, 0x0101);
    EXPECT_FLOAT_EQ(events[0].state.x, 0.2f);
    EXPECT_FLOAT_EQ(events[0].state.size, 0.3f);

    state = ControlState();
    state.x = 0.9f;
    state.gainDb = -3.0f;
    stream.insertEvent(maskedEvent(40, kMaskX | kMaskGainDb, state), ObjectControlStream::kRestore);
    events = storedEvents(stream);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FLOAT_EQ(events[0].state.x, 0.2f) << "the stored value wins over a restore";
    EXPECT_FLOAT_EQ(events[0].state.size, 0.3f);
    EXPECT_FLOAT_EQ(events[0].state.gainDb, -3.0f) << "a restore fills what the stored event lacks";
    EXPECT_EQ(events[0].fieldMask, 0x2101);

    stream.insertEvent(maskedEvent(40, kMaskX, withX(0.6f)), ObjectControlStream::kNewData);
    EXPECT_FLOAT_EQ(storedEvents(stream)[0].state.x, 0.6f) << "new data wins over the stored value";
}

// The events at 100 and 200 repeat the one at 0 and are not stored. Only the latest of them is
// remembered, and the change at 300 stores it as a hold point at 200, marking how long 0.2 lasted.
TEST(ObjectControlStream, TrailingRepeatsBecomeAHoldPointBeforeTheNextChange) {
    ObjectControlStream stream(false);
    for (std::uint64_t time : {0u, 100u, 200u})
        stream.insertEvent(fullEvent(time, 0.2f), ObjectControlStream::kNewData);
    EXPECT_EQ(storedTimes(stream), (Times{0}));

    // This one insert adds two events: the pending hold at 200 and the change itself.
    stream.insertEvent(fullEvent(300, 0.8f), ObjectControlStream::kNewData);
    const auto events = storedEvents(stream);
    ASSERT_EQ(storedTimes(stream), (Times{0, 200, 300}));
    EXPECT_EQ(events[0].holdPoint, 0);
    EXPECT_EQ(events[1].holdPoint, 1);
    EXPECT_FLOAT_EQ(events[1].state.x, 0.2f);
    EXPECT_EQ(events[2].holdPoint, 0);
    EXPECT_FLOAT_EQ(events[2].state.x, 0.8f);

    // The hold was used up: a later change adds no second one.
    stream.insertEvent(fullEvent(400, 0.1f), ObjectControlStream::kNewData);
    EXPECT_EQ(storedTimes(stream), (Times{0, 200, 300, 400}));
}

// The pairs are inserted in the order listed, not by time. A repeat is judged against both
// neighbours: equal to the next event it adds nothing, but before a different one it is kept as a
// hold point. In the first case 50 lies between equal events at 0 and 100 and is dropped; in the
// third, 150 takes over from 100. A change inserted before a pending hold makes that hold
// obsolete, so 300 brings back nothing at 100.
TEST(ObjectControlStream, RepeatsInsideTheStreamAreDroppedOrKeptAsHoldPoints) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint64_t, float>> inserts;  // time, x; full-state events
        Times expectedTimes;
        std::vector<int> expectedHoldPoints;
    };
    const Case cases[] = {
        {"repeat between equal neighbours is dropped",
         {{0, 0.2f}, {100, 0.2f}, {200, 0.8f}, {50, 0.2f}},
         {0, 100, 200},
         {0, 1, 0}},
        {"repeat before a change is a hold point", {{0, 0.2f}, {200, 0.8f}, {100, 0.2f}}, {0, 100, 200}, {0, 1, 0}},
        {"a later hold point replaces an earlier one",
         {{0, 0.2f}, {200, 0.8f}, {100, 0.2f}, {150, 0.2f}},
         {0, 150, 200},
         {0, 1, 0}},
        {"repeat equal to the next event merges into it",
         {{0, 0.2f}, {200, 0.2f}, {300, 0.7f}, {100, 0.2f}},
         {0, 200, 300},
         {0, 1, 0}},
        {"a change before the pending hold forgets it",
         {{0, 0.2f}, {100, 0.2f}, {50, 0.8f}, {300, 0.1f}},
         {0, 50, 300},
         {0, 0, 0}},
        {"an earlier trailing repeat leaves the later pending hold",
         {{0, 0.2f}, {200, 0.2f}, {100, 0.2f}, {300, 0.8f}},
         {0, 200, 300},
         {0, 1, 0}},
    };
    for (const Case& c : cases) {
        ObjectControlStream stream(false);
        for (const auto& insert : c.inserts)
            stream.insertEvent(fullEvent(insert.first, insert.second), ObjectControlStream::kNewData);
        EXPECT_EQ(storedTimes(stream), c.expectedTimes) << c.name;
        std::vector<int> holdPoints;
        for (const auto& event : storedEvents(stream)) holdPoints.push_back(event.holdPoint);
        EXPECT_EQ(holdPoints, c.expectedHoldPoints) << c.name;
    }
}

// A differing ramp alone does not stop an event from being a repeat. The dropped repeat at 100
// still leaves its trace: the earlier ramp ends no later than the repeat plus its own ramp. So 500
// becomes 100 + 50 = 150, while 500 against 100 + 450 = 550 stays 500.
TEST(ObjectControlStream, ARepeatShortensTheRampOfItsPredecessor) {
    struct Case {
        std::uint32_t previousRamp;
        std::uint32_t repeatRamp;
        std::uint32_t expectedRamp;
    };
    const Case cases[] = {
        {500, 50, 150},                    // 0 + 500 ends after 100 + 50
        {100, 0, 100},                     // ends exactly at the repeat
        {80, 0, 80},                       // ends before it
        {500, 400, 500}, {500, 450, 500},  // the repeat's ramp ends later: never lengthened
    };
    for (const Case& c : cases) {
        ObjectControlStream stream(false);
        InputControlEvent first = fullEvent(0, 0.3f);
        first.state.interpolationLength = c.previousRamp;
        stream.insertEvent(first, ObjectControlStream::kNewData);
        InputControlEvent repeat = fullEvent(100, 0.3f);
        repeat.state.interpolationLength = c.repeatRamp;
        stream.insertEvent(repeat, ObjectControlStream::kNewData);
        const auto events = storedEvents(stream);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].state.interpolationLength, c.expectedRamp) << c.previousRamp << "/" << c.repeatRamp;
    }
}

// Size 0.04 or more turns diffuse on, 0.02 or less turns it off, and between them the value in
// force is kept. That is why 0.03 gives 0 at the start but 1 after 0.05 in the full-state case.
TEST(ObjectControlStream, SizeDrivesDiffuseWithHysteresis) {
    struct Case {
        const char* name;
        std::uint16_t mask;
        std::vector<float> sizes;
        std::vector<std::uint8_t> storedDiffuse;
        std::vector<std::uint16_t> storedMasks;
        // The value from stateAt can differ from the last stored one. In the size-only case 0.05
        // adds the diffuse bit (0x0500), but 0.03 and 0.01 are stored without it, so their 0 has
        // no effect and the 1 stays in force.
        std::uint8_t diffuseInForce;
    };
    const Case cases[] = {
        {"full-state events",
         kMaskFullState,
         {0.03f, 0.05f, 0.03f, 0.01f},
         {0, 1, 1, 0},
         {0x7DFF, 0x7DFF, 0x7DFF, 0x7DFF},
         0},
        {"size-only events",
         kMaskSize,
         {0.03f, 0.05f, 0.03f, 0.01f},
         {0, 1, 0, 0},
         {0x0100, 0x0500, 0x0100, 0x0100},
         1},
        {"thresholds are inclusive", kMaskFullState, {0.04f, 0.02f}, {1, 0}, {0x7DFF, 0x7DFF}, 0},
    };
    for (const Case& c : cases) {
        ObjectControlStream stream(true);
        // The events are 100 apart, so the query at 1000 lies after the last of them.
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            stream.insertEvent(maskedEvent(100 * i, c.mask, withSize(c.sizes[i])), ObjectControlStream::kNewData);
        const auto events = storedEvents(stream);
        ASSERT_EQ(events.size(), c.sizes.size()) << c.name;
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].state.diffuse, c.storedDiffuse[i]) << c.name << " event " << i;
            EXPECT_EQ(events[i].fieldMask, c.storedMasks[i]) << c.name << " event " << i;
        }
        ControlState state;
        stream.stateAt(1000, state);
        EXPECT_EQ(state.diffuse, c.diffuseInForce) << c.name;
    }

    ObjectControlStream plain(false);
    plain.insertEvent(maskedEvent(0, kMaskFullState, withSize(0.5f)), ObjectControlStream::kNewData);
    EXPECT_EQ(storedEvents(plain)[0].state.diffuse, 0) << "without the flag size leaves diffuse alone";
}

// Diffuse derived from size has to be settled before events are compared or merged. Otherwise a
// size-only event, whose own diffuse is 0, would look different from a stored event with diffuse
// 1.
TEST(ObjectControlStream, SizeDrivenDiffuseTakesPartInRepeatsAndRestores) {
    struct Insert {
        std::uint64_t time;
        std::uint16_t mask;
        float size;
        float x;
        std::uint8_t diffuse;
        // Holds kNewData or kRestore and is passed to insertEvent unchanged.
        std::uint32_t mode;
    };
    struct Case {
        const char* name;
        std::vector<Insert> inserts;
        Times expectedTimes;
        std::vector<std::uint8_t> expectedDiffuse;
        std::vector<std::uint16_t> expectedMasks;
        std::vector<int> expectedHoldPoints;
    };
    constexpr std::uint32_t kNew = ObjectControlStream::kNewData;
    constexpr std::uint32_t kRestore = ObjectControlStream::kRestore;
    // In the second case 0.05 at 0 turns diffuse on and 0.03 keeps it on, so the event at 200 is a
    // hold point with diffuse 1. The size-only repeat at 100 equals it and merges. In the third,
    // the stored size 0.03 beats the restore's 0.05; with diffuse off before it the result is 0,
    // even though the restore brought a 1 of its own.
    const Case cases[] = {
        {"a size-only repeat of a diffuse event is dropped",
         {{0, kMaskFullState, 0.05f, 0.5f, 0, kNew}, {100, kMaskSize, 0.05f, 0.5f, 0, kNew}},
         {0},
         {1},
         {kMaskFullState},
         {0}},
        {"a size-only repeat before an equal hold point merges into it",
         {{0, kMaskFullState, 0.05f, 0.5f, 0, kNew},
          {50, kMaskFullState, 0.03f, 0.5f, 0, kNew},
          {300, kMaskFullState, 0.03f, 0.9f, 0, kNew},
          {200, kMaskFullState, 0.03f, 0.5f, 0, kNew},
          {100, kMaskSize, 0.03f, 0.5f, 0, kNew}},
         {0, 50, 200, 300},
         {1, 1, 1, 1},
         {kMaskFullState, kMaskFullState, kMaskFullState, kMaskFullState},
         {0, 0, 1, 0}},
        {"a restore takes the diffuse that the stored size gives",
         {{0, kMaskFullState, 0.01f, 0.5f, 0, kNew},
          {100, kMaskSize, 0.03f, 0.5f, 0, kNew},
          {100, kMaskFullState, 0.05f, 0.5f, 1, kRestore}},
         {0, 100},
         {0, 0},
         {kMaskFullState, kMaskFullState},
         {0, 0}},
        {"a restore's own size does not add the diffuse bit",
         {{0, kMaskFullState, 0.01f, 0.5f, 0, kNew},
          {100, kMaskSize, 0.03f, 0.5f, 0, kNew},
          {100, kMaskSize, 0.05f, 0.5f, 0, kRestore}},
         {0, 100},
         {0, 0},
         {kMaskFullState, kMaskSize},
         {0, 0}},
    };
    for (const Case& c : cases) {
        ObjectControlStream stream(true);
        for (const Insert& insert : c.inserts) {
            ControlState state = withSize(insert.size);
            state.x = insert.x;
            state.diffuse = insert.diffuse;
            stream.insertEvent(maskedEvent(insert.time, insert.mask, state), insert.mode);
        }
        EXPECT_EQ(storedTimes(stream), c.expectedTimes) << c.name;
        std::vector<std::uint8_t> diffuse;
        std::vector<std::uint16_t> masks;
        std::vector<int> holdPoints;
        for (const auto& event : storedEvents(stream)) {
            diffuse.push_back(event.state.diffuse);
            masks.push_back(event.fieldMask);
            holdPoints.push_back(event.holdPoint);
        }
        EXPECT_EQ(diffuse, c.expectedDiffuse) << c.name;
        EXPECT_EQ(masks, c.expectedMasks) << c.name;
        EXPECT_EQ(holdPoints, c.expectedHoldPoints) << c.name;
    }
}

// No single event here holds the complete state, so each field has to come from the latest event
// whose mask names it. Fields that no event names keep their defaults.
TEST(ObjectControlStream, StateAtCombinesTheLatestValueOfEveryField) {
    ObjectControlStream stream(false);
    ControlState state;
    state.x = 0.1f;
    stream.insertEvent(maskedEvent(100, kMaskX, state), ObjectControlStream::kNewData);
    state.y = 0.9f;
    // The y bit carries active with it, so active is 0 from 200 on. The later x event with active
    // 1 does not change that.
    state.active = 0;
    stream.insertEvent(maskedEvent(200, kMaskY, state), ObjectControlStream::kNewData);
    state = ControlState();
    state.gainDb = -12.0f;
    state.x = 0.7f;  // not in the mask
    stream.insertEvent(maskedEvent(300, kMaskGainDb, state), ObjectControlStream::kNewData);
    state = ControlState();
    state.x = 0.4f;
    state.active = 1;  // x does not carry active
    stream.insertEvent(maskedEvent(400, kMaskX, state), ObjectControlStream::kNewData);

    struct Case {
        std::uint64_t time;
        float x, y, gainDb;
        std::uint8_t active;
        bool cursorValid;
        std::uint64_t cursorTime;
    };
    const Case cases[] = {
        {0, 0.5f, 0.5f, 0.0f, 1, true, 100},    // before the first event: defaults, cursor on the first
        {100, 0.1f, 0.5f, 0.0f, 1, true, 100},  // an event at exactly the time counts
        {250, 0.1f, 0.9f, 0.0f, 0, true, 300},  {300, 0.1f, 0.9f, -12.0f, 0, true, 300},
        {999, 0.4f, 0.9f, -12.0f, 0, false, 0},
    };
    for (const Case& c : cases) {
        // state is reused between queries and still holds x 0.4 on the first one. The expected 0.5
        // shows that stateAt starts from defaults instead of adding to what it is given.
        stream.stateAt(c.time, state);
        EXPECT_FLOAT_EQ(state.x, c.x) << "at " << c.time;
        EXPECT_FLOAT_EQ(state.y, c.y) << "at " << c.time;
        EXPECT_FLOAT_EQ(state.gainDb, c.gainDb) << "at " << c.time;
        EXPECT_EQ(state.active, c.active) << "at " << c.time;
        EXPECT_EQ(state.zoneMask, 0u);
        EXPECT_EQ(state.headTrackMode, -1);
        std::uint64_t cursorTime = 0;
        // The cursor lands on the first event at or after the queried time: 250 gives 300, and 999
        // leaves it past the end, where currentTime returns false.
        EXPECT_EQ(stream.currentTime(cursorTime), c.cursorValid) << "at " << c.time;
        if (c.cursorValid) {
            EXPECT_EQ(cursorTime, c.cursorTime) << "at " << c.time;
        }
    }
}

// The state in force at time, applying every stored event up to it in order.
ControlState replayedState(const std::vector<InputControlEvent>& events, std::uint64_t time) {
    // Serves as the reference for stateAt: it starts from the defaults and remembers nothing
    // between calls, so it cannot be stale. It relies on the events being in time order, since
    // later ones overwrite earlier fields.
    ControlState state;
    for (const auto& event : events)
        if (event.time <= time) applyEventMask(state, event.state, event.fieldMask);
    return state;
}

TEST(ObjectControlStream, StateAtAgreesWithAReplayUnderEdits) {
    // Single-field events make stateAt lean on its remembered states; edits
    // at random times must never leave a stale one in use. With few distinct
    // values repeats are common, so dropped repeats, hold points, merges into
    // the next event and shortened ramps edit the stream too.
    struct Case {
        const char* name;
        unsigned seed;
        bool sizeDrivesDiffuse;
        // Limits picks to the first entries of levels, sizes and ramps, so it must not exceed
        // their length of 5.
        unsigned values;  // distinct values of x, y, size and ramp
        bool otherFieldsVary;
        std::uint64_t timeRange;  // 0: append near a moving front, as recording does
        int staticEvery;          // rounds between static controls
        int rounds;
    };
    const Case cases[] = {
        {"many values", 7, false, 5, true, 2000, 500, 2000},
        {"few values", 11, false, 2, false, 2000, 20, 2000},
        {"few values, size drives diffuse", 13, true, 2, false, 2000, 20, 2000},
        {"few values, sparse times", 17, false, 2, false, 200000, 20, 2000},
        {"few values, appending", 19, false, 2, false, 0, 200, 1000},
    };
    const float levels[] = {0.0f, 1.0f, 0.25f, 0.5f, 0.75f};
    // The order matters when only two values are used: 0.0 and 0.05 lie on opposite sides of the
    // diffuse thresholds, so that pair still switches diffuse on and off.
    const float sizes[] = {0.0f, 0.05f, 0.03f, 0.01f, 0.5f};
    const std::uint32_t ramps[] = {0, 400, 40, 5, 299};
    const std::uint16_t masks[] = {kMaskX,          kMaskY,
                                   kMaskZ,          kMaskGainDb,
                                   kMaskSize,       kMaskInterpolationLength,
                                   kMaskX | kMaskY, kMaskX | kMaskInterpolationLength};
    const std::uint16_t staticMasks[] = {kMaskGainDb, kMaskTrimBypass, kMaskX};

    for (const Case& c : cases) {
        std::mt19937 random(c.seed);
        // n must not be 0. The generator is captured by reference, so each pick moves the sequence
        // on, and a fixed seed makes a failing round repeatable.
        const auto pick = [&](std::size_t n) { return random() % n; };
        ObjectControlStream stream(c.sizeDrivesDiffuse);
        for (int round = 0; round < c.rounds; ++round) {
            const std::uint64_t front = static_cast<std::uint64_t>(round) * 16;
            // When appending, the front moves 16 samples a round and events fall up to 63 past it,
            // so some still land before events of earlier rounds.
            const std::uint64_t time = c.timeRange ? random() % c.timeRange : front + pick(64);
            const auto action = pick(10);
            // Fields outside the chosen mask get random values too, so one that leaks into the
            // stream shows up as a difference.
            ControlState state;
            state.x = levels[pick(c.values)];
            state.y = levels[pick(c.values)];
            state.size = sizes[pick(c.values)];
            state.interpolationLength = ramps[pick(c.values)];
            if (c.otherFieldsVary) {
                state.z = static_cast<float>(pick(3)) / 2.0f;
                state.gainDb = -static_cast<float>(pick(4));
                state.active = static_cast<std::uint8_t>(pick(2));
            }
            // Static rounds come at fixed intervals and take precedence. Otherwise actions 0 to 5
            // insert new data, 6 inserts a restore, and 7 to 9 erase.
            if (round % c.staticEvery == c.staticEvery - 1) {
                state.trimBypass = static_cast<std::uint8_t>(pick(2));
                stream.setStaticControl(maskedEvent(0, staticMasks[pick(std::size(staticMasks))], state), false);
            } else if (action < 7) {
                stream.insertEvent(maskedEvent(time, masks[pick(std::size(masks))], state),
                                   action < 6 ? ObjectControlStream::kNewData : ObjectControlStream::kRestore);
            } else {
                ControlState ignored;
                // Used only to place the cursor. The erase then removes the first event at or
                // after time, or nothing if there is none.
                stream.stateAt(time, ignored);
                stream.eraseCurrent();
            }
            const auto events = storedEvents(stream);
            // The second query of a round may build on what stateAt remembered during the first.
            for (int query = 0; query < 2; ++query) {
                const std::uint64_t back = pick(512);
                // Ranged cases ask up to 5 percent past the last possible event time. Appending
                // cases look back as far as 511 samples, with 0 as the floor because the unsigned
                // subtraction would otherwise wrap.
                const std::uint64_t at = c.timeRange    ? random() % (c.timeRange + c.timeRange / 20)
                                         : front > back ? front - back
                                                        : 0;
                ControlState actual;
                stream.stateAt(at, actual);
                ASSERT_TRUE(identicalStates(actual, replayedState(events, at)))
                    << c.name << ": round " << round << " at " << at;
                // Finds the expected cursor position without using the stream, so the cursor is
                // checked along with the state.
                const auto first = std::find_if(events.begin(), events.end(),
                                                [&](const InputControlEvent& event) { return event.time >= at; });
                std::uint64_t cursorTime = 0;
                ASSERT_EQ(stream.currentTime(cursorTime), first != events.end()) << c.name << ": round " << round;
                if (first != events.end()) {
                    ASSERT_EQ(cursorTime, first->time) << c.name << ": round " << round;
                }
            }
        }
    }
}

TEST(ObjectControlStream, StateAtSeesEditsBehindEarlierQueries) {
    // A long run of single-field events, queried from the end backwards, lets
    // stateAt remember states all along it; an edit must reach every state at
    // or after the time it changes.
    const auto setUp = [](ObjectControlStream& stream) {
        // y is set only by the event at 0, so it has to be carried through the hundred x events.
        // Those alternate between 0.8 and 0.2, which keeps them from being dropped as repeats; the
        // last, at 1000, has 0.2.
        ControlState state;
        state.y = 0.0f;
        stream.insertEvent(maskedEvent(0, kMaskY, state), ObjectControlStream::kNewData);
        for (std::uint64_t i = 1; i <= 100; ++i)
            stream.insertEvent(maskedEvent(10 * i, kMaskX, withX(i % 2 ? 0.8f : 0.2f)),
                               ObjectControlStream::kNewData);
    };
    struct Case {
        const char* name;
        // Runs before the queries that fill the remembered states, while edit runs after them.
        // Only the change made by edit can expose a stale state.
        std::function<void(ObjectControlStream&)> before;
        std::function<void(ObjectControlStream&)> edit;
    };
    const Case cases[] = {
        {"a repeat shortens a ramp",
         [](ObjectControlStream& stream) {
             ControlState ramped = withX(0.2f);
             ramped.interpolationLength = 500;
             // The stream already has an event at 1000 with x 0.2. This merges a ramp of 500 into
             // it, for the edit to shorten.
             stream.insertEvent(maskedEvent(1000, kMaskX | kMaskInterpolationLength, ramped),
                                ObjectControlStream::kNewData);
         },
         [](ObjectControlStream& stream) {
             // The repeat itself is not stored, yet it shortens the ramp at 1000, so states before
             // the inserted time of 1100 change as well.
             stream.insertEvent(maskedEvent(1100, kMaskX, withX(0.2f)), ObjectControlStream::kNewData);
         }},
        {"a pending hold is stored",
         [](ObjectControlStream& stream) {
             // Repeats the event at 1000 in full, so its y differs from the y in force.
             stream.insertEvent(maskedEvent(1100, kMaskY, withX(0.2f)), ObjectControlStream::kNewData);
         },
         [](ObjectControlStream& stream) {
             // Storing the hold changes y from 1100 on, which is 200 samples before the time of
             // the event being inserted.
             stream.insertEvent(maskedEvent(1300, kMaskX, withX(0.9f)), ObjectControlStream::kNewData);
         }},
        {"a static control reaches every event", [](ObjectControlStream&) {},
         [](ObjectControlStream& stream) {
             ControlState quiet;
             quiet.gainDb = -6.0f;
             stream.setStaticControl(maskedEvent(0, kMaskGainDb, quiet), false);
         }},
        {"an erase", [](ObjectControlStream&) {},
         [](ObjectControlStream& stream) {
             ControlState ignored;
             // Puts the cursor exactly on the event at 500. Once that is gone, the 0.8 from 490
             // stays in force where 0.2 was before.
             stream.stateAt(500, ignored);
             stream.eraseCurrent();
         }},
        {"a same-time merge", [](ObjectControlStream&) {},
         [](ObjectControlStream& stream) {
             ControlState high;
             high.z = 1.0f;
             stream.insertEvent(maskedEvent(500, kMaskZ, high), ObjectControlStream::kNewData);
         }},
        {"a restore", [](ObjectControlStream&) {},
         [](ObjectControlStream& stream) {
             ControlState quiet;
             quiet.gainDb = -6.0f;
             // The stored x stays, since a restore does not overwrite it, but the gain is new and
             // affects the states from 500 on.
             stream.insertEvent(maskedEvent(500, kMaskX | kMaskGainDb, quiet), ObjectControlStream::kRestore);
         }},
    };
    for (const Case& c : cases) {
        ObjectControlStream stream(false);
        setUp(stream);
        c.before(stream);
        ControlState state;
        // Steps of 5 hit both the event times and the gaps between them. The loop stops before 0
        // because the unsigned counter would wrap there; the check below includes 0.
        for (std::uint64_t time = 1400; time > 0; time -= 5) stream.stateAt(time, state);
        c.edit(stream);
        const auto events = storedEvents(stream);
        for (std::uint64_t time = 0; time <= 1400; time += 5) {
            stream.stateAt(time, state);
            ASSERT_TRUE(identicalStates(state, replayedState(events, time))) << c.name << " at " << time;
        }
    }
}

// An event counts when it lies after the start and before start + count. From 100, a count of 50
// finds 101 and 149, and 51 adds the one at 150. A count of 0 finds nothing.
TEST(ObjectControlStream, CountEventsInRangeExcludesTheStart) {
    ObjectControlStream stream(false);
    float x = 0.0f;
    for (std::uint64_t time : {99u, 100u, 101u, 149u, 150u}) {
        // Each event gets its own x, since repeats would not be stored.
        x += 0.1f;
        stream.insertEvent(fullEvent(time, x), ObjectControlStream::kNewData);
    }
    struct Case {
        std::uint64_t start, count, expected;
    };
    const Case cases[] = {{100, 50, 2}, {100, 51, 3}, {0, 1000, 5}, {150, 10, 0}, {98, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(stream.countEventsInRange(c.start, c.count), c.expected) << c.start << "+" << c.count;
}

// Covers the cursor from an empty stream to one emptied from the cursor on. Where there is no
// current event, reads and erases return false and advance does nothing.
TEST(ObjectControlStream, CursorWalksAndErases) {
    ObjectControlStream stream(false);
    std::uint64_t time = 0;
    InputControlEvent event;
    EXPECT_FALSE(stream.currentTime(time));
    EXPECT_FALSE(stream.eraseCurrent());
    stream.advance();

    stream.insertEvent(fullEvent(10, 0.1f), ObjectControlStream::kNewData);
    stream.insertEvent(fullEvent(20, 0.2f), ObjectControlStream::kNewData);
    stream.insertEvent(fullEvent(30, 0.3f), ObjectControlStream::kNewData);
    EXPECT_FALSE(stream.currentEvent(event)) << "inserting does not move the cursor";

    stream.rewind();
    ASSERT_TRUE(stream.currentTime(time));
    EXPECT_EQ(time, 10u);
    // Moves from 10 to 20, so the two erases below take 20 and then 30, and 10 is left over.
    stream.advance();
    ASSERT_TRUE(stream.eraseCurrent());
    ASSERT_TRUE(stream.currentEvent(event)) << "erasing moves the cursor to the successor";
    EXPECT_EQ(event.time, 30u);
    ASSERT_TRUE(stream.eraseCurrent());
    EXPECT_FALSE(stream.currentTime(time));
    EXPECT_FALSE(stream.eraseCurrent());
    // The cursor is already at the end, and advancing must leave it there.
    stream.advance();
    EXPECT_EQ(storedTimes(stream), (Times{10}));
}

// An insert can remove or rewrite the very event the cursor points to, so the cursor has to be
// moved along with it instead of pointing at something that is gone.
TEST(ObjectControlStream, CursorStaysValidWhenInsertionRemovesOrMergesItsEvent) {
    {
        // A hold point under the cursor is replaced by a later one.
        ObjectControlStream stream(false);
        stream.insertEvent(fullEvent(0, 0.2f), ObjectControlStream::kNewData);
        stream.insertEvent(fullEvent(100, 0.8f), ObjectControlStream::kNewData);
        stream.insertEvent(fullEvent(50, 0.2f), ObjectControlStream::kNewData);
        ControlState state;
        stream.stateAt(50, state);
        // The hold at 50 is under the cursor here and is replaced by one at 70.
        stream.insertEvent(fullEvent(70, 0.2f), ObjectControlStream::kNewData);
        ASSERT_EQ(storedTimes(stream), (Times{0, 70, 100}));
        // Nothing is stored at 50 any more, so the cursor goes to the next event, 70, ready for
        // the second replacement.
        stream.stateAt(50, state);
        stream.insertEvent(fullEvent(80, 0.2f), ObjectControlStream::kNewData);  // removes 70 under the cursor
        std::uint64_t time = 0;
        ASSERT_TRUE(stream.currentTime(time));
        EXPECT_EQ(time, 80u);
    }
    {
        // A same-time merge keeps the cursor on the merged event.
        ObjectControlStream stream(false);
        stream.insertEvent(fullEvent(0, 0.2f), ObjectControlStream::kNewData);
        stream.insertEvent(fullEvent(100, 0.8f), ObjectControlStream::kNewData);
        ControlState state;
        stream.stateAt(100, state);
        // The stored event already has its gain, so this restore takes the merge path without a
        // visible change. The new data after it then sets x to 0.6 in the same event.
        stream.insertEvent(maskedEvent(100, kMaskGainDb, ControlState()), ObjectControlStream::kRestore);
        stream.insertEvent(fullEvent(100, 0.6f), ObjectControlStream::kNewData);
        InputControlEvent event;
        ASSERT_TRUE(stream.currentEvent(event));
        EXPECT_EQ(event.time, 100u);
        EXPECT_FLOAT_EQ(event.state.x, 0.6f);
    }
    {
        // stateAt on an empty stream leaves a cursor at the end, which stays usable.
        ObjectControlStream stream(false);
        ControlState state;
        // A non-default input shows that stateAt resets the state even when there are no events to
        // apply.
        state.x = 0.0f;
        stream.stateAt(10, state);
        EXPECT_TRUE(identicalStates(state, ControlState()));
        // The new event lies before the cursor at the end, so the cursor does not pick it up, and
        // the advance and erase below leave it in place.
        stream.insertEvent(fullEvent(5, 0.1f), ObjectControlStream::kNewData);
        InputControlEvent event;
        EXPECT_FALSE(stream.currentEvent(event));
        stream.advance();
        EXPECT_FALSE(stream.eraseCurrent());
        EXPECT_EQ(storedTimes(stream), (Times{5}));
    }
}

// An empty stream gets an event only if some field differs from its default, whether or not the
// mask names it. In a filled stream the masked fields are written to the stored events. A bed
// channel then loses a single event that has become all default, while an object keeps it.
TEST(ObjectControlStream, SetStaticControlWritesEveryEventAndInsertsOnlyNonDefaults) {
    struct Case {
        const char* name;
        bool startEmpty;
        std::uint16_t mask;
        std::function<void(ControlState&)> change;
        bool isBedChannel;
        std::size_t expectedCount;
    };
    const Case cases[] = {
        {"default state on an empty stream", true, kMaskTrimBypass, [](ControlState&) {}, false, 0},
        {"default value with a ramp", true, kMaskTrimBypass, [](ControlState& s) { s.interpolationLength = 5; },
         false, 1},
        {"unmasked non-default field counts", true, kMaskTrimBypass, [](ControlState& s) { s.gainDb = -1.0f; }, false,
         1},
        {"trim bypass on an empty stream", true, kMaskTrimBypass, [](ControlState& s) { s.trimBypass = 1; }, false,
         1},
        {"bed channel single default event is removed", false, kMaskTrimBypass, [](ControlState&) {}, true, 0},
        {"object keeps its single default event", false, kMaskTrimBypass, [](ControlState&) {}, false, 1},
        {"bed channel keeps a non-default event", false, kMaskTrimBypass, [](ControlState& s) { s.trimBypass = 1; },
         true, 1},
    };
    for (const Case& c : cases) {
        ObjectControlStream stream(false);
        if (!c.startEmpty) {
            InputControlEvent start = fullEvent(0, 0.5f);
            // Apart from this the event is in the default state, so writing a trim bypass of 0
            // leaves it with nothing to say.
            start.state.trimBypass = 1;
            stream.insertEvent(start, ObjectControlStream::kNewData);
            // Puts the cursor on the event that the bed channel case removes, so that the check
            // below can see it moved off.
            stream.rewind();
        }
        ControlState state;
        c.change(state);
        stream.setStaticControl(maskedEvent(0, c.mask, state), c.isBedChannel);
        EXPECT_EQ(stream.size(), c.expectedCount) << c.name;
        InputControlEvent event;
        if (c.expectedCount == 0) {
            EXPECT_FALSE(stream.currentEvent(event)) << c.name << ": cursor moved off";
        }
    }

    ObjectControlStream stream(false);
    for (std::uint64_t time : {0u, 100u, 200u}) {
        // x becomes 0.1, 10.1 and 20.1: all different, so the three events are stored, and none
        // equals the 0.9 used below.
        InputControlEvent event = maskedEvent(time, kMaskX, withX(0.1f * static_cast<float>(time + 1)));
        stream.insertEvent(event, ObjectControlStream::kNewData);
    }
    ControlState bypass;
    bypass.trimBypass = 1;
    bypass.x = 0.9f;
    // The time of 50 plays no part: no event is added there, and those at 0, 100 and 200 gain the
    // trim bypass. Their x stays, since 0.9 is outside the mask.
    stream.setStaticControl(maskedEvent(50, kMaskTrimBypass, bypass), false);
    for (const auto& event : storedEvents(stream)) {
        EXPECT_EQ(event.fieldMask, kMaskX | kMaskTrimBypass) << event.time;
        EXPECT_EQ(event.state.trimBypass, 1) << event.time;
        EXPECT_NE(event.state.x, 0.9f) << event.time;
    }
}

// The hold at 100 is not in the stream yet when the static control arrives, so it has to be
// updated separately. Otherwise the change at 300 would store it with the old setting. With the
// x-only mask the hold also needs the trim bypass bit added for its value to count.
TEST(ObjectControlStream, StaticControlReachesThePendingHold) {
    for (std::uint16_t mask : {kMaskFullState, kMaskX}) {
        ObjectControlStream stream(false);
        stream.insertEvent(maskedEvent(0, mask, withX(0.3f)), ObjectControlStream::kNewData);
        stream.insertEvent(maskedEvent(100, mask, withX(0.3f)), ObjectControlStream::kNewData);  // pending hold
        ControlState bypass;
        bypass.trimBypass = 1;
        stream.setStaticControl(maskedEvent(0, kMaskTrimBypass, bypass), false);
        stream.insertEvent(maskedEvent(300, kMaskX, withX(0.8f)), ObjectControlStream::kNewData);

        ASSERT_EQ(storedTimes(stream), (Times{0, 100, 300})) << "mask 0x" << std::hex << mask;
        for (const auto& event : storedEvents(stream)) {
            if (event.time == 300) continue;  // the new event carries no trim bypass
            EXPECT_TRUE(event.fieldMask & kMaskTrimBypass) << event.time << " mask 0x" << std::hex << mask;
            EXPECT_EQ(event.state.trimBypass, 1) << event.time << " mask 0x" << std::hex << mask;
        }
        ControlState state;
        // At 150 the hold is the latest event.
        stream.stateAt(150, state);
        EXPECT_EQ(state.trimBypass, 1);
    }
}

// The result says whether the setting had one value throughout, and the query receives the
// earliest value seen. A mask without a summarised setting gives false and leaves the query as it
// was.
TEST(ObjectControlStream, GetStaticControlReportsTheSummaryOfTheFirstMatchingSetting) {
    ObjectControlStream stream(false);
    InputControlEvent query = maskedEvent(0, kMaskX, withX(0.25f));
    EXPECT_FALSE(stream.getStaticControl(query)) << "no summarised setting in the mask";
    EXPECT_FLOAT_EQ(query.state.x, 0.25f);

    ControlState tracked;
    tracked.headTrackMode = 1;
    tracked.binauralRenderMode = 2;
    const std::uint16_t headphoneBits = kMaskHeadTrackMode | kMaskBinauralRenderMode;
    stream.insertEvent(maskedEvent(10, headphoneBits, tracked), ObjectControlStream::kNewData);
    stream.insertEvent(maskedEvent(20, kMaskHeadTrackMode, tracked), ObjectControlStream::kNewData);

    // Head tracking is 1 in both events, so the call succeeds. x is overwritten as well, from 0.25
    // to the default 0.5, because the mask includes it.
    query = maskedEvent(0, kMaskHeadTrackMode | kMaskX, withX(0.25f));
    EXPECT_TRUE(stream.getStaticControl(query));
    EXPECT_EQ(query.state.headTrackMode, 1);
    EXPECT_FLOAT_EQ(query.state.x, 0.5f) << "other masked fields come from the summary's default state";

    tracked.headTrackMode = 0;
    // With 0 at 30 after 1 at 10 and 20, the setting is no longer uniform.
    stream.insertEvent(maskedEvent(30, kMaskHeadTrackMode, tracked), ObjectControlStream::kNewData);
    query = maskedEvent(0, kMaskHeadTrackMode, ControlState());
    EXPECT_FALSE(stream.getStaticControl(query)) << "the setting changed over time";
    EXPECT_EQ(query.state.headTrackMode, 1) << "the earliest value is reported";

    // Each setting is judged separately: the head tracking change does not touch this one, which
    // was set once, at 10.
    query = maskedEvent(0, kMaskBinauralRenderMode, ControlState());
    EXPECT_TRUE(stream.getStaticControl(query));
    EXPECT_EQ(query.state.binauralRenderMode, 2);

    tracked.headTrackMode = 1;
    // Overwrites the 0 at 30 along with the rest, so one value holds again and the earlier
    // difference is forgotten.
    stream.setStaticControl(maskedEvent(0, kMaskHeadTrackMode, tracked), false);
    query = maskedEvent(0, kMaskHeadTrackMode, ControlState());
    EXPECT_TRUE(stream.getStaticControl(query)) << "a static setting starts a fresh summary";
    EXPECT_EQ(query.state.headTrackMode, 1);
}

}  // namespace
