/*
 * Drives VltWavFile over real files in a temporary directory. Writing tests end the object's
 * scope, since its destructor completes the header, and then check raw bytes at computed offsets
 * or reopen the file. Refusal tests pass bad parameters or hand-built headers and compare both the
 * exception and the logged message. Tests of failing output swap the host's write function through
 * FailingWrites, which is set up before the file and outlives it. The log collects messages across
 * cases, so the loops that check it clear it first.
 */
#include "WavFixtures.h"

#include "host/System.h"
#include "storage/PathUtils.h"
#include "support/HostFixture.h"
#include "support/TestData.h"
#include "wave/VltWavFile.h"
#include "wave/wav_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using sphyr_storage::AudioStorage;
using sphyr_storage::VltWavFile;
using sphyr_test::Bytes;
using sphyr_test::textAt;
using sphyr_test::u32At;

namespace {

// A file that cannot be opened reads as empty rather than as an error. Binary mode keeps the bytes
// exact, which the offset checks depend on.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& path) {
    return std::ifstream(path).good();
}

// The host's file table with writes that can be made to fail.
struct FailingWrites {
    // The replacement write function captures nothing, so it finds its object here. The context it
    // receives belongs to the original table and is passed on untouched. With several objects, the
    // one built last is active.
    static FailingWrites* active;
    // Copied before the constructor replaces writeOp. Taken afterwards, the forwarded call would
    // reach the replacement again and recurse without end.
    FileSystem::FileSys original;
    bool fail = false;

    // Declare the object before the file under test: the file's destructor still writes, and those
    // writes go through this object.
    explicit FailingWrites(sphyr_storage_sys_s* sys) : original(sys->fileSys) {
        active = this;
        sys->fileSys.writeOp = [](void* context, FileSystem::Handle handle, const void* buffer, std::uint64_t count,
                                  std::uint64_t* done) -> std::uint8_t {
            // Failing returns before the original is called, so no byte reaches the file and done
            // keeps its old value.
            if (active->fail) return 4;
            return active->original.writeOp(context, handle, buffer, count, done);
        };
    }
};
FailingWrites* FailingWrites::active = nullptr;

class VltWavFileTest : public sphyr_test::HostTest {
protected:
    // The format comes before the rate here, the reverse of the constructor, which lets tests omit
    // the rate. Swapped arguments would still compile, because the numbers convert silently.
    std::unique_ptr<VltWavFile> create(std::uint32_t channels, std::uint32_t sampleFormat, double rate = 48000,
                                       const std::string& name = "out.wav") {
        return std::make_unique<VltWavFile>(sys, dir.file(name), channels, rate, sampleFormat, "wb", options);
    }
    std::unique_ptr<VltWavFile> open(const std::string& name = "out.wav") {
        return std::make_unique<VltWavFile>(sys, dir.file(name), "rb", options);
    }
    std::string pathText(const std::string& name = "out.wav") {
        return FileSystem::genericPathString(dir.file(name));
    }

    sphyr_test::TempDir dir;
    // Passed on by both create and open, so a test that needs a small stream buffer sets it before
    // it creates the file.
    filesystem::FileSysOptions options;
};

