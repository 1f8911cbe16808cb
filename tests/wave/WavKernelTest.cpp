// The 24-bit and 16-bit batch kernels against the per-sample rules: every
// kernel, vector and portable, must give the bytes that the rules give one
// sample at a time, for edge and random values and for channel and frame
// counts that leave every kind of remainder of the groups of channels and
// frames and of the tiles.

#include "WavFixtures.h"

#include "wave/wav_kernels.h"
#include "wave/wav_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <type_traits>

using namespace sphyr_test;

namespace {

// Copies the bits, since reading an integer through a float pointer would break the aliasing
// rules.
float floatOfBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Values around every rounding tie and limit of both widths, then random ones.
std::vector<std::int32_t> integerValues(std::size_t count) {
    std::vector<std::int32_t> values = {0, 1, -1, INT32_MAX, INT32_MIN, INT32_MAX - 127, INT32_MIN + 127};
    // The unit is the weight of the lowest bit that is kept when 32 bits shrink to 24 (256) or to
    // 16 (65536).
    for (std::int64_t unit : {256, 65536}) {
        const std::int64_t half = unit / 2;
        for (std::int64_t kept : {0, 1, 2, 3, -1, -2, -3, 1000, 1001}) {
            // With a unit of 256, kept 1 and dropped 128 give 384, or 1.5 units, and kept 2 gives
            // 640, or 2.5 units. Odd and even kept values are both needed: rounding half up and
            // rounding half to even agree on the first tie and differ on the second.
            for (std::int64_t dropped : {half - 1, half, half + 1, unit - 1}) {
                values.push_back(static_cast<std::int32_t>(kept * unit + dropped));
                values.push_back(static_cast<std::int32_t>(-kept * unit - dropped));
            }
        }
        // Just below the largest value: ties and carries that would round past it.
        const std::int64_t top = (static_cast<std::int64_t>(INT32_MAX) / unit) * unit;
        // For a unit of 256, top is 2147483392, which is 8388607 units. Adding 128 is a tie with
        // 8388608, which no longer fits 24 bits. The largest sum is top + unit - 1 = INT32_MAX, so
        // the cast never overflows.
        for (std::int64_t dropped : {half - 2, half - 1, half, half + 1, unit - 1})
            values.push_back(static_cast<std::int32_t>(top + dropped));
        // The same ties one unit lower, where rounding up still fits.
        for (std::int64_t dropped : {half - 1, half, half + 1})
            values.push_back(static_cast<std::int32_t>(top - unit + dropped));
    }
    // A fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937 random(23);
    while (values.size() < count) values.push_back(static_cast<std::int32_t>(random()));
    // The result can be longer than `count`: the fixed values, 7 + 2 * 80 = 167 of them, are never
    // cut.
    return values;
}

// Zeros, limits, subnormals, infinities and NaNs come first, then the ties, then random values
// until there are at least `count`.
std::vector<float> floatValues(std::size_t count) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1.0f,
                                 -1.0f,
                                 0.5f,
                                 -0.5f,
                                 std::nextafter(1.0f, 2.0f),
                                 std::nextafter(-1.0f, -2.0f),
                                 std::nextafter(1.0f, 0.0f),
                                 std::nextafter(-1.0f, 0.0f),
                                 2.0f,
                                 -2.0f,
                                 1e10f,
                                 -1e10f,
                                 FLT_MAX,
                                 -FLT_MAX,
                                 FLT_MIN,
                                 -FLT_MIN,
                                 1e-40f,
                                 -1e-40f,
                                 inf,
                                 -inf,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::signaling_NaN(),
                                 floatOfBits(0x7F800001u),
                                 floatOfBits(0xFFFFFFFFu)};
    // Ties half a step between two 24-bit or 16-bit values, and their neighbours.
    for (float scale : {8388608.0f, 32768.0f}) {
        // Each tie is exact. Even 8388607.5 fits a float's 24 significant bits, and dividing by a
        // power of two loses nothing. The last kept value, scale - 1, gives ties whose upper
        // neighbour is full scale itself.
        for (float kept : {0.0f, 1.0f, 2.0f, 3.0f, 1000.0f, scale - 2, scale - 1}) {
            for (float sign : {1.0f, -1.0f}) {
                const float tie = sign * (kept + 0.5f) / scale;
                values.push_back(tie);
                values.push_back(std::nextafter(tie, 0.0f));
                // Every tie lies within full scale, so stepping towards 2 or -2 moves it away from
                // zero, and the line before moves it towards zero.
                values.push_back(std::nextafter(tie, 2.0f * sign));
            }
        }
    }
    std::mt19937 random(29);
    // The range goes past full scale on both sides, so about a third of these draws need clipping.
    std::uniform_real_distribution<float> nearFullScale(-1.5f, 1.5f);
    while (values.size() < count) {
        // Any bit pattern (NaNs, infinities, subnormals) as often as plain samples.
        values.push_back(values.size() % 2 ? floatOfBits(random()) : nearFullScale(random));
    }
    return values;
}

