#include "storage/GenericPrintmasterStorage.h"

#include "storage/DescriptionTracks.h"
#include "storage/Log.h"

#include <sphyr_storage/PrintmasterStorageDesc.h>

#include <algorithm>
#include <limits>

namespace sphyr_storage {

namespace {

bool isBedChannelId(const PrintmasterStorageDesc& desc, std::uint32_t id) {
    bool found = false;
    forEachTrack(desc, [&](const DescriptionTrack& track) {
        if (track.isBedChannel && track.inputChannelId == id) found = true;
    });
    return found;
}

}  // namespace

GenericPrintmasterStorage::GenericPrintmasterStorage(sphyr_storage_sys_s* sys, double sampleRate, bool streamFlag,
                                                     std::uint64_t length, bool endOfMasterCheck,
                                                     std::uint32_t accessMode)
    : sys(sys),
      length(length),
      endOfMasterCheck(endOfMasterCheck),
      streamFlag(streamFlag),
      sampleRate(sampleRate),
      accessMode(accessMode),
      logger(sphyr_storage_get_logger(sys, "GenericPrintmasterStorage")) {}

GenericPrintmasterStorage::~GenericPrintmasterStorage() = default;

std::uint64_t GenericPrintmasterStorage::samplesLeft() const {
    // Without the comparison the unsigned difference would wrap: position 120 in a master of 100
    // samples would leave nearly 2^64.
    return position < length ? length - position : 0;
}

std::shared_ptr<ObjectControlStream> GenericPrintmasterStorage::streamFor(std::uint32_t id) {
    // operator[] adds an empty entry for a new id, and the reference fills it in place. Should
    // make_shared throw, the empty entry stays in the map, so code that walks streams has to test
    // the pointer.
    std::shared_ptr<ObjectControlStream>& stream = streams[id];
    if (!stream) stream = std::make_shared<ObjectControlStream>(streamFlag);
    return stream;
}

std::uint64_t GenericPrintmasterStorage::getEventCount() {
    std::uint64_t count = 0;
    for (const auto& entry : streams)
        if (entry.second) count += entry.second->size();
    return count;
}

std::uint64_t GenericPrintmasterStorage::getEventCountInWindow(std::uint64_t count) {
    // The window is cut at the end of the master: with position 90, length 100 and count 50 it is
    // 10 samples.
    return countAllEventsInRange(streams, position, std::min(count, samplesLeft()));
}

std::uint64_t GenericPrintmasterStorage::getObjectEventCounts(std::uint64_t count) {
    const std::uint64_t window = std::min(count, samplesLeft());
    const std::shared_ptr<PrintmasterStorageDesc> desc = getDesc();
    if (!desc) return 0;
    std::uint64_t found = 0;
    forEachTrack(*desc, [&](const DescriptionTrack& track) {
        // Only bed channels count here, whereas getSamplesToNextEvent with its flag set leaves
        // them out.
        if (!track.isBedChannel) return;
        const auto it = streams.find(track.inputChannelId);
        if (it != streams.end() && it->second) found += it->second->countEventsInRange(position, window);
    });
    return found;
}

std::uint64_t GenericPrintmasterStorage::getSamplesToNextEvent(bool descriptionObjectsOnly) {
    std::uint64_t distance = 0;
    bool found = false;
    // The chosen streams go into a temporary map that shares them, so one search serves both
    // cases. Without a description the map stays empty and the result is samplesLeft.
    if (descriptionObjectsOnly) {
        StreamMap objectStreams;
        if (const std::shared_ptr<PrintmasterStorageDesc> desc = getDesc()) {
            forEachTrack(*desc, [&](const DescriptionTrack& track) {
                if (track.isBedChannel) return;
                const auto it = streams.find(track.inputChannelId);
                if (it != streams.end()) objectStreams.insert(*it);
            });
        }
        found = nextEventDistance(objectStreams, position, distance);
    } else {
        found = nextEventDistance(streams, position, distance);
    }
    return found ? distance : samplesLeft();
}

std::uint64_t GenericPrintmasterStorage::getSamplePosition() {
    return position;
}

std::uint64_t GenericPrintmasterStorage::getSampleCount() {
    return length;
}

std::uint64_t GenericPrintmasterStorage::getTotalSampleCount() {
    return length;
}

// The argument is not looked at: either value creates the streams the description's tracks still
// lack and keeps those already there. Without a description nothing is created and the result is
// still true.
bool GenericPrintmasterStorage::setArmed(bool) {
    const std::shared_ptr<PrintmasterStorageDesc> desc = getDesc();
    if (!desc) return true;
    forEachTrack(*desc, [&](const DescriptionTrack& track) { streamFor(track.inputChannelId); });
    return true;
}

bool GenericPrintmasterStorage::getStaticControl(InputControlEvent& event) {
    const auto it = streams.find(event.objectId);
    // An id without a stream still gives true, with event left as the caller passed it.
    if (it == streams.end() || !it->second) return true;
    return it->second->getStaticControl(event);
}

void GenericPrintmasterStorage::setStaticControl(const InputControlEvent& event) {
    const std::shared_ptr<ObjectControlStream> stream = streamFor(event.objectId);
    const std::shared_ptr<PrintmasterStorageDesc> desc = getDesc();
    stream->setStaticControl(event, desc && isBedChannelId(*desc, event.objectId));
}

bool GenericPrintmasterStorage::nextEventDistance(const StreamMap& streams, std::uint64_t time, std::uint64_t& out) {
    bool found = false;
    std::uint64_t earliest = 0;
    for (const auto& entry : streams) {
        std::uint64_t next = 0;
        if (!entry.second || !entry.second->nextEventTime(time, next)) continue;
        if (!found || next < earliest) earliest = next;
        found = true;
    }
    if (found) out = earliest - time;
    return found;
}

std::uint64_t GenericPrintmasterStorage::countAllEventsInRange(const StreamMap& streams, std::uint64_t start,
                                                               std::uint64_t count) {
    std::uint64_t found = 0;
    for (const auto& entry : streams)
        if (entry.second) found += entry.second->countEventsInRange(start, count);
    return found;
}

void GenericPrintmasterStorage::writeEventsInFrame(std::uint64_t n, const std::vector<InputControlEvent>& events) {
    const std::uint64_t start = position;
    // A frame reaching past the largest sample time ends there.
    const std::uint64_t end =
        n > std::numeric_limits<std::uint64_t>::max() - start ? std::numeric_limits<std::uint64_t>::max() : start + n;

    // The host's events grouped by id, each group in the host's order.
    std::vector<const InputControlEvent*> byId;
    byId.reserve(events.size());
    for (const InputControlEvent& event : events) byId.push_back(&event);
    const auto idLess = [](const InputControlEvent* a, const InputControlEvent* b) {
        return a->objectId < b->objectId;
    };
    // Hosts mostly send their events in id order already; a stable sort of
    // such a list would only allocate its buffer to move nothing.
    if (!std::is_sorted(byId.begin(), byId.end(), idLess)) std::stable_sort(byId.begin(), byId.end(), idLess);

    auto group = byId.begin();
    for (const auto& entry : streams) {
        const std::uint32_t id = entry.first;
        ObjectControlStream* stream = entry.second.get();
        if (!stream) continue;
        bool changed = false;

        // The state to restore after the frame; a frame that reaches the
        // master's end, as recording at the end does, restores none.
        const bool restores = end < length;
        InputControlEvent saved;
        saved.time = end;
        saved.objectId = id;
        saved.fieldMask = kMaskFullState;
        if (restores)
            stream->stateAt(start, saved.state);
        else
            stream->moveCursorTo(start);

        // The frame's old events leave; saved takes what each of them set.
        if (stream->eraseCurrentBefore(end, [&saved](const InputControlEvent& old) {
                saved.fieldMask |= old.fieldMask;
                applyEventMask(saved.state, old.state, old.fieldMask);
            }))
            changed = true;
        // A repeat of the old events in the frame, not stored yet, goes with them.
        stream->dropPendingHoldIn(start, end);

        // Streams and groups both ascend by id: the group of this stream
        // follows those of the ids before it, with or without a stream.
        while (group != byId.end() && (*group)->objectId < id) ++group;
        for (; group != byId.end() && (*group)->objectId == id; ++group) {
            const InputControlEvent& event = **group;
            if (event.time >= start && event.time < end) {
                stream->insertEvent(event, ObjectControlStream::kNewData);
                changed = true;
            } else {
                logMessage(logger, kLogWarning, [&](std::ostream& s) {
                    s << "Skipping event outside of current writing frame: " << event.time;
                });
            }
        }

        if (changed && restores) stream->insertEvent(saved, ObjectControlStream::kRestore);
    }
}

}  // namespace sphyr_storage