TEST_F(VltWavFileTest, FramesAndChunksRoundTripInEverySampleFormat) {
    const std::uint64_t frames = 3000;  // more than one conversion buffer
    // Format 1 takes 4 bytes a sample, and formats 2 to 4 take as many bytes as their number. The
    // offsets below rest on that.
    for (std::uint32_t format : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(format);
        // Values on the 16-bit grid survive every format unchanged.
        std::vector<std::int32_t> ints(3 * frames);
        // The mask keeps bits 16 to 31 of the product. For i = 1 the product is 0x9E3779B1, which
        // becomes 0x9E370000, or -1640562688 as a signed value, so both signs occur.
        for (std::size_t i = 0; i < ints.size(); ++i)
            ints[i] = static_cast<std::int32_t>((i * 2654435761u) & 0xFFFF0000u);
        std::vector<float> floats(3 * frames);
        // Dividing by 2^31 maps the values into [-1, 1). At most 16 significant bits are set,
        // which a float holds exactly, so the later comparison for equality is valid.
        for (std::size_t i = 0; i < floats.size(); ++i) floats[i] = ints[i] / 2147483648.0f;
        {
            auto file = create(3, format);
            std::int32_t* channels[] = {ints.data(), ints.data() + frames, ints.data() + 2 * frames};
            EXPECT_EQ(file->writeChannels(channels, 1000), 1000u);
            // The three write calls cover a third of the frames each. The arguments are the number
            // of arrays, the frames each array holds, the first frame to take and the count, so
            // this call takes frames 1000 to 1999 of arrays of 3000.
            EXPECT_EQ(file->writeFrames(channels, 3, frames, 1000, 1000), 1000u);
            const float* floatChannels[] = {floats.data(), floats.data() + frames, floats.data() + 2 * frames};
            EXPECT_EQ(file->writeFrames(floatChannels, 3, frames, 2000, 1000), 1000u);
            // The frame count stays 0 while writing, although 3000 frames were accepted. The
            // reopened file reports them below.
            EXPECT_EQ(file->getFrameCount(), 0u);

            auto chunk = file->beginChunk("axml");
            ASSERT_TRUE(chunk);
            EXPECT_EQ(file->appendToChunk(*chunk, "0123456789", 10), 10u);
            EXPECT_EQ(chunk->getSize(), 10u);
            EXPECT_EQ(file->appendToChunk(*chunk, "abcde", 5), 5u);
            EXPECT_EQ(chunk->getSize(), 15u);
            EXPECT_EQ(file->endChunk(*chunk), 0);
            EXPECT_TRUE(file->writeChunk("chna", "xyz", 3));
            EXPECT_TRUE(file->writeChunk("vmet", "", 0));
        }
        Bytes bytes = readFile(dir.file("out.wav"));
        std::uint32_t bytesPerSample = format == 1 ? 4 : format;
        // The audio starts at 116: 12 bytes of RIFF header, 72 of JUNK, 24 of `fmt ` and 8 of
        // `data` header. Format 3 gives 3 * 3 * 3000 = 27000 audio bytes, so axml starts at 27116.
        // The last term is the pad byte of an odd length, which stays 0 with an even frame count.
        std::size_t axml = 116 + 3 * bytesPerSample * frames + ((3 * bytesPerSample * frames) & 1);
        EXPECT_EQ(u32At(bytes, 4), bytes.size() - 8);
        ASSERT_EQ(textAt(bytes, axml), "axml");
        EXPECT_EQ(u32At(bytes, axml + 4), 15u);
        EXPECT_EQ(textAt(bytes, axml + 8, 15), "0123456789abcde");
        EXPECT_EQ(bytes[axml + 23], 0);  // pad byte
        EXPECT_EQ(textAt(bytes, axml + 24), "chna");
        // Each chunk takes 8 header bytes plus its payload rounded up to even: axml 8 + 16 = 24,
        // chna 8 + 4 = 12, and the empty vmet 8, which ends the file at axml + 44.
        EXPECT_EQ(textAt(bytes, axml + 36), "vmet");
        EXPECT_EQ(bytes.size(), axml + 44);

        auto file = open();
        EXPECT_EQ(file->getSampleFormat(), format);
        EXPECT_EQ(file->getChannelCount(), 3u);
        EXPECT_EQ(file->getSampleRate(), 48000.0);
        EXPECT_EQ(file->getFrameCount(), frames);
        std::vector<std::int32_t> back(3 * frames);
        EXPECT_EQ(file->readPlanar(back.data(), frames), frames);
        EXPECT_EQ(back, ints);
        // Reading all frames left the position at the end, so the float pass has to rewind first.
        file->setPosition(0);
        std::vector<float> backFloat(3 * frames);
        float* channels[] = {backFloat.data(), backFloat.data() + frames, backFloat.data() + 2 * frames};
        EXPECT_EQ(file->readChannels(channels, frames), frames);
        EXPECT_EQ(backFloat, floats);

        auto found = file->findChunk("axml");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->getOffset(), axml + 8);
        std::vector<char> payload;
        EXPECT_EQ(file->readChunk(*found, payload, 1000), 15);
        EXPECT_EQ(std::string(payload.begin(), payload.end()), "0123456789abcde");
        auto vmet = file->findChunk("vmet");
        ASSERT_TRUE(vmet);
        // An empty chunk is found and read as 0 bytes, and the 15 bytes of the previous read are
        // cleared from payload.
        EXPECT_EQ(file->readChunk(*vmet, payload, 1000), 0);
        EXPECT_TRUE(payload.empty());
        // Both chunks are in the file, yet the lookup covers just the extra ones.
        EXPECT_FALSE(file->findChunk("fmt "));
        EXPECT_FALSE(file->findChunk("data"));
    }
}

