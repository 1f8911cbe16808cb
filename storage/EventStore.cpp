#include "storage/EventStore.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace sphyr_storage {

EventStore::Position EventStore::startOfChunkAfter(std::uint32_t chunk) const {
    return chunk + 1 < chunks.size() ? Position{chunk + 1, 0} : end();
}

EventStore::Position EventStore::normalised(Position at) const {
    if (at.isEnd() || at.chunk >= chunks.size()) return end();
    return at.offset < chunks[at.chunk].size() ? at : startOfChunkAfter(at.chunk);
}

EventStore::Position EventStore::next(Position at) const {
    if (at.isEnd()) return at;
    return normalised({at.chunk, at.offset + 1});
}

EventStore::Position EventStore::previous(Position at) const {
    if (at.isEnd()) return last();
    if (at.offset > 0) return {at.chunk, at.offset - 1};
    return {at.chunk - 1, static_cast<std::uint32_t>(chunks[at.chunk - 1].size() - 1)};
}

EventStore::Position EventStore::lowerBound(std::uint64_t time) const {
    const auto chunk =
        std::partition_point(chunks.begin(), chunks.end(), [time](const auto& c) { return c.back().time < time; });
    if (chunk == chunks.end()) return end();
    const auto event = std::partition_point(chunk->begin(), chunk->end(),
                                            [time](const InputControlEvent& e) { return e.time < time; });
    return {static_cast<std::uint32_t>(chunk - chunks.begin()), static_cast<std::uint32_t>(event - chunk->begin())};
}

EventStore::Position EventStore::upperBound(std::uint64_t time) const {
    const auto chunk =
        std::partition_point(chunks.begin(), chunks.end(), [time](const auto& c) { return c.back().time <= time; });
    if (chunk == chunks.end()) return end();
    const auto event = std::partition_point(chunk->begin(), chunk->end(),
                                            [time](const InputControlEvent& e) { return e.time <= time; });
    return {static_cast<std::uint32_t>(chunk - chunks.begin()), static_cast<std::uint32_t>(event - chunk->begin())};
}

void EventStore::makeRoomFor(std::vector<InputControlEvent>& chunk) {
    // Grown by hand so that no chunk holds more than kChunkEvents: a stream
    // of an event or two keeps a few slots, not a whole chunk.
    if (chunk.size() < chunk.capacity()) return;
    chunk.reserve(std::min<std::size_t>(kChunkEvents, std::max(kFirstChunkCapacity, 2 * chunk.capacity())));
}

void EventStore::splitChunk(std::uint32_t chunk) {
    std::vector<InputControlEvent>& full = chunks[chunk];
    const std::uint32_t kept = static_cast<std::uint32_t>(full.size() / 2);
    std::vector<InputControlEvent> upper;
    upper.reserve(kChunkEvents);
    upper.assign(full.begin() + kept, full.end());
    full.erase(full.begin() + kept, full.end());
    chunks.insert(chunks.begin() + chunk + 1, std::move(upper));

    Position& cursor = cursorPosition;
    if (cursor.isEnd()) return;
    if (cursor.chunk > chunk) {
        ++cursor.chunk;
    } else if (cursor.chunk == chunk && cursor.offset >= kept) {
        cursor.chunk = chunk + 1;
        cursor.offset -= kept;
    }
}

std::uint32_t EventStore::joinWithPrevious(std::uint32_t from) {
    std::vector<InputControlEvent>& to = chunks[from - 1];
    std::vector<InputControlEvent>& moved = chunks[from];
    const std::uint32_t before = static_cast<std::uint32_t>(to.size());
    if (to.capacity() < before + moved.size()) to.reserve(kChunkEvents);
    to.insert(to.end(), moved.begin(), moved.end());
    chunks.erase(chunks.begin() + from);

    Position& cursor = cursorPosition;
    if (!cursor.isEnd()) {
        if (cursor.chunk == from) {
            cursor.chunk = from - 1;
            cursor.offset += before;
        } else if (cursor.chunk > from) {
            --cursor.chunk;
        }
    }
    return before;
}

EventStore::Position EventStore::insert(Position before, const InputControlEvent& event) {
    std::uint32_t chunk = 0;
    std::uint32_t offset = 0;
    if (before.isEnd()) {
        if (chunks.empty() || chunks.back().size() >= kChunkEvents) {
            chunks.emplace_back();
            chunks.back().reserve(chunks.size() == 1 ? kFirstChunkCapacity : kChunkEvents);
        }
        chunk = static_cast<std::uint32_t>(chunks.size() - 1);
        offset = static_cast<std::uint32_t>(chunks[chunk].size());
    } else {
        chunk = before.chunk;
        offset = before.offset;
        if (offset == 0 && chunk > 0 && chunks[chunk - 1].size() < kChunkEvents) {
            // Before a chunk's first event is also after the previous chunk's last.
            --chunk;
            offset = static_cast<std::uint32_t>(chunks[chunk].size());
        } else if (chunks[chunk].size() >= kChunkEvents) {
            splitChunk(chunk);
            const std::uint32_t kept = static_cast<std::uint32_t>(chunks[chunk].size());
            if (offset > kept) {
                ++chunk;
                offset -= kept;
            }
        }
    }

    std::vector<InputControlEvent>& events = chunks[chunk];
    makeRoomFor(events);
    events.insert(events.begin() + offset, event);
    ++count;
    if (cursorPosition.chunk == chunk && cursorPosition.offset >= offset) ++cursorPosition.offset;
    return {chunk, offset};
}

EventStore::Position EventStore::erase(Position at) {
    return eraseRun(at, 1);
}

EventStore::Position EventStore::eraseRun(Position at, std::uint32_t length) {
    // A cursor in the run moves to the run's successor; one after it in the
    // same chunk moves back with the events.
    const bool cursorInRun = cursorPosition.chunk == at.chunk && cursorPosition.offset >= at.offset &&
                             cursorPosition.offset < at.offset + length;
    std::vector<InputControlEvent>& events = chunks[at.chunk];
    events.erase(events.begin() + at.offset, events.begin() + at.offset + length);
    count -= length;
    if (!cursorInRun && cursorPosition.chunk == at.chunk && cursorPosition.offset > at.offset)
        cursorPosition.offset -= length;

    // The place that now holds the successor, before normalising.
    Position successor = at;
    if (events.empty()) {
        chunks.erase(chunks.begin() + at.chunk);
        if (!cursorPosition.isEnd() && cursorPosition.chunk > at.chunk) --cursorPosition.chunk;
    } else if (events.size() < kSparseChunkEvents) {
        // Erasures must not leave a long stream in many nearly empty chunks.
        const std::uint32_t chunk = at.chunk;
        if (chunk + 1 < chunks.size() && events.size() + chunks[chunk + 1].size() <= kJoinedChunkEvents) {
            joinWithPrevious(chunk + 1);
        } else if (chunk > 0 && chunks[chunk - 1].size() + events.size() <= kJoinedChunkEvents) {
            const std::uint32_t shift = joinWithPrevious(chunk);
            successor = {chunk - 1, at.offset + shift};
        }
    }
    successor = normalised(successor);
    if (cursorInRun) cursorPosition = successor;
    return successor;
}

}  // namespace sphyr_storage
