/*
 * Checks sample conversion between WAV files and memory in both directions, with GoogleTest.
 * Expected results come from hand-written tables, exact arithmetic on random inputs, or a round
 * trip through a file. RawFile lays out a file byte by byte and reads it through wav_read_frames,
 * while writeOne sends one sample through wav_write_frames and returns the stored bytes, so
 * reading and writing are tested apart from each other. Later tests vary buffer size, channel
 * count, stride and position, because these change the route a transfer takes but must not change
 * the samples.
 */
#include "WavFixtures.h"

#include "wave/wav_ieee32.h"
#include "wave/wav_internal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace sphyr_test;

namespace {

// The order is significant: an enumerator indexes the byte-width arrays {1, 2, 3, 4, 4} in
// formatOf and in the two table tests. A new kind needs an entry at the same place in each of
// them.
enum Kind { U8, S16, S24, S32, F32 };

// Width alone cannot tell S32 from F32, as both take 4 bytes, so is_float is set separately after
// pcmFormat has filled in the rest.
wav_format_s formatOf(Kind kind, std::uint32_t channels = 1, std::uint32_t bufferSize = 256) {
    static const std::uint32_t bytes[] = {1, 2, 3, 4, 4};
    wav_format_s f = pcmFormat(channels, bytes[kind], 0, bufferSize);
    f.is_float = kind == F32;
    return f;
}

// A file of `kind` whose `data` holds `raw`, opened for reading.
struct RawFile {
    // The file is assembled chunk by chunk instead of being written by the library, so a matching
    // error in the writer cannot hide one in the reader. Format tag 3 marks IEEE float and 1 marks
    // integer PCM. `raw` must already be interleaved and little-endian.
    RawFile(Kind kind, const Bytes& raw, std::uint32_t channels = 1, std::uint32_t bufferSize = 256) {
        wav_format_s f = formatOf(kind, channels, bufferSize);
        std::uint32_t tag = kind == F32 ? 3 : 1;
        Bytes fmt = fmtPayload(tag, channels, 48000, f.bytes_per_sample * 8);
        file.open(WavBuilder().chunk("fmt ", fmt).chunk("data", raw).build(), bufferSize);
    }
    // Reads into planar memory: channel c starts at element c * frames, and stride 1 keeps its
    // samples adjacent. T must have the size and type that `memory` names, since the library sees
    // only void pointers. The result is cut to done * channels elements while the planes stay
    // `frames` apart, so with several channels the layout holds for a full or an empty read. Each
    // call goes on from the file's current position.
    template <typename T>
    std::vector<T> read(std::uint32_t memory, std::uint64_t frames, std::int32_t expected = 0,
                        void* buffer = nullptr) {
        std::uint32_t channels = wav_get_format(file.state)->channels;
        std::vector<T> out(frames * channels);
        std::vector<void*> pointers(channels);
        for (std::uint32_t c = 0; c < channels; ++c) pointers[c] = out.data() + c * frames;
        wav_frames_s desc{channels, 1, memory, pointers.data()};
        std::uint64_t done = 0;
        EXPECT_EQ(wav_read_frames(file.state, &desc, frames, buffer, &done), expected);
        out.resize(done * channels);
        return out;
    }
    WavFile file;
};

// Returns the bytes that follow the 44-byte header: 12 for RIFF/WAVE, 24 for the `fmt ` chunk and
// 8 for the `data` chunk header. The file is not finalised, so the result is the bare sample. T
// must match `memory`, because the value is handed over through a void pointer.
template <typename T>
Bytes writeOne(Kind kind, std::uint32_t memory, T value) {
    WavFile w;
    w.create(formatOf(kind));
    void* pointers[] = {&value};
    wav_frames_s desc{1, 1, memory, pointers};
    std::uint64_t done = 0;
    EXPECT_EQ(wav_write_frames(w.state, &desc, 1, nullptr, &done), 0);
    EXPECT_EQ(done, 1u);
    Bytes b = w.contents();
    return Bytes(b.begin() + 44, b.end());
}

// Emits the lowest byte first, as WAV stores samples, whatever the host's byte order. le(0x000180,
// 3) gives 80 01 00. `bytes` may be at most 4, or the shift would reach the width of the value.
Bytes le(std::uint32_t value, int bytes) {
    Bytes b;
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return b;
}

// Comparing bit patterns tells -0.0 from 0.0, which == treats as equal. The copy through memcpy
// avoids the undefined behaviour of reading a float through an integer pointer.
std::uint32_t bitsOf(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST(WavConversion, ReadingEveryFileFormatIntoEveryMemoryFormat) {
    const float inf = std::numeric_limits<float>::infinity();
    // One stored sample, with its bits in the low bytes of `raw`, and the value it must become in
    // each memory format.
    struct Case {
        Kind kind;
        std::uint32_t raw;
        std::int16_t i16;
        std::int32_t i32;
        float f;
        double d;
    };
    // Narrowing to 16 bits rounds ties to even: the 24-bit 0x000080 is 128 / 256 = 0.5 and gives
    // 0, while 0x000180 is 1.5 and gives 2. Rounding up past the top saturates, so 0x7FFFFF, about
    // 32767.996, stays at 32767. In the float rows an infinity reads as plus or minus 1.0, yet the
    // finite 3.0e7 passes unchanged into float and double memory. NaN, the subnormal 0x00000001
    // and negative zero all become 0.
    const Case cases[] = {
        {U8, 0x80, 0, 0, 0.0f, 0.0},
        {U8, 0x00, -32768, INT32_MIN, -1.0f, -1.0},
        {U8, 0xFF, 127 * 256, 127 * 16777216, 127.0f / 128, 127.0 / 128},
        {S16, 0x7FFF, 32767, 32767 * 65536, 32767.0f / 32768, 32767.0 / 32768},
        {S16, 0x8000, -32768, INT32_MIN, -1.0f, -1.0},
        {S24, 0x7FFFFF, 32767, 0x7FFFFF00, 8388607.0f / 8388608, 8388607.0 / 8388608},
        {S24, 0x000080, 0, 0x8000, 0x8000 / 2147483648.0f, 0x8000 / 2147483648.0},
        {S24, 0x000180, 2, 0x18000, 0x18000 / 2147483648.0f, 0x18000 / 2147483648.0},
        {S24, 0x0000FF, 1, 0xFF00, 0xFF00 / 2147483648.0f, 0xFF00 / 2147483648.0},
        {S24, 0xFFFF80, 0, -32768, -32768 / 2147483648.0f, -32768 / 2147483648.0},
        {S24, 0xFFFE80, -2, -0x18000, -0x18000 / 2147483648.0f, -0x18000 / 2147483648.0},
        {S24, 0x800000, -32768, INT32_MIN, -1.0f, -1.0},
        {S32, 0x7FFFFFFF, 32767, INT32_MAX, 1.0f, 2147483647.0 / 2147483648.0},
        {S32, 0x00008000, 0, 0x8000, 0x8000 / 2147483648.0f, 0x8000 / 2147483648.0},
        {S32, 0x00018000, 2, 0x18000, 0x18000 / 2147483648.0f, 0x18000 / 2147483648.0},
        {S32, 0x80000000, -32768, INT32_MIN, -1.0f, -1.0},
        {F32, bitsOf(1.0f), 32767, INT32_MAX, 1.0f, 1.0},
        {F32, bitsOf(-1.0f), -32768, INT32_MIN, -1.0f, -1.0},
        {F32, bitsOf(0.5f), 16384, 1 << 30, 0.5f, 0.5},
        {F32, bitsOf(inf), 32767, INT32_MAX, 1.0f, 1.0},
        {F32, bitsOf(-inf), -32768, INT32_MIN, -1.0f, -1.0},
        {F32, 0x7FC00000, 0, 0, 0.0f, 0.0},
        {F32, 0xFFC00001, 0, 0, 0.0f, 0.0},
        {F32, 0x00000001, 0, 0, 0.0f, 0.0},
        {F32, 0x80000000, 0, 0, 0.0f, 0.0},
        {F32, bitsOf(3.0e7f), 32767, INT32_MAX, 3.0e7f, 3.0e7f},
        {F32, bitsOf(-3.0e7f), -32768, INT32_MIN, -3.0e7f, -3.0e7f},
        {F32, bitsOf(1.0f / 65536), 0, 32768, 1.0f / 65536, 1.0 / 65536},
        {F32, bitsOf(3.0f / 65536), 2, 3 * 32768, 3.0f / 65536, 3.0 / 65536},
        {F32, bitsOf(-3.0f / 65536), -2, -3 * 32768, -3.0f / 65536, -3.0 / 65536},
        {F32, bitsOf(65535.0f / 65536), 32767, 65535 << 15, 65535.0f / 65536, 65535.0 / 65536},
        {F32, bitsOf(0.99999994f), 32767, 0x7FFFFF80, 0.99999994f, 0.99999994f},
    };
    static const int bytes[] = {1, 2, 3, 4, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " raw 0x" << std::hex << c.raw);
        Bytes raw = le(c.raw, bytes[c.kind]);
        // A fresh RawFile for each memory format starts each read at frame 0; a shared one would
        // already stand at the end of its single frame.
        EXPECT_EQ(RawFile(c.kind, raw).read<std::int16_t>(WAV_MEM_INT16, 1), std::vector<std::int16_t>{c.i16});
        EXPECT_EQ(RawFile(c.kind, raw).read<std::int32_t>(WAV_MEM_INT32, 1), std::vector<std::int32_t>{c.i32});
        EXPECT_EQ(RawFile(c.kind, raw).read<std::int32_t>(WAV_MEM_INT32_ALT, 1), std::vector<std::int32_t>{c.i32});
        // The size is asserted before f[0] is touched, since a failed read returns an empty
        // vector. The bit comparison then demands positive zero for the stored 0x80000000, which
        // the double check below, using ==, would not notice.
        std::vector<float> f = RawFile(c.kind, raw).read<float>(WAV_MEM_FLOAT, 1);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(bitsOf(f[0]), bitsOf(c.f)) << f[0] << " vs " << c.f;
        EXPECT_EQ(RawFile(c.kind, raw).read<double>(WAV_MEM_DOUBLE, 1), std::vector<double>{c.d});
    }
}

TEST(WavConversion, WritingEveryMemoryFormatIntoEveryFileFormat) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // `value` is a double because it holds each int16, int32 and float exactly, so one table can
    // serve the four memory types. `raw` is the expected sample, again in the low bytes.
    struct Case {
        std::uint32_t memory;
        double value;
        Kind kind;
        std::uint32_t raw;
    };
    // Ties depend on the source. Integer memory rounds them to even: 0x18000 / 65536 = 1.5 gives 2
    // and 0x8000 / 65536 = 0.5 gives 0. Float and double memory round them away from zero: 1.0 /
    // 65536 scaled by 32768 is 0.5 and gives 1, and its negative gives 0xFFFF. Into a float file,
    // infinities and oversized doubles are clamped to FLT_MAX with their sign, whereas NaN,
    // negative zero and values too small for a normal float are stored as 0.
    const Case cases[] = {
        // 16-bit memory
        {WAV_MEM_INT16, 32767, U8, 0xFF},
        {WAV_MEM_INT16, -32768, U8, 0x00},
        {WAV_MEM_INT16, 0x80, U8, 0x80},
        {WAV_MEM_INT16, 0x180, U8, 0x82},
        {WAV_MEM_INT16, -1, S16, 0xFFFF},
        {WAV_MEM_INT16, -1, S24, 0xFFFF00},
        {WAV_MEM_INT16, 32767, S32, 0x7FFF0000},
        {WAV_MEM_INT16, -32768, F32, bitsOf(-1.0f)},
        {WAV_MEM_INT16, 16384, F32, bitsOf(0.5f)},
        // 32-bit memory
        {WAV_MEM_INT32, INT32_MAX, U8, 0xFF},
        {WAV_MEM_INT32, INT32_MIN, U8, 0x00},
        {WAV_MEM_INT32, 0, U8, 0x80},
        {WAV_MEM_INT32, INT32_MAX, S16, 0x7FFF},
        {WAV_MEM_INT32, 0x8000, S16, 0x0000},
        {WAV_MEM_INT32, 0x18000, S16, 0x0002},
        {WAV_MEM_INT32, -0x8000, S16, 0x0000},
        {WAV_MEM_INT32, -0x18000, S16, 0xFFFE},
        {WAV_MEM_INT32, INT32_MIN, S16, 0x8000},
        {WAV_MEM_INT32, INT32_MAX, S24, 0x7FFFFF},
        {WAV_MEM_INT32, 0x180, S24, 0x000002},
        {WAV_MEM_INT32, -5, S32, 0xFFFFFFFB},
        {WAV_MEM_INT32, INT32_MIN, F32, bitsOf(-1.0f)},
        {WAV_MEM_INT32, INT32_MAX, F32, bitsOf(1.0f)},
        {WAV_MEM_INT32, 1, F32, bitsOf(1.0f / 2147483648.0f)},
        {WAV_MEM_INT32, 0x01000001, F32, bitsOf(16777216.0f / 2147483648.0f)},
        {WAV_MEM_INT32, 0x01000003, F32, bitsOf(16777220.0f / 2147483648.0f)},
        {WAV_MEM_INT32, 0, F32, 0},
        // float memory
        {WAV_MEM_FLOAT, 1.0, U8, 0xFF},
        {WAV_MEM_FLOAT, -1.0, U8, 0x00},
        {WAV_MEM_FLOAT, nan, U8, 0x80},
        {WAV_MEM_FLOAT, 1.0, S16, 0x7FFF},
        {WAV_MEM_FLOAT, -1.0, S16, 0x8000},
        {WAV_MEM_FLOAT, 0.5, S16, 0x4000},
        {WAV_MEM_FLOAT, 2.0, S16, 0x7FFF},
        {WAV_MEM_FLOAT, 1.0 / 65536, S16, 0x0001},
        {WAV_MEM_FLOAT, -1.0 / 65536, S16, 0xFFFF},
        {WAV_MEM_FLOAT, inf, S16, 0x7FFF},
        {WAV_MEM_FLOAT, -inf, S16, 0x8000},
        {WAV_MEM_FLOAT, nan, S16, 0x0000},
        {WAV_MEM_FLOAT, -0.0, S16, 0x0000},
        {WAV_MEM_FLOAT, 1.0, S24, 0x7FFFFF},
        {WAV_MEM_FLOAT, -1.0, S24, 0x800000},
        {WAV_MEM_FLOAT, 1.0, S32, 0x7FFFFFFF},
        {WAV_MEM_FLOAT, -1.0, S32, 0x80000000},
        {WAV_MEM_FLOAT, 0.99999994, S32, 0x7FFFFF80},
        {WAV_MEM_FLOAT, nan, S32, 0},
        {WAV_MEM_FLOAT, inf, S32, 0x7FFFFFFF},
        {WAV_MEM_FLOAT, 1.5, F32, bitsOf(1.5f)},
        {WAV_MEM_FLOAT, -0.0, F32, 0},
        {WAV_MEM_FLOAT, 1e-40, F32, 0},
        {WAV_MEM_FLOAT, inf, F32, bitsOf(FLT_MAX)},
        {WAV_MEM_FLOAT, -inf, F32, bitsOf(-FLT_MAX)},
        {WAV_MEM_FLOAT, nan, F32, 0},
        // double memory
        {WAV_MEM_DOUBLE, 1.0, U8, 0xFF},
        {WAV_MEM_DOUBLE, 1.0, S16, 0x7FFF},
        {WAV_MEM_DOUBLE, 0.5 / 32768, S16, 0x0001},
        {WAV_MEM_DOUBLE, -0.5 / 32768, S16, 0xFFFF},
        {WAV_MEM_DOUBLE, nan, S16, 0},
        {WAV_MEM_DOUBLE, -1.0, S24, 0x800000},
        {WAV_MEM_DOUBLE, 1.0, S32, 0x7FFFFFFF},
        {WAV_MEM_DOUBLE, -1.0, S32, 0x80000000},
        {WAV_MEM_DOUBLE, 2147483646.5 / 2147483648.0, S32, 0x7FFFFFFF},
        {WAV_MEM_DOUBLE, 2147483645.4 / 2147483648.0, S32, 0x7FFFFFFD},
        {WAV_MEM_DOUBLE, -inf, S32, 0x80000000},
        {WAV_MEM_DOUBLE, 0.1, F32, bitsOf(0.1f)},
        {WAV_MEM_DOUBLE, 1e300, F32, bitsOf(FLT_MAX)},
        {WAV_MEM_DOUBLE, -1e300, F32, bitsOf(-FLT_MAX)},
        {WAV_MEM_DOUBLE, 1e-300, F32, 0},
        {WAV_MEM_DOUBLE, nan, F32, 0},
    };
    static const int bytes[] = {1, 2, 3, 4, 4};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "memory " << c.memory << " value " << c.value << " kind " << c.kind);
        Bytes expected = le(c.raw, bytes[c.kind]);
        if (bytes[c.kind] & 1) expected.push_back(0);  // pad byte of the odd `data` chunk
        Bytes got;
        // The cast selects writeOne's T, which has to agree with the memory code. Passing the
        // double straight through for 16-bit memory would make the library read the wrong bytes.
        switch (c.memory) {
            case WAV_MEM_INT16:
                got = writeOne(c.kind, c.memory, static_cast<std::int16_t>(c.value));
                break;
            case WAV_MEM_INT32:
                got = writeOne(c.kind, c.memory, static_cast<std::int32_t>(c.value));
                // The alternative 32-bit code has no rows of its own; it must yield the same bytes
                // as WAV_MEM_INT32 for each of that format's rows.
                EXPECT_EQ(writeOne(c.kind, WAV_MEM_INT32_ALT, static_cast<std::int32_t>(c.value)), got);
                break;
            case WAV_MEM_FLOAT:
                got = writeOne(c.kind, c.memory, static_cast<float>(c.value));
                break;
            default:
                got = writeOne(c.kind, c.memory, c.value);
                break;
        }
        // The pad byte appears only at finalisation; compare the sample bytes.
        expected.resize(bytes[c.kind]);
        EXPECT_EQ(got, expected);
    }
}