// Per-channel arrays of the values in turn, with `first` frames before the batch.
template <typename T>
struct Planes {
    // `first` only makes the arrays longer. The pointers stay at the start of each channel, so
    // whoever reads the batch has to skip those frames.
    Planes(const std::vector<T>& values, std::uint32_t channels, std::uint64_t first, std::uint64_t frames)
        : samples(channels * (first + frames)), pointers(channels) {
        // Steps of 7 spread the edge cases over channels and frames: the first four samples are
        // values 0, 7, 14 and 21. A list whose length is no multiple of 7 is used up completely
        // before a value repeats.
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = values[(i * 7) % values.size()];
        // With 3 frames before a batch of 5, channel 2 starts at 2 * 8 = 16.
        for (std::uint32_t c = 0; c < channels; ++c) pointers[c] = samples.data() + c * (first + frames);
    }
    // The frame counts from the start of the array, so the batch's own frame j is at first + j.
    T at(std::uint32_t c, std::uint64_t frame) const { return static_cast<const T*>(pointers[c])[frame]; }
    std::vector<T> samples;
    // These point into this object's `samples`, so a copy of the struct would still refer to the
    // original's memory.
    std::vector<void*> pointers;
};

// The bytes the per-sample rules give for the batch.
template <typename T>
Bytes expectedBytes(const Planes<T>& planes, std::uint32_t channels, std::uint64_t first, std::uint64_t frames,
                    std::uint32_t bytes) {
    Bytes out(frames * channels * bytes);
    for (std::uint64_t j = 0; j < frames; ++j) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            T v = planes.at(c, first + j);
            // Frames are interleaved in the file: for 6 channels of 3 bytes, channel 1 of frame 2
            // starts at (2 * 6 + 1) * 3 = 39.
            std::uint8_t* p = out.data() + (j * channels + c) * bytes;
            if constexpr (std::is_same_v<T, float>) {
                if (bytes == 3)
                    put24(p, s24_of_float(v));
                else
                    put16(p, s16_of_float(v));
            } else {
                if (bytes == 3)
                    put24(p, s24_of_int32(v));
                else
                    put16(p, s16_of_int32(v));
            }
        }
    }
    return out;
}

using WriteKernel = void (*)(const wav_layout_s*, std::uint8_t*, std::uint64_t, int);
using VectorWriteKernel = std::uint64_t (*)(const wav_layout_s*, std::uint8_t*, std::uint64_t, int);
using ReadKernel = void (*)(const wav_layout_s*, const std::uint8_t*, std::uint64_t, int);
using VectorReadKernel = std::uint64_t (*)(const wav_layout_s*, const std::uint8_t*, std::uint64_t, int);

constexpr std::uint8_t kUntouched = 0xA5;
// Enough for two whole 16-byte stores past the end, so an overrun of that size lands in the buffer
// and is reported instead of damaging other memory.
constexpr std::size_t kGuard = 32;