TEST_F(VltWavFileTest, ReadingWithOffsetsAndAtTheEnd) {
    {
        auto file = create(2, 2);
        std::vector<std::int32_t> samples(2 * 20);
        // Sample i holds i + 1 in its upper half, which 16-bit storage keeps whole. The planar
        // layout gives the left channel 1 to 20 and the right channel 21 to 40.
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int32_t>(i + 1) << 16;
        EXPECT_EQ(file->writePlanar(samples.data(), 20), 20u);
    }
    auto file = open();
    std::vector<std::int32_t> left(30, -1), right(30, -1);
    std::int32_t* channels[] = {left.data(), right.data()};
    EXPECT_EQ(file->readFrames(channels, 2, 30, 10, 5), 5u);
    // File frames 0 to 4 land at array positions 10 to 14, so position 10 holds 1 << 16. The other
    // positions must keep their -1.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(left[i], i >= 10 && i < 15 ? (i - 9) << 16 : -1) << i;
    // The count is cut to the caller's buffer.
    EXPECT_EQ(file->readFrames(channels, 2, 30, 28, 10), 2u);
    // Offset 30 leaves no room in arrays of 30 frames. That is a read of nothing, not an error.
    EXPECT_EQ(file->readFrames(channels, 2, 30, 30, 10), 0u);
    // Past the end of `data`: fewer frames, then none.
    file->setPosition(18);
    EXPECT_EQ(file->readChannels(channels, 10), 2u);
    EXPECT_EQ(file->readChannels(channels, 10), 0u);
    // Fewer arrays than the file has channels.
    EXPECT_THROW(file->readFrames(channels, 1, 30, 0, 1), AudioStorage::FileException);
    EXPECT_TRUE(logged("Error on read", "VltWavFile", kLogError));
    EXPECT_THROW(file->writeFrames(static_cast<const std::int32_t* const*>(channels), 1, 30, 0, 1),
                 AudioStorage::FileException);
    EXPECT_TRUE(logged("Error on write", "VltWavFile", kLogError));
}

TEST_F(VltWavFileTest, CreatingRefusesFormatsItCannotWrite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::uint32_t channels;
        double rate;
        std::uint32_t format;
        const char* message;
    };
    // Each row is just outside a limit or clearly past it: formats run from 1 to 4, 65536 channels
    // do not fit 16 bits, 20000 * 4 = 80000 does not fit the 16-bit block align, and 4294967296 is
    // one more than 32 bits hold. NaN fails ordinary range comparisons, so it has its own row.
    const Case cases[] = {
        {2, 48000, 0, "Unsupported sample format requested for file "},
        {2, 48000, 5, "Unsupported sample format requested for file "},
        {65536, 48000, 2, "Unsupported channel count requested for file "},
        {20000, 48000, 4, "Unsupported block align requested for file "},
        {2, nan, 2, "Unsupported sample rate requested for file "},
        {2, -1, 2, "Unsupported sample rate requested for file "},
        {2, 4294967296.0, 2, "Unsupported sample rate requested for file "},
    };
    for (const Case& c : cases) {
        messages.clear();
        EXPECT_THROW(create(c.channels, c.format, c.rate), AudioStorage::FileException) << c.message;
        EXPECT_TRUE(logged(c.message + pathText(), "VltWavFile", kLogError)) << c.message;
        // The refusal has to come before anything is created, or an unusable file would stay
        // behind.
        EXPECT_FALSE(fileExists(dir.file("out.wav"))) << c.message;
    }
    messages.clear();
    EXPECT_THROW(create(2, 2, 48000, "missing/out.wav"), AudioStorage::FileException);
    EXPECT_TRUE(logged("Failed to create " + pathText("missing/out.wav"), "VltWavFile", kLogError));
}

TEST_F(VltWavFileTest, AFractionalRateIsCutAndAnUnwrittenFileGetsAnEmptyDataChunk) {
    // The temporary is destroyed at the end of this statement, and that completes the file.
    create(1, 3, 44100.9);
    Bytes bytes = readFile(dir.file("out.wav"));
    // 116 bytes is the header alone. The `fmt ` chunk starts at 84 and its payload at 92, which
    // puts the rate at 96.
    ASSERT_EQ(bytes.size(), 116u);
    EXPECT_EQ(u32At(bytes, 96), 44100u);
    EXPECT_EQ(textAt(bytes, 108), "data");
    EXPECT_EQ(u32At(bytes, 112), 0u);
    EXPECT_EQ(open()->getFrameCount(), 0u);
}

