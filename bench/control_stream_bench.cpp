// Recording through writeEventsInFrame, one block of 1024 frames at a time,
// then replaying the stream block by block from position 0, as a reading
// storage does after a seek. The cost per event must stay flat as streams
// grow, for full-state events and for events that carry a single field.
// Also the memory a stored event takes, over many streams recorded side by
// side as a master records its objects.

#include "storage/GenericPrintmasterStorage.h"

#include <sphyr_storage/Host.h>

#include "bench/BenchSupport.h"
#include "support/DoNothingStorage.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

using namespace sphyr_storage;

namespace {

using sphyr_bench::smokeRun;

constexpr std::uint64_t kBlockFrames = 1024;
// A full block holds 1024 / 16 = 64 events.
constexpr std::uint64_t kFramesPerEvent = 16;
// The stream's key in the storage and the id in each event; the two must agree.
constexpr std::uint32_t kObjectId = 10;

// A recording master without a file: each block advances the position and
// the length grows with it.
class RecordingStorage : public sphyr_test::DoNothingStorage {
public:
    // Streams for ids kObjectId onwards.
    explicit RecordingStorage(sphyr_storage_sys_s* sys, std::uint32_t streamCount = 1)
        : DoNothingStorage(sys, 0, 2, nullptr) {
        for (std::uint32_t i = 0; i < streamCount; ++i)
            streams[kObjectId + i] = std::make_shared<ObjectControlStream>(streamFlag);
    }

    // Both overloads ignore the samples and the first argument: only the events and the frame
    // count matter here.
    std::uint64_t writeData(std::uint64_t, std::uint64_t count, const MultiChannelBuffer<int>&,
                            const std::vector<InputControlEvent>& events) override {
        return record(count, events);
    }
    std::uint64_t writeData(std::uint64_t, std::uint64_t count, const MultiChannelBuffer<float>&,
                            const std::vector<InputControlEvent>& events) override {
        return record(count, events);
    }

    ObjectControlStream& stream() { return *streams[kObjectId]; }

private:
    std::uint64_t record(std::uint64_t count, const std::vector<InputControlEvent>& events) {
        // Must come before the position moves, so that the events are written while the position
        // is still the start of their block.
        writeEventsInFrame(count, events);
        position += count;
        length = std::max(length, position);
        return count;
    }
};

// Records eventCount events of mask from the storage's position on, one every
// kFramesPerEvent frames, each a change; offset varies their values.
void recordEvents(RecordingStorage& storage, std::uint64_t eventCount, std::uint16_t mask, std::uint64_t offset) {
    const std::uint64_t frames = eventCount * kFramesPerEvent;
    MultiChannelBuffer<float> silence;
    std::vector<InputControlEvent> block;
    std::uint64_t made = 0;
    const std::uint64_t first = storage.getSamplePosition();
    for (std::uint64_t start = first; start < first + frames; start += kBlockFrames) {
        block.clear();
        for (std::uint64_t time = start; time < start + kBlockFrames && made < eventCount;
             time += kFramesPerEvent, ++made) {
            InputControlEvent event;
            event.time = time;
            event.objectId = kObjectId;
            event.fieldMask = mask;
            event.state.x = static_cast<float>((made + offset) % 1000) / 1000.0f;
            block.push_back(event);
        }
        storage.writeData(0, kBlockFrames, silence, block);
    }
}

void recordAndReplay(benchmark::State& state, std::uint16_t mask) {
    const std::uint64_t eventCount = static_cast<std::uint64_t>(state.range(0));
    const std::uint64_t frames = eventCount * kFramesPerEvent;
    sphyr_storage_sys_s* sys = sphyr_storage_sys_create();

    for (auto _ : state) {
        RecordingStorage storage(sys);
        recordEvents(storage, eventCount, mask, 0);

        ObjectControlStream& stream = storage.stream();
        ControlState atStart;
        stream.stateAt(0, atStart);
        std::uint64_t replayed = 0;
        InputControlEvent event;
        for (std::uint64_t start = 0; start < frames; start += kBlockFrames) {
            while (stream.currentEvent(event) && event.time < start + kBlockFrames) {
                benchmark::DoNotOptimize(event.state.x);
                ++replayed;
                stream.advance();
            }
        }
        if (replayed != eventCount || storage.getEventCount() != eventCount) state.SkipWithError("events lost");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * eventCount));
    state.counters["events"] = static_cast<double>(eventCount);
    sphyr_storage_sys_destroy(sys);
}