// ieee32_to_int against the exact value rounded half to even and saturated.
TEST(WavConversion, FloatToIntegerMatchesExactRounding) {
    // The fixed seed gives the same words on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        // Plain random words mostly have exponents whose result is just 0 or saturated. Odd rounds
        // therefore keep the sign and fraction but draw the exponent field from 100 to 129, which
        // means magnitudes from 2^-27 to just under 8, where rounding and the limit at 1.0 matter.
        std::uint32_t word = random();
        // Cover small exponents as often as large ones.
        if (i % 2) word = (word & 0x807FFFFFu) | ((100 + random() % 30) << 23);
        float value;
        std::memcpy(&value, &word, 4);
        // The bytes are taken by shifts, so ieee32_to_int gets little-endian input on any host.
        std::uint8_t in[4] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                              static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
        // `bits` counts the fraction bits: 1.0 scales to 2^15 or 2^31, the full scale of 16-bit
        // and 32-bit samples.
        for (std::uint32_t bits : {15u, 31u}) {
            long double top = std::ldexp(1.0L, static_cast<int>(bits)) - 1;
            // NaN is tested first because comparisons with it are false and it would fall through
            // to the last branch. A zero exponent field covers both zeros and the subnormals,
            // which all count as 0. From magnitude 1.0 on, the result is one of the two limits.
            // Below that, nearbyint rounds half to even in the default rounding mode, and fmin
            // catches a carry: 0.99999994 with 15 bits rounds to 32768 and is held at 32767.
            long double expected;
            if (std::isnan(value) || (word & 0x7F800000u) == 0)
                expected = 0;
            else if (std::fabs(value) >= 1.0f)
                expected = value > 0 ? top : -top - 1;
            else
                expected =
                    std::fmin(std::nearbyint(std::fabs(std::ldexp(static_cast<long double>(value), bits))), top) *
                    (value < 0 ? -1 : 1);
            ASSERT_EQ(ieee32_to_int(in, bits), static_cast<std::int32_t>(expected))
                << std::hex << word << " " << bits;
        }
    }
}