// A kernel's output: the interleaved batch (writing) or the channel arrays
// (reading), each followed by kGuard bytes. `expected(k)` is the output once
// the batch's first k frames are converted, every other byte untouched.
struct Output {
    std::size_t size;
    std::function<Bytes(std::uint64_t)> expected;
};

// Fails with the first byte at which a kernel's output differs.
void expectSameBytes(const Bytes& got, const Bytes& expected, const char* kernel) {
    const auto differ = std::mismatch(got.begin(), got.end(), expected.begin());
    if (differ.first != got.end())
        ADD_FAILURE() << kernel << ": byte " << differ.first - got.begin() << " of " << got.size() << " is "
                      << int(*differ.first) << ", not " << int(*differ.second);
}

// The portable loop and the whole-batch entry convert every frame; the
// vector kernel alone converts the leading multiple of four, reports it and
// leaves the rest untouched. Each runs into an output of untouched bytes.
void checkKernels(const Output& output, std::uint64_t frames, const std::function<void(std::uint8_t*)>& portable,
                  const std::function<void(std::uint8_t*)>& whole,
                  const std::function<std::uint64_t(std::uint8_t*)>& vector) {
    auto run = [&](const std::function<void(std::uint8_t*)>& kernel) {
        Bytes out(output.size, kUntouched);
        kernel(out.data());
        return out;
    };
    const Bytes all = output.expected(frames);
    expectSameBytes(run(portable), all, "portable");
    expectSameBytes(run(whole), all, "whole batch");
    std::uint64_t done = 0;
    const Bytes leading = run([&](std::uint8_t* out) { done = vector(out); });
    EXPECT_EQ(done, wav_vector_kernels_available() ? frames - frames % 4 : 0u);
    expectSameBytes(leading, output.expected(done), "vector");
}

template <typename T>
void checkWriteKernels(const std::vector<T>& values, std::uint32_t channels, std::uint64_t first,
                       std::uint64_t frames, std::uint32_t bytes) {
    const int fromFloat = std::is_same_v<T, float> ? 1 : 0;
    Planes<T> planes(values, channels, first, frames);
    const std::uint64_t align = channels * bytes;
    wav_layout_s L{planes.pointers.data(), channels, 1, first, bytes, align};
    const Bytes rule = expectedBytes(planes, channels, first, frames, bytes);
    const Output output{rule.size() + kGuard, [&](std::uint64_t converted) {
                            Bytes out(rule.size() + kGuard, kUntouched);
                            std::copy(rule.begin(), rule.begin() + converted * align, out.begin());
                            return out;
                        }};

    WriteKernel portable = bytes == 3 ? wav_write_s24_portable : wav_write_s16_portable;
    WriteKernel whole = bytes == 3 ? wav_write_s24_planar : wav_write_s16_planar;
    VectorWriteKernel vector = bytes == 3 ? wav_write_s24_vector : wav_write_s16_vector;
    checkKernels(
        output, frames, [&](std::uint8_t* out) { portable(&L, out, frames, fromFloat); },
        [&](std::uint8_t* out) { whole(&L, out, frames, fromFloat); },
        [&](std::uint8_t* out) { return vector(&L, out, frames, fromFloat); });
}

// A 24-bit or 16-bit file's bytes: the top bits of the integer values.
Bytes fileOf(const std::vector<std::int32_t>& values, std::size_t samples, std::uint32_t bytes) {
    Bytes file(samples * bytes);
    for (std::size_t i = 0; i < samples; ++i) {
        const std::int32_t v = values[(i * 7) % values.size()];
        if (bytes == 3)
            put24(file.data() + i * 3, v >> 8);
        else
            put16(file.data() + i * 2, v >> 16);
    }
    return file;
}

