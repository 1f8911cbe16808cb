#pragma once

#include "storage/ControlState.h"
#include "storage/EventStore.h"

#include <sphyr_storage/InputControlEvent.h>

#include <cstdint>
#include <map>
#include <vector>

namespace sphyr_storage {

// One object's time-ordered store of control events, at most one per sample,
// with a playback cursor. Insertion merges same-time events, drops events
// that change nothing (keeping the hold points interpolation needs) and can
// derive `diffuse` from `size`. The cursor never points at an erased event.
class ObjectControlStream {
public:
    // Insertion modes: new data wins over what is stored at the same time;
    // a restored state loses to it.
    enum InsertMode : std::uint32_t {
        kRestore = 0,
        kNewData = 1,
    };

    explicit ObjectControlStream(bool sizeDrivesDiffuse);
    ObjectControlStream(const ObjectControlStream&) = delete;
    ObjectControlStream& operator=(const ObjectControlStream&) = delete;

    void insertEvent(const InputControlEvent& event, std::uint32_t mode);

    // The full state in force at time; places the cursor on the first event at
    // or after time.
    void stateAt(std::uint64_t time, ControlState& out);
    // Places the cursor as stateAt does, without composing the state.
    void moveCursorTo(std::uint64_t time);

    bool currentEvent(InputControlEvent& out) const;
    bool currentTime(std::uint64_t& out) const;
    // Removes the event under the cursor and moves the cursor to its successor.
    bool eraseCurrent();
    // Removes the events from the cursor on that lie before end, as
    // eraseCurrent would one by one, after handing each to take; false when
    // there were none. Each chunk's run goes in one move, as a punch-in takes
    // out a frame's events.
    template <typename Take>
    bool eraseCurrentBefore(std::uint64_t end, Take take);
    void advance();
    void rewind();

    // Forgets a pending hold that lies in [start, end): it stands for an
    // event there that a rewrite of that span replaces.
    void dropPendingHoldIn(std::uint64_t start, std::uint64_t end);

    // Events with start < time and time - start < count.
    std::uint64_t countEventsInRange(std::uint64_t start, std::uint64_t count) const;
    // The time of the first event strictly after time.
    bool nextEventTime(std::uint64_t time, std::uint64_t& out) const;

    // A change that holds for the whole master.
    void setStaticControl(const InputControlEvent& event, bool isBedChannel);
    // Fills the event's masked fields from the summary of the first of its
    // static settings; true when that setting never changed.
    bool getStaticControl(InputControlEvent& event) const;

    std::size_t size() const { return events.size(); }

private:
    using Position = EventStore::Position;

    // The first event at or after time, or the end: where an event of that
    // time is stored.
    Position placeOf(std::uint64_t time) const;
    Position eraseEvent(Position at);
    void applyHysteresis(InputControlEvent& event, const InputControlEvent& reference) const;
    // The event before the place `at` (of an event, or where one would go),
    // or the default event when there is none.
    const InputControlEvent& referenceBefore(Position at) const;
    // insertEvent for a time no stored event has: event goes before the place
    // `before`, or is dropped as a repeat; `adjusted` is event after the
    // hysteresis.
    void insertAtNewTime(Position before, const InputControlEvent& event, const InputControlEvent& adjusted);
    ControlState stateBefore(Position first, std::uint64_t time);
    void invalidateCheckpointsFrom(std::uint64_t time);

    bool sizeDrivesDiffuse;
    // The events, with the playback cursor.
    EventStore events;
    bool hasPendingHold = false;
    InputControlEvent pendingHold;
    std::vector<SummaryRecord> summaries;
    // Full states in force at chosen times (after every event at or before
    // the key), so that stateAt need not walk back to the first event when
    // events carry only some fields. A change at time t drops the checkpoints
    // at t and later.
    std::map<std::uint64_t, ControlState> checkpoints;
};

template <typename Take>
bool ObjectControlStream::eraseCurrentBefore(std::uint64_t end, Take take) {
    bool erased = false;
    for (Position at = events.cursor(); !at.isEnd() && events[at].time < end; at = events.cursor()) {
        std::uint32_t run = 0;
        for (Position in = at; !in.isEnd() && in.chunk == at.chunk && events[in].time < end; in = events.next(in)) {
            take(static_cast<const InputControlEvent&>(events[in]));
            ++run;
        }
        invalidateCheckpointsFrom(events[at].time);
        // The cursor is at the run's start: it moves on to the run's successor.
        events.eraseRun(at, run);
        erased = true;
    }
    return erased;
}

}  // namespace sphyr_storage