TEST_F(VltWavFileTest, OpeningRefusesFilesItCannotRead) {
    using sphyr_test::fmtPayload;
    using sphyr_test::WavBuilder;
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    // The first three rows have complete headers and fail on the values in `fmt `, so they raise
    // FileException. Headers that lack a whole part raise other types, as the next test shows.
    const Case cases[] = {
        {"8-bit", WavBuilder().chunk("fmt ", fmtPayload(1, 1, 48000, 8)).chunk("data", Bytes(4)).build(),
         "Unsupported sample format in file "},
        {"0 bits", WavBuilder().chunk("fmt ", fmtPayload(1, 1, 48000, 0)).chunk("data", Bytes(4)).build(),
         "Unsupported sample format in file "},
        {"0 channels", WavBuilder().chunk("fmt ", fmtPayload(1, 0, 48000, 16)).chunk("data", Bytes(4)).build(),
         "Unsupported channel count in file "},
        {"missing", {}, "Failed to open "},
    };
    for (const Case& c : cases) {
        messages.clear();
        std::string name = std::string(c.name) + ".wav";
        // An empty Bytes marks the row whose file must not exist.
        if (!c.file.empty()) writeFile(dir.file(name), c.file);
        EXPECT_THROW(open(name), AudioStorage::FileException) << c.name;
        EXPECT_TRUE(logged(c.message + pathText(name), "VltWavFile", kLogError)) << c.name;
    }
}

// Each instance is an ordinary function, so a table row can name the type it expects. Casting a
// pointer gives null on a mismatch, where casting a reference would throw.
template <typename E>
bool isA(const std::exception& e) {
    return dynamic_cast<const E*>(&e) != nullptr;
}

TEST_F(VltWavFileTest, AHeaderWithoutOneOfItsPartsIsLoggedAndThrownAsThatPart) {
    using sphyr_test::fmtPayload;
    using sphyr_test::WavBuilder;
    const Bytes fmt = fmtPayload(1, 1, 48000, 16);
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
        bool (*thrownIs)(const std::exception&);
    };
    const Case cases[] = {
        {"no RIFF", WavBuilder("RIFX").chunk("fmt ", fmt).chunk("data", Bytes(4)).build(),
         "Invalid WAV file: missing 'RIFF/RF64' chunk.", isA<VltWavFile::MissingRiffChunkException>},
        {"no WAVE", WavBuilder("RIFF", "WAVX").chunk("fmt ", fmt).chunk("data", Bytes(4)).build(),
         "Invalid WAV file: missing 'WAVE' chunk.", isA<VltWavFile::MissingWaveChunkException>},
        {"no data", WavBuilder().chunk("fmt ", fmt).build(), "Invalid WAV file: missing 'data' chunk.",
         isA<VltWavFile::MissingDataChunkException>},
        {"no fmt", WavBuilder().chunk("data", Bytes(4)).build(), "Invalid WAV file: missing 'fmt' chunk.",
         isA<VltWavFile::MissingFmtChunkException>},
    };
    for (const Case& c : cases) {
        messages.clear();
        std::string name = std::string(c.name) + ".wav";
        writeFile(dir.file(name), c.file);
        bool thrown = false;
        // EXPECT_THROW needs its type at compile time, but here the type comes from the row, so
        // the exception is caught by its base class and tested at run time.
        try {
            open(name);
        } catch (const std::exception& e) {
            thrown = true;
            EXPECT_TRUE(c.thrownIs(e)) << c.name;
            // A handler for FileException must not catch these, so the exceptions for missing
            // parts have to stay outside that type.
            EXPECT_FALSE(isA<AudioStorage::FileException>(e)) << c.name;
        }
        EXPECT_TRUE(thrown) << c.name;
        EXPECT_TRUE(logged(c.message, "VltWavFile", kLogError)) << c.name;
    }
}

