// Recording a master through the storage against writing the same PCM through
// VltWavFile alone: one 7.1.4 bed and 116 objects (128 channels), 24-bit,
// 48 kHz, 30 seconds (about 550 MB, small enough to stay in the page cache),
// in blocks of 1024 frames with one control event per object and block. The
// storage run includes the event handling in writeData and writeSync
// (counter sync_ms); the difference between the two runs is the metadata's
// cost, which must stay below the audio write's.

#include "print_master_adm/AdmFileStorage.h"
#include "wave/VltWavFile.h"

#include <sphyr_storage/Host.h>
#include <sphyr_storage/MasterDesc.h>

#include "bench/BenchSupport.h"
#include "support/TestData.h"

#include <benchmark/benchmark.h>


#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using sphyr_storage::AdmFileStorage;
using sphyr_storage::InputControlEvent;
using sphyr_storage::MultiChannelBuffer;
using sphyr_storage::PrintmasterStorage;
using sphyr_storage::VltWavFile;

namespace {

using sphyr_bench::smokeRun;

// Loudspeaker ids of L R C LFE Lss Rss Lrs Rrs Lfh Rfh Lrh Rrh.
const std::vector<std::uint32_t> kBed714 = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 14, 15};
constexpr std::uint32_t kObjects = 116;
constexpr std::uint32_t kChannels = 128;
constexpr std::uint64_t kBlockFrames = 1024;
constexpr double kRate = 48000.0;

std::uint64_t totalFrames() {
    return smokeRun() ? 3 * kBlockFrames + 17 : static_cast<std::uint64_t>(kRate) * 30;
}

// One block of frames in per-channel arrays, apart by a little more than a
// block so that the channels do not share cache sets.
struct ChannelBlock {
    static constexpr std::uint64_t kStride = kBlockFrames + 16;
    ChannelBlock() : samples(kChannels * kStride), pointers(kChannels) {
        for (std::uint32_t c = 0; c < kChannels; ++c) pointers[c] = samples.data() + c * kStride;
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int32_t>((i * 2654435761u) & 0xFFFFFF00u);
        buffer.channelCount = kChannels;
        buffer.frameCount = kBlockFrames;
        buffer.channels = pointers.data();
    }
    std::vector<std::int32_t> samples;
    std::vector<std::int32_t*> pointers;
    MultiChannelBuffer<int> buffer;
};

std::shared_ptr<sphyr_storage_master_desc> hostDescription() {
    auto desc = std::make_shared<sphyr_storage_master_desc>();
    desc->setSampleRate(kRate);
    desc->setSampleFormat(3);
    auto& bed = desc->addBed("Bed", "Music");
    std::uint32_t track = 0;
    for (std::uint32_t j = 0; j < kBed714.size(); ++j)
        bed.channels.push_back(
            std::make_shared<sphyr_storage::PrintmasterStorageDesc::BedChannel>(j, kBed714[j], track++));
    for (std::uint32_t o = 0; o < kObjects; ++o)
        desc->addObject(static_cast<std::uint32_t>(kBed714.size()) + o, track++, "Object " + std::to_string(o),
                        "Objects");
    return desc;
}

// One event per object at the block's first frame, moving along x.
void fillEvents(std::vector<InputControlEvent>& events, std::uint64_t blockStart) {
    events.resize(kObjects);
    for (std::uint32_t o = 0; o < kObjects; ++o) {
        InputControlEvent& event = events[o];
        event = InputControlEvent();
        event.time = blockStart;
        event.objectId = static_cast<std::uint32_t>(kBed714.size()) + o;
        event.fieldMask = sphyr_storage::kMaskFullState;
        event.state.x = static_cast<float>((blockStart / kBlockFrames + o) % 1000) / 1000.0f;
        event.state.y = 0.25f;
    }
}

class RecordBenchEnvironment {
public:
    static RecordBenchEnvironment& get() {
        static RecordBenchEnvironment environment;
        return environment;
    }
    sphyr_storage_sys_s* sys() const { return sys_; }
    std::string target() const { return folder_.file("master.wav"); }
    std::uint64_t fileBytes() const { return totalFrames() * kChannels * 3; }

    ~RecordBenchEnvironment() { sphyr_storage_sys_destroy(sys_); }

private:
    RecordBenchEnvironment() : sys_(sphyr_storage_sys_create()) {}
    sphyr_storage_sys_s* sys_;
    sphyr_test::TempDir folder_;
};

void RecordMaster(benchmark::State& state) {
    RecordBenchEnvironment& env = RecordBenchEnvironment::get();
    ChannelBlock block;
    std::vector<InputControlEvent> events;
    double syncSeconds = 0.0;
    for (auto _ : state) {
        sphyr_storage::FactoryOptions options;
        options.accessMode = PrintmasterStorage::kWriteOnly;
        auto storage = AdmFileStorage::Factory(env.sys()).createStorage(FileSystem::Path(env.target()),
                                                                        hostDescription(), options);
        storage->setArmed(true);
        for (std::uint64_t done = 0; done < totalFrames();) {
            fillEvents(events, done);
            done += storage->writeData(0, std::min(kBlockFrames, totalFrames() - done), block.buffer, events);
        }
        const auto start = std::chrono::steady_clock::now();
        storage->writeSync(nullptr, nullptr);
        syncSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["sync_ms"] = benchmark::Counter(syncSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * env.fileBytes()));
}

void WriteSamePcm(benchmark::State& state) {
    RecordBenchEnvironment& env = RecordBenchEnvironment::get();
    ChannelBlock block;
    for (auto _ : state) {
        VltWavFile file(env.sys(), env.target(), kChannels, kRate, 3, "wb", filesystem::FileSysOptions());
        for (std::uint64_t done = 0; done < totalFrames();)
            done += file.writeFrames(block.pointers.data(), kChannels, kBlockFrames, 0,
                                     std::min(kBlockFrames, totalFrames() - done));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * env.fileBytes()));
}

BENCHMARK(WriteSamePcm)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordMaster)->Unit(benchmark::kMillisecond);

}  // namespace