// The file's samples read into channel arrays of `first` + `frames` samples
// and the guard, the batch from `first` on.
void checkReadKernels(const Bytes& file, std::uint32_t channels, std::uint64_t first, std::uint64_t frames,
                      std::uint32_t bytes, int toFloat) {
    const std::size_t planeBytes = (first + frames) * 4 + kGuard;
    const std::uint64_t align = channels * bytes;
    const Output output{channels * planeBytes, [&](std::uint64_t converted) {
                            Bytes out(channels * planeBytes, kUntouched);
                            for (std::uint32_t c = 0; c < channels; ++c) {
                                for (std::uint64_t j = 0; j < converted; ++j) {
                                    const std::uint8_t* p = file.data() + j * align + c * bytes;
                                    const float f = bytes == 3 ? float_of_s24(p) : float_of_s16(p);
                                    const std::int32_t i = bytes == 3 ? s24_high(p) : int32_of_s16(p);
                                    std::memcpy(out.data() + c * planeBytes + (first + j) * 4,
                                                toFloat ? static_cast<const void*>(&f) : &i, 4);
                                }
                            }
                            return out;
                        }};
    // The layout of channel arrays at `out`, whose pointers live in `pointers`.
    std::vector<void*> pointers(channels);
    auto layout = [&](std::uint8_t* out) {
        for (std::uint32_t c = 0; c < channels; ++c) pointers[c] = out + c * planeBytes;
        return wav_layout_s{pointers.data(), channels, 1, first, bytes, align};
    };

    ReadKernel portable = bytes == 3 ? wav_read_s24_portable : wav_read_s16_portable;
    ReadKernel whole = bytes == 3 ? wav_read_s24_planar : wav_read_s16_planar;
    VectorReadKernel vector = bytes == 3 ? wav_read_s24_vector : wav_read_s16_vector;
    checkKernels(
        output, frames,
        [&](std::uint8_t* out) {
            const wav_layout_s L = layout(out);
            portable(&L, file.data(), frames, toFloat);
        },
        [&](std::uint8_t* out) {
            const wav_layout_s L = layout(out);
            whole(&L, file.data(), frames, toFloat);
        },
        [&](std::uint8_t* out) {
            const wav_layout_s L = layout(out);
            return vector(&L, file.data(), frames, toFloat);
        });
}

// Channel counts around the groups of four and the 16-byte stores of a
// frame's end; frame counts around the groups of four and the tiles.
const std::uint32_t kChannelCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 16, 64, 65};
// 0 is the empty batch, where nothing may be written. 67 = 16 * 4 + 3 and 131 = 32 * 4 + 3 leave
// three frames after the groups of four.
const std::uint64_t kFrameCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 64, 65, 67, 127, 128, 131, 200};

TEST(WavKernel, WritingKernelsGiveTheRulesBytes) {
    // 4099 is not a multiple of 7, so the stepping in Planes reaches every value once a batch is
    // large enough. The larger batches go round the list more than once: 65 channels of 203 frames
    // take 13195 samples.
    const std::vector<std::int32_t> ints = integerValues(4099);
    const std::vector<float> floats = floatValues(4099);
    for (std::uint32_t bytes : {3u, 2u}) {
        for (std::uint32_t channels : kChannelCounts) {
            for (std::uint64_t frames : kFrameCounts) {
                // A start of 3 frames is 12 bytes into each channel's samples, so the sources do
                // not begin at a group of four.
                for (std::uint64_t first : {0u, 3u}) {
                    SCOPED_TRACE(testing::Message() << bytes << " bytes, " << channels << " channels, " << frames
                                                    << " frames after " << first);
                    checkWriteKernels(ints, channels, first, frames, bytes);
                    checkWriteKernels(floats, channels, first, frames, bytes);
                }
            }
        }
    }
}