TEST_F(VltWavFileTest, ChunkLookupWalksOnceAndAnswersFromTheDirectory) {
    using sphyr_test::WavBuilder;
    // The chunk headers start at 12, 36, 48, 60, 70 and 84, with odd payloads padded to even. The
    // payload of the first axml is therefore at 56, that of the second at 78, and that of vmet at
    // 92.
    Bytes file = WavBuilder()
                     .chunk("fmt ", sphyr_test::fmtPayload(1, 1, 48000, 16))
                     .chunk("data", Bytes(4))
                     .chunk("axml", Bytes(3, 'a'))
                     .chunk("bext", Bytes(2, 'b'))
                     .chunk("axml", Bytes(5, 'c'))
                     .chunk("vmet", Bytes(1, 'v'))
                     .build();
    writeFile(dir.file("in.wav"), file);
    auto wav = open("in.wav");
    auto first = wav->findChunk("axml");
    ASSERT_TRUE(first);
    EXPECT_STREQ(first->id, "axml");
    EXPECT_EQ(first->getSize(), 3u);
    EXPECT_EQ(first->getOffset(), 56u);
    auto vmet = wav->findChunk("vmet");
    ASSERT_TRUE(vmet);
    EXPECT_EQ(vmet->getOffset(), 92u);
    // The chunks between were recorded on the way.
    auto bext = wav->findChunk("bext");
    ASSERT_TRUE(bext);
    EXPECT_EQ(bext->getSize(), 2u);
    // The second axml has been passed by now, but the first in the file still wins: 56, not 78.
    EXPECT_EQ(wav->findChunk("axml")->getOffset(), 56u);
    EXPECT_FALSE(wav->findChunk("chna"));
    EXPECT_FALSE(wav->findChunk("chna"));

    // A chunk larger than the caller allows is reported, not read.
    std::vector<char> payload(7, 'x');
    EXPECT_EQ(wav->readChunk(*first, payload, 2), VltWavFile::kChunkTooLarge);
    EXPECT_TRUE(payload.empty());
    // The limit is inclusive: 3 admits the chunk of 3 bytes that 2 refused.
    EXPECT_EQ(wav->readChunk(*first, payload, 3), 3);
    EXPECT_EQ(std::string(payload.begin(), payload.end()), "aaa");
    // The open file is reachable for readers of payloads in place.
    EXPECT_NE(wav->getFile(), nullptr);
    std::vector<std::int32_t> samples(2);
    std::int32_t* channels[] = {samples.data()};
    // The 4 data bytes hold 2 mono frames. Both are still there to read, so the chunk lookups and
    // payload reads must not disturb the audio position.
    EXPECT_EQ(wav->readChannels(channels, 2), 2u);
}