// int_to_ieee32 against the platform's correctly rounded conversion.
TEST(WavConversion, IntegerToFloatMatchesCorrectRounding) {
    std::mt19937 random(11);
    for (int i = 0; i < 200000; ++i) {
        // Shifting by 0 to 30 places spreads the magnitudes, so short integers that fit a float
        // exactly occur as well as long ones that need rounding. The first four rounds are
        // replaced by the extremes and by -1 and 1.
        std::int32_t value = static_cast<std::int32_t>(random()) >> (random() % 31);
        if (i < 4) value = i == 0 ? INT32_MIN : i == 1 ? INT32_MAX : i == 2 ? -1 : 1;
        std::uint8_t out[4];
        int_to_ieee32(out, value, 31);
        // The top byte is widened to unsigned before its shift, as a value of 0x80 or more moved
        // 24 places would not fit in an int.
        std::uint32_t got = out[0] | out[1] << 8 | out[2] << 16 | static_cast<std::uint32_t>(out[3]) << 24;
        // The reference rounds just once, in the cast to float; dividing by 2^31 changes only the
        // exponent.
        ASSERT_EQ(got, bitsOf(static_cast<float>(value) / 2147483648.0f)) << value;
    }
}

TEST(WavConversion, BufferModesGiveTheSameFrames) {
    // Two channels of 32-bit PCM: 8-byte frames.
    Bytes raw;
    const std::uint64_t frames = 50;
    // Sample i has the value i in all four of its bytes, so sample 5 is 0x05050505. A sample taken
    // from the wrong frame or channel, or from an offset that is not a multiple of 4, shows up in
    // the comparison.
    for (std::uint64_t i = 0; i < frames * 2; ++i) appendU32(raw, static_cast<std::uint32_t>(i * 0x01010101u));
    // The file is interleaved but the result is planar: frame j of channel c comes from sample j *
    // 2 + c and lands at c * frames + j.
    std::vector<std::int32_t> expected(frames * 2);
    for (std::uint64_t j = 0; j < frames; ++j)
        for (int c = 0; c < 2; ++c) expected[c * frames + j] = static_cast<std::int32_t>((j * 2 + c) * 0x01010101u);

    // `passBuffer` tells whether wav_alloc_buffer must hand out a buffer for this size. The other
    // sizes have to work with a null one.
    struct Case {
        const char* name;
        std::uint32_t bufferSize;
        bool passBuffer;
    };
    const Case cases[] = {{"own buffer, 12 frames a batch", 100, false},
                          {"own buffer, one frame a batch", 8, false},
                          {"direct", 4, false},
                          {"direct without any buffer", 0, false},
                          {"caller's buffer", 1000, true}};
    for (const Case& c : cases) {
        RawFile file(S32, raw, 2, c.bufferSize);
        void* buffer = nullptr;
        // The call reports success with 1 even when it allocates nothing, so the pointer has to be
        // checked separately.
        ASSERT_EQ(wav_alloc_buffer(&buffer, c.bufferSize), 1);
        EXPECT_EQ(buffer != nullptr, c.passBuffer) << c.name;
        EXPECT_EQ(file.read<std::int32_t>(WAV_MEM_INT32, frames, 0, buffer), expected) << c.name;
        EXPECT_EQ(file.file.state->position, frames) << c.name;
        // At the end of `data`: nothing more, and success when buffered.
        bool direct = c.bufferSize < 8;
        // The end of the data is reported differently by mode: a buffer that holds at least one
        // 8-byte frame gives 0, while the direct route gives -1. Neither delivers a frame.
        EXPECT_TRUE(file.read<std::int32_t>(WAV_MEM_INT32, 1, direct ? -1 : 0, buffer).empty()) << c.name;
        wav_free(buffer);
    }
    // With a size of 1000 the caller has to supply the buffer, so passing null must fail and
    // deliver nothing.
    RawFile file(S32, raw, 2, 1000);
    EXPECT_TRUE(file.read<std::int32_t>(WAV_MEM_INT32, 5, -1, nullptr).empty());
}