TEST(WavKernel, ReadingKernelsGiveTheRulesSamples) {
    const std::vector<std::int32_t> values = integerValues(4099);
    for (std::uint32_t bytes : {3u, 2u}) {
        for (std::uint32_t channels : kChannelCounts) {
            for (std::uint64_t frames : kFrameCounts) {
                const Bytes file = fileOf(values, channels * frames, bytes);
                for (std::uint64_t first : {0u, 3u}) {
                    for (int toFloat : {0, 1}) {
                        SCOPED_TRACE(testing::Message() << bytes << " bytes, " << channels << " channels, " << frames
                                                        << " frames after " << first << (toFloat ? ", float" : ""));
                        checkReadKernels(file, channels, first, frames, bytes, toFloat);
                    }
                }
            }
        }
    }
    // Every 16-bit sample once, through the vector kernels' groups of channels.
    Bytes everySample(65536 * 2);
    for (std::uint32_t v = 0; v < 65536; ++v) put16(everySample.data() + 2 * v, static_cast<std::int32_t>(v));
    for (int toFloat : {0, 1}) checkReadKernels(everySample, 64, 0, 1024, 2, toFloat);
}

// Through wav_write_frames: per-channel arrays (the kernels) and interleaved
// memory (the one-sample loops) give the same file, at batch sizes that cut
// the call anywhere.
TEST(WavKernel, PlanarAndInterleavedMemoryWriteTheSameFile) {
    struct Case {
        std::uint32_t channels, bufferSize;
        std::uint64_t frames;
    };
    const Case cases[] = {{2, 256, 67}, {6, 270, 37}, {9, 540, 101}, {64, 192 * 43, 203}, {65, 4096, 70}, {3, 8, 5}};
    const std::vector<std::int32_t> ints = integerValues(1000);
    const std::vector<float> floats = floatValues(1000);
    for (const Case& c : cases) {
        for (std::uint32_t bytes : {2u, 3u}) {
            for (std::uint32_t memory : {WAV_MEM_INT32, WAV_MEM_FLOAT}) {
                SCOPED_TRACE(testing::Message() << c.channels << " channels, buffer " << c.bufferSize << ", " << bytes
                                                << " bytes, memory " << memory);
                const void* values = memory == WAV_MEM_FLOAT ? static_cast<const void*>(floats.data())
                                                             : static_cast<const void*>(ints.data());
                std::vector<std::uint32_t> planar(c.channels * c.frames), interleaved(c.channels * c.frames);
                for (std::uint32_t ch = 0; ch < c.channels; ++ch) {
                    for (std::uint64_t j = 0; j < c.frames; ++j) {
                        std::uint32_t v;
                        std::memcpy(&v, static_cast<const char*>(values) + 4 * ((ch * 31 + j) % 1000), 4);
                        planar[ch * c.frames + j] = v;
                        interleaved[j * c.channels + ch] = v;
                    }
                }
                auto write = [&](std::vector<std::uint32_t>& samples, std::uint64_t stride, std::uint64_t step) {
                    void* buffer = nullptr;
                    EXPECT_EQ(wav_alloc_buffer(&buffer, c.bufferSize), 1);
                    WavFile w;
                    EXPECT_EQ(w.create(pcmFormat(c.channels, bytes, 0, c.bufferSize)), 0);
                    std::vector<void*> pointers(c.channels);
                    for (std::uint32_t ch = 0; ch < c.channels; ++ch) pointers[ch] = samples.data() + ch * step;
                    wav_frames_s desc{c.channels, stride, memory, pointers.data()};
                    std::uint64_t done = 0;
                    EXPECT_EQ(wav_write_frames(w.state, &desc, c.frames, buffer, &done), 0);
                    EXPECT_EQ(done, c.frames);
                    wav_free(buffer);
                    return w.contents();
                };
                Bytes fromPlanes = write(planar, 1, c.frames);
                EXPECT_EQ(fromPlanes.size(), 44 + c.channels * c.frames * bytes);
                EXPECT_EQ(fromPlanes, write(interleaved, c.channels, 1));
            }
        }
    }
}

}  // namespace
