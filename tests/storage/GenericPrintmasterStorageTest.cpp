#include "storage/GenericPrintmasterStorage.h"

#include "ControlEventTestSupport.h"
#include "support/DoNothingStorage.h"
#include "support/HostFixture.h"

#include <sphyr_storage/MasterDesc.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace sphyr_storage;
using sphyr_test::fullEvent;
using sphyr_test::maskedEvent;
using sphyr_test::storedEvents;
using sphyr_test::storedTimes;

namespace {

using Times = std::vector<std::uint64_t>;
using Events = std::vector<InputControlEvent>;

// Tests compare the skip warnings as whole strings, this prefix plus the time of the skipped
// event, so logger, level and wording are all part of what is checked.
constexpr const char* kLogger = "GenericPrintmasterStorage";
constexpr const char* kSkipped = "Skipping event outside of current writing frame: ";

// Bed channels 1 and 2, objects 10 and 11.
std::shared_ptr<sphyr_storage_master_desc> makeDesc() {
    // A new description is built on each call, so no two storages share one. Ids such as 12, 50
    // and 77 are not in it, which lets tests tell described streams from others.
    auto desc = std::make_shared<sphyr_storage_master_desc>();
    PrintmasterStorageDesc::Bed& bed = desc->addBed("Bed", "Music");
    bed.channels.push_back(std::make_shared<PrintmasterStorageDesc::BedChannel>(1, 0, 0));
    bed.channels.push_back(std::make_shared<PrintmasterStorageDesc::BedChannel>(2, 1, 1));
    desc->addObject(10, 2, "Voice", "Dialogue");
    desc->addObject(11, 3, "Bird", "Effects");
    return desc;
}

// The generic storage over makeDesc's description, with the streams in reach.
class TestStorage : public sphyr_test::DoNothingStorage {
public:
    // streamFlag reaches the streams, where true lets an event's size set its diffuse value. With
    // the default of false the two fields stay independent.
    TestStorage(sphyr_storage_sys_s* sys, std::uint64_t length, bool streamFlag = false)
        : DoNothingStorage(sys, length, kWriteOnly, makeDesc(), streamFlag) {}

