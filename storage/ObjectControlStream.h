#pragma once

#include "storage/ControlState.h"
#include "storage/NodePool.h"

#include <sphyr_storage/InputControlEvent.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace sphyr_storage {

// One object's time-ordered store of control events, at most one per sample,
// with a playback cursor. Insertion merges same-time events, drops events
// that change nothing (keeping the hold points interpolation needs) and can
// derive `diffuse` from `size`. The cursor never points at an erased event.
class ObjectControlStream {
public:
    using EventMap = std::map<std::uint64_t, InputControlEvent, std::less<std::uint64_t>,
                              NodePoolAllocator<std::pair<const std::uint64_t, InputControlEvent>>>;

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

    bool currentEvent(InputControlEvent& out) const;
    bool currentTime(std::uint64_t& out) const;
    // Removes the event under the cursor and moves the cursor to its successor.
    bool eraseCurrent();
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
    EventMap::iterator eraseEvent(EventMap::iterator it);
    void applyHysteresis(InputControlEvent& event, const InputControlEvent& reference) const;
    const InputControlEvent& referenceBefore(EventMap::iterator node) const;
    void insertAtNewTime(EventMap::iterator node, const InputControlEvent& event);
    ControlState stateBefore(EventMap::iterator first, std::uint64_t time);
    void invalidateCheckpointsFrom(std::uint64_t time);

    bool sizeDrivesDiffuse;
    // The events' nodes; declared before the map, so that it outlives it.
    NodePool eventNodes;
    EventMap events;
    bool hasPendingHold = false;
    InputControlEvent pendingHold;
    EventMap::iterator cursor;
    std::vector<SummaryRecord> summaries;
    // Full states in force at chosen times (after every event at or before
    // the key), so that stateAt need not walk back to the first event when
    // events carry only some fields. A change at time t drops the checkpoints
    // at t and later.
    std::map<std::uint64_t, ControlState> checkpoints;
};

}  // namespace sphyr_storage
