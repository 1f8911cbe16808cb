// Opening a generated ADM BWF master (the metadata pass over every block
// format) and reading it end to end in blocks of 1024 frames, as a host plays
// it. Each measurement runs in a child process of its own, so that its peak
// memory (ru_maxrss over the child's baseline) is not the generator's nor an
// earlier measurement's.

#include "BenchSupport.h"

#include "adm/Timecode.h"
#include "print_master_adm/AdmFileStorage.h"
#include "support/AdmBwfFixture.h"
#include "support/TestData.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

constexpr double kRate = 48000.0;
constexpr std::uint64_t kBlockFrames = 480;
constexpr std::uint64_t kReadFrames = 1024;

struct Size {
    std::uint32_t objects;
    std::uint64_t blocks;  // per object
};

Size masterSize(std::int64_t scale) {
    const Size full = {126, 2000};
    const Size smoke = {4, 20};
    const Size base = sphyr_bench::smokeRun() ? smoke : full;
    return {base.objects, base.blocks * static_cast<std::uint64_t>(scale)};
}

void putU16(std::ofstream& out, std::uint32_t value) {
    const char bytes[2] = {static_cast<char>(value), static_cast<char>(value >> 8)};
    out.write(bytes, 2);
}

void putU32(std::ofstream& out, std::uint64_t value) {
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    out.write(bytes, 4);
}

void putChunk(std::ofstream& out, const char* id, const void* payload, std::uint64_t size) {
    out.write(id, 4);
    putU32(out, size);
    out.write(static_cast<const char*>(payload), static_cast<std::streamsize>(size));
    if (size % 2) out.put('\0');
}

std::uint64_t paddedChunk(std::uint64_t size) {
    return 8 + size + size % 2;
}

// A 2.0 bed and the objects, each with its blocks moving around the room;
// the samples are a pattern streamed to the file, so the generator holds
// only the ADM text in memory.
void writeMaster(const std::string& path, const Size& size) {
    sphyr_test::AdmDocumentSpec layout = sphyr_test::simpleAdmDocument({"L", "R"}, size.objects);
    const std::uint64_t frames = size.blocks * kBlockFrames;
    layout.end = layout.duration = sphyr_storage_adm::samplesToTimecode(frames, kRate);
    for (std::uint32_t o = 0; o < size.objects; ++o) {
        std::vector<sphyr_test::AdmBlockSpec>& blocks = layout.objects[o].blocks;
        blocks.resize(size.blocks);
        for (std::uint64_t b = 0; b < size.blocks; ++b) {
            blocks[b].rtime = sphyr_storage_adm::samplesToTimecode(b * kBlockFrames, kRate);
            blocks[b].duration = sphyr_storage_adm::samplesToTimecode(kBlockFrames, kRate);
            blocks[b].x = -1.0 + 2.0 * static_cast<double>((b * 7 + o) % 997) / 997.0;
            blocks[b].y = -1.0 + 2.0 * static_cast<double>((b * 3 + o) % 499) / 499.0;
            blocks[b].z = static_cast<double>(b % 2);
        }
    }
    const std::uint32_t channels = layout.trackCount();
    const std::string axml = sphyr_test::admXml(layout);
    const sphyr_test::ByteVector chna = sphyr_test::chnaPayload(sphyr_test::chnaEntriesFor(layout), channels);
    const sphyr_test::ByteVector vmet = sphyr_test::vmetBody(sphyr_test::vmetRecordFor(layout));

    const std::uint64_t frameBytes = channels * 3ull;
    const std::uint64_t dataBytes = frames * frameBytes;
    const std::uint64_t riffSize = 4 + paddedChunk(16) + paddedChunk(dataBytes) + paddedChunk(axml.size()) +
                                   paddedChunk(chna.size()) + paddedChunk(vmet.size());

    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    putU32(out, riffSize);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    putU32(out, 16);
    putU16(out, 1);
    putU16(out, channels);
    putU32(out, static_cast<std::uint64_t>(kRate));
    putU32(out, static_cast<std::uint64_t>(kRate) * frameBytes);
    putU16(out, static_cast<std::uint32_t>(frameBytes));
    putU16(out, 24);

    out.write("data", 4);
    putU32(out, dataBytes);
    std::vector<char> pattern(kReadFrames * frameBytes);
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 37 + 11);
    for (std::uint64_t written = 0; written < dataBytes;) {
        const std::uint64_t part = std::min<std::uint64_t>(pattern.size(), dataBytes - written);
        out.write(pattern.data(), static_cast<std::streamsize>(part));
        written += part;
    }
    if (dataBytes % 2) out.put('\0');
    putChunk(out, "axml", axml.data(), axml.size());
    putChunk(out, "chna", chna.data(), chna.size());
    putChunk(out, "vmet", vmet.data(), vmet.size());
}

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

long maxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A forked child starts with its parent's peak; writing 5 to clear_refs
// resets the peak to what the child holds now, so repeated runs measure
// only their own growth.
void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

Measurement openAndRead(const std::string& path) {
    Measurement m;
    resetPeakRss();
    m.baselineKb = maxRssKb();
    sphyr_storage_sys_s* sys = sphyr_storage_sys_create();
    {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto desc = AdmFileStorageDesc::createDescription(sys);
        desc->load(FileSystem::Path(path), nullptr, nullptr);
        const auto loaded = Clock::now();
        AdmFileStorage storage(sys, desc, false, sphyr_storage::PrintmasterStorage::kReadOnly, nullptr, nullptr);
        const auto opened = Clock::now();
        m.openPeakKb = maxRssKb();
        m.storedEvents = storage.getEventCount();

        const std::uint64_t channels = desc->totalChannelCount();
        std::vector<std::vector<int>> samples(channels, std::vector<int>(kReadFrames));
        std::vector<int*> pointers(channels);
        for (std::uint64_t c = 0; c < channels; ++c) pointers[c] = samples[c].data();
        sphyr_storage::MultiChannelBuffer<int> buffer;
        buffer.channelCount = channels;
        buffer.frameCount = kReadFrames;
        buffer.channels = pointers.data();

        std::uint64_t delivered = 0;
        const sphyr_storage::EventCallback count = [&delivered](const InputControlEvent&) { ++delivered; };
        storage.seek(0, count);
        const std::uint64_t length = storage.getSampleCount();
        while (storage.getSamplePosition() < length) m.frames += storage.readData(0, kReadFrames, buffer, count);
        m.readSeconds = std::chrono::duration<double>(Clock::now() - opened).count();
        m.openSeconds = std::chrono::duration<double>(opened - start).count();
        m.metadataPassSeconds = std::chrono::duration<double>(opened - loaded).count();
        m.readPeakKb = maxRssKb();
        m.deliveredEvents = delivered;
        m.ok = m.frames == length;
    }
    sphyr_storage_sys_destroy(sys);
    return m;
}

// Runs work in a child process; false when it failed.
template <typename Work>
bool inChild(Work work) {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        bool ok = false;
        try {
            ok = work();
        } catch (...) {
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ReadStorageOpenAndRead(benchmark::State& state) {
    const Size size = masterSize(state.range(0));
    sphyr_test::TempDir dir;
    const std::string path = dir.file("master.wav");
    const std::string result = dir.file("measurement.bin");
    if (!inChild([&] {
            writeMaster(path, size);
            return true;
        })) {
        state.SkipWithError("cannot write the master");
        return;
    }

    Measurement m;
    for (auto _ : state) {
        const bool ran = inChild([&] {
            const Measurement measured = openAndRead(path);
            std::ofstream out(result, std::ios::binary);
            out.write(reinterpret_cast<const char*>(&measured), sizeof measured);
            return measured.ok && static_cast<bool>(out);
        });
        std::ifstream in(result, std::ios::binary);
        if (!ran || !in.read(reinterpret_cast<char*>(&m), sizeof m)) {
            state.SkipWithError("opening or reading the master failed");
            return;
        }
        state.SetIterationTime(m.openSeconds + m.readSeconds);
    }

    state.counters["blocks"] = static_cast<double>(size.blocks) * size.objects;
    state.counters["open_s"] = m.openSeconds;
    state.counters["metadata_pass_s"] = m.metadataPassSeconds;
    state.counters["read_frames_per_s"] = static_cast<double>(m.frames) / m.readSeconds;
    state.counters["stored_events"] = static_cast<double>(m.storedEvents);
    state.counters["delivered_events"] = static_cast<double>(m.deliveredEvents);
    state.counters["open_peak_MB"] = static_cast<double>(m.openPeakKb - m.baselineKb) / 1024.0;
    state.counters["read_peak_MB"] = static_cast<double>(m.readPeakKb - m.baselineKb) / 1024.0;
}

BENCHMARK(BM_ReadStorageOpenAndRead)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