TEST(WavConversion, TransfersThatMoveNothing) {
    // Eight bytes of 16-bit stereo make two frames, so the transfers below move nothing for
    // reasons other than a lack of data.
    RawFile file(S16, Bytes(8, 1), 2);
    std::int16_t samples[8];
    void* pointers[] = {samples, samples + 4};
    std::uint64_t done = 0;
    // Memory codes 3 and 9 count as success with zero frames, not as an error.
    for (std::uint32_t memory : {3u, 9u}) {
        wav_frames_s desc{2, 1, memory, pointers};
        EXPECT_EQ(wav_read_frames(file.file.state, &desc, 2, nullptr, &done), 0);
        EXPECT_EQ(done, 0u);
    }
    // Too few channel pointers: a failure, and the position stays.
    wav_frames_s tooFew{1, 1, WAV_MEM_INT16, pointers};
    EXPECT_EQ(wav_read_frames(file.file.state, &tooFew, 2, nullptr, &done), -1);
    // This covers the calls with codes 3 and 9 too: had any of them consumed frames, the position
    // would no longer be 0.
    EXPECT_EQ(file.file.state->position, 0u);

    // A file of 0 channels or 0 bits per sample moves nothing and never divides by 0.
    for (Bytes fmt : {fmtPayload(1, 0, 48000, 16), fmtPayload(1, 2, 48000, 0)}) {
        WavFile w;
        ASSERT_EQ(w.open(WavBuilder().chunk("fmt ", fmt).chunk("data", Bytes(8, 1)).build(), 0), 0);
        wav_frames_s desc{2, 1, WAV_MEM_INT16, pointers};
        EXPECT_EQ(wav_read_frames(w.state, &desc, 2, nullptr, &done), 0);
        EXPECT_EQ(wav_write_frames(w.state, &desc, 2, nullptr, &done), 0);
        EXPECT_EQ(done, 0u);
    }
    // A frame offset that does not fit in 64 bits fails.
    wav_set_position(file.file.state, UINT64_MAX / 2);
    wav_frames_s desc{2, 1, WAV_MEM_INT16, pointers};
    EXPECT_EQ(wav_read_frames(file.file.state, &desc, 1, nullptr, &done), -1);
}