    // operator[] leaves a null pointer for a new id, so the entry is filled before it is returned.
    // Calling this is therefore also how a test creates an empty stream. The reference stays good
    // only while the storage keeps that stream.
    ObjectControlStream& stream(std::uint32_t id) {
        auto& entry = streams[id];
        if (!entry) entry = std::make_shared<ObjectControlStream>(streamFlag);
        return *entry;
    }
    const StreamMap& streamMap() const { return streams; }
    void setLength(std::uint64_t samples) { length = samples; }
};

class GenericPrintmasterStorageTest : public sphyr_test::HostTest {
protected:
    // Keeps the order of logging, which some tests compare. Messages pile up over all cases of one
    // test, since the fixture is set up per test and not per case.
    std::vector<std::string> skipMessages() const {
        std::vector<std::string> texts;
        for (const auto& message : messages)
            if (message.logger == kLogger && message.level == kLogWarning) texts.push_back(message.text);
        return texts;
    }
};

// The frame is 100 to 199. The old event at 150 is erased, but its x of 0.9 was in force at 200,
// so a restore is stored at 200. That happens even when the host writes nothing, because the erase
// alone would leave 0.1 in force after the frame.
TEST_F(GenericPrintmasterStorageTest, PunchInReplacesTheFrameAndRestoresTheStateAfterIt) {
    struct Case {
        const char* name;
        Events written;
        Times expectedTimes;
        std::vector<float> expectedX;
    };
    const Case cases[] = {
        {"a new event in the frame", {fullEvent(120, 0.5f, 10)}, {0, 120, 200}, {0.1f, 0.5f, 0.9f}},
        {"no new event in the frame", {}, {0, 200}, {0.1f, 0.9f}},
    };
    for (const Case& c : cases) {
        // A storage per case keeps the first case's restore at 200 out of the second.
        TestStorage storage(sys, 1000);
        ObjectControlStream& stream = storage.stream(10);
        stream.insertEvent(fullEvent(0, 0.1f, 10), ObjectControlStream::kNewData);
        stream.insertEvent(fullEvent(150, 0.9f, 10), ObjectControlStream::kNewData);
        // The seek has to come first: the write takes its start from the current position, here
        // giving the range from 100 up to but not including 200.
        storage.seek(100, EventCallback());
        storage.writeEventsInFrame(100, c.written);

        const auto events = storedEvents(stream);
        // A wrong number of events stops the test here, before the loop below indexes expectedX by
        // event.
        ASSERT_EQ(storedTimes(stream), c.expectedTimes) << c.name;
        for (std::size_t i = 0; i < events.size(); ++i) EXPECT_FLOAT_EQ(events[i].state.x, c.expectedX[i]) << c.name;
        // In both cases the last event is the restore. It carries the complete field set and the
        // stream's id, so the state after the frame does not depend on anything written inside it.
        EXPECT_EQ(events.back().fieldMask, kMaskFullState) << c.name;
        EXPECT_EQ(events.back().objectId, 10u) << c.name;
    }
    EXPECT_TRUE(skipMessages().empty());
}

// The restore at 200 is gathered field by field from old events: x 0.1 from time 0, gain -6 from
// 130 and y 0.8 from 160. The last two are erased with the frame, so the state has to be taken
// before erasing and before the new x of 0.6 goes in.
TEST_F(GenericPrintmasterStorageTest, RestoreCombinesThePartialEventsOfTheFrameAndLosesToAnEventAtTheEnd) {
    TestStorage storage(sys, 1000);
    ObjectControlStream& stream = storage.stream(10);
    ControlState values;
    values.x = 0.1f;
    values.gainDb = -20.0f;
    stream.insertEvent(maskedEvent(0, kMaskFullState, values, 10), ObjectControlStream::kNewData);
    values.gainDb = -6.0f;
    stream.insertEvent(maskedEvent(130, kMaskGainDb, values, 10), ObjectControlStream::kNewData);
    // values keeps its earlier changes, but the mask decides what counts: this event sets y alone,
    // although its state also holds a gain of -6.
    values.y = 0.8f;
    stream.insertEvent(maskedEvent(160, kMaskY, values, 10), ObjectControlStream::kNewData);
    values.z = 0.4f;
    // Time 200 is the exclusive end of the frame, so this event survives the erase. The restore
    // then merges into it at the same time and fills only the fields it lacks, leaving z at 0.4.
    stream.insertEvent(maskedEvent(200, kMaskZ, values, 10), ObjectControlStream::kNewData);

    storage.seek(100, EventCallback());
    ControlState moved;
    moved.x = 0.6f;
    storage.writeEventsInFrame(100, {maskedEvent(110, kMaskX, moved, 10)});

    const auto events = storedEvents(stream);
    ASSERT_EQ(storedTimes(stream), (Times{0, 110, 200}));
    const InputControlEvent& restore = events[2];
    EXPECT_EQ(restore.fieldMask, kMaskFullState);
    // 0.1 is the old value; 0.6 here would mean the state was read after the new event had been
    // written.
    EXPECT_FLOAT_EQ(restore.state.x, 0.1f);
    EXPECT_FLOAT_EQ(restore.state.y, 0.8f);
    EXPECT_FLOAT_EQ(restore.state.z, 0.4f) << "the event already at the end wins";
    EXPECT_FLOAT_EQ(restore.state.gainDb, -6.0f);
}

TEST_F(GenericPrintmasterStorageTest, APunchInReplacesAPendingHoldInsideItsFrame) {
    // The earlier take ends on a repeat at 800, remembered as a pending hold;
    // the frame written over it must not bring that take's hold back.
    struct Case {
        const char* name;
        std::uint64_t takeEvent;  // the take's only change before the repeat at 800
        Times expectedTimes;
        std::vector<float> expectedX;
    };
    const Case cases[] = {
        {"the repeated event lies in the frame", 500, {0, 1000, 1424}, {0.1f, 0.9f, 0.5f}},
        {"the repeated event lies before the frame", 300, {0, 300, 1000, 1424}, {0.1f, 0.5f, 0.9f, 0.5f}},
    };
    for (const Case& c : cases) {
        TestStorage storage(sys, 2048);
        ObjectControlStream& stream = storage.stream(10);
        // The insert at 800 repeats x 0.5, so it is not stored but only remembered, ready to be
        // stored before the next change.
        for (const InputControlEvent& event :
             {fullEvent(0, 0.1f, 10), fullEvent(c.takeEvent, 0.5f, 10), fullEvent(800, 0.5f, 10)})
            stream.insertEvent(event, ObjectControlStream::kNewData);
        storage.seek(400, EventCallback());
        storage.writeEventsInFrame(1024, {fullEvent(1000, 0.9f, 10)});

        const auto events = storedEvents(stream);
        ASSERT_EQ(storedTimes(stream), c.expectedTimes) << c.name;
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_FLOAT_EQ(events[i].state.x, c.expectedX[i]) << c.name << " event " << i;
            // None of the remaining events may be marked as a hold, neither the new one nor the
            // restore.
            EXPECT_EQ(events[i].holdPoint, 0) << c.name << " event " << i;
        }
    }

