// Opening a generated ADM BWF master (the metadata pass over every block
// format) and reading it end to end in blocks of 1024 frames, as a host plays
// it. Each measurement runs in a child process of its own, so that its peak
// memory (ru_maxrss over the child's baseline) is not the generator's nor an
// earlier measurement's.

#include "BenchMaster.h"
#include "BenchSupport.h"

#include "print_master_adm/AdmFileStorage.h"
#include "support/AdmBwfFixture.h"
#include "support/TestData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using sphyr_storage::AdmFileStorage;
using sphyr_storage::AdmFileStorageDesc;
using sphyr_storage::InputControlEvent;

// Block length handed to writeMaster. It does not divide the read size, so reads and blocks do not
// line up: one read spans a little over two blocks.
constexpr std::uint64_t kBlockFrames = 480;
constexpr std::uint64_t kReadFrames = 1024;

struct Size {
    std::uint32_t objects;
    std::uint64_t blocks;  // per object
};

// The scale multiplies only the blocks per object, never the objects, so runs differ in length but
// not in channel count. Scale 2 gives 126 objects with 4000 blocks each, or 4 with 40 in a smoke
// run.
Size masterSize(std::int64_t scale) {
    const Size full = {126, 2000};
    const Size smoke = {4, 20};
    const Size base = sphyr_bench::smokeRun() ? smoke : full;
    return {base.objects, base.blocks * static_cast<std::uint64_t>(scale)};
}

// Passed from child to parent as raw bytes, so it must stay trivially copyable: no strings,
// vectors or pointers. ok starts false and is set only at the end of a full read.
struct Measurement {
    double openSeconds = 0;
    double metadataPassSeconds = 0;  // the storage's part of the open, after the load
    double readSeconds = 0;
    std::uint64_t frames = 0;
    std::uint64_t storedEvents = 0;
    std::uint64_t deliveredEvents = 0;
    long baselineKb = 0;
    long openPeakKb = 0;
    long readPeakKb = 0;
    bool ok = false;
};

Measurement openAndRead(const std::string& path) {
    Measurement m;
    sphyr_bench::resetPeakRss();
    // The baseline has to follow the reset and precede the first allocation of the open, or the
    // growth would be measured from the wrong level.
    m.baselineKb = sphyr_bench::maxRssKb();
    sphyr_storage_sys_s* sys = sphyr_storage_sys_create();
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto desc = AdmFileStorageDesc::createDescription(sys);
        desc->load(FileSystem::Path(path), nullptr, nullptr);
        const auto loaded = Clock::now();
        sphyr_storage::FactoryOptions options;
        const auto storage = AdmFileStorage::Factory(sys).openStorageFromDesc(desc, options);
        const auto opened = Clock::now();
        // Taken before the sample buffers exist, so the open's peak leaves them out; the read's
        // peak further down includes them.
        m.openPeakKb = sphyr_bench::maxRssKb();
        m.storedEvents = storage->getEventCount();

        const std::uint64_t channels = desc->totalChannelCount();
        std::vector<std::vector<int>> samples(channels, std::vector<int>(kReadFrames));
        std::vector<int*> pointers(channels);
        // The pointers refer into the inner vectors, so samples must not be resized while buffer
        // is in use.
        for (std::uint64_t c = 0; c < channels; ++c) pointers[c] = samples[c].data();
        sphyr_storage::MultiChannelBuffer<int> buffer;
        buffer.channelCount = channels;
        buffer.frameCount = kReadFrames;
        buffer.channels = pointers.data();

        std::uint64_t delivered = 0;
        // Used for the seek as well as the reads, so events handed out while seeking to 0 are
        // counted as delivered too.
        const sphyr_storage::EventCallback count = [&delivered](const InputControlEvent&) { ++delivered; };
        storage->seek(0, count);
        const std::uint64_t length = storage->getSampleCount();
        while (storage->getSamplePosition() < length) m.frames += storage->readData(0, kReadFrames, buffer, count);
        // Reading is timed from the moment the open ended, so it includes allocating the buffers
        // and the seek. Open and read seconds therefore add up without a gap.
        m.readSeconds = std::chrono::duration<double>(Clock::now() - opened).count();
        m.openSeconds = std::chrono::duration<double>(opened - start).count();
        m.metadataPassSeconds = std::chrono::duration<double>(opened - loaded).count();
        m.readPeakKb = sphyr_bench::maxRssKb();
        m.deliveredEvents = delivered;
        // The frames returned by the reads must add up to exactly the storage's length, or the run
        // is reported as failed.
        m.ok = m.frames == length;
    }
    // The inner scope has ended by now, so the storage and description made with sys are gone
    // before it is destroyed.
    sphyr_storage_sys_destroy(sys);
    return m;
}

void BM_ReadStorageOpenAndRead(benchmark::State& state) {
    const Size size = masterSize(state.range(0));
    sphyr_test::TempDir dir;
    const std::string path = dir.file("master.wav");
    const std::string result = dir.file("measurement.bin");
    if (!sphyr_bench::inChild([&] {
            sphyr_bench::writeMaster(path, {{"L", "R"}, size.objects, size.blocks, kBlockFrames, ""});
            return true;
        })) {
        state.SkipWithError("cannot write the master");
        return;
    }

    Measurement m;
    for (auto _ : state) {
        const bool ran = sphyr_bench::inChild([&] {
            const Measurement measured = openAndRead(path);
            // What the child assigns stays in its own memory, so the result travels through a
            // file. Opening it truncates an earlier result, and the stream is flushed when it goes
            // out of scope, before the parent reads.
            std::ofstream out(result, std::ios::binary);
            out.write(reinterpret_cast<const char*>(&measured), sizeof measured);
            return measured.ok && static_cast<bool>(out);
        });
        std::ifstream in(result, std::ios::binary);
        // A file shorter than the struct makes read fail, so a partly written result is not taken
        // for a measurement.
        if (!ran || !in.read(reinterpret_cast<char*>(&m), sizeof m)) {
            state.SkipWithError("opening or reading the master failed");
            return;
        }
        // The reported time is the child's own, without starting the process or passing the file.
        state.SetIterationTime(m.openSeconds + m.readSeconds);
    }

    state.counters["blocks"] = static_cast<double>(size.blocks) * size.objects;
    state.counters["open_s"] = m.openSeconds;
    state.counters["metadata_pass_s"] = m.metadataPassSeconds;
    state.counters["read_frames_per_s"] = static_cast<double>(m.frames) / m.readSeconds;
    state.counters["stored_events"] = static_cast<double>(m.storedEvents);
    state.counters["delivered_events"] = static_cast<double>(m.deliveredEvents);
    // Both peaks are absolute values in KB, so the baseline is subtracted only here.
    state.counters["open_peak_MB"] = static_cast<double>(m.openPeakKb - m.baselineKb) / 1024.0;
    state.counters["read_peak_MB"] = static_cast<double>(m.readPeakKb - m.baselineKb) / 1024.0;
}

BENCHMARK(BM_ReadStorageOpenAndRead)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
