// The WAVE and RF64 files of other projects, read through the library over the
// host's file table and through VltWavFile.

#include "support/HostFixture.h"
#include "support/TestData.h"
#include "wave/VltWavFile.h"
#include "wave/wav.h"

#include "storage/PathUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using sphyr_storage::AudioStorage;
using sphyr_storage::VltWavFile;

namespace {

// Holds what one file must give: result is the return value wanted from wav_open, and the
// remaining fields describe the format and the size of the sample data. Those are compared only
// when the file opens, so the zeros in the failing rows are never checked.
struct Expected {
    const char* file;
    std::int32_t result;
    std::uint32_t channels, sampleRate, bytesPerSample, isFloat;
    std::uint64_t dataSize;
};

// Sizes are in bytes, and the frame counts used further down follow from them: rect_24bit.wav has
// 132300 / (2 channels * 3 bytes) = 22050 frames, and the uneven file has 39 / 3 = 13.
const Expected kFiles[] = {
    {"24bit_missing_padding.wav", 0, 1, 48000, 3, 0, 3},
    {"empty_extradata.wav", 0, 1, 48000, 2, 0, 8},
    {"fmt_padding.wav", 0, 1, 48000, 2, 0, 8},
    {"pcm_extradata.wav", 0, 1, 48000, 2, 0, 8},
    {"noise_24bit_uneven_data_chunk_size.wav", 0, 1, 44100, 3, 0, 39},
    {"rect_16bit.wav", 0, 2, 44100, 2, 0, 88200},
    {"rect_24bit.wav", 0, 2, 44100, 3, 0, 132300},
    {"rect_24bit_bext.wav", 0, 2, 44100, 3, 0, 132300},
    {"rect_24bit_rf64.wav", 0, 2, 44100, 3, 0, 132300},
    {"rect_32bit.wav", 0, 2, 44100, 4, 0, 176400},
    {"rect_24bit_nods64.wav", -1, 0, 0, 0, 0, 0},
    {"rect_24bit_noriff.wav", WAV_NOT_RIFF, 0, 0, 0, 0, 0},
    {"rect_24bit_nowave.wav", WAV_NOT_WAVE, 0, 0, 0, 0, 0},
    // An odd `fmt ` size puts the walk off the chunk boundaries: no `data`.
    {"rect_24bit_wrong_fmt_size.wav", WAV_NO_DATA, 0, 0, 0, 0, 0},
};

// Gives the tests two routes to the same files: withLibrary makes the wav_ and octfile_ calls by
// hand, while open goes through VltWavFile.
class WaveTestData : public sphyr_test::HostTest {
protected:
    // Opens a test file through the library and the host adapter; runs `use`
    // on the state when the header was read.
    std::int32_t withLibrary(const char* name, const std::function<void(wav_state_s*)>& use = {}) {
        // The deleter frees the state on every way out. It is declared first, so the stream below
        // is closed and destroyed while the state still exists.
        std::unique_ptr<wav_state_s, decltype(&wav_destroy)> state(wav_create(), wav_destroy);
        if (!state) return -1;
        FileSystem::FileSys fileSys = sphyr_storage_get_filesys_with_options(sys, filesystem::FileSysOptions());
        sphyr_storage_vlt_octfile_s* stream = octfile_create(4096);
        octfile_io_table(&stream->buffered.io, &fileSys);
        std::string path = sphyr_test::testDataPath(std::string("wave/") + name);
        // A fatal ASSERT cannot stand in a function that returns a value, so a failed open is
        // recorded here and the code runs on.
        EXPECT_NE(octfile_open(stream, path.c_str(), "rb"), nullptr) << name;
        // Set before wav_open; the reading test takes its buffer size from the same field.
        wav_get_format(state.get())->buffer_size = 4096;
        std::int32_t result = wav_open(state.get(), &stream->positional, nullptr);
        // Calling an empty function would throw, hence the test of use. It has to run before the
        // close, because the callback still reads from the stream.
        if (result == 0 && use) use(state.get());
        EXPECT_EQ(octfile_close(stream), 0);
        octfile_destroy(stream);
        return result;
    }

    std::unique_ptr<VltWavFile> open(const char* name) {
        // An exception from the constructor passes straight to the caller, which the EXPECT_THROW
        // checks on the bad files rely on.
        return std::make_unique<VltWavFile>(sys, sphyr_test::testDataPath(std::string("wave/") + name), "rb",
                                            filesystem::FileSysOptions());
    }

