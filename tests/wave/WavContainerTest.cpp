/*
 * Checks the wav_* library byte by byte over in-memory files. A test creates or opens a file,
 * calls the library on its state, and compares the contents with offsets worked out from the chunk
 * layout. Header sizes are settled by wav_finalize, so tests finalise before they check them.
 * Reading tests build headers by hand, including broken ones, and expect a result code or sizes
 * cut to what is really there. The large tests cross 4 GiB with zeros from a mapped region, which
 * the sparse file table stores at little cost.
 */
#include "WavFixtures.h"

#include "wave/wav_internal.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

using namespace sphyr_test;

namespace {

Bytes zeros(std::size_t n) {
    return Bytes(n, 0);
}

// Packs the first four characters, so the text must have at least four, including the space in
// `fmt `.
std::uint32_t code(const char* text) {
    return WAV_CODE(text[0], text[1], text[2], text[3]);
}

TEST(WavContainer, ANewFileHasRiffJunkFmtAndAnEmptyDataChunk) {
    WavFile w;
    ASSERT_EQ(w.create(pcmFormat(2, 3)), 0);
    // Until frames, chunks or finalisation, the file ends after `fmt `.
    EXPECT_EQ(w.contents().size(), 108u);
    ASSERT_EQ(wav_finalize(w.state), 0);
    Bytes b = w.contents();
    ASSERT_EQ(b.size(), 116u);
    struct Field {
        std::size_t offset;
        std::uint32_t value;
    };
    // Neighbouring 16-bit fields are compared as one little-endian word with the first in the low
    // half: 1 | 2 << 16 is format tag 1 with 2 channels, and 6 | 24 << 16 is a block of 6 bytes
    // with 24 bits a sample. The RIFF size 108 leaves out its own 8 header bytes, and the byte
    // rate is 48000 * 6 = 288000.
    const Field fields[] = {{0, code("RIFF")},
                            {4, 108},
                            {8, code("WAVE")},
                            {12, code("JUNK")},
                            {16, 64},
                            {84, code("fmt ")},
                            {88, 16},
                            {92, 1 | 2 << 16},
                            {96, 48000},
                            {100, 288000},
                            {104, 6 | 24 << 16},
                            {108, code("data")},
                            {112, 0}};
    for (const Field& f : fields) EXPECT_EQ(u32At(b, f.offset), f.value) << "offset " << f.offset;
    // These zeros are the room that ds64 takes over once the file outgrows RIFF, so the two sizes
    // have to match.
    EXPECT_EQ(Bytes(b.begin() + 20, b.begin() + 84), zeros(64));
}

TEST(WavContainer, FmtLayouts) {
    struct Case {
        wav_format_s format;
        std::size_t fmtOffset;
        Bytes payload;
    };
    // The 0 leaves out the reserve for RF64. Without JUNK, `fmt ` starts right after the 12-byte
    // RIFF header.
    wav_format_s plainFloat = pcmFormat(1, 4, 0);
    plainFloat.is_float = 1;
    wav_format_s extensible = pcmFormat(2, 4, 0);
    extensible.extensible = 1;
    extensible.is_float = 1;
    extensible.valid_bits = 32;
    extensible.channel_mask = 3;
    const Case cases[] = {
        {pcmFormat(2, 2, 0), 12, fmtPayload(1, 2, 48000, 16)},
        {plainFloat, 12, fmtPayload(3, 1, 48000, 32)},
        {extensible, 12, extensibleFmt(3, 2, 32, 32)},
    };
    for (const Case& c : cases) {
        WavFile w;
        ASSERT_EQ(w.create(c.format), 0);
        Bytes b = w.contents();
        EXPECT_EQ(textAt(b, c.fmtOffset), "fmt ");
        EXPECT_EQ(u32At(b, c.fmtOffset + 4), c.payload.size());
        // Nothing was finalised, so `fmt ` is still the last chunk and its payload runs to the end
        // of the file.
        EXPECT_EQ(Bytes(b.begin() + c.fmtOffset + 8, b.end()), c.payload);
    }
}

TEST(WavContainer, FormatsThatDoNotFitTheFmtFieldsAreRefused) {
    struct Case {
        std::uint32_t channels, bytesPerSample, rate;
    };
    // 65536 channels do not fit 16 bits, and 30000 * 3 = 90000 does not fit the 16-bit block
    // align. In the last row the block is 16384 * 4 = 65536, one too many, and the byte rate does
    // not fit 32 bits either.
    const Case cases[] = {{65536, 1, 48000}, {30000, 3, 48000}, {16384, 4, 0x7FFFFFFF}};
    for (const Case& c : cases) {
        wav_format_s f = pcmFormat(c.channels, c.bytesPerSample);
        f.sample_rate = c.rate;
        WavFile w;
        EXPECT_NE(w.create(f), 0);
    }
}

// Counts the positional writes the library makes, passing everything on.
struct CountingIo {
    explicit CountingIo(octfile_positional_s* inner) : inner(inner) {
        // Starts as a copy of the inner table, then the context becomes this object. Each replaced
        // function casts the context back and hands the inner context on, because the inner
        // functions would misread this one.
        io = *inner;
        io.context = this;
        io.write = [](void* c, std::uint64_t position, const void* data, std::uint64_t count,
                      std::uint64_t* written) {
            CountingIo& self = *static_cast<CountingIo*>(c);
            // Counted before the result is known, so a failed write counts too.
            ++self.writes;
            return self.inner->write(self.inner->context, position, data, count, written);
        };
        io.read = [](void* c, std::uint64_t position, void* data, std::uint64_t count, std::uint64_t* read) {
            CountingIo& self = *static_cast<CountingIo*>(c);
            return self.inner->read(self.inner->context, position, data, count, read);
        };
        io.size = [](void* c) {
            CountingIo& self = *static_cast<CountingIo*>(c);
            return self.inner->size(self.inner->context);
        };
        io.truncate = [](void* c, std::uint64_t size) {
            CountingIo& self = *static_cast<CountingIo*>(c);
            self.inner->truncate(self.inner->context, size);
        };
    }
    // Its context is the address of this object, so a copied object would still count into the one
    // it was copied from.
    octfile_positional_s io;
    octfile_positional_s* inner;
    int writes = 0;
};

TEST(WavContainer, FinalisingTwiceWithoutChangesWritesNothing) {
    MemoryFileTable files;
    MemoryStream stream(files, "f", "wb");
    CountingIo counting(stream.io());
    // Declared last and so destroyed first, while the stream and the table it was opened over
    // still exist.
    OwnedState state(wav_create());
    ASSERT_TRUE(state);
    wav_format_s format = pcmFormat(1, 2, 1, WAV_SMALL_BUFFER);
    ASSERT_EQ(wav_open(state.get(), &counting.io, &format), 0);
    ASSERT_EQ(wav_finalize(state.get()), 0);
    int writes = counting.writes;
    // Guards the equality below, which a counter that is never reached would also pass, with 0 on
    // both sides.
    EXPECT_GT(writes, 0);
    ASSERT_EQ(wav_finalize(state.get()), 0);
    EXPECT_EQ(counting.writes, writes);
    // Frames make the next finalisation rewrite the sizes.
    std::int16_t sample = 1;
    void* channels[] = {&sample};
    wav_frames_s frames{1, 1, WAV_MEM_INT16, channels};
    std::uint64_t done = 0;
    ASSERT_EQ(wav_write_frames(state.get(), &frames, 1, nullptr, &done), 0);
    // Taken again, because writing the frame may have caused writes of its own.
    writes = counting.writes;
    ASSERT_EQ(wav_finalize(state.get()), 0);
    EXPECT_EQ(counting.writes, writes + 2);  // `data` size and RIFF size
}

TEST(WavContainer, ExtraChunksFollowTheAudioWithPadBytes) {
    WavFile w;
    ASSERT_EQ(w.create(pcmFormat(1, 2, 0)), 0);
    wav_chunk_s first{};
    first.id = code("axml");
    // Beginning a chunk before any frames leaves an empty `data` chunk before it.
    ASSERT_EQ(wav_chunk_begin(w.state, &first), 0);
    std::uint64_t written = 0;
    ASSERT_EQ(wav_chunk_write(&first, "abc", 3, &written), 0);
    EXPECT_EQ(written, 3u);
    ASSERT_EQ(wav_chunk_close(w.state, &first), 0);
    wav_chunk_s second{};
    second.id = code("chna");
    ASSERT_EQ(wav_chunk_begin(w.state, &second), 0);
    ASSERT_EQ(wav_chunk_write(&second, "12", 2, &written), 0);
    ASSERT_EQ(wav_chunk_close(w.state, &second), 0);
    ASSERT_EQ(wav_finalize(w.state), 0);

    Bytes b = w.contents();
    // Without JUNK the `data` header ends at 44. axml adds 8 + 3 + 1 = 12 bytes, which puts chna
    // at 56, and chna adds 8 + 2 = 10 without a pad byte, for 66 in all.
    ASSERT_EQ(b.size(), 36u + 8 + 12 + 10);
    EXPECT_EQ(u32At(b, 4), b.size() - 8);
    EXPECT_EQ(textAt(b, 36), "data");
    EXPECT_EQ(u32At(b, 40), 0u);
    EXPECT_EQ(textAt(b, 44), "axml");
    EXPECT_EQ(u32At(b, 48), 3u);
    EXPECT_EQ(textAt(b, 52, 3), "abc");
    EXPECT_EQ(b[55], 0);
    EXPECT_EQ(textAt(b, 56), "chna");
    EXPECT_EQ(u32At(b, 60), 2u);
    EXPECT_EQ(textAt(b, 64, 2), "12");
}

TEST(WavContainer, AChunkWithOthersAfterItCannotGrow) {
    WavFile w;
    ASSERT_EQ(w.create(pcmFormat(1, 2, 0)), 0);
    wav_chunk_s first{}, second{};
    first.id = code("axml");
    second.id = code("chna");
    std::uint64_t written = 0;
    ASSERT_EQ(wav_chunk_begin(w.state, &first), 0);
    ASSERT_EQ(wav_chunk_write(&first, "abcd", 4, &written), 0);
    ASSERT_EQ(wav_chunk_begin(w.state, &second), 0);
    ASSERT_EQ(wav_chunk_write(&second, "12", 2, &written), 0);
    Bytes before = w.contents();
    // The payload of axml ends at 56, where chna begins. Four more bytes would overwrite the
    // header of chna, so the write is refused whole.
    EXPECT_EQ(wav_chunk_write(&first, "more", 4, &written), -1);
    EXPECT_EQ(written, 0u);
    // Rewriting inside its size is still allowed.
    EXPECT_EQ(wav_chunk_write_at(&first, 0, "ABCD", 4, &written), 0);
    Bytes after = w.contents();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(textAt(after, 52, 4), "ABCD");
    EXPECT_EQ(textAt(after, 56), "chna");
    // Frames after the chunks would grow `data`, which is no longer last.
    std::int16_t sample = 5;
    void* channels[] = {&sample};
    wav_frames_s frames{1, 1, WAV_MEM_INT16, channels};
    std::uint64_t done = 0;
    EXPECT_EQ(wav_write_frames(w.state, &frames, 1, nullptr, &done), -1);
    EXPECT_EQ(done, 0u);
}

TEST(WavContainer, ChunkSizesAboveFourGigabytesGoToTheDs64Table) {
    WavFile w;
    ASSERT_EQ(w.create(pcmFormat(1, 2)), 0);
    ASSERT_EQ(wav_finalize(w.state), 0);
    // Ending only rewrites headers, so chunk records with large sizes can be
    // ended without writing their payload.
    for (int i = 0; i < 4; ++i) {
        // Each turn starts from a fresh record and takes its own table entry, although id and
        // offset repeat.
        wav_chunk_s big{};
        big.state = w.state;
        big.id = code("big ");
        big.offset = 120;
        big.size = 0x100000000ull + 2 * i;
        big.header_id = big.id;
        // The reserve of 64 bytes holds three 64-bit sizes and a 32-bit table length, 28 bytes,
        // and then 12 for each entry: 28 + 3 * 12 = 64. A fourth entry has no room, so ending that
        // chunk fails.
        EXPECT_EQ(wav_chunk_end(&big), i < 3 ? 0 : -1) << i;
        if (i < 3) {
            // This value in the 32-bit field tells readers to look the size up in the ds64 table.
            EXPECT_EQ(big.header_size, 0xFFFFFFFFu);
        }
    }
    EXPECT_EQ(w.state->ds64_table_length, 3u);
    EXPECT_EQ(w.state->ds64_table[2].size, 0x100000004ull);
}

TEST(WavContainer, NextChunkStepsOverFmtAndData) {
    Bytes file = WavBuilder()
                     .chunk("JUNK", zeros(28))
                     .chunk("bext", zeros(3))
                     .chunk("fmt ", fmtPayload(1, 1, 48000, 16))
                     .chunk("JUNK", zeros(2))
                     .chunk("data", zeros(4))
                     .chunk("axml", zeros(5))
                     .build();
    WavFile w;
    ASSERT_EQ(w.open(file), 0);
    // The leading JUNK has 28 bytes, enough for a ds64 with an empty table, so the file counts as
    // able to become RF64.
    EXPECT_EQ(wav_get_format(w.state)->rf64_allowed, 1u);
    std::vector<std::string> found;
    wav_chunk_s chunk{}, previous{};
    bool first = true;
    // Null starts at the front. Afterwards the walk goes on from the copy in previous, so the
    // input is not the record being filled.
    while (wav_next_chunk(w.state, first ? nullptr : &previous, &chunk) == 0) {
        std::uint32_t id = wav_chunk_id(&chunk);
        // The id has no terminating zero, so its four characters are taken by length. The sizes
        // are those of the payload: bext:3 leaves out the pad byte.
        found.push_back(std::string(reinterpret_cast<const char*>(&id), 4) + ":" + std::to_string(chunk.size));
        previous = chunk;
        first = false;
    }
    // The first JUNK is the reserve and is passed over, while the one after `fmt ` is reported
    // like any other chunk.
    EXPECT_EQ(found, (std::vector<std::string>{"bext:3", "JUNK:2", "axml:5"}));
}

TEST(WavContainer, ReadingHeadersGivesTheResultCodes) {
    const Bytes fmt16 = fmtPayload(1, 2, 48000, 16);
    // RIFF size, data size and sample count make 24 bytes, which the last row accepts without a
    // table length. The two variants below add a length of 4 and of 1 but no entries, so both
    // tables claim more than the payload holds.
    Bytes ds64;
    appendU64(ds64, 0);
    appendU64(ds64, 8);
    appendU64(ds64, 2);
    Bytes ds64Table = ds64;
    appendU32(ds64Table, 4);
    Bytes ds64ShortTable = ds64;
    appendU32(ds64ShortTable, 1);
    struct Case {
        const char* name;
        Bytes file;
        std::int32_t result;
    };
    // The order of the checks shows where several things are wrong: with neither `fmt ` nor
    // `data`, the missing `data` is reported, and with no chunks at all the result is the general
    // -1. The two may come in either order, but neither may occur twice.
    const Case cases[] = {
        {"too short", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'}, -1},
        {"no RIFF", WavBuilder("RIFX").chunk("fmt ", fmt16).chunk("data", zeros(8)).build(), WAV_NOT_RIFF},
        {"no WAVE", WavBuilder("RIFF", "WAVX").chunk("fmt ", fmt16).chunk("data", zeros(8)).build(), WAV_NOT_WAVE},
        {"no data", WavBuilder().chunk("fmt ", fmt16).chunk("LIST", zeros(4)).build(), WAV_NO_DATA},
        {"no fmt", WavBuilder().chunk("data", zeros(8)).build(), WAV_NO_FMT},
        {"neither", WavBuilder().chunk("LIST", zeros(4)).build(), WAV_NO_DATA},
        {"no chunks", WavBuilder().build(), -1},
        {"fmt after data", WavBuilder().chunk("data", zeros(8)).chunk("fmt ", fmt16).build(), 0},
        {"two data", WavBuilder().chunk("data", zeros(8)).chunk("data", zeros(8)).chunk("fmt ", fmt16).build(), -1},
        {"two fmt", WavBuilder().chunk("fmt ", fmt16).chunk("fmt ", fmt16).chunk("data", zeros(8)).build(), -1},
        {"short fmt", WavBuilder().chunk("fmt ", Bytes(fmt16.begin(), fmt16.begin() + 12)).chunk("data", {}).build(),
         -1},
        {"tag 2", WavBuilder().chunk("fmt ", fmtPayload(2, 2, 48000, 16)).chunk("data", {}).build(), -1},
        {"float 16", WavBuilder().chunk("fmt ", fmtPayload(3, 2, 48000, 16)).chunk("data", {}).build(), -1},
        {"extension 20", WavBuilder().chunk("fmt ", extensibleFmt(1, 2, 16, 16, 20)).chunk("data", {}).build(), -1},
        {"extension short", WavBuilder().chunk("fmt ", fmtPayload(0xFFFE, 2, 48000, 16)).chunk("data", {}).build(),
         -1},
        {"RF64 without ds64", WavBuilder("RF64").chunk("fmt ", fmt16).chunk("data", zeros(8)).build(), -1},
        {"ds64 too small",
         WavBuilder("RF64").chunk("ds64", zeros(20)).chunk("fmt ", fmt16).chunk("data", zeros(8)).build(), -1},
        {"ds64 table of 4",
         WavBuilder("RF64").chunk("ds64", ds64Table).chunk("fmt ", fmt16).chunk("data", zeros(8)).build(), -1},
        {"ds64 table past payload",
         WavBuilder("RF64").chunk("ds64", ds64ShortTable).chunk("fmt ", fmt16).chunk("data", zeros(8)).build(), -1},
        {"ds64 of declared 2 GB",
         WavBuilder("RF64").chunkWithSize("ds64", 0x7FFFFFF0, zeros(28)).chunk("fmt ", fmt16).build(), -1},
        {"RF64", WavBuilder("RF64").chunk("ds64", ds64).chunk("fmt ", fmt16).chunk("data", zeros(8)).build(), 0},
    };
    for (const Case& c : cases) {
        WavFile w;
        EXPECT_EQ(w.open(c.file), c.result) << c.name;
    }
    Bytes foreignGuid = extensibleFmt(1, 2, 16, 16);
    // One flipped bit in the last byte leaves the tag, the sizes and the extension length as they
    // were, so only a comparison of the whole GUID can refuse this file.
    foreignGuid.back() ^= 1;
    WavFile w;
    EXPECT_EQ(w.open(WavBuilder().chunk("fmt ", foreignGuid).chunk("data", {}).build()), -1);
}

TEST(WavContainer, EveryResultCodeHasItsText) {
    struct Case {
        std::int32_t code;
        const char* text;
    };
    // Codes on both sides of the known ones share a fallback text. INT32_MIN has no positive
    // counterpart, so a lookup that negates the code must check its range first. The four texts
    // about missing parts are also what VltWavFile is expected to log.
    const Case cases[] = {
        {0, "No error."},
        {-1, "The WAVE file could not be read or written, or is malformed."},
        {WAV_NOT_RIFF, "Invalid WAV file: missing 'RIFF/RF64' chunk."},
        {WAV_NOT_WAVE, "Invalid WAV file: missing 'WAVE' chunk."},
        {WAV_NO_DATA, "Invalid WAV file: missing 'data' chunk."},
        {WAV_NO_FMT, "Invalid WAV file: missing 'fmt' chunk."},
        {1, "Unknown WAVE library result."},
        {-6, "Unknown WAVE library result."},
        {INT32_MIN, "Unknown WAVE library result."},
    };
    for (const Case& c : cases) EXPECT_STREQ(wav_strerror(c.code), c.text) << c.code;
}

TEST(WavContainer, ReadFormats) {
    struct Case {
        const char* name;
        Bytes fmt;
        std::uint32_t bytesPerSample, validBits, isFloat, extensible;
    };
    // A sample takes its bits rounded up to whole bytes, so 12 bits take 2 bytes while valid_bits
    // stays 12. An extensible header states the two separately, as in 24 valid bits inside 4
    // bytes.
    const Case cases[] = {
        {"pcm 24", fmtPayload(1, 2, 44100, 24), 3, 24, 0, 0},
        {"float", fmtPayload(3, 2, 44100, 32), 4, 32, 1, 0},
        {"extensible float", extensibleFmt(3, 2, 32, 32), 4, 32, 1, 1},
        {"24 in 32", extensibleFmt(1, 2, 32, 24), 4, 24, 0, 1},
        {"pcm 12", fmtPayload(1, 1, 8000, 12), 2, 12, 0, 0},
    };
    for (const Case& c : cases) {
        WavFile w;
        ASSERT_EQ(w.open(WavBuilder().chunk("fmt ", c.fmt).chunk("data", zeros(8)).build()), 0) << c.name;
        const wav_format_s* f = wav_get_format(w.state);
        EXPECT_EQ(f->bytes_per_sample, c.bytesPerSample) << c.name;
        EXPECT_EQ(f->valid_bits, c.validBits) << c.name;
        EXPECT_EQ(f->is_float, c.isFloat) << c.name;
        EXPECT_EQ(f->extensible, c.extensible) << c.name;
        // Nothing in these files sets a buffer size, so opening has to supply this one itself.
        EXPECT_EQ(f->buffer_size, 4096u) << c.name;
    }
}

TEST(WavContainer, SizesAreBoundedByTheRiffDataAndTheFile) {
    const Bytes fmt = fmtPayload(1, 1, 48000, 16);
    struct Case {
        const char* name;
        Bytes file;
        std::uint64_t dataSize;
    };
    Bytes truncated = WavBuilder().chunk("fmt ", fmt).chunkWithSize("data", 1000, zeros(10)).build();
    // The RIFF size comes to 42, which ends the RIFF data at offset 50. The `data` payload starts
    // at 44, so only 6 of its 20 bytes lie inside.
    Bytes smallRiff = WavBuilder().chunk("fmt ", fmt).chunk("data", zeros(20)).build(36 + 8 - 8 + 6);
    Bytes bigRiff = WavBuilder().chunk("fmt ", fmt).chunk("data", zeros(20)).build(0xFFFFFF00);
    // Both sizes claim 2^40 bytes, and the 32-bit fields point to them with 0xFFFFFFFF. The 12
    // bytes actually present still win.
    Bytes ds64;
    appendU64(ds64, 0x10000000000ull);
    appendU64(ds64, 0x10000000000ull);
    appendU64(ds64, 0);
    Bytes rf64Data = WavBuilder("RF64")
                         .chunk("ds64", ds64)
                         .chunk("fmt ", fmt)
                         .chunkWithSize("data", 0xFFFFFFFF, zeros(12))
                         .build(0xFFFFFFFF);
    const Case cases[] = {{"truncated data", truncated, 10},
                          {"RIFF size inside data", smallRiff, 6},
                          {"RIFF size past the file", bigRiff, 20},
                          {"ds64 data size past the file", rf64Data, 12}};
    for (const Case& c : cases) {
        WavFile w;
        ASSERT_EQ(w.open(c.file), 0) << c.name;
        EXPECT_EQ(wav_data_chunk(w.state)->size, c.dataSize) << c.name;
        // The RIFF size leaves out its own 8 header bytes. Adding them gives the end of the RIFF
        // data, which must not lie past the file.
        EXPECT_LE(w.state->riff_size + 8, c.file.size()) << c.name;
    }
}

TEST(WavContainer, Ds64TableSizesResolveChunkSizes) {
    const Bytes fmt = fmtPayload(1, 1, 48000, 16);
    // Three 64-bit values are followed by the table length 1 and a single entry of 12 bytes, an id
    // and a 64-bit size.
    Bytes ds64;
    appendU64(ds64, 0);
    appendU64(ds64, 4);
    appendU64(ds64, 2);
    appendU32(ds64, 1);
    appendU32(ds64, code("axml"));
    appendU64(ds64, 6);
    Bytes file = WavBuilder("RF64")
                     .chunk("ds64", ds64)
                     .chunk("fmt ", fmt)
                     .chunk("data", zeros(4))
                     .chunkWithSize("axml", 0xFFFFFFFF, zeros(6))
                     .chunkWithSize("chna", 0xFFFFFFFF, zeros(6))
                     .build();
    WavFile w;
    ASSERT_EQ(w.open(file), 0);
    wav_chunk_s chunk{};
    ASSERT_EQ(wav_next_chunk(w.state, nullptr, &chunk), 0);
    EXPECT_EQ(wav_chunk_id(&chunk), code("axml"));
    // The chunk's own field holds 0xFFFFFFFF, so the 6 comes from the table.
    EXPECT_EQ(chunk.size, 6u);
    // `chna` has no table entry: its size cannot be known.
    wav_chunk_s next{};
    EXPECT_EQ(wav_next_chunk(w.state, &chunk, &next), -1);
}

// --- files beyond 4 GiB, in a sparse in-memory file ------------------------------------------

class ZeroRegion {
public:
    explicit ZeroRegion(std::size_t size) : size_(size) {
        // Private anonymous pages read as zeros, and reading them needs no memory of their own.
        // MAP_NORESERVE asks for no swap to be set aside, so a region above 4 GiB can be mapped on
        // a small machine.
        data_ = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    }
    ~ZeroRegion() {
        if (data_ != MAP_FAILED) munmap(data_, size_);
    }
    // MAP_FAILED is not a null pointer. Turning it into one here lets tests check for null.
    const void* data() const { return data_ != MAP_FAILED ? data_ : nullptr; }

private:
    void* data_;
    std::size_t size_;
};

// Writes raw payload bytes instead of going through wav_write_frames, so the first call has to
// write the `data` header itself; data.state is null until then. Running into the size limit
// counts as a short write with result 0, so callers compare the returned count. The region must
// hold at least count bytes.
std::uint64_t appendData(WavFile& w, const ZeroRegion& zeros, std::uint64_t count) {
    if (!w.state->data.state) wav_write_chunk_header(w.state, WAV_ID_DATA, &w.state->data);
    std::uint64_t written = 0;
    EXPECT_EQ(wav_chunk_write(&w.state->data, zeros.data(), count, &written), 0);
    return written;
}

TEST(WavContainerLarge, SwitchesToRf64OnceTheRiffSizePassesTheLimit) {
    ZeroRegion region(0x100000010ull);
    ASSERT_NE(region.data(), nullptr);
    WavFile w;
    ASSERT_EQ(w.create(pcmFormat(2, 1), 1 << 20), 0);
    // The RIFF size is the audio plus 108, the 116 header bytes less 8. At 0xFFFFFFFE - 108 =
    // 4294967186 audio bytes it reaches the largest value that still stays RIFF.
    const std::uint64_t atLimit = 0xFFFFFFFEull - 108;
    ASSERT_EQ(appendData(w, region, atLimit), atLimit);
    ASSERT_EQ(wav_finalize(w.state), 0);
    // The comma operator flushes first, because header bytes may still wait in the stream's buffer
    // while bytes() reads the file behind it.
    Bytes head = (octfile_flush(w.stream->stream), w.files.bytes("f", 0, 120));
    EXPECT_EQ(textAt(head, 0), "RIFF");
    EXPECT_EQ(u32At(head, 4), 0xFFFFFFFEu);
    EXPECT_EQ(textAt(head, 12), "JUNK");
    EXPECT_EQ(u32At(head, 112), atLimit);

    // Two more bytes: RF64, with the data size still fitting its field.
    ASSERT_EQ(appendData(w, region, 2), 2u);
    ASSERT_EQ(wav_finalize(w.state), 0);
    head = (octfile_flush(w.stream->stream), w.files.bytes("f", 0, 120));
    EXPECT_EQ(textAt(head, 0), "RF64");
    EXPECT_EQ(u32At(head, 4), 0xFFFFFFFFu);
    // ds64 takes exactly the place of JUNK, 64 bytes of payload at offset 20, so no audio has to
    // move.
    EXPECT_EQ(textAt(head, 12), "ds64");
    EXPECT_EQ(u32At(head, 16), 64u);
    // 108 + 4294967188 is 0x100000000, one more than 32 bits hold. A frame is 2 channels of 1
    // byte, so the sample count is half the data size.
    EXPECT_EQ(u64At(head, 20), 0x100000000ull);
    EXPECT_EQ(u64At(head, 28), atLimit + 2);
    EXPECT_EQ(u64At(head, 36), (atLimit + 2) / 2);
    EXPECT_EQ(u32At(head, 112), atLimit + 2);

    // Data beyond 0xFFFFFFFE bytes: its size field says 0xFFFFFFFF.
    const std::uint64_t dataSize = 0x100000002ull;
    // Only 110 bytes are still to come: 4294967298 - 4294967188.
    ASSERT_EQ(appendData(w, region, dataSize - atLimit - 2), dataSize - atLimit - 2);
    ASSERT_EQ(wav_finalize(w.state), 0);
    ASSERT_EQ(w.stream->close(), 0);
    EXPECT_EQ(w.files.size("f"), 116 + dataSize);

    Bytes file = w.files.bytes("f", 0, 120);
    EXPECT_EQ(u32At(file, 112), 0xFFFFFFFFu);
    EXPECT_EQ(u64At(file, 20), 108 + dataSize);
    EXPECT_EQ(u64At(file, 28), dataSize);
    EXPECT_EQ(u64At(file, 36), dataSize / 2);

    // And it reads back with the sizes of ds64.
    MemoryStream reader(w.files, "f", "rb");
    OwnedState state(wav_create());
    ASSERT_TRUE(state);
    // A null format means the format is read from the file. The size field at 112 holds
    // 0xFFFFFFFF, so the exact sizes below have to come from ds64.
    ASSERT_EQ(wav_open(state.get(), reader.io(), nullptr), 0);
    EXPECT_EQ(wav_data_chunk(state.get())->size, dataSize);
    EXPECT_EQ(state->riff_size, 108 + dataSize);
    EXPECT_EQ(wav_get_format(state.get())->rf64_allowed, 1u);
}

TEST(WavContainerLarge, WithoutRf64TheFileStopsAtTheRiffLimit) {
    ZeroRegion region(0x100000010ull);
    ASSERT_NE(region.data(), nullptr);
    WavFile w;
    ASSERT_EQ(w.create(pcmFormat(1, 2, 0), 1 << 20), 0);
    // The largest RIFF size 0xFFFFFFFE plus its 8 header bytes allows a file of 0x100000006 bytes.
    // Less the 44 header bytes, 4294967258 are left for audio, so the append below loses 38 of its
    // 4294967296 bytes.
    const std::uint64_t room = 0x100000006ull - 44;
    EXPECT_EQ(appendData(w, region, 0x100000000ull), room);
    // At the limit nothing more is taken, yet the result is still 0; the count alone shows it.
    EXPECT_EQ(appendData(w, region, 2), 0u);
    ASSERT_EQ(wav_finalize(w.state), 0);
    ASSERT_EQ(w.stream->close(), 0);
    EXPECT_EQ(w.files.size("f"), 0x100000006ull);
    Bytes head = w.files.bytes("f", 0, 44);
    EXPECT_EQ(textAt(head, 0), "RIFF");
    // The largest even size below 0xFFFFFFFF, the value that marks a size kept in ds64.
    EXPECT_EQ(u32At(head, 4), 0xFFFFFFFEu);
    EXPECT_EQ(u32At(head, 40), room);
}

}  // namespace
