#pragma once

#include <sphyr_storage/InputControlEvent.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sphyr_storage {

// One stream's events in time order, at most one per time, kept in chunks of
// contiguous storage. Appending after the last event writes into the last
// chunk; an insertion or erasure elsewhere moves the events of one chunk at
// most, so a punch-in in the middle of a long stream costs no more than one
// at its end. The store keeps one position of its own, the cursor, on its
// event through every insertion and erasure; erasing the cursor's event moves
// it to the successor, and a cursor at the end stays there.
class EventStore {
public:
    // An event's place, or the end. Valid until the next insertion or
    // erasure, which return the places that matter after them.
    struct Position {
        static constexpr std::uint32_t kEndChunk = 0xFFFFFFFFu;
        std::uint32_t chunk = kEndChunk;
        std::uint32_t offset = 0;

        bool isEnd() const { return chunk == kEndChunk; }
        bool operator==(const Position& other) const { return chunk == other.chunk && offset == other.offset; }
        bool operator!=(const Position& other) const { return !(*this == other); }
    };

    EventStore() = default;
    EventStore(const EventStore&) = delete;
    EventStore& operator=(const EventStore&) = delete;

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }

    Position begin() const { return chunks.empty() ? end() : Position{0, 0}; }
    static Position end() { return Position(); }
    // The last event; the store must not be empty.
    Position last() const {
        return {static_cast<std::uint32_t>(chunks.size() - 1), static_cast<std::uint32_t>(chunks.back().size() - 1)};
    }
    const InputControlEvent& lastEvent() const { return chunks.back().back(); }
    Position next(Position at) const;
    // The event before at (the last one for the end); at must not be begin().
    Position previous(Position at) const;

    InputControlEvent& operator[](Position at) { return chunks[at.chunk][at.offset]; }
    const InputControlEvent& operator[](Position at) const { return chunks[at.chunk][at.offset]; }

    // The first event at or after time, and strictly after it.
    Position lowerBound(std::uint64_t time) const;
    Position upperBound(std::uint64_t time) const;

    // Puts event before the one at `before` (after the last one for the end)
    // and returns its place; the caller keeps the time order.
    Position insert(Position before, const InputControlEvent& event);
    // Removes the event at `at` and returns its successor's place.
    Position erase(Position at);
    // Removes the length events from `at` on, which must all lie in its
    // chunk, in one move, and returns their successor's place.
    Position eraseRun(Position at, std::uint32_t length);

    Position& cursor() { return cursorPosition; }
    Position cursor() const { return cursorPosition; }

    // Calls visit on every event in time order; it may change everything
    // but the time.
    template <typename Visit>
    void forEach(Visit visit) {
        for (std::vector<InputControlEvent>& chunk : chunks)
            for (InputControlEvent& event : chunk) visit(event);
    }

private:
    // Large enough that a stream of a few hours keeps few chunks, small
    // enough that an insertion in the middle moves little.
    static constexpr std::uint32_t kChunkEvents = 128;
    // A chunk this sparse after an erasure joins a neighbour with room.
    static constexpr std::uint32_t kSparseChunkEvents = kChunkEvents / 4;
    static constexpr std::uint32_t kJoinedChunkEvents = kChunkEvents * 3 / 4;
    static constexpr std::size_t kFirstChunkCapacity = 4;

    // The place of the first event of the chunk after chunk, or the end.
    Position startOfChunkAfter(std::uint32_t chunk) const;
    // Moves a place that points one past its chunk's last event onto the next event.
    Position normalised(Position at) const;
    void makeRoomFor(std::vector<InputControlEvent>& chunk);
    void splitChunk(std::uint32_t chunk);
    // Appends chunk `from` to chunk `to` = `from` - 1 and drops it; returns
    // how many events `to` held before.
    std::uint32_t joinWithPrevious(std::uint32_t from);

    std::vector<std::vector<InputControlEvent>> chunks;
    std::size_t count = 0;
    Position cursorPosition;
};

}  // namespace sphyr_storage