    // A pending hold outside the frame still holds the state up to the next change.
    struct Outside {
        // The frame is 1024 to 2047. In the first case the change at 1100 stores the hold at 300,
        // and 0.1 is restored at 2048. In the second, 1100 repeats the 0.1 already in force, so
        // neither 1100 nor 2048 appears and the hold at 3000 stays pending.
        const char* name;
        std::uint64_t repeat;
        float writtenX;
        Times expectedTimes;
        std::uint64_t expectedHold;
    };
    const Outside outside[] = {
        {"before the frame", 300, 0.9f, {0, 300, 1100, 2048, 3500}, 300},
        {"after the frame", 3000, 0.1f, {0, 3000, 3500}, 3000},
    };
    for (const Outside& c : outside) {
        TestStorage storage(sys, 4096);
        ObjectControlStream& stream = storage.stream(10);
        for (const InputControlEvent& event : {fullEvent(0, 0.1f, 10), fullEvent(c.repeat, 0.1f, 10)})
            stream.insertEvent(event, ObjectControlStream::kNewData);
        storage.seek(1024, EventCallback());
        storage.writeEventsInFrame(1024, {fullEvent(1100, c.writtenX, 10)});
        // This later change is what stores the hold at 3000 in the second case. In the first the
        // hold was used up at 1100, so only the event itself is added.
        stream.insertEvent(fullEvent(3500, 0.9f, 10), ObjectControlStream::kNewData);

        EXPECT_EQ(storedTimes(stream), c.expectedTimes) << c.name;
        for (const auto& event : storedEvents(stream))
            EXPECT_EQ(event.holdPoint, event.time == c.expectedHold ? 1 : 0) << c.name << " at " << event.time;
    }
}

// The frame ends at 200, and a restore there makes sense only if sample 200 exists. Lengths 200
// and 150 give none, while 201 is the shortest that does. The old event at 150 is erased in every
// case.
TEST_F(GenericPrintmasterStorageTest, NoRestoreWhenTheFrameReachesTheEndOfTheMaster) {
    struct Case {
        std::uint64_t length;
        Times expected;
    };
    const Case cases[] = {{200, {0, 120}}, {150, {0, 120}}, {201, {0, 120, 200}}};
    for (const Case& c : cases) {
        TestStorage storage(sys, c.length);
        ObjectControlStream& stream = storage.stream(10);
        stream.insertEvent(fullEvent(0, 0.1f, 10), ObjectControlStream::kNewData);
        stream.insertEvent(fullEvent(150, 0.9f, 10), ObjectControlStream::kNewData);
        storage.seek(100, EventCallback());
        storage.writeEventsInFrame(100, {fullEvent(120, 0.5f, 10)});
        EXPECT_EQ(storedTimes(stream), c.expected) << "length " << c.length;
    }
}

TEST_F(GenericPrintmasterStorageTest, EventsOutsideTheFrameAreSkippedWithAWarning) {
    TestStorage storage(sys, 1000);
    ObjectControlStream& stream = storage.stream(10);
    storage.stream(11);
    storage.seek(100, EventCallback());
    storage.writeEventsInFrame(100, {fullEvent(200, 0.3f, 10), fullEvent(99, 0.3f, 10), fullEvent(100, 0.4f, 10),
                                     fullEvent(199, 0.7f, 11), fullEvent(150, 0.6f, 77), fullEvent(150, 0.6f, 5)});

    EXPECT_EQ(storedTimes(stream), (Times{100, 200}));  // the frame's event and the restore
    EXPECT_EQ(storedTimes(storage.stream(11)), (Times{199, 200}));
    for (std::uint32_t id : {5u, 77u})
        EXPECT_EQ(storage.streamMap().count(id), 0u) << "id " << id << " gets no stream";
    EXPECT_EQ(skipMessages(),
              (std::vector<std::string>{std::string(kSkipped) + "200", std::string(kSkipped) + "99"}));
    EXPECT_TRUE(logged(std::string(kSkipped) + "99", kLogger, kLogWarning));
}

