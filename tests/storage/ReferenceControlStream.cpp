/*
 * Keeps one object's control events in a map ordered by time, as the plain model the tests measure
 * ObjectControlStream against. Insertion merges events of equal time, drops or marks repeats of
 * the preceding state, and sets a trailing repeat aside as a pending hold until a later change
 * arrives. stateAt rebuilds a state by walking back from the requested time and caches long walks
 * as checkpoints, which have to be discarded from the time of any altered event onwards. One
 * cursor serves the reading and erasing calls.
 */
#include "ReferenceControlStream.h"

#include "storage/ObjectControlStream.h"

#include <iterator>
#include <utility>

namespace sphyr_test {

using namespace sphyr_storage;

namespace {

// The settings summarised per stream: headTrackMode, binauralRenderMode, trimBypass.
constexpr unsigned kSummaryBits[] = {5, 6, 12};

// Every mask bit that selects a field; `active` travels with the y bit.
constexpr std::uint16_t kAllFieldBits = 0x3DFF;

// A walk back over at least this many events leaves a checkpoint behind.
constexpr std::size_t kCheckpointSpacing = 32;

// Between the two sizes diffuse keeps its value: 0.03 stays on after 0.05 and off after 0.01.
constexpr float kDiffuseOffSize = 0.02f;
constexpr float kDiffuseOnSize = 0.04f;

const InputControlEvent kDefaultEvent;

// Takes from source the fields of mask that a later event has not already
// given (`taken`), as a walk from the latest event backwards does.
void takeUntakenFields(ControlState& state, const ControlState& source, std::uint16_t mask, std::uint16_t& taken) {
    // An older event can bring active along under a bit not yet taken although a later event has
    // already set it; the saved value is then put back.
    const bool activeTaken = (taken & kMaskActiveCarriers) != 0;
    const std::uint8_t active = state.active;
    applyEventMask(state, source, static_cast<std::uint16_t>(mask & ~taken));
    if (activeTaken) state.active = active;
    taken |= mask;
}

}  // namespace

// On an empty map begin() equals end(), and insertions do not move the cursor: it stays at the end
// until rewind or stateAt places it.
ReferenceControlStream::ReferenceControlStream(bool sizeDrivesDiffuse)
    : sizeDrivesDiffuse(sizeDrivesDiffuse), cursor(events.begin()) {
    summaries.resize(std::size(kSummaryBits));
    for (std::size_t i = 0; i < summaries.size(); ++i) summaries[i].init(kSummaryBits[i]);
}

void ReferenceControlStream::applyHysteresis(InputControlEvent& event, const InputControlEvent& reference) const {
    // The inherited value is copied without its mask bit; the bit is added only when the size
    // flips diffuse.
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

const InputControlEvent& ReferenceControlStream::referenceBefore(EventMap::iterator node) const {
    return node == events.begin() ? kDefaultEvent : std::prev(node)->second;
}

ReferenceControlStream::EventMap::iterator ReferenceControlStream::eraseEvent(EventMap::iterator it) {
    // Erasing invalidates iterators to the erased element, so the cursor has to move on first.
    if (it == cursor) ++cursor;
    invalidateCheckpointsFrom(it->first);
    return events.erase(it);
}

// A checkpoint at a given time includes the event at that time, so a change there spoils it and
// the later ones, while earlier ones stay valid.
void ReferenceControlStream::invalidateCheckpointsFrom(std::uint64_t time) {
    checkpoints.erase(checkpoints.lower_bound(time), checkpoints.end());
}

void ReferenceControlStream::insertEvent(const InputControlEvent& event, std::uint32_t mode) {
    invalidateCheckpointsFrom(event.time);
    // Recording appends in time order: an event after the last one goes in
    // at the end without a search.
    const bool appends = events.empty() || std::prev(events.end())->first < event.time;
    auto [node, inserted] = appends ? std::make_pair(events.emplace_hint(events.end(), event.time, event), true)
                                    : events.emplace(event.time, event);
    InputControlEvent adjusted = event;
    if (sizeDrivesDiffuse) applyHysteresis(adjusted, referenceBefore(node));

    if (!inserted) {
        // Same-time merges happen in place, so a cursor on the event stays valid.
        InputControlEvent& stored = node->second;
        // Restored data yields to what is stored. If the stored event gave only x 0.75, a restore
        // of x 0.25 and y 0.25 results in x 0.75 and y 0.25; new data would win instead.
        if (mode == ObjectControlStream::kRestore) {
            InputControlEvent merged = event;
            applyEventMask(merged.state, stored.state, stored.fieldMask);
            merged.fieldMask = event.fieldMask | stored.fieldMask;
            // Judged again because the merged size may be the stored event's.
            if (sizeDrivesDiffuse) applyHysteresis(merged, referenceBefore(node));
            stored = merged;
        } else {
            applyEventMask(stored.state, adjusted.state, adjusted.fieldMask);
            stored.fieldMask |= adjusted.fieldMask;
        }
    } else {
        insertAtNewTime(node, adjusted);
    }
    // Runs on every path, also when the event was dropped as a repeat.
    for (SummaryRecord& summary : summaries) summary.merge(adjusted);
}

// node already holds the raw event, and event adds any diffuse change. node may be erased here, so
// callers must not use it afterwards; event must not refer to the map's own copy, as it is read
// after the erasure.
void ReferenceControlStream::insertAtNewTime(EventMap::iterator node, const InputControlEvent& event) {
    node->second.fieldMask |= event.fieldMask;
    applyEventMask(node->second.state, event.state, event.fieldMask);

    if (node != events.begin()) {
        const auto previousNode = std::prev(node);
        InputControlEvent& previous = previousNode->second;
        if (controlStateEquals(previous.state, event.state)) {
            // The event changes nothing. Its predecessor's ramp must end no
            // later than the event's own would.
            const std::uint64_t gap = event.time - previousNode->first;
            // A ramp of 400 at time 100 and a repeat at 150 with ramp 40 give a gap of 50. The 350
            // left exceed 40, so the ramp becomes 90. Testing ramp > gap first keeps the
            // subtraction from wrapping and ensures that gap fits in 32 bits.
            const std::uint32_t ramp = previous.state.interpolationLength;
            if (ramp > gap && ramp - gap > event.state.interpolationLength) {
                previous.state.interpolationLength =
                    static_cast<std::uint32_t>(gap) + event.state.interpolationLength;
                invalidateCheckpointsFrom(previousNode->first);
            }
            const auto nextNode = std::next(node);
            if (nextNode == events.end()) {
                // A trailing repeat: remember it, to hold the state until a later change.
                eraseEvent(node);
                // The latest repeat wins: after repeats at 200 and 300, 300 is held.
                if (!hasPendingHold || pendingHold.time < event.time) {
                    pendingHold = event;
                    hasPendingHold = true;
                }
                return;
            }
            // The new predecessor can change the diffuse value of next, so it is worked out on a
            // copy before comparing.
            InputControlEvent next = nextNode->second;
            if (sizeDrivesDiffuse) applyHysteresis(next, event);
            if (controlStateEquals(next.state, event.state)) {
                eraseEvent(node);
                applyEventMask(nextNode->second.state, next.state, next.fieldMask);
                nextNode->second.fieldMask |= next.fieldMask;
            } else {
                // The later hold point replaces the earlier one. With a hold at 200, a change at
                // 500 and a repeat inserted at 300, 200 goes and 300 takes over.
                if (previous.holdPoint) eraseEvent(previousNode);
                node->second.holdPoint = 1;
            }
            return;
        }
    }

    // A change at 500 after a pending repeat at 300 stores 300 as a hold point, unless an event is
    // already there. A change at or before the pending time discards the hold instead.
    if (hasPendingHold && pendingHold.time < event.time) {
        pendingHold.holdPoint = 1;
        if (events.emplace(pendingHold.time, pendingHold).second) invalidateCheckpointsFrom(pendingHold.time);
    }
    hasPendingHold = false;
}

// first must be the earliest event at or after time. The walk runs from late to early, so the
// first value met for a field is the final one, and it can stop once every field is given.
ControlState ReferenceControlStream::stateBefore(EventMap::iterator first, std::uint64_t time) {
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
    for (auto it = first; it != events.begin() && (taken & kAllFieldBits) != kAllFieldBits;) {
        --it;
        // Events up to the checkpoint's time are already part of it.
        if (checkpoint && it->first <= checkpointTime) break;
        takeUntakenFields(state, it->second.state, it->second.fieldMask, taken);
        ++walked;
    }
    // Fields no event after the checkpoint gave come from it; without one,
    // the defaults stand.
    if (checkpoint) takeUntakenFields(state, *checkpoint, 0xFFFF, taken);
    // Keyed by last, so it covers events through time - 1: a walk of 40 events for time 400 leaves
    // a checkpoint at 399, from which a query for 405 can start.
    if (walked >= kCheckpointSpacing) checkpoints.insert_or_assign(last, state);
    return state;
}

void ReferenceControlStream::stateAt(std::uint64_t time, ControlState& out) {
    if (events.empty()) {
        out = ControlState();
        cursor = events.end();
        return;
    }
    // A time after the last event, as recording asks for, needs no search.
    cursor = std::prev(events.end())->first < time ? events.end() : events.lower_bound(time);
    // stateBefore covers only earlier events, so one exactly at time is applied on top.
    out = stateBefore(cursor, time);
    if (cursor != events.end() && cursor->first == time)
        applyEventMask(out, cursor->second.state, cursor->second.fieldMask);
}

bool ReferenceControlStream::currentEvent(InputControlEvent& out) const {
    if (cursor == events.end()) return false;
    out = cursor->second;
    return true;
}

bool ReferenceControlStream::currentTime(std::uint64_t& out) const {
    if (cursor == events.end()) return false;
    out = cursor->first;
    return true;
}

bool ReferenceControlStream::eraseCurrent() {
    if (cursor == events.end()) return false;
    // eraseEvent steps the cursor to the next event, so repeated calls erase forwards, as a
    // punch-in does.
    eraseEvent(cursor);
    return true;
}

void ReferenceControlStream::advance() {
    if (cursor != events.end()) ++cursor;
}

void ReferenceControlStream::rewind() {
    cursor = events.begin();
}

void ReferenceControlStream::dropPendingHoldIn(std::uint64_t start, std::uint64_t end) {
    if (hasPendingHold && pendingHold.time >= start && pendingHold.time < end) hasPendingHold = false;
}

std::uint64_t ReferenceControlStream::countEventsInRange(std::uint64_t start, std::uint64_t count) const {
    std::uint64_t found = 0;
    // Both ends are excluded: start 100 and count 50 take in 101 to 149. Subtracting start avoids
    // the overflow that start + count could cause.
    for (auto it = events.upper_bound(start); it != events.end() && it->first - start < count; ++it) ++found;
    return found;
}

bool ReferenceControlStream::nextEventTime(std::uint64_t time, std::uint64_t& out) const {
    const auto it = events.upper_bound(time);
    if (it == events.end()) return false;
    out = it->first;
    return true;
}

void ReferenceControlStream::setStaticControl(const InputControlEvent& event, bool isBedChannel) {
    for (SummaryRecord& summary : summaries) summary.reset(event);
    for (auto& entry : events) {
        applyEventMask(entry.second.state, event.state, event.fieldMask);
        entry.second.fieldMask |= event.fieldMask;
    }
    // The pending hold may still be stored later; it must carry the new value too.
    if (hasPendingHold) {
        applyEventMask(pendingHold.state, event.state, event.fieldMask);
        pendingHold.fieldMask |= event.fieldMask;
    }
    // Cached states still carry the old static values.
    checkpoints.clear();

    if (events.empty()) {
        if (!isDefaultState(event.state)) insertEvent(event, ObjectControlStream::kNewData);
    } else if (events.size() == 1 && isBedChannel) {
        // A bed channel whose only event says nothing needs no stream content.
        if (isDefaultState(events.begin()->second.state)) eraseEvent(events.begin());
    }
}

bool ReferenceControlStream::getStaticControl(InputControlEvent& event) const {
    for (const SummaryRecord& summary : summaries) {
        // The first summary sharing a bit with the requested mask answers. Its value is written
        // even when the result is false because the setting changed; without a match, event stays
        // untouched.
        if (!(summary.event.fieldMask & event.fieldMask)) continue;
        applyEventMask(event.state, summary.event.state, event.fieldMask);
        return !summary.changed;
    }
    return false;
}

}  // namespace sphyr_test