    std::vector<std::int32_t> readAll(VltWavFile& file) {
        // One value per channel and frame: 22050 stereo frames make 44100 values.
        std::vector<std::int32_t> samples(file.getFrameCount() * file.getChannelCount());
        EXPECT_EQ(file.readPlanar(samples.data(), file.getFrameCount()), file.getFrameCount());
        return samples;
    }
};

TEST_F(WaveTestData, EveryFileReadsThroughTheLibrary) {
    for (const Expected& e : kFiles) {
        std::int32_t result = withLibrary(e.file, [&](wav_state_s* state) {
            const wav_format_s* f = wav_get_format(state);
            EXPECT_EQ(f->channels, e.channels) << e.file;
            EXPECT_EQ(f->sample_rate, e.sampleRate) << e.file;
            EXPECT_EQ(f->bytes_per_sample, e.bytesPerSample) << e.file;
            EXPECT_EQ(f->is_float, e.isFloat) << e.file;
            EXPECT_EQ(wav_data_chunk(state)->size, e.dataSize) << e.file;
            // Every frame reads, and nothing past them.
            std::uint64_t frames = e.dataSize / (f->channels * f->bytes_per_sample);
            // Room for one frame more than the file has, since the read below asks for that many.
            // With 13 frames it asks for 14 and must get 13 with result 0: running into the end is
            // not an error.
            std::vector<float> samples((frames + 1) * f->channels);
            std::vector<void*> pointers(f->channels);
            // Each channel gets its own stretch of frames + 1 values, so with 22050 frames the
            // second channel starts at index 22051.
            for (std::uint32_t c = 0; c < f->channels; ++c) pointers[c] = samples.data() + c * (frames + 1);
            wav_frames_s desc{f->channels, 1, WAV_MEM_FLOAT, pointers.data()};
            void* buffer = nullptr;
            // ASSERT leaves only this lambda, so withLibrary still closes the stream and the loop
            // goes on to the next file.
            ASSERT_EQ(wav_alloc_buffer(&buffer, f->buffer_size), 1);
            std::uint64_t done = 0;
            EXPECT_EQ(wav_read_frames(state, &desc, frames + 1, buffer, &done), 0) << e.file;
            EXPECT_EQ(done, frames) << e.file;
            wav_free(buffer);
        });
        // For a file that must be refused this comparison is what counts, as the callback does not
        // run.
        EXPECT_EQ(result, e.result) << e.file;
    }
}

TEST_F(WaveTestData, TheExtraChunksOfTheFiles) {
    struct Case {
        const char* file;
        std::vector<std::string> chunks;
    };
    // The `chna` of the uneven file lies past its RIFF size and is not part of it.
    const Case cases[] = {{"rect_24bit_bext.wav", {"bext:602"}},
                          {"rect_32bit.wav", {"LIST:26"}},
                          {"rect_24bit_rf64.wav", {}},
                          {"noise_24bit_uneven_data_chunk_size.wav", {}}};
    for (const Case& c : cases) {
        withLibrary(c.file, [&](wav_state_s* state) {
            std::vector<std::string> found;
            wav_chunk_s chunk{}, previous{};
            bool first = true;
            // Null asks for the first chunk; after that the chunk found last is handed back to get
            // the next one. Any non-zero result ends the walk.
            while (wav_next_chunk(state, first ? nullptr : &previous, &chunk) == 0) {
                std::uint32_t id = wav_chunk_id(&chunk);
                // The id is four characters packed in an integer without a terminator, so the
                // length 4 is given. A bext chunk of 602 bytes becomes "bext:602".
                found.push_back(std::string(reinterpret_cast<const char*>(&id), 4) + ":" +
                                std::to_string(chunk.size));
                // A copy, so that the next call does not get one object as both its input and its
                // output.
                previous = chunk;
                first = false;
            }
            EXPECT_EQ(found, c.chunks) << c.file;
        });
    }
}

TEST_F(WaveTestData, EveryFileOpensThroughTheClassAsItsFormatSays) {
    struct Case {
        const char* file;
        std::uint32_t sampleFormat;
        std::uint64_t frames;
    };
    const Case good[] = {{"24bit_missing_padding.wav", 3, 1},
                         {"empty_extradata.wav", 2, 4},
                         {"fmt_padding.wav", 2, 4},
                         {"pcm_extradata.wav", 2, 4},
                         {"noise_24bit_uneven_data_chunk_size.wav", 3, 13},
                         {"rect_16bit.wav", 2, 22050},
                         {"rect_24bit.wav", 3, 22050},
                         {"rect_24bit_bext.wav", 3, 22050},
                         {"rect_24bit_rf64.wav", 3, 22050},
                         {"rect_32bit.wav", 4, 22050}};
    for (const Case& c : good) {
        std::unique_ptr<VltWavFile> file = open(c.file);
        EXPECT_EQ(file->getSampleFormat(), c.sampleFormat) << c.file;
        EXPECT_EQ(file->getFrameCount(), c.frames) << c.file;
        // The file has been opened from these two chunks, yet the class must not offer them as
        // extra ones.
        EXPECT_FALSE(file->findChunk("fmt ")) << c.file;
        EXPECT_FALSE(file->findChunk("data")) << c.file;
    }

    using Check = std::function<void()>;
    // EXPECT_THROW needs the exception type at compile time, so each row carries a closure instead
    // of a type. A null message stands for the text that the loop builds from the path.
    struct Bad {
        const char* file;
        Check expectThrow;
        const char* message;
    };
    const Bad bad[] = {
        {"rect_24bit_nods64.wav", [&] { EXPECT_THROW(open("rect_24bit_nods64.wav"), AudioStorage::FileException); },
         nullptr},
        {"rect_24bit_noriff.wav",
         [&] { EXPECT_THROW(open("rect_24bit_noriff.wav"), VltWavFile::MissingRiffChunkException); },
         "Invalid WAV file: missing 'RIFF/RF64' chunk."},
        {"rect_24bit_nowave.wav",
         [&] { EXPECT_THROW(open("rect_24bit_nowave.wav"), VltWavFile::MissingWaveChunkException); },
         "Invalid WAV file: missing 'WAVE' chunk."},
        {"rect_24bit_wrong_fmt_size.wav",
         [&] { EXPECT_THROW(open("rect_24bit_wrong_fmt_size.wav"), VltWavFile::MissingDataChunkException); },
         "Invalid WAV file: missing 'data' chunk."},
    };
    for (const Bad& b : bad) {
        // Emptied before each open, so that a message from an earlier file cannot pass for this
        // one's.
        messages.clear();
        b.expectThrow();
        std::string path = FileSystem::genericPathString(sphyr_test::testDataPath(std::string("wave/") + b.file));
        std::string message = b.message ? b.message : "Failed to open " + path;
        EXPECT_TRUE(logged(message, "VltWavFile", kLogError)) << b.file;
    }
}

TEST_F(WaveTestData, TheVariantsOfOneSignalAgree) {
    // Integers come back on the 32-bit scale whatever the depth of the file, which is why files of
    // 16, 24 and 32 bits can be compared value by value.
    std::vector<std::int32_t> pcm24 = readAll(*open("rect_24bit.wav"));
    ASSERT_EQ(pcm24.size(), 2u * 22050);
    EXPECT_EQ(readAll(*open("rect_24bit_rf64.wav")), pcm24);
    EXPECT_EQ(readAll(*open("rect_24bit_bext.wav")), pcm24);
    EXPECT_EQ(readAll(*open("rect_32bit.wav")), pcm24);
    std::vector<std::int32_t> pcm16 = readAll(*open("rect_16bit.wav"));
    // Has to stop the test on a mismatch, because the loop indexes pcm16 by the size of pcm24.
    ASSERT_EQ(pcm16.size(), pcm24.size());
    bool anyNonZero = false;
    // One 16-bit step is 65536 on the 32-bit scale, so rounding is off by at most half of that,
    // 32768. The subtraction is done in 64 bits because the difference of two 32-bit values can
    // overflow.
    for (std::size_t i = 0; i < pcm24.size(); ++i) {
        // 16-bit is the 24-bit signal rounded to its top 16 bits.
        EXPECT_LE(std::abs(static_cast<std::int64_t>(pcm16[i]) - pcm24[i]), 32768) << i;
        anyNonZero = anyNonZero || pcm24[i] != 0;
    }
    // Silence in all the files would pass every comparison above, so at least one sample must
    // differ from zero.
    EXPECT_TRUE(anyNonZero);

    std::unique_ptr<VltWavFile> file = open("rect_24bit.wav");
    std::vector<float> asFloat(2 * 22050);
    EXPECT_EQ(file->readPlanar(asFloat.data(), 22050), 22050u);
    // A 24-bit sample fits the significand of a float and the divisor is a power of two, so the
    // values match exactly and need no tolerance: 1073741824 becomes 0.5.
    for (std::size_t i = 0; i < pcm24.size(); ++i) EXPECT_EQ(asFloat[i], pcm24[i] / 2147483648.0f) << i;
}

}  // namespace