// 24-bit and 16-bit transfers with the channel counts and batch ends that
// the fast paths treat apart: groups of channels and the rest, batches that
// fill the caller's conversion buffer to its last byte, counts that are no
// multiple of four frames.
TEST(WavConversion, PcmTransfersAtEveryBatchEdge) {
    struct Case {
        std::uint32_t channels, bufferSize;
        std::uint64_t frames;
    };
    // The sizes are chosen around the frame size. With 24-bit stereo, 258 bytes hold exactly 43
    // frames of 6 bytes; 24 * 7 + 1 holds seven 8-channel frames and leaves one byte over. With 4
    // channels, 48 bytes hold 4 frames, so 13 frames take three full batches and one single frame.
    // The same sizes divide differently for 16-bit samples.
    const Case cases[] = {{2, 258, 100}, {6, 270, 37},        {9, 540, 101},        {64, 192 * 43, 203},
                          {5, 256, 64},  {1, 256, 67},        {3, 256, 41},         {4, 60, 13},
                          {4, 48, 13},   {8, 24 * 7 + 1, 33}, {13, 26 * 5 + 3, 45}, {12, 256, 30}};
    for (Kind kind : {S24, S16}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (kind == S24 ? 24 : 16) << " bits, " << c.channels
                                            << " channels, buffer " << c.bufferSize);
            // Samples the file holds exactly.
            const std::uint32_t exact = kind == S24 ? 0xFFFFFF00u : 0xFFFF0000u;
            const std::uint64_t samples = c.channels * c.frames;
            std::vector<std::int32_t> ints(samples);
            std::vector<float> floats(samples);
            for (std::size_t i = 0; i < samples; ++i) {
                // The multiplier scatters consecutive indices over the 32-bit range, giving both
                // signs and varied bytes. The mask then clears the low bits the file cannot store,
                // so the round trip must be lossless.
                ints[i] = static_cast<std::int32_t>((i * 2654435761u) & exact);
                // At most 24 significant bits are left after the mask, so neither the conversion
                // to float nor the division by a power of two rounds. This is what lets the float
                // results be compared for equality.
                floats[i] = ints[i] / 2147483648.0f;
            }
            // The factor 4 is the element size in bytes and suits both int32 and float, so one
            // helper serves all the planar arrays in this test.
            auto planes = [&](void* base) {
                std::vector<void*> pointers(c.channels);
                for (std::uint32_t ch = 0; ch < c.channels; ++ch)
                    pointers[ch] = static_cast<char*>(base) + ch * c.frames * 4;
                return pointers;
            };
            void* buffer = nullptr;
            ASSERT_EQ(wav_alloc_buffer(&buffer, c.bufferSize), 1);
            // The integers and floats describe the same samples. Whichever is written, reading
            // back in either format must give the matching array, which also checks the two write
            // paths against each other.
            for (std::uint32_t memory : {WAV_MEM_INT32, WAV_MEM_FLOAT}) {
                WavFile w;
                ASSERT_EQ(w.create(formatOf(kind, c.channels, c.bufferSize)), 0);
                std::vector<void*> source = planes(memory == WAV_MEM_INT32 ? static_cast<void*>(ints.data())
                                                                           : static_cast<void*>(floats.data()));
                wav_frames_s desc{c.channels, 1, memory, source.data()};
                std::uint64_t done = 0;
                ASSERT_EQ(wav_write_frames(w.state, &desc, c.frames, buffer, &done), 0);
                EXPECT_EQ(done, c.frames);
                ASSERT_EQ(wav_finalize(w.state), 0);

                std::vector<std::int32_t> back(samples);
                std::vector<void*> intPlanes = planes(back.data());
                wav_frames_s intDesc{c.channels, 1, WAV_MEM_INT32, intPlanes.data()};
                // Writing left the position at the end, so it must be rewound before each read.
                // `done` is cleared as well, to keep an earlier count from passing the check.
                wav_set_position(w.state, 0);
                done = 0;
                ASSERT_EQ(wav_read_frames(w.state, &intDesc, c.frames, buffer, &done), 0);
                EXPECT_EQ(done, c.frames);
                EXPECT_EQ(back, ints) << memory;

                std::vector<float> backFloat(samples);
                std::vector<void*> floatPlanes = planes(backFloat.data());
                wav_frames_s floatDesc{c.channels, 1, WAV_MEM_FLOAT, floatPlanes.data()};
                wav_set_position(w.state, 0);
                done = 0;
                ASSERT_EQ(wav_read_frames(w.state, &floatDesc, c.frames, buffer, &done), 0);
                EXPECT_EQ(backFloat, floats) << memory;
            }
            wav_free(buffer);
        }
    }
}

