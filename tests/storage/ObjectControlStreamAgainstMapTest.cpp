/*
 * Feeds the same random calls to an ObjectControlStream and to a map-based model of it, and
 * requires equal answers after each round. Each case seeds its own generator and builds a fresh
 * pair; a round applies one weighted action to both, then compares size, cursor, queries and
 * static controls. Punch-ins reach the tested stream through the storage's writeEventsInFrame,
 * while referencePunchIn applies the rule to the model. Both sides need the same calls in the same
 * order, because events, cursor and pending hold carry over between rounds.
 */
#include "storage/ObjectControlStream.h"

#include "ControlEventTestSupport.h"
#include "ReferenceControlStream.h"
#include "support/DoNothingStorage.h"
#include "support/HostFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace sphyr_storage;
using sphyr_test::identicalStates;
using sphyr_test::ReferenceControlStream;

namespace {

using Events = std::vector<InputControlEvent>;

constexpr std::uint32_t kId = 10;

// A generic storage whose one stream the test reaches, at any position.
class OneStreamStorage : public sphyr_test::DoNothingStorage {
public:
    OneStreamStorage(sphyr_storage_sys_s* sys, bool streamFlag)
        : DoNothingStorage(sys, 0, kWriteOnly, nullptr, streamFlag) {
        // The entry is made here so that stream() finds it; operator[] on an id without one would
        // add a null pointer.
        streams[kId] = std::make_shared<ObjectControlStream>(streamFlag);
    }
    ObjectControlStream& stream() { return *streams[kId]; }
    // writeEventsInFrame gets only the frame count and the events, so the window's start and the
    // master length go into the members first.
    void punchIn(std::uint64_t start, std::uint64_t frames, std::uint64_t masterLength, const Events& events) {
        position = start;
        length = masterLength;
        writeEventsInFrame(frames, events);
    }
};

// writeEventsInFrame's rule for one stream, as it stood over the map.
void referencePunchIn(ReferenceControlStream& stream, std::uint64_t start, std::uint64_t frames,
                      std::uint64_t masterLength, const Events& events) {
    // The window is half-open: start 100 with 64 frames covers 100 to 163, and 164 is where the
    // old state has to resume.
    const std::uint64_t end = start + frames;
    bool changed = false;
    InputControlEvent saved;
    saved.time = end;
    saved.objectId = kId;
    saved.fieldMask = kMaskFullState;
    // Yields the state at start and also moves the cursor to the first event at or after start,
    // where the erase loop begins. It must come before the erasures, which can take away the event
    // at start itself.
    stream.stateAt(start, saved.state);
    InputControlEvent old;
    while (stream.currentEvent(old) && old.time < end) {
        // Carries each erased change forward, so saved ends as the state the old events had built
        // up before end. With x 0.25 at start and an erased event setting x to 0.75, the event
        // restored at end says 0.75.
        saved.fieldMask |= old.fieldMask;
        applyEventMask(saved.state, old.state, old.fieldMask);
        stream.eraseCurrent();
        changed = true;
    }
    // A repeat remembered inside the window belongs to the replaced content; left in place, a
    // later change could store it there as a hold point.
    stream.dropPendingHoldIn(start, end);
    for (const InputControlEvent& event : events) {
        // Skipped events do not set changed, so a punch-in that neither erases nor inserts writes
        // no restore event.
        if (event.objectId != kId || event.time < start || event.time >= end) continue;
        stream.insertEvent(event, ObjectControlStream::kNewData);
        changed = true;
    }
    // kRestore lets an event already at end keep its own fields and fills in only the others. A
    // window that reaches the master length gets no restore event.
    if (changed && end < masterLength) stream.insertEvent(saved, ObjectControlStream::kRestore);
}

// Hands over the whole state, not just the fields in fieldMask, so values under unselected fields
// are compared too.
bool identicalEvents(const InputControlEvent& a, const InputControlEvent& b) {
    return a.time == b.time && a.objectId == b.objectId && a.betweenEvents == b.betweenEvents &&
           a.holdPoint == b.holdPoint && a.fieldMask == b.fieldMask && identicalStates(a.state, b.state);
}

std::vector<InputControlEvent> referenceEvents(ReferenceControlStream& stream) {
    std::vector<InputControlEvent> events;
    InputControlEvent event;
    for (stream.rewind(); stream.currentEvent(event); stream.advance()) events.push_back(event);
    return events;
}

// The order is tied to the columns of growing and later, which are indexed by these values and
// sized by kActionCount. A new action needs a column in every case.
enum Action { kInsert, kRestoreInsert, kPunchIn, kErase, kAdvance, kRewind, kSeek, kStatic, kActionCount };

struct Case {
    const char* name;
    unsigned seed;
    bool sizeDrivesDiffuse;
    std::uint64_t timeRange;  // 0: near a front that moves on, as recording does
    bool twoStates;           // full-state events that differ only in x, of two values
    int rounds;
    // Relative weights of the actions, in the first half of the rounds and in
    // the second.
    int growing[kActionCount];
    int later[kActionCount];
};

class ObjectControlStreamAgainstMap : public sphyr_test::HostTest {};

TEST_F(ObjectControlStreamAgainstMap, EveryCallOrderGivesTheMapsEventsStatesAndCursor) {
    // Few distinct values make repeats, hold points, merges into the next
    // event and shortened ramps common. Long streams fill, split and, when
    // erasures thin them, join the store's chunks; the cursor is checked
    // after every call, also while punch-ins erase around it.
    const Case cases[] = {
        {"recording with punch-ins behind the front",
         3,
         false,
         0,
         false,
         6000,
         {60, 4, 25, 3, 6, 1, 6, 1},
         {30, 4, 50, 3, 6, 1, 6, 1}},
        {"anywhere, growing then thinned",
         5,
         false,
         6000,
         false,
         6000,
         {70, 10, 5, 5, 4, 1, 5, 1},
         {5, 2, 20, 60, 6, 2, 5, 0}},
        {"anywhere, size drives diffuse",
         7,
         true,
         3000,
         false,
         5000,
         {50, 10, 15, 10, 6, 2, 6, 1},
         {20, 10, 30, 25, 6, 2, 6, 1}},
        {"dense times, cursor walks",
         9,
         false,
         400,
         false,
         4000,
         {30, 10, 10, 15, 20, 5, 10, 1},
         {10, 5, 30, 25, 15, 5, 10, 1}},
        // Hold points replace one another before the cursor, in full and in
        // thinned chunks.
        {"two states, growing then thinned",
         11,
         false,
         8000,
         true,
         8000,
         {80, 0, 2, 2, 4, 0, 12, 0},
         {40, 0, 5, 40, 4, 0, 12, 0}},
    };
    // pick(2) reaches only the first two levels, so y is 0.25 or 0.75 and z is 0 or 0.5; x may
    // also be 0.5.
    const float levels[] = {0.25f, 0.75f, 0.5f};
    // These lie around the model's diffuse thresholds of 0.02 and 0.04: 0.05 switches diffuse on,
    // 0.0 and 0.01 switch it off, and 0.03 keeps what the event before had.
    const float sizes[] = {0.0f, 0.05f, 0.03f, 0.01f};
    const std::uint32_t ramps[] = {0, 400, 40};
    const std::uint16_t masks[] = {kMaskFullState, kMaskFullState,           kMaskX, kMaskY | kMaskGainDb,
                                   kMaskSize,      kMaskInterpolationLength, kMaskZ, kMaskX | kMaskHeadTrackMode};
    const std::uint16_t staticMasks[] = {kMaskGainDb, kMaskTrimBypass, kMaskX | kMaskHeadTrackMode};

    for (const Case& c : cases) {
        std::mt19937 random(c.seed);
        // n is a divisor and must not be 0. Callers keep to that: frames is at least 1 and each
        // case's weights add up to more than 0.
        const auto pick = [&](std::uint64_t n) { return static_cast<std::uint64_t>(random() % n); };
        const auto randomState = [&] {
            ControlState state;
            state.x = levels[pick(std::size(levels))];
            state.y = levels[pick(2)];
            state.z = levels[pick(2)] - 0.25f;
            state.size = sizes[pick(std::size(sizes))];
            state.interpolationLength = static_cast<std::uint32_t>(ramps[pick(std::size(ramps))]);
            state.gainDb = -static_cast<float>(pick(2));
            state.headTrackMode = static_cast<std::int32_t>(pick(2));
            state.trimBypass = static_cast<std::uint8_t>(pick(2));
            return state;
        };
        const auto randomEvent = [&](std::uint64_t time) {
            InputControlEvent event;
            event.time = time;
            event.objectId = kId;
            if (c.twoStates) {
                // The other fields stay at their defaults, so two draws in a row give the same
                // state about half the time.
                event.fieldMask = kMaskFullState;
                event.state.x = levels[pick(2)];
            } else {
                event.fieldMask = masks[pick(std::size(masks))];
                event.state = randomState();
            }
            return event;
        };

        OneStreamStorage storage(sys, c.sizeDrivesDiffuse);
        ObjectControlStream& stream = storage.stream();
        ReferenceControlStream reference(c.sizeDrivesDiffuse);

        for (int round = 0; round < c.rounds; ++round) {
            const std::uint64_t front = static_cast<std::uint64_t>(round) * 4;
            // Without a timeRange, times trail the front by up to 299 and pass it by at most 7. In
            // round 100 the front is 400, and a back of 150 gives 250 to 257. Comparing first
            // keeps the unsigned subtraction from wrapping in early rounds.
            const auto randomTime = [&] {
                if (c.timeRange) return pick(c.timeRange);
                const std::uint64_t back = pick(300);
                return front > back ? front - back + pick(8) : pick(8);
            };
            const int* weights = round < c.rounds / 2 ? c.growing : c.later;
            int total = 0;
            for (int a = 0; a < kActionCount; ++a) total += weights[a];
            // The loop below subtracts weights until the roll fits. With weights 60, 4, 25 and a
            // roll of 62, 60 comes off and the remaining 2 is below 4, so action 1 is chosen. As
            // the roll is less than total, the loop ends before kActionCount.
            int roll = static_cast<int>(pick(static_cast<std::uint64_t>(total)));
            int action = 0;
            while (roll >= weights[action]) roll -= weights[action++];

            std::string what;
            switch (action) {
                case kInsert:
                case kRestoreInsert: {
                    const InputControlEvent event = randomEvent(randomTime());
                    const std::uint32_t mode =
                        action == kInsert ? ObjectControlStream::kNewData : ObjectControlStream::kRestore;
                    stream.insertEvent(event, mode);
                    reference.insertEvent(event, mode);
                    what = "insert at " + std::to_string(event.time);
                    break;
                }
                case kPunchIn: {
                    const std::uint64_t start = randomTime();
                    const std::uint64_t frames = 1 + pick(64);
                    // About half the draws put masterLength at the end of the window, which
                    // suppresses the restore event.
                    const std::uint64_t masterLength = start + frames + pick(2) * pick(200);
                    Events events;
                    for (std::uint64_t n = pick(5); n > 0; --n) events.push_back(randomEvent(start + pick(frames)));
                    if (pick(8) == 0) events.push_back(randomEvent(start + frames));  // outside: skipped
                    if (pick(8) == 0 && start > 0) events.push_back(randomEvent(start - 1));
                    storage.punchIn(start, frames, masterLength, events);
                    referencePunchIn(reference, start, frames, masterLength, events);
                    what = "punch-in at " + std::to_string(start) + "+" + std::to_string(frames);
                    break;
                }
                case kErase:
                    // This check and the one under kSeek run before the trace below exists, so
                    // they name the case and round themselves.
                    ASSERT_EQ(stream.eraseCurrent(), reference.eraseCurrent()) << c.name << ": round " << round;
                    what = "erase";
                    break;
                case kAdvance:
                    for (std::uint64_t n = 1 + pick(3); n > 0; --n) {
                        stream.advance();
                        reference.advance();
                    }
                    what = "advance";
                    break;
                case kRewind:
                    stream.rewind();
                    reference.rewind();
                    what = "rewind";
                    break;
                case kSeek: {
                    const std::uint64_t time = randomTime();
                    ControlState actual;
                    ControlState expected;
                    stream.stateAt(time, actual);
                    reference.stateAt(time, expected);
                    ASSERT_TRUE(identicalStates(actual, expected)) << c.name << ": round " << round << " at " << time;
                    what = "seek to " + std::to_string(time);
                    break;
                }
                case kStatic: {
                    InputControlEvent event = randomEvent(0);
                    event.fieldMask = staticMasks[pick(std::size(staticMasks))];
                    const bool isBedChannel = pick(2) == 0;
                    stream.setStaticControl(event, isBedChannel);
                    reference.setStaticControl(event, isBedChannel);
                    what = "static control";
                    break;
                }
            }
            // An ASSERT leaves the test at the first difference; the trace then tells which action
            // led to it.
            SCOPED_TRACE(std::string(c.name) + ": round " + std::to_string(round) + " after " + what);

            ASSERT_EQ(stream.size(), reference.size());
            InputControlEvent actual;
            InputControlEvent expected;
            const bool hasActual = stream.currentEvent(actual);
            ASSERT_EQ(hasActual, reference.currentEvent(expected));
            if (hasActual) {
                ASSERT_TRUE(identicalEvents(actual, expected)) << actual.time << " against " << expected.time;
            }
            // Both start at 0 and are compared even after a false return, so an output left
            // untouched on one side must be untouched on the other.
            std::uint64_t actualTime = 0;
            std::uint64_t expectedTime = 0;
            ASSERT_EQ(stream.currentTime(actualTime), reference.currentTime(expectedTime));
            ASSERT_EQ(actualTime, expectedTime);

            const std::uint64_t queryStart = randomTime();
            const std::uint64_t queryCount = pick(400);
            ASSERT_EQ(stream.countEventsInRange(queryStart, queryCount),
                      reference.countEventsInRange(queryStart, queryCount));
            std::uint64_t actualNext = 0;
            std::uint64_t expectedNext = 0;
            ASSERT_EQ(stream.nextEventTime(queryStart, actualNext),
                      reference.nextEventTime(queryStart, expectedNext));
            ASSERT_EQ(actualNext, expectedNext);
            // Both sides start from one random event: its mask chooses the setting asked for, and
            // fields the call leaves alone are compared as well.
            InputControlEvent actualStatic = randomEvent(0);
            InputControlEvent expectedStatic = actualStatic;
            ASSERT_EQ(stream.getStaticControl(actualStatic), reference.getStaticControl(expectedStatic));
            ASSERT_TRUE(identicalEvents(actualStatic, expectedStatic));

            // The whole content now and then; the walk leaves both cursors at the end.
            if (pick(50) == 0 || round == c.rounds - 1) {
                const auto actualEvents = sphyr_test::storedEvents(stream);
                const auto expectedEvents = referenceEvents(reference);
                ASSERT_EQ(actualEvents.size(), expectedEvents.size());
                for (std::size_t i = 0; i < actualEvents.size(); ++i)
                    ASSERT_TRUE(identicalEvents(actualEvents[i], expectedEvents[i])) << "event " << i;
            }
        }
    }
}

}  // namespace