// Events are grouped by id without changing their order within an id. Odd i go to id 10 and even i
// to id 11, so at time 150 the last values are 0.39 and 0.38. The events from 1000 on lie outside
// the frame and serve to expose the order through the warnings.
TEST_F(GenericPrintmasterStorageTest, EachStreamTakesItsEventsInTheHostsOrder) {
    TestStorage storage(sys, 1000);
    storage.stream(10);
    storage.stream(11);
    // Interleaved ids, enough events that an order-losing grouping would show;
    // at the same time the last event of an id wins.
    Events events;
    std::vector<std::string> expectedSkips;
    for (int i = 0; i < 40; ++i) {
        const std::uint32_t id = i % 2 ? 10 : 11;
        events.push_back(fullEvent(150, 0.01f * static_cast<float>(i), id));
        events.push_back(fullEvent(static_cast<std::uint64_t>(1000 + i), 0.5f, id));
    }
    // Streams are worked through by rising id, so the warnings for id 10 (odd times) come before
    // those for id 11.
    for (int i = 1; i < 40; i += 2) expectedSkips.push_back(std::string(kSkipped) + std::to_string(1000 + i));
    for (int i = 0; i < 40; i += 2) expectedSkips.push_back(std::string(kSkipped) + std::to_string(1000 + i));
    storage.seek(100, EventCallback());
    storage.writeEventsInFrame(100, events);

    // Both streams began empty, so index 0 is the merged event at 150 and the restore at 200
    // follows it.
    EXPECT_FLOAT_EQ(storedEvents(storage.stream(10))[0].state.x, 0.39f);
    EXPECT_FLOAT_EQ(storedEvents(storage.stream(11))[0].state.x, 0.38f);
    EXPECT_EQ(skipMessages(), expectedSkips) << "by id, then in the host's order";
}

// The stream has nothing in 100 to 199 and the only new event is for id 11, which has no stream. A
// restore at 200 would add a needless event, so none is written, and ignoring id 11 logs nothing.
TEST_F(GenericPrintmasterStorageTest, AFrameWithoutOldOrNewEventsLeavesTheStreamAlone) {
    TestStorage storage(sys, 1000);
    ObjectControlStream& stream = storage.stream(10);
    stream.insertEvent(fullEvent(0, 0.1f, 10), ObjectControlStream::kNewData);
    stream.insertEvent(fullEvent(500, 0.9f, 10), ObjectControlStream::kNewData);
    storage.seek(100, EventCallback());
    storage.writeEventsInFrame(100, {fullEvent(150, 0.2f, 11)});
    EXPECT_EQ(storedTimes(stream), (Times{0, 500}));
    EXPECT_TRUE(messages.empty());
}

// The start plus 100 exceeds 64 bits and would wrap to 89, which lies before the start and would
// shut out the event at last - 5. The end has to stop at the maximum instead. As that is also the
// length, no restore follows.
TEST_F(GenericPrintmasterStorageTest, AFrameAtTheEndOfTheTimeRangeDoesNotWrap) {
    const std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
    TestStorage storage(sys, last);
    ObjectControlStream& stream = storage.stream(10);
    storage.seek(last - 10, EventCallback());
    storage.writeEventsInFrame(100, {fullEvent(last - 5, 0.3f, 10), fullEvent(5, 0.3f, 10)});
    EXPECT_EQ(storedTimes(stream), (Times{last - 5}));
    EXPECT_EQ(skipMessages(), (std::vector<std::string>{std::string(kSkipped) + "5"}));
}