// Float memory into 24-bit files goes four channels at a time in wide files;
// every edge value must come out as from a one-channel file.
TEST(WavConversion, WideFilesRoundFloatsLikeOneChannel) {
    const float inf = std::numeric_limits<float>::infinity();
    // 1 / 16777216 and 3 / 16777216 scale to 0.5 and 1.5 units of a 24-bit sample, which are ties.
    // 0.99999994 scales to 8388607.5 and must not round past the largest sample, 8388607. The rest
    // cover saturation, NaN, infinities, negative zero and a subnormal.
    const std::vector<float> values = {1.0f,
                                       -1.0f,
                                       0.5f,
                                       std::numeric_limits<float>::quiet_NaN(),
                                       inf,
                                       -inf,
                                       -0.0f,
                                       1.0f / 16777216,
                                       -1.0f / 16777216,
                                       3.0f / 16777216,
                                       0.99999994f,
                                       2.0f,
                                       1e-40f,
                                       8388606.5f / 8388608,
                                       -8388607.5f / 8388608,
                                       -0.3f};
    // Nine channels make two groups of four and one left over, so both the grouped and the
    // single-channel route are used.
    const std::uint32_t channels = 9;
    const std::uint64_t frames = values.size();
    std::vector<float> samples(channels * frames);
    // Each channel starts one value later than the one before it. Over 16 frames each value
    // therefore passes through each channel, and so through each place within a group.
    for (std::uint32_t c = 0; c < channels; ++c)
        for (std::uint64_t j = 0; j < frames; ++j) samples[c * frames + j] = values[(c + j) % values.size()];
    std::vector<void*> pointers(channels);
    for (std::uint32_t c = 0; c < channels; ++c) pointers[c] = samples.data() + c * frames;
    WavFile w;
    ASSERT_EQ(w.create(formatOf(S24, channels, 256)), 0);
    wav_frames_s desc{channels, 1, WAV_MEM_FLOAT, pointers.data()};
    std::uint64_t done = 0;
    ASSERT_EQ(wav_write_frames(w.state, &desc, frames, nullptr, &done), 0);
    ASSERT_EQ(done, frames);
    Bytes b = w.contents();
    for (std::uint32_t c = 0; c < channels; ++c) {
        for (std::uint64_t j = 0; j < frames; ++j) {
            // Samples are interleaved, 3 bytes each, after the 44-byte header: channel 1 of frame
            // 2 is sample 2 * 9 + 1 = 19 and starts at byte 44 + 57 = 101.
            std::size_t at = 44 + (j * channels + c) * 3;
            Bytes one = writeOne(S24, WAV_MEM_FLOAT, samples[c * frames + j]);
            EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + 3), one) << "channel " << c << " frame " << j;
        }
    }
}

