#pragma once

#include "storage/ControlState.h"

#include <sphyr_storage/InputControlEvent.h>

#include <cstdint>
#include <map>
#include <vector>

namespace sphyr_test {

using sphyr_storage::ControlState;
using sphyr_storage::InputControlEvent;
using sphyr_storage::SummaryRecord;

// ObjectControlStream's behaviour over an ordered map of events, kept as the
// reference the stream's contiguous store must agree with in every call order.
class ReferenceControlStream {
public:
    using EventMap = std::map<std::uint64_t, InputControlEvent>;

    explicit ReferenceControlStream(bool sizeDrivesDiffuse);
    ReferenceControlStream(const ReferenceControlStream&) = delete;
    ReferenceControlStream& operator=(const ReferenceControlStream&) = delete;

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

}  // namespace sphyr_test