// Both edges of a window are excluded: from 100 with count 50, the events at 101 and 149 count but
// 100 and 150 do not. That makes 2 in each of the two streams, so 4 in all. From 990 the window is
// cut at the length of 1000, leaving 991 and 999.
TEST_F(GenericPrintmasterStorageTest, WindowCountsStartAfterThePositionAndStopAtTheEnd) {
    TestStorage storage(sys, 1000);
    float x = 0.0f;
    // Events past the length (5010) must not count from a position past it.
    for (std::uint64_t time : {100u, 101u, 149u, 150u, 991u, 999u, 5010u}) {
        // x changes at each step because an event equal to its predecessor would be dropped as a
        // repeat and spoil the counts.
        x += 0.1f;
        storage.stream(10).insertEvent(fullEvent(time, x, 10), ObjectControlStream::kNewData);
        storage.stream(1).insertEvent(fullEvent(time, x, 1), ObjectControlStream::kNewData);
    }
    struct Case {
        std::uint64_t position, count, inWindow, bedChannelEvents;
    };
    const Case cases[] = {
        {100, 50, 4, 2}, {990, 50, 4, 2}, {990, 5, 2, 1}, {1000, 50, 0, 0}, {5000, 50, 0, 0},
    };
    for (const Case& c : cases) {
        storage.seek(c.position, EventCallback());
        EXPECT_EQ(storage.getEventCountInWindow(c.count), c.inWindow) << c.position << "+" << c.count;
        // This count takes in the stream of bed channel 1 and leaves out that of object 10, so it
        // is half of the total here.
        EXPECT_EQ(storage.getObjectEventCounts(c.count), c.bedChannelEvents) << c.position << "+" << c.count;
    }
    // The total ignores position and length: 7 events in each of 2 streams, with 5010 included.
    EXPECT_EQ(storage.getEventCount(), 14u);
}

// Arming gives the bed channels streams, but empty ones, so they add nothing to the count. Both
// object events lie inside the window that starts at 0.
TEST_F(GenericPrintmasterStorageTest, BedChannelCountIsZeroWhenOnlyObjectsHaveEvents) {
    TestStorage storage(sys, 1000);
    storage.setArmed(true);
    storage.stream(10).insertEvent(fullEvent(10, 0.2f, 10), ObjectControlStream::kNewData);
    storage.stream(11).insertEvent(fullEvent(20, 0.2f, 11), ObjectControlStream::kNewData);
    EXPECT_EQ(storage.getObjectEventCounts(1000), 0u);
    EXPECT_EQ(storage.getEventCountInWindow(1000), 2u);
}

// The result is the distance from the position to the earliest later event. Without one it is what
// remains of the master, 1000 - 100 = 900, and past the end it is 0. With true, bed channels and
// ids outside the description are left out: the event at 110 in stream 50 gives 10 over all
// streams but 900 for objects.
TEST_F(GenericPrintmasterStorageTest, SamplesToNextEvent) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint64_t>> events;  // stream id, time
        std::uint64_t position;
        std::uint64_t all, objectsOnly;
    };
    const Case cases[] = {
        {"no events", {}, 100, 900, 900},
        {"past the end", {}, 1200, 0, 0},
        {"event at the position is passed over", {{10, 100}, {10, 130}}, 100, 30, 30},
        {"earliest over all streams", {{10, 400}, {11, 250}}, 100, 150, 150},
        {"bed channels count only over all streams", {{1, 120}, {10, 400}}, 100, 20, 300},
        {"stream not in the description", {{50, 110}}, 100, 10, 900},
    };
    for (const Case& c : cases) {
        TestStorage storage(sys, 1000);
        float x = 0.0f;
        for (const auto& event : c.events) {
            x += 0.1f;
            storage.stream(event.first)
                .insertEvent(fullEvent(event.second, x, event.first), ObjectControlStream::kNewData);
        }
        storage.seek(c.position, EventCallback());
        EXPECT_EQ(storage.getSamplesToNextEvent(false), c.all) << c.name;
        EXPECT_EQ(storage.getSamplesToNextEvent(true), c.objectsOnly) << c.name;
    }
}