TEST(WavConversion, StridesServeInterleavedMemoryAndPositionsMove) {
    WavFile w;
    ASSERT_EQ(w.create(formatOf(S24, 3, 256)), 0);
    std::vector<std::int32_t> interleaved(3 * 40);
    // Shifting by 8 keeps the value in the upper 24 bits, so the file stores it without rounding.
    for (std::size_t i = 0; i < interleaved.size(); ++i) interleaved[i] = static_cast<std::int32_t>(i) << 8;
    // Each channel starts one element after the previous one, and the stride of 3 in the
    // descriptor steps over the other two channels to reach the next frame.
    void* pointers[] = {interleaved.data(), interleaved.data() + 1, interleaved.data() + 2};
    wav_frames_s desc{3, 3, WAV_MEM_INT32, pointers};
    std::uint64_t done = 0;
    ASSERT_EQ(wav_write_frames(w.state, &desc, 40, nullptr, &done), 0);
    EXPECT_EQ(done, 40u);
    EXPECT_EQ(w.state->position, 40u);
    ASSERT_EQ(wav_finalize(w.state), 0);

    wav_set_position(w.state, 10);
    // From frame 10 only 30 of the 40 frames remain. The read below asks for 40 and must succeed
    // with a count of 30; the planes have room for just those, so it must not write beyond what it
    // delivers.
    std::vector<std::int32_t> back(3 * 30);
    void* planes[] = {back.data(), back.data() + 30, back.data() + 60};
    wav_frames_s planar{3, 1, WAV_MEM_INT32, planes};
    done = 0;
    ASSERT_EQ(wav_read_frames(w.state, &planar, 40, nullptr, &done), 0);
    EXPECT_EQ(done, 30u);
    // The planar result is matched against the interleaved source from frame 10 on: back[30], the
    // first sample of channel 1, must equal interleaved[31].
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 30; ++j) EXPECT_EQ(back[c * 30 + j], interleaved[(10 + j) * 3 + c]);
}

}  // namespace