// A second take punched in over a whole recording, from its first block to
// its last: every block replaces the block of events it lands on and
// restores the state after it. Items are the events of both takes.
void BM_PunchInOverARecording(benchmark::State& state) {
    const std::uint64_t eventCount = static_cast<std::uint64_t>(state.range(0));
    sphyr_storage_sys_s* sys = sphyr_storage_sys_create();
    for (auto _ : state) {
        RecordingStorage storage(sys);
        recordEvents(storage, eventCount, kMaskFullState, 0);
        storage.seek(0, EventCallback());
        recordEvents(storage, eventCount, kMaskFullState, 500);
        // Each block's restore merges into the next block's first event.
        if (storage.getEventCount() != eventCount) state.SkipWithError("events lost or left over");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2 * eventCount));
    state.counters["events"] = static_cast<double>(eventCount);
    sphyr_storage_sys_destroy(sys);
}

void BM_RecordAndReplayFullState(benchmark::State& state) {
    recordAndReplay(state, kMaskFullState);
}
void BM_RecordAndReplayPositionOnly(benchmark::State& state) {
    // The mask names x alone, the one field that the loop sets.
    recordAndReplay(state, kMaskX);
}

// Both modes use two sizes a factor of ten apart, so a cost that grows with the stream shows up in
// the rate per event.
void eventCounts(benchmark::internal::Benchmark* bench) {
    if (smokeRun()) {
        bench->Arg(1000)->Arg(10000);
    } else {
        bench->Arg(100000)->Arg(1000000);
    }
    bench->Unit(benchmark::kMillisecond);
}

// The heap in use, from the allocator's own count.
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Bytes per stored event: the heap a recording of full-state events takes,
// one per stream and block of 1024 frames, stream objects included.
void BM_MemoryPerStoredEvent(benchmark::State& state) {
    const auto streamCount = static_cast<std::uint32_t>(state.range(0));
    const auto blocks = static_cast<std::uint64_t>(state.range(1));
    sphyr_storage_sys_s* sys = sphyr_storage_sys_create();
    MultiChannelBuffer<float> silence;
    std::vector<InputControlEvent> block(streamCount);
    double bytesPerEvent = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        {
            RecordingStorage storage(sys, streamCount);
            for (std::uint64_t b = 0; b < blocks; ++b) {
                for (std::uint32_t i = 0; i < streamCount; ++i) {
                    InputControlEvent& event = block[i];
                    event = InputControlEvent();
                    event.time = b * kBlockFrames;
                    event.objectId = kObjectId + i;
                    event.fieldMask = kMaskFullState;
                    event.state.x = static_cast<float>((b + i) % 1000) / 1000.0f;  // every event a change
                }
                storage.writeData(0, kBlockFrames, silence, block);
            }
            const std::uint64_t stored = storage.getEventCount();
            if (stored != streamCount * blocks) state.SkipWithError("events lost");
            bytesPerEvent = static_cast<double>(heapInUse() - before) / static_cast<double>(stored);
        }
    }
    state.counters["bytes_per_event"] = bytesPerEvent;
    state.counters["events"] = static_cast<double>(streamCount * blocks);
    sphyr_storage_sys_destroy(sys);
}

BENCHMARK(BM_RecordAndReplayFullState)->Apply(eventCounts);
BENCHMARK(BM_RecordAndReplayPositionOnly)->Apply(eventCounts);
BENCHMARK(BM_PunchInOverARecording)->Apply(eventCounts);
// The recording benchmark's objects over 30 s, and the open benchmark's
// streams over 2,000 blocks each.
BENCHMARK(BM_MemoryPerStoredEvent)
    ->Args({116, smokeRun() ? 20 : 1406})
    ->Args({128, smokeRun() ? 20 : 2000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