TEST_F(VltWavFileTest, AChunkLeftOpenIsEndedWhenTheHeaderIsCompleted) {
    {
        auto file = create(1, 2);
        auto chunk = file->beginChunk("axml");
        ASSERT_TRUE(chunk);
        EXPECT_EQ(file->appendToChunk(*chunk, "abc", 3), 3u);
        // Beginning another chunk ends this one first.
        auto second = file->beginChunk("chna");
        ASSERT_TRUE(second);
        EXPECT_EQ(file->appendToChunk(*second, "12345", 5), 5u);
        // No endChunk call has closed chna, so the flush has to end it.
        EXPECT_EQ(file->flush(), 0);
        // Chunks after the header was completed make it pending again.
        EXPECT_TRUE(file->writeChunk("vmet", "v", 1));
    }
    Bytes bytes = readFile(dir.file("out.wav"));
    // axml takes 8 + 3 + 1 bytes, chna 8 + 5 + 1 and vmet 8 + 1 + 1, so they start at 116, 128 and
    // 142.
    ASSERT_EQ(bytes.size(), 116u + 12 + 14 + 10);
    EXPECT_EQ(u32At(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(textAt(bytes, 116), "axml");
    EXPECT_EQ(u32At(bytes, 120), 3u);
    EXPECT_EQ(textAt(bytes, 128), "chna");
    EXPECT_EQ(u32At(bytes, 132), 5u);
    EXPECT_EQ(textAt(bytes, 142), "vmet");
    EXPECT_EQ(u32At(bytes, 146), 1u);
}

TEST_F(VltWavFileTest, AChunkThatGrowsAfterItWasEndedGetsItsHeaderRewritten) {
    struct Case {
        const char* name;
        bool flushInstead;  // the header completion ends the chunk, not endChunk
        bool endAgain;
    };
    const Case cases[] = {{"ended, appended, left", false, false},
                          {"flushed, appended, left", true, false},
                          {"ended, appended, ended again", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto file = create(1, 2);
            auto chunk = file->beginChunk("axml");
            ASSERT_TRUE(chunk);
            EXPECT_EQ(file->appendToChunk(*chunk, "abc", 3), 3u);
            EXPECT_EQ(c.flushInstead ? file->flush() : file->endChunk(*chunk), 0);
            // The new bytes must follow abc directly at offset 127, the place of the pad byte that
            // the odd size 3 calls for. Otherwise the payload would not read abcdefg without a
            // gap.
            EXPECT_EQ(file->appendToChunk(*chunk, "defg", 4), 4u);
            EXPECT_EQ(chunk->getSize(), 7u);
            // In the rows that skip this, destroying the file is what has to bring the size field
            // from 3 to 7.
            if (c.endAgain) {
                EXPECT_EQ(file->endChunk(*chunk), 0);
            }
        }
        Bytes bytes = readFile(dir.file("out.wav"));
        ASSERT_EQ(bytes.size(), 116u + 8 + 8);
        EXPECT_EQ(u32At(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(textAt(bytes, 116), "axml");
        EXPECT_EQ(u32At(bytes, 120), 7u);
        EXPECT_EQ(textAt(bytes, 124, 7), "abcdefg");
        EXPECT_EQ(bytes[131], 0);  // pad byte
    }
}

TEST_F(VltWavFileTest, EndingAChunkAgainKeepsOneDs64EntryForIt) {
    auto file = create(1, 2);
    auto chunk = file->beginChunk("axml");
    ASSERT_TRUE(chunk);
    EXPECT_EQ(file->appendToChunk(*chunk, "abc", 3), 3u);
    EXPECT_EQ(file->endChunk(*chunk), 0);
    // Sizes past 4 GiB as the chunk grows: each end updates the one entry
    // that readers look up, instead of adding entries behind a stale one.
    VltWavFile::ChunkInfo grown = *chunk;
    // Changing the size in a copy of the record replaces writing 4 GiB of payload, because ending
    // a chunk rewrites headers only. The library state gives access to the table itself.
    const wav_state_s* state = grown.state;
    // The repeated size checks that ending again without growth adds no entry either.
    for (std::uint64_t size : {0x100000000ull, 0x100000002ull, 0x100000002ull, 0x100000008ull}) {
        grown.size = size;
        EXPECT_EQ(file->endChunk(grown), 0) << size;
        ASSERT_EQ(state->ds64_table_length, 1u) << size;
        EXPECT_EQ(state->ds64_table[0].id, WAV_CODE('a', 'x', 'm', 'l'));
        EXPECT_EQ(state->ds64_table[0].size, size);
    }
    // Returning to the three bytes really written must succeed too, although the size drops back
    // below 4 GiB.
    grown.size = 3;
    EXPECT_EQ(file->endChunk(grown), 0);
}

TEST_F(VltWavFileTest, FailuresToCompleteTheFileAreReportedAndLogged) {
    FailingWrites writes(sys);
    options.streamBufferSize = 256;
    auto file = create(1, 2);
    std::vector<std::int32_t> samples(1000);
    std::int32_t* channels[] = {samples.data()};
    EXPECT_EQ(file->writeChannels(channels, 1000), 1000u);
    // The frames were accepted before writes begin to fail, so the error first shows when the
    // flush has to complete the file.
    writes.fail = true;
    EXPECT_EQ(file->flush(), -1);
    EXPECT_TRUE(logged("Failed to finalize " + pathText(), "VltWavFile", kLogError));
    messages.clear();
    // A destructor returns nothing, so the log is its only report. It tries to finalize again,
    // then to close, and logs both failures.
    file.reset();
    EXPECT_TRUE(logged("Failed to finalize " + pathText(), "VltWavFile", kLogError));
    EXPECT_TRUE(logged("Failed to close " + pathText(), "VltWavFile", kLogError));
}

TEST_F(VltWavFileTest, AShortChunkWriteLeavesAHeaderThatTellsTheTruth) {
    FailingWrites writes(sys);
    options.streamBufferSize = 256;
    auto file = create(1, 2);
    std::vector<char> big(2000, 'z');
    writes.fail = true;
    EXPECT_FALSE(file->writeChunk("axml", big.data(), big.size()));
    // With writes working again, the same object must be able to complete the file.
    writes.fail = false;
    EXPECT_EQ(file->flush(), 0);
    file.reset();
    // The chunk ends at the bytes that went into the stream before the failure.
    Bytes bytes = readFile(dir.file("out.wav"));
    // The 256-byte buffer first takes the 116 header bytes and the 8 bytes of the axml header.
    // That leaves room for 256 - 124 = 132 of the 2000 payload bytes, an even count that needs no
    // pad byte.
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(u32At(bytes, 4), 248u);
    EXPECT_EQ(textAt(bytes, 116), "axml");
    EXPECT_EQ(u32At(bytes, 120), 256u - 124);
}

}  // namespace
