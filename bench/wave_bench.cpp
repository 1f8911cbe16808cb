// Frame transfer through VltWavFile against plain read() and write() of the
// same bytes: 64-channel, 24-bit and 16-bit, 48 kHz files of 60 seconds
// (about 553 and 369 MB, small enough to stay in the page cache), read into
// and written from 32-bit integer and float channel arrays. Throughput counts
// file bytes, items frames (the measure to compare the two widths by); the
// plain read() and write() take the 24-bit file's bytes.

#include "wave/VltWavFile.h"

#include <sphyr_storage/Host.h>

#include "bench/BenchSupport.h"
#include "support/TestData.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using sphyr_storage::VltWavFile;

namespace {

using sphyr_bench::smokeRun;

constexpr std::uint32_t kChannels = 64;
constexpr std::uint64_t kBlockFrames = 1024;
// One plain call asks for up to 131,072 bytes, two thirds of the 196,608 bytes (1024 * 64 * 3)
// that a full block of frames takes in the file.
constexpr std::size_t kPlainChunk = 131072;

std::uint64_t totalFrames() {
    // Neither length is a multiple of the block: the smoke run ends with 17 frames, and the full
    // run of 2,880,000 frames ends with 512 after 2812 whole blocks.
    return smokeRun() ? 2 * kBlockFrames + 17 : 48000ull * 60;
}

// Per-channel arrays of one block of frames. They lie apart by a little more
// than a block, as separately allocated arrays do, rather than at an exact
// multiple of 4 KiB, at which every channel falls into the same cache set.
constexpr std::uint64_t kChannelStride = kBlockFrames + 16;
// The pointers refer to this object's own samples, so samples must not be resized, and a copied
// block would still point into the original. With 4-byte samples, neighbouring channels start 1040
// * 4 = 4160 bytes apart, 64 bytes more than 4 KiB.
template <typename T>
struct ChannelBlock {
    ChannelBlock() : samples(kChannels * kChannelStride), pointers(kChannels) {
        for (std::uint32_t c = 0; c < kChannels; ++c) pointers[c] = samples.data() + c * kChannelStride;
        // The unused T() argument only selects the sampleValue overload for the element type.
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = sampleValue(i, T());
    }
    // The mask keeps the upper 24 of the low 32 bits, so the values fit a 24-bit file without
    // loss. For i = 1 the product 0x9E3779B1 becomes 0x9E377900.
    static std::int32_t sampleValue(std::size_t i, std::int32_t) {
        return static_cast<std::int32_t>((i * 2654435761u) & 0xFFFFFF00u);
    }
    // Runs from -1.0 at i = 0 through 0.0 at i = 1000 to 1.0 at i = 2000, then starts again.
    static float sampleValue(std::size_t i, float) { return static_cast<float>(i % 2001) / 1000.0f - 1.0f; }

    std::vector<T> samples;
    std::vector<T*> pointers;
};

// One system context, one scratch folder and one source file of each sample
// width (made when first asked for) for all benchmarks of the run.
class WaveBenchEnvironment {
public:
    // The static local is constructed on the first call, so benchmarks must call get before their
    // timed loop, or writing the source file would be timed.
    static WaveBenchEnvironment& get() {
        static WaveBenchEnvironment environment;
        return environment;
    }

    sphyr_storage_sys_s* sys() const { return sys_; }
    const std::string& source(std::uint32_t bytesPerSample) {
        std::string& path = sources_[bytesPerSample - 2];
        if (path.empty()) path = writeSource(bytesPerSample);
        return path;
    }
    std::string target() const { return folder_.file("target.wav"); }
    static std::uint64_t fileBytes(std::uint32_t bytesPerSample) {
        return totalFrames() * kChannels * bytesPerSample;
    }

    ~WaveBenchEnvironment() { sphyr_storage_sys_destroy(sys_); }

private:
    WaveBenchEnvironment() : sys_(sphyr_storage_sys_create()) {}

    std::string writeSource(std::uint32_t bytesPerSample) const {
        const std::string path = folder_.file("source" + std::to_string(8 * bytesPerSample) + ".wav");
        ChannelBlock<std::int32_t> block;
        VltWavFile file(sys_, path, kChannels, 48000, bytesPerSample, "wb", filesystem::FileSysOptions());
        for (std::uint64_t done = 0; done < totalFrames();) {
            std::uint64_t count = std::min(kBlockFrames, totalFrames() - done);
            done += file.writeChannels(block.pointers.data(), count);
        }
        return path;
    }

private:
    sphyr_storage_sys_s* sys_;
    sphyr_test::TempDir folder_;
    std::string sources_[2];  // 16-bit, 24-bit
};

// Bytes and frames moved, for the rates the report shows.
void countTransfers(benchmark::State& state, std::uint32_t bytesPerSample) {
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * WaveBenchEnvironment::fileBytes(bytesPerSample)));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * totalFrames()));
}

void PlainRead(benchmark::State& state) {
    WaveBenchEnvironment& env = WaveBenchEnvironment::get();
    std::vector<char> buffer(kPlainChunk);
    const std::string& source = env.source(3);
    for (auto _ : state) {
        int fd = ::open(source.c_str(), O_RDONLY);
        std::uint64_t total = 0;
        for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) total += got;
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    countTransfers(state, 3);
}

void PlainWrite(benchmark::State& state) {
    WaveBenchEnvironment& env = WaveBenchEnvironment::get();
    std::vector<char> buffer(kPlainChunk, 1);
    for (auto _ : state) {
        int fd = ::open(env.target().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (std::uint64_t left = env.fileBytes(3); left > 0;) {
            std::size_t count = left < buffer.size() ? left : buffer.size();
            ssize_t put = ::write(fd, buffer.data(), count);
            if (put <= 0) break;
            left -= static_cast<std::uint64_t>(put);
        }
        ::close(fd);
    }
    countTransfers(state, 3);
}

template <typename T, std::uint32_t Bits>
void WavRead(benchmark::State& state) {
    WaveBenchEnvironment& env = WaveBenchEnvironment::get();
    ChannelBlock<T> block;
    const std::string& source = env.source(Bits / 8);
    for (auto _ : state) {
        VltWavFile file(env.sys(), source, "rb", filesystem::FileSysOptions());
        while (file.readChannels(block.pointers.data(), kBlockFrames) == kBlockFrames) {
        }
        benchmark::DoNotOptimize(block.samples.data());
    }
    countTransfers(state, Bits / 8);
}

template <typename T, std::uint32_t Bits>
void WavWrite(benchmark::State& state) {
    WaveBenchEnvironment& env = WaveBenchEnvironment::get();
    ChannelBlock<T> block;
    for (auto _ : state) {
        VltWavFile file(env.sys(), env.target(), kChannels, 48000, Bits / 8, "wb", filesystem::FileSysOptions());
        for (std::uint64_t done = 0; done < totalFrames();) {
            std::uint64_t count = std::min(kBlockFrames, totalFrames() - done);
            done += file.writeChannels(block.pointers.data(), count);
        }
    }
    countTransfers(state, Bits / 8);
}

BENCHMARK(PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WavRead, std::int32_t, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WavRead, float, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WavRead, std::int32_t, 16)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WavRead, float, 16)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WavWrite, std::int32_t, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WavWrite, float, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WavWrite, std::int32_t, 16)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WavWrite, float, 16)->Unit(benchmark::kMillisecond);

}  // namespace
