#include "storage/ObjectControlStream.h"

#include <iterator>

namespace sphyr_storage {

namespace {

// The settings summarised per stream: headTrackMode, binauralRenderMode, trimBypass.
constexpr unsigned kSummaryBits[] = {5, 6, 12};

// Every mask bit that selects a field; `active` travels with the y bit.
constexpr std::uint16_t kAllFieldBits = 0x3DFF;

// A walk back over at least this many events leaves a checkpoint behind.
constexpr std::size_t kCheckpointSpacing = 32;

// The two thresholds leave a band in which diffuse keeps its earlier value: once it is on, a size
// of 0.03 leaves it on and 0.02 turns it off, after which 0.03 leaves it off until 0.04 is
// reached.
constexpr float kDiffuseOffSize = 0.02f;
constexpr float kDiffuseOnSize = 0.04f;

// Serves as the predecessor of the first event. It lives at namespace scope because
// referenceBefore returns a reference to it.
const InputControlEvent kDefaultEvent;

// Takes from source the fields of mask that a later event has not already
// given (`taken`), as a walk from the latest event backwards does.
void takeUntakenFields(ControlState& state, const ControlState& source, std::uint16_t mask, std::uint16_t& taken) {
    // A bit not yet taken can still bring active along after another carrier bit has given it, so
    // the value from the later event is saved here and put back after the copy.
    const bool activeTaken = (taken & kMaskActiveCarriers) != 0;
    const std::uint8_t active = state.active;
    applyEventMask(state, source, static_cast<std::uint16_t>(mask & ~taken));
    if (activeTaken) state.active = active;
    taken |= mask;
}

}  // namespace

ObjectControlStream::ObjectControlStream(bool sizeDrivesDiffuse) : sizeDrivesDiffuse(sizeDrivesDiffuse) {
    summaries.resize(std::size(kSummaryBits));
    for (std::size_t i = 0; i < summaries.size(); ++i) summaries[i].init(kSummaryBits[i]);
}

// Between the thresholds diffuse copies the reference and its mask bit stays as it was. Only a
// switch sets the bit, which makes diffuse a field that the event itself carries.
void ObjectControlStream::applyHysteresis(InputControlEvent& event, const InputControlEvent& reference) const {
    event.state.diffuse = reference.state.diffuse;
    if (reference.state.diffuse) {
        if (event.state.size <= kDiffuseOffSize) {
            event.state.diffuse = 0;
            event.fieldMask |= kMaskDiffuse;
        }
    } else if (event.state.size >= kDiffuseOnSize) {
        event.state.diffuse = 1;
        event.fieldMask |= kMaskDiffuse;
    }
}

const InputControlEvent& ObjectControlStream::referenceBefore(Position at) const {
    return at == events.begin() ? kDefaultEvent : events[events.previous(at)];
}

ObjectControlStream::Position ObjectControlStream::placeOf(std::uint64_t time) const {
    // Recording appends in time order: an event after the last one goes at
    // the end. A punch-in puts its events just before the cursor, which the
    // frame's old events left on the first event after the frame.
    if (events.empty() || events.lastEvent().time < time) return EventStore::end();
    const Position cursor = events.cursor();
    if ((cursor.isEnd() || events[cursor].time >= time) &&
        (cursor == events.begin() || events[events.previous(cursor)].time < time))
        return cursor;
    return events.lowerBound(time);
}

ObjectControlStream::Position ObjectControlStream::eraseEvent(Position at) {
    invalidateCheckpointsFrom(events[at].time);
    return events.erase(at);
}

void ObjectControlStream::invalidateCheckpointsFrom(std::uint64_t time) {
    if (!checkpoints.empty()) checkpoints.erase(checkpoints.lower_bound(time), checkpoints.end());
}

void ObjectControlStream::insertEvent(const InputControlEvent& event, std::uint32_t mode) {
    invalidateCheckpointsFrom(event.time);
    const Position found = placeOf(event.time);
    InputControlEvent adjusted = event;
    if (sizeDrivesDiffuse) applyHysteresis(adjusted, referenceBefore(found));

    if (!found.isEnd() && events[found].time == event.time) {
        // Same-time merges happen in place, so a cursor on the event stays on it.
        InputControlEvent& stored = events[found];
        if (mode == kRestore) {
            InputControlEvent merged = event;
            applyEventMask(merged.state, stored.state, stored.fieldMask);
            merged.fieldMask = event.fieldMask | stored.fieldMask;
            if (sizeDrivesDiffuse) applyHysteresis(merged, referenceBefore(found));
            stored = merged;
        } else {
            applyEventMask(stored.state, adjusted.state, adjusted.fieldMask);
            stored.fieldMask |= adjusted.fieldMask;
        }
    } else {
        insertAtNewTime(found, event, adjusted);
    }
    for (SummaryRecord& summary : summaries) summary.merge(adjusted);
}

void ObjectControlStream::insertAtNewTime(Position before, const InputControlEvent& event,
                                          const InputControlEvent& adjusted) {
    InputControlEvent node = event;
    // Without the hysteresis, adjusted is event itself.
    if (sizeDrivesDiffuse) {
        node.fieldMask |= adjusted.fieldMask;
        applyEventMask(node.state, adjusted.state, adjusted.fieldMask);
    }

    if (before != events.begin()) {
        const Position previousAt = events.previous(before);
        InputControlEvent& previous = events[previousAt];
        if (controlStateEquals(previous.state, adjusted.state)) {
            // The event changes nothing. Its predecessor's ramp must end no
            // later than the event's own would.
            const std::uint64_t gap = adjusted.time - previous.time;
            const std::uint32_t ramp = previous.state.interpolationLength;
            if (ramp > gap && ramp - gap > adjusted.state.interpolationLength) {
                previous.state.interpolationLength =
                    static_cast<std::uint32_t>(gap) + adjusted.state.interpolationLength;
                invalidateCheckpointsFrom(previous.time);
            }
            if (before.isEnd()) {
                // A trailing repeat is not stored but remembered, to hold the
                // state until a later change.
                if (!hasPendingHold || pendingHold.time < adjusted.time) {
                    pendingHold = adjusted;
                    hasPendingHold = true;
                }
                return;
            }
            InputControlEvent next = events[before];
            if (sizeDrivesDiffuse) applyHysteresis(next, adjusted);
            if (controlStateEquals(next.state, adjusted.state)) {
                // Not stored: its successor, which it equals, takes what the
                // hysteresis gave it.
                InputControlEvent& successor = events[before];
                applyEventMask(successor.state, next.state, next.fieldMask);
                successor.fieldMask |= next.fieldMask;
                return;
            }
            // Stored as a hold point; one before it that stood for the same
            // state is no longer needed.
            const bool previousHolds = previous.holdPoint != 0;
            node.holdPoint = 1;
            const Position stored = events.insert(before, node);
            if (previousHolds) eraseEvent(events.previous(stored));
            return;
        }
    }

    events.insert(before, node);
    if (hasPendingHold && pendingHold.time < adjusted.time) {
        pendingHold.holdPoint = 1;
        const Position at = events.lowerBound(pendingHold.time);
        if (at.isEnd() || events[at].time != pendingHold.time) {
            events.insert(at, pendingHold);
            invalidateCheckpointsFrom(pendingHold.time);
        }
    }
    hasPendingHold = false;
}

ControlState ObjectControlStream::stateBefore(Position first, std::uint64_t time) {
    ControlState state;
    if (time == 0 || first == events.begin()) return state;
    const std::uint64_t last = time - 1;

    const ControlState* checkpoint = nullptr;
    std::uint64_t checkpointTime = 0;
    auto found = checkpoints.upper_bound(last);
    if (found != checkpoints.begin()) {
        --found;
        checkpoint = &found->second;
        checkpointTime = found->first;
    }

    std::uint16_t taken = 0;
    std::size_t walked = 0;
    for (Position at = first; at != events.begin() && (taken & kAllFieldBits) != kAllFieldBits;) {
        at = events.previous(at);
        const InputControlEvent& event = events[at];
        if (checkpoint && event.time <= checkpointTime) break;
        takeUntakenFields(state, event.state, event.fieldMask, taken);
        ++walked;
    }
    // Fields no event after the checkpoint gave come from it; without one,
    // the defaults stand.
    if (checkpoint) takeUntakenFields(state, *checkpoint, 0xFFFF, taken);
    if (walked >= kCheckpointSpacing) checkpoints.insert_or_assign(last, state);
    return state;
}

void ObjectControlStream::stateAt(std::uint64_t time, ControlState& out) {
    moveCursorTo(time);
    if (events.empty()) {
        out = ControlState();
        return;
    }
    const Position cursor = events.cursor();
    out = stateBefore(cursor, time);
    if (!cursor.isEnd() && events[cursor].time == time)
        applyEventMask(out, events[cursor].state, events[cursor].fieldMask);
}

void ObjectControlStream::moveCursorTo(std::uint64_t time) {
    // A time after the last event, as recording asks for, needs no search.
    events.cursor() = events.empty() || events.lastEvent().time < time ? EventStore::end() : events.lowerBound(time);
}

bool ObjectControlStream::currentEvent(InputControlEvent& out) const {
    const Position cursor = events.cursor();
    if (cursor.isEnd()) return false;
    out = events[cursor];
    return true;
}

bool ObjectControlStream::currentTime(std::uint64_t& out) const {
    const Position cursor = events.cursor();
    if (cursor.isEnd()) return false;
    out = events[cursor].time;
    return true;
}

bool ObjectControlStream::eraseCurrent() {
    const Position cursor = events.cursor();
    if (cursor.isEnd()) return false;
    eraseEvent(cursor);
    return true;
}

void ObjectControlStream::advance() {
    events.cursor() = events.next(events.cursor());
}

void ObjectControlStream::rewind() {
    events.cursor() = events.begin();
}

void ObjectControlStream::dropPendingHoldIn(std::uint64_t start, std::uint64_t end) {
    if (hasPendingHold && pendingHold.time >= start && pendingHold.time < end) hasPendingHold = false;
}

std::uint64_t ObjectControlStream::countEventsInRange(std::uint64_t start, std::uint64_t count) const {
    std::uint64_t found = 0;
    for (Position at = events.upperBound(start); !at.isEnd() && events[at].time - start < count; at = events.next(at))
        ++found;
    return found;
}

bool ObjectControlStream::nextEventTime(std::uint64_t time, std::uint64_t& out) const {
    const Position at = events.upperBound(time);
    if (at.isEnd()) return false;
    out = events[at].time;
    return true;
}

void ObjectControlStream::setStaticControl(const InputControlEvent& event, bool isBedChannel) {
    for (SummaryRecord& summary : summaries) summary.reset(event);
    events.forEach([&event](InputControlEvent& stored) {
        applyEventMask(stored.state, event.state, event.fieldMask);
        stored.fieldMask |= event.fieldMask;
    });
    // The pending hold may still be stored later; it must carry the new value too.
    if (hasPendingHold) {
        applyEventMask(pendingHold.state, event.state, event.fieldMask);
        pendingHold.fieldMask |= event.fieldMask;
    }
    checkpoints.clear();

    if (events.empty()) {
        if (!isDefaultState(event.state)) insertEvent(event, kNewData);
    } else if (events.size() == 1 && isBedChannel) {
        // A bed channel whose only event says nothing needs no stream content.
        if (isDefaultState(events[events.begin()].state)) eraseEvent(events.begin());
    }
}

// False has two meanings: the setting has changed, or no summary shares a bit with the event's
// mask, and then the event is left as it was.
bool ObjectControlStream::getStaticControl(InputControlEvent& event) const {
    for (const SummaryRecord& summary : summaries) {
        if (!(summary.event.fieldMask & event.fieldMask)) continue;
        applyEventMask(event.state, summary.event.state, event.fieldMask);
        return !summary.changed;
    }
    return false;
}

}  // namespace sphyr_storage