// Stream 12 is empty and must not disturb the search. From 40 the nearest event is at 50, so the
// distance is 10. From 70 nothing lies strictly later, so the function returns false and leaves
// the output alone.
TEST_F(GenericPrintmasterStorageTest, HelpersOverStreamMaps) {
    TestStorage storage(sys, 1000);
    storage.stream(10).insertEvent(fullEvent(50, 0.2f, 10), ObjectControlStream::kNewData);
    storage.stream(11).insertEvent(fullEvent(70, 0.2f, 11), ObjectControlStream::kNewData);
    storage.stream(12);
    std::uint64_t distance = 12345;
    EXPECT_TRUE(GenericPrintmasterStorage::nextEventDistance(storage.streamMap(), 40, distance));
    EXPECT_EQ(distance, 10u);
    distance = 12345;
    EXPECT_FALSE(GenericPrintmasterStorage::nextEventDistance(storage.streamMap(), 70, distance));
    EXPECT_EQ(distance, 12345u) << "left untouched";
    // Start 49 with count 22 covers 50 to 70 and finds both events. Start 50 with count 20 covers
    // 51 to 69 and finds neither.
    EXPECT_EQ(GenericPrintmasterStorage::countAllEventsInRange(storage.streamMap(), 49, 22), 2u);
    EXPECT_EQ(GenericPrintmasterStorage::countAllEventsInRange(storage.streamMap(), 50, 20), 0u);
}

// The position starts at 0 and moves with seek, while both length queries report the length given
// at construction.
TEST_F(GenericPrintmasterStorageTest, PositionAndLengthQueries) {
    TestStorage storage(sys, 1000);
    EXPECT_EQ(storage.getSamplePosition(), 0u);
    storage.seek(321, EventCallback());
    EXPECT_EQ(storage.getSamplePosition(), 321u);
    EXPECT_EQ(storage.getSampleCount(), 1000u);
    EXPECT_EQ(storage.getTotalSampleCount(), 1000u);
}

// Streams for the two bed channels and two objects appear for false as well as for true. The
// existing stream 10 is compared by address, since a replaced stream could otherwise look the same
// in the id list.
TEST_F(GenericPrintmasterStorageTest, SetArmedMakesAStreamForEveryElementWhateverItsArgument) {
    for (bool armed : {false, true}) {
        TestStorage storage(sys, 0, true);
        storage.stream(10).insertEvent(fullEvent(5, 0.2f, 10), ObjectControlStream::kNewData);
        const ObjectControlStream* existing = storage.streamMap().at(10).get();
        EXPECT_TRUE(storage.setArmed(armed));
        std::vector<std::uint32_t> ids;
        for (const auto& entry : storage.streamMap()) ids.push_back(entry.first);
        EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 10, 11})) << armed;
        EXPECT_EQ(storage.streamMap().at(10).get(), existing) << "existing streams are kept";
        EXPECT_EQ(storage.getEventCount(), 1u);
    }
}

// A query for an id without a stream succeeds and leaves the event as it came. Setting a
// non-default control creates the stream and puts one event in it.
TEST_F(GenericPrintmasterStorageTest, StaticControlThroughTheStorage) {
    TestStorage storage(sys, 1000);
    ControlState bypass;
    bypass.trimBypass = 1;
    InputControlEvent query = maskedEvent(0, kMaskTrimBypass, bypass, 10);
    EXPECT_TRUE(storage.getStaticControl(query)) << "no stream";
    EXPECT_EQ(query.state.trimBypass, 1) << "event unchanged";

    storage.setStaticControl(maskedEvent(0, kMaskTrimBypass, bypass, 10));
    ASSERT_EQ(storage.streamMap().count(10), 1u) << "stream created";
    EXPECT_EQ(storage.getEventCount(), 1u);
    // The query starts with a trim bypass of 0, so the 1 read afterwards can only come from the
    // stream.
    query = maskedEvent(0, kMaskTrimBypass, ControlState(), 10);
    EXPECT_TRUE(storage.getStaticControl(query));
    EXPECT_EQ(query.state.trimBypass, 1);

    // A bed channel's single event that says nothing is removed; an object's stays.
    for (std::uint32_t id : {1u, 11u}) {
        storage.stream(id).insertEvent(maskedEvent(0, kMaskFullState, ControlState(), id),
                                       ObjectControlStream::kNewData);
        // Both streams now hold one event in the default state. The storage itself decides that id
        // 1 is a bed channel and id 11 is not, which is why only the first is emptied.
        storage.setStaticControl(maskedEvent(0, kMaskTrimBypass, ControlState(), id));
    }
    EXPECT_EQ(storage.stream(1).size(), 0u);
    EXPECT_EQ(storage.stream(11).size(), 1u);
}

}  // namespace
