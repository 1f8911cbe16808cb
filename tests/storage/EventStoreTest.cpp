#include "storage/EventStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <string>

using namespace sphyr_storage;

namespace {

using Position = EventStore::Position;

// The time at a place, or -1 for the end.
std::int64_t timeAt(const EventStore& store, Position at) {
    return at.isEnd() ? -1 : static_cast<std::int64_t>(store[at].time);
}

template <typename Iterator, typename Map>
std::int64_t timeAt(const Map& map, Iterator it) {
    return it == map.end() ? -1 : static_cast<std::int64_t>(it->first);
}

TEST(EventStore, KeepsTimeOrderAndItsCursorOnItsEventThroughInsertionsAndErasuresAnywhere) {
    // Inserting anywhere fills and splits chunks; erasing anywhere, one event
    // or a run, thins, joins and drops them; each time with the cursor
    // before, on, in or after the place changed. An ordered map and an iterator into it say what must be.
    struct Case {
        const char* name;
        unsigned seed;
        std::uint64_t timeRange;  // 0: appends only
        std::size_t grownTo;
        std::size_t thinnedTo;
        bool erasesRuns;  // each erasure takes the successor of the last, draining whole chunks
    };
    const Case cases[] = {
        {"inserted anywhere", 1, 20000, 3000, 20, false},
        {"appended", 2, 0, 1500, 200, false},
        {"appended, erased in runs", 4, 0, 1500, 200, true},
        {"few times", 3, 600, 300, 0, false},
    };
    for (const Case& c : cases) {
        std::mt19937 random(c.seed);
        const auto pick = [&](std::uint64_t n) { return static_cast<std::uint64_t>(random() % n); };
        EventStore store;
        std::map<std::uint64_t, std::uint32_t> expected;  // time to objectId, a tag per event
        auto expectedCursor = expected.end();
        std::uint32_t tag = 0;
        std::uint64_t nextAppend = 0;
        std::int64_t lastErased = -1;

        const auto check = [&](int step) {
            SCOPED_TRACE(std::string(c.name) + ": step " + std::to_string(step));
            ASSERT_EQ(store.size(), expected.size());
            ASSERT_EQ(timeAt(store, store.cursor()), timeAt(expected, expectedCursor));
            if (!store.cursor().isEnd()) {
                ASSERT_EQ(store[store.cursor()].objectId, expectedCursor->second);
            }
            if (store.cursor() != store.begin()) {
                ASSERT_EQ(timeAt(store, store.previous(store.cursor())), timeAt(expected, std::prev(expectedCursor)));
            }
            const std::uint64_t probe = c.timeRange ? pick(c.timeRange) : pick(nextAppend + 1);
            ASSERT_EQ(timeAt(store, store.lowerBound(probe)), timeAt(expected, expected.lower_bound(probe)));
            ASSERT_EQ(timeAt(store, store.upperBound(probe)), timeAt(expected, expected.upper_bound(probe)));
        };
        const auto checkAll = [&] {
            auto it = expected.begin();
            for (Position at = store.begin(); !at.isEnd(); at = store.next(at), ++it) {
                ASSERT_NE(it, expected.end());
                ASSERT_EQ(store[at].time, it->first);
                ASSERT_EQ(store[at].objectId, it->second);
            }
            ASSERT_EQ(it, expected.end());
        };

        int step = 0;
        for (int phase = 0; phase < 2; ++phase) {
            const bool growing = phase == 0;
            while (growing ? expected.size() < c.grownTo : expected.size() > c.thinnedTo) {
                ++step;
                const auto action = pick(10);
                if (action < 2) {
                    // The cursor to a random place, or on by one.
                    if (action == 0) {
                        const std::uint64_t probe = c.timeRange ? pick(c.timeRange) : pick(nextAppend + 1);
                        store.cursor() = store.lowerBound(probe);
                        expectedCursor = expected.lower_bound(probe);
                    } else if (expectedCursor != expected.end()) {
                        store.cursor() = store.next(store.cursor());
                        ++expectedCursor;
                    }
                } else if (growing == (action < 8)) {
                    const std::uint64_t time = c.timeRange ? pick(c.timeRange) : nextAppend++;
                    if (expected.count(time)) continue;
                    InputControlEvent event;
                    event.time = time;
                    event.objectId = ++tag;
                    const Position at = store.insert(c.timeRange ? store.lowerBound(time) : EventStore::end(), event);
                    ASSERT_EQ(store[at].objectId, tag);
                    expected.emplace(time, tag);
                } else if (!expected.empty()) {
                    auto victim = expected.upper_bound(static_cast<std::uint64_t>(lastErased));
                    if (!c.erasesRuns || lastErased < 0 || victim == expected.end())
                        victim = std::next(expected.begin(), pick(expected.size()));
                    // One event, or while thinning a run of several that ends in
                    // the first one's chunk.
                    const Position at = store.lowerBound(victim->first);
                    std::uint32_t length = 1;
                    if (!growing && pick(2) == 0)
                        for (Position in = store.next(at); !in.isEnd() && in.chunk == at.chunk && pick(8) != 0;
                             in = store.next(in))
                            ++length;
                    auto runEnd = victim;
                    for (std::uint32_t i = 0; i < length; ++i) {
                        if (expectedCursor == runEnd) expectedCursor = std::next(victim, length);
                        ++runEnd;
                    }
                    lastErased = static_cast<std::int64_t>(std::prev(runEnd)->first);
                    const Position successor = length == 1 ? store.erase(at) : store.eraseRun(at, length);
                    const auto expectedSuccessor = expected.erase(victim, runEnd);
                    ASSERT_EQ(timeAt(store, successor), timeAt(expected, expectedSuccessor));
                }
                check(step);
                if (pick(100) == 0) checkAll();
                if (HasFatalFailure()) return;
            }
            checkAll();
            if (HasFatalFailure()) return;
        }
        // A cursor at the end stays there while events are appended.
        store.cursor() = EventStore::end();
        InputControlEvent event;
        event.time = nextAppend + c.timeRange + 1;
        store.insert(EventStore::end(), event);
        EXPECT_TRUE(store.cursor().isEnd()) << c.name;
    }
}

}  // namespace
