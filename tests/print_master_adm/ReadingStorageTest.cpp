/*
 * Tests the playback side of the ADM file storage: small ADM BWF files with known samples and
 * block formats are written, loaded into a description, opened as a storage, and the samples and
 * events it hands out are compared with what went in. Helpers at the top compute a sample's value
 * from its frame and channel, so expected data needs no second copy. Events from seek and readData
 * are gathered in one list on the fixture, which tests clear between steps. Opening parses the
 * block metadata, seeking places the position and the event cursors, and reading moves both on.
 * The last two tests take a recording storage instead.
 */
#include "print_master_adm/AdmFileStorage.h"

#include "RecordingTestSupport.h"

#include "adm/Timecode.h"
#include "host/System.h"
#include "storage/VmetRecord.h"
#include "support/AdmBwfFixture.h"
#include "support/HostFixture.h"

#include <boost/exception/get_error_info.hpp>
#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using sphyr_storage::AdmFileStorageDesc;
using sphyr_storage::EventCallback;
using sphyr_storage::InputControlEvent;
using sphyr_storage::PrintmasterStorage;
using sphyr_storage::PrintmasterStorageDesc;
using sphyr_test::AdmBlockLayout;
using sphyr_test::AdmBwfFixture;
using sphyr_test::AdmDocumentLayout;
using sphyr_test::ByteVector;

// Block times and master lengths below are sample counts at this rate, so 480 samples are 10 ms
// and 48000 are one second.
constexpr double kRate = 48000.0;

std::string timecode(std::uint64_t samples) {
    return sphyr_storage_adm::samplesToTimecode(samples, kRate);
}

// x, y and z are ADM coordinates from -1 to 1. Events carry host coordinates from 0 to 1: the
// tests expect x as (x + 1) / 2 and y, which is flipped, as (1 - y) / 2, while a z of 0 or more
// stays as it is.
AdmBlockLayout block(std::uint64_t start, std::uint64_t length, double x, double y = 0.0, double z = 0.0) {
    AdmBlockLayout layout;
    layout.rtime = timecode(start);
    layout.duration = timecode(length);
    layout.x = x;
    layout.y = y;
    layout.z = z;
    return layout;
}

// A document of `frames` samples: the bed (when labels are given) and the
// objects, each object with the given blocks.
AdmDocumentLayout document(const std::vector<std::string>& labels, std::vector<std::vector<AdmBlockLayout>> objects,
                           std::uint64_t frames) {
    AdmDocumentLayout layout = sphyr_test::simpleAdmDocument(labels, static_cast<std::uint32_t>(objects.size()));
    layout.end = layout.duration = timecode(frames);
    // The generated blocks of each object are replaced outright. The vector was taken by value, so
    // moving out of it leaves the caller's blocks alone.
    for (std::size_t o = 0; o < objects.size(); ++o) layout.objects[o].blocks = std::move(objects[o]);
    return layout;
}

// The 24-bit sample of frame f, channel c: distinct, signed, within range.
std::int32_t sampleAt(std::uint64_t f, std::uint64_t c) {
    // The modulus keeps the magnitude below 8388608, the limit of a signed 24-bit sample. The 1
    // makes the very first sample nonzero, so it can be told from silence. Frame 1 of channel 0
    // gives 132, and the odd sum of frame and channel makes it -132.
    const std::int32_t magnitude = static_cast<std::int32_t>((f * 131 + c * 7919 + 1) % 8000000);
    return (f + c) % 2 ? -magnitude : magnitude;
}

ByteVector samples24(std::uint64_t frames, std::uint64_t channels) {
    ByteVector bytes;
    bytes.reserve(frames * channels * 3);
    for (std::uint64_t f = 0; f < frames; ++f) {
        for (std::uint64_t c = 0; c < channels; ++c) {
            const auto value = static_cast<std::uint32_t>(sampleAt(f, c));
            // Samples are interleaved by frame and stored low byte first, as WAV requires. Going
            // through unsigned keeps the two's complement bits: -132 becomes 7C FF FF.
            for (int b = 0; b < 3; ++b) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
        }
    }
    return bytes;
}

// A 24-bit file sample as the host reads it.
std::int32_t asInt(std::int32_t sample) {
    // The 24 bits move to the top of the 32-bit host sample, so -132 becomes -33792. The shift is
    // done on the unsigned value because shifting a negative one left was not defined before
    // C++20.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sample) << 8);
}
float asFloat(std::int32_t sample) {
    // Dividing by 2^31 maps the host integer to the range -1 to 1. The values have at most 23
    // significant bits, so the conversion to float is exact and tests may compare with plain
    // equality.
    return static_cast<float>(asInt(sample)) * std::ldexp(1.0f, -31);
}

// A host buffer with every element set to fill, to see what a read leaves alone.
template <typename T>
sphyr_test::SampleBlock<T> hostBuffer(std::uint64_t channels, std::uint64_t frames, T fill) {
    sphyr_test::SampleBlock<T> block(channels, frames);
    for (auto& channel : block.data) std::fill(channel.begin(), channel.end(), fill);
    return block;
}

// The host's file table with reads that can be made to fail.
struct FailingReads {
    // The hook below is a plain function pointer and cannot capture, so it finds its object
    // through this pointer. That allows one instance at a time.
    static FailingReads* active;
    // Copied before the hook goes in. Copying it later would make the hook call itself without
    // end.
    FileSystem::FileSys original;
    bool fail = false;

    explicit FailingReads(sphyr_storage_sys_s* sys) : original(sys->fileSys) {
        active = this;
        sys->fileSys.readOp = [](void* context, FileSystem::Handle handle, void* buffer, std::uint64_t count,
                                 std::uint64_t* done) -> std::uint8_t {
            // A failing read reports a nonzero status and leaves both the buffer and the done
            // count untouched.
            if (active->fail) return 4;
            return active->original.readOp(context, handle, buffer, count, done);
        };
    }
    // The hook stays in the host's table, so no file may be read through it after this point.
    // Whatever reads must be destroyed first.
    ~FailingReads() { active = nullptr; }
};
FailingReads* FailingReads::active = nullptr;

// The base supplies the host system and its captured log. GoogleTest builds a fresh fixture for
// each test, so events starts empty every time.
class ReadingStorageTest : public sphyr_test::HostTest {
protected:
    std::shared_ptr<AdmFileStorageDesc> loadDesc(const std::string& path, bool validation = false) {
        auto desc = AdmFileStorageDesc::createDescription(sys);
        // The mode has to be set before the load and stays with the description, where the later
        // open finds it.
        desc->setValidationMode(validation);
        desc->load(FileSystem::Path(path), nullptr, nullptr);
        return desc;
    }

    std::shared_ptr<PrintmasterStorage> open(std::shared_ptr<AdmFileStorageDesc> desc,
                                             sphyr_storage::ProgressCallback progress = nullptr,
                                             void* context = nullptr,
                                             PrintmasterStorage::AccessMode mode = PrintmasterStorage::kReadOnly) {
        // Only this function's own reference is moved on. A test that passed its description by
        // name still holds it and can look at it after the open.
        return sphyr_test::openReadingStorage(sys, std::move(desc), progress, context, mode);
    }

    // A file of the document with the given samples (silence when empty) and
    // a vmet chunk, so that a validating load records nothing.
    std::string write(AdmBwfFixture& file, const AdmDocumentLayout& layout, std::uint64_t frames,
                      const ByteVector& samples = {}) {
        // adm() comes first because it lays out the file for the given frame count; explicit
        // samples then take the place of its silence. The fixture can be changed and written again
        // afterwards, which some tests use to alter a file behind a loaded description.
        file.adm(layout, frames);
        if (!samples.empty()) file.data(samples);
        file.vmet(sphyr_test::vmetBody(sphyr_test::vmetRecordFor(layout)));
        return file.write();
    }

    EventCallback collector() {
        // The callback refers to this fixture and appends. A test that wants the events of one
        // call alone must clear the list before it.
        return [this](const InputControlEvent& event) { events.push_back(event); };
    }

    std::vector<InputControlEvent> events;
    sphyr_test::TempDir dir;
};

// One mono object over a 1000-sample master; its second block starts at 990.
class ClippingTest : public ReadingStorageTest {
protected:
    void SetUp() override {
        const AdmDocumentLayout layout = document({}, {{block(0, 990, -1.0), block(990, 10, 1.0)}}, kFrames);
        storage = open(loadDesc(write(file, layout, kFrames, samples24(kFrames, 1))));
    }

    static constexpr std::uint64_t kFrames = 1000;
    // Declared before the storage, so the storage is destroyed first.
    AdmBwfFixture file;
    std::shared_ptr<PrintmasterStorage> storage;
};

TEST_F(ClippingTest, ReadsAreBoundedByTheMasterAndTheBuffer) {
    constexpr std::int32_t kUntouched = 0x5A5A5A5A;
    struct Case {
        const char* name;
        std::uint64_t position, bufferOffset, count, frames;
        // Also how far the position moves. It differs from filled only when reading past the end
        // into a buffer that is too small.
        std::uint64_t returned;
        std::uint64_t filled;        // elements from bufferOffset on that the call writes
        bool fromFile;               // with file samples (else zeros)
        std::uint64_t channels = 1;  // of the buffer; the file has one
    };
    // Inside the master the count is cut to what the buffer and the remaining frames allow: 64 -
    // 60 = 4 for the second case, 1000 - 990 = 10 for the third. From the end on, the full count
    // is returned and the position keeps running, even if the buffer has less room: at offset 60
    // of 64 the call returns 50 but writes 4 zeros.
    const Case cases[] = {
        {"whole buffer", 0, 0, 64, 64, 64, 64, true},
        {"count beyond the buffer", 0, 60, 50, 64, 4, 4, true},
        {"clipped at the end", 990, 5, 50, 64, 10, 10, true},
        {"at the end", 1000, 5, 50, 64, 50, 50, false},
        {"past the end", 1200, 5, 50, 64, 50, 50, false},
        {"past the end, small buffer", 1000, 60, 50, 64, 50, 4, false},
        {"nothing asked", 10, 0, 0, 64, 0, 0, true},
        {"more channels than the file", 0, 5, 50, 64, 50, 50, true, 3},
        {"more channels, clipped at the end", 990, 5, 50, 64, 10, 10, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one storage, so each must set its own position and cannot rely on where
        // the last one stopped.
        storage->seek(c.position, EventCallback());
        auto buffer = hostBuffer<int>(c.channels, c.frames, kUntouched);
        EXPECT_EQ(c.returned, storage->readData(c.bufferOffset, c.count, buffer.buffer, EventCallback()));
        EXPECT_EQ(c.position + c.returned, storage->getSamplePosition());
        // Channels the file does not have are silence.
        for (std::uint64_t ch = 0; ch < c.channels; ++ch) {
            for (std::uint64_t i = 0; i < c.frames; ++i) {
                const bool written = i >= c.bufferOffset && i < c.bufferOffset + c.filled;
                // Elements before the offset and after the filled part must keep the marker, which
                // shows that the read stays inside its window. Inside it, buffer element i holds
                // file frame position + i - bufferOffset.
                const std::int32_t expected = !written ? kUntouched
                                              : c.fromFile && ch == 0
                                                  ? asInt(sampleAt(c.position + i - c.bufferOffset, 0))
                                                  : 0;
                ASSERT_EQ(expected, buffer.data[ch][i]) << "channel " << ch << ", element " << i;
            }
        }
    }
}

TEST_F(ClippingTest, TheBlockAtTheEndDeliversItsEventsThenNoneAfterIt) {
    // The event at the seek position comes with the full state and again in the first block.
    storage->seek(990, collector());
    // The position is exactly the second block's start, so the event counts as being on an event
    // and not between two.
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(990u, events[0].time);
    EXPECT_EQ(0u, events[0].betweenEvents);
    EXPECT_FLOAT_EQ(1.0f, events[0].state.x);
    events.clear();

    auto buffer = hostBuffer<int>(1, 64, 7);
    // Frames 990 to 999 are left, so 10 of the 50 asked for are returned. The seek reported the
    // block's state without using it up, which is why it arrives again here.
    EXPECT_EQ(10u, storage->readData(5, 50, buffer.buffer, collector()));
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(990u, events[0].time);
    EXPECT_EQ(0x7DFF, events[0].fieldMask);
    EXPECT_EQ(1000u, storage->getSamplePosition());

    EXPECT_EQ(50u, storage->readData(5, 50, buffer.buffer, collector()));
    // The list was not cleared, so a count of 1 means that this read past the end added nothing.
    EXPECT_EQ(1u, events.size());
    EXPECT_EQ(1050u, storage->getSamplePosition());
    // Offset 5 plus 50 frames of silence covers elements 5 to 54; the rest still holds the 7.
    for (std::uint64_t i = 0; i < 64; ++i) ASSERT_EQ(i < 5 || i >= 55 ? 7 : 0, buffer.data[0][i]) << i;
}

TEST_F(ClippingTest, FloatReadsScaleTheSamplesToFullScale) {
    storage->seek(990, EventCallback());
    auto buffer = hostBuffer<float>(1, 64, 9.0f);
    EXPECT_EQ(10u, storage->readData(5, 50, buffer.buffer, EventCallback()));
    for (std::uint64_t i = 0; i < 10; ++i) EXPECT_EQ(asFloat(sampleAt(990 + i, 0)), buffer.data[0][5 + i]);
    // Ten frames from offset 5 end at element 14, so element 15 is the first one the clipped read
    // must leave alone.
    EXPECT_EQ(9.0f, buffer.data[0][15]);
    EXPECT_EQ(50u, storage->readData(5, 50, buffer.buffer, EventCallback()));
    for (std::uint64_t i = 5; i < 55; ++i) ASSERT_EQ(0.0f, buffer.data[0][i]);
}

TEST_F(ClippingTest, BuffersThatCannotTakeTheFramesAreRefused) {
    struct Case {
        const char* name;
        std::uint64_t channels, frames, bufferOffset;
    };
    const Case cases[] = {
        {"no channels", 0, 64, 0},
        {"offset at the frame count", 1, 64, 64},
        {"offset past the frame count", 1, 64, 1000},
        {"empty buffer", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storage->seek(10, EventCallback());
        auto ints = hostBuffer<int>(c.channels, c.frames, 0);
        // The position and the count of 8 are both valid, so only the shape of the buffer can
        // cause the refusal. Integer and float reads are separate overloads, and both are checked.
        EXPECT_THROW(storage->readData(c.bufferOffset, 8, ints.buffer, EventCallback()),
                     PrintmasterStorage::RuntimeException);
        auto floats = hostBuffer<float>(c.channels, c.frames, 0.0f);
        EXPECT_THROW(storage->readData(c.bufferOffset, 8, floats.buffer, EventCallback()),
                     PrintmasterStorage::RuntimeException);
        // A refused read must not move the position.
        EXPECT_EQ(10u, storage->getSamplePosition());
    }
}

TEST_F(ReadingStorageTest, FramesMissingFromTheFileAreSilence) {
    const AdmDocumentLayout layout = document({}, {{block(0, 1000, 0.0)}}, 1000);
    AdmBwfFixture file;
    auto desc = loadDesc(write(file, layout, 1000, samples24(1000, 1)));
    // The file reopened by the storage has lost half of its frames since the load.
    file.data(samples24(500, 1));
    file.write();
    auto storage = open(desc);

    storage->seek(400, EventCallback());
    auto buffer = hostBuffer<int>(1, 256, 7);
    // From 400, only 100 frames are in the file. The call returns those 100 and moves the position
    // by as much, yet it clears the whole requested span: elements 100 to 199 are zero and those
    // from 200 on keep the 7.
    EXPECT_EQ(100u, storage->readData(0, 200, buffer.buffer, EventCallback()));
    EXPECT_EQ(500u, storage->getSamplePosition());
    for (std::uint64_t i = 0; i < 256; ++i) {
        const std::int32_t expected = i < 100 ? asInt(sampleAt(400 + i, 0)) : i < 200 ? 0 : 7;
        ASSERT_EQ(expected, buffer.data[0][i]) << "element " << i;
    }
}

// A stereo bed and two objects over 48000 samples: object 1 changes at 0 and
// 24000; object 2 starts at 0 and stays.
class TwoObjectsTest : public ReadingStorageTest {
protected:
    void SetUp() override {
        // The bed takes input channels 0 and 1, which puts the objects on 2 and 3. No samples are
        // given because these tests look at events.
        const AdmDocumentLayout layout = document(
            {"L", "R"}, {{block(0, 24000, -1.0, 1.0), block(24000, 24000, 1.0, -1.0, 0.5)}, {block(0, 48000, 0.0)}},
            48000);
        storage = open(loadDesc(write(file, layout, 48000)));
    }

    AdmBwfFixture file;
    std::shared_ptr<PrintmasterStorage> storage;
};

TEST_F(TwoObjectsTest, SeekAndReadDeliverTheBlocksOfEveryObject) {
    auto buffer = hostBuffer<int>(4, 1024, 0);

    // No events before the first seek.
    EXPECT_EQ(1024u, storage->readData(0, 1024, buffer.buffer, collector()));
    EXPECT_TRUE(events.empty());

    // The objects are on input channels 2 and 3, after the bed.
    storage->seek(0, collector());
    ASSERT_EQ(2u, events.size());
    for (const InputControlEvent& event : events) {
        EXPECT_EQ(0u, event.time);
        EXPECT_EQ(0u, event.betweenEvents);
        EXPECT_EQ(0, event.holdPoint);
        EXPECT_EQ(0x7DFF, event.fieldMask);
    }
    EXPECT_EQ(2u, events[0].objectId);
    // ADM x of -1 and y of 1 both come out as 0 on the host's scale; the second object's x of 0
    // comes out as 0.5.
    EXPECT_FLOAT_EQ(0.0f, events[0].state.x);
    EXPECT_FLOAT_EQ(0.0f, events[0].state.y);
    EXPECT_EQ(3u, events[1].objectId);
    EXPECT_FLOAT_EQ(0.5f, events[1].state.x);

    // The first read hands over the blocks at 0 as well.
    events.clear();
    // A seek reports states but does not consume the events at its position. If it did, the first
    // read would start without them.
    EXPECT_EQ(1024u, storage->readData(0, 1024, buffer.buffer, collector()));
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(0u, events[0].time);
    EXPECT_EQ(2u, events[0].objectId);
    EXPECT_EQ(3u, events[1].objectId);

    // Between two events: the earlier event's values.
    events.clear();
    storage->seek(12000, collector());
    ASSERT_EQ(2u, events.size());
    // The event carries the seek position and not the time of the block its values come from,
    // which started at 0.
    EXPECT_EQ(12000u, events[0].time);
    EXPECT_EQ(1u, events[0].betweenEvents);
    EXPECT_FLOAT_EQ(0.0f, events[0].state.x);
    EXPECT_EQ(1u, events[1].betweenEvents);

    // Reading up to and across the change delivers it once, in its block.
    events.clear();
    auto big = hostBuffer<int>(4, 12000, 0);
    // The read covers 12000 up to but not including 24000. The change at 24000 therefore belongs
    // to the next read, and a range closed at both ends would deliver it twice.
    EXPECT_EQ(12000u, storage->readData(0, 12000, big.buffer, collector()));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(1024u, storage->readData(0, 1024, buffer.buffer, collector()));
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(24000u, events[0].time);
    EXPECT_EQ(2u, events[0].objectId);
    EXPECT_FLOAT_EQ(1.0f, events[0].state.x);
    EXPECT_FLOAT_EQ(1.0f, events[0].state.y);
    EXPECT_FLOAT_EQ(0.5f, events[0].state.z);

    events.clear();
    storage->seek(24000, collector());
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(0u, events[0].betweenEvents);
    EXPECT_FLOAT_EQ(1.0f, events[0].state.x);
    // The second object's only block starts at 0, so for its stream 24000 lies between events even
    // though the first object has one right there.
    EXPECT_EQ(1u, events[1].betweenEvents);
    EXPECT_TRUE(logged("AdmFileStorage::seek() to samplePosition: 24000", "AdmFileStorage", kLogDetail));
}

TEST_F(TwoObjectsTest, ASeekWithoutACallbackPlacesTheCursorsAsOneWithACallback) {
    // A host that only places the storage, as pre-buffering does, hands no
    // callback: the blocks read after it bring the same events.
    auto buffer = hostBuffer<int>(4, 30000, 0);
    // Returns the time and object of the events that one 30000-frame read brings after the given
    // seek. Events reported by the seek itself are cleared away, since only the cursor placement
    // is compared.
    const auto eventsAfter = [&](std::uint64_t position, EventCallback onSeek) {
        // The cursors start from the end, whatever the seek before.
        storage->seek(48000, EventCallback());
        storage->seek(position, onSeek);
        events.clear();
        storage->readData(0, 30000, buffer.buffer, collector());
        std::vector<std::pair<std::uint64_t, std::uint32_t>> delivered;
        for (const InputControlEvent& event : events) delivered.emplace_back(event.time, event.objectId);
        return delivered;
    };
    // These cover the first event, a point between events, the change itself and a point after it.
    // From 12000, for instance, the read reaches 42000 and must bring the change at 24000.
    for (std::uint64_t position : {0u, 12000u, 24000u, 30000u}) {
        const auto expected = eventsAfter(position, collector());
        // Two empty lists would compare equal and prove nothing. Below 24000 the change is still
        // ahead and within reach of the read, so something has to be delivered.
        EXPECT_FALSE(position < 24000 && expected.empty()) << position;
        EXPECT_EQ(eventsAfter(position, EventCallback()), expected) << position;
    }
}

TEST_F(ReadingStorageTest, SamplesAndEventsOfAHandWrittenFileComeBackExactly) {
    constexpr std::uint64_t kFrames = 4800;
    // Starts at sample 1200, inside the second 1000-frame read, and differs from the first block
    // in position and gain.
    AdmBlockLayout loud = block(1200, 3600, 0.25, -0.5, 0.75);
    loud.extraXml = "<gain>0.5</gain>";
    const AdmDocumentLayout layout =
        document({"L", "R"}, {{block(0, 1200, -0.5), loud}, {block(0, 4800, 0.5)}}, kFrames);
    AdmBwfFixture file;
    auto storage = open(loadDesc(write(file, layout, kFrames, samples24(kFrames, 4))));

    storage->seek(0, EventCallback());
    auto buffer = hostBuffer<int>(4, 1000, 0);
    std::uint64_t at = 0;
    // 4800 frames take four reads of 1000 and a last one of 800. The assertion on the returned
    // count also ends the test if a read returns 0, where the loop would otherwise never finish.
    while (at < kFrames) {
        const std::uint64_t read = storage->readData(0, 1000, buffer.buffer, collector());
        ASSERT_EQ(std::min<std::uint64_t>(1000, kFrames - at), read);
        for (std::uint64_t c = 0; c < 4; ++c)
            for (std::uint64_t i = 0; i < read; ++i) ASSERT_EQ(asInt(sampleAt(at + i, c)), buffer.data[c][i]);
        at += read;
    }

    // Events arrive by time and, at the same time, by object: both objects at 0, then the first
    // object's change at 1200.
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(0u, events[0].time);
    EXPECT_EQ(2u, events[0].objectId);
    EXPECT_FLOAT_EQ(0.25f, events[0].state.x);
    EXPECT_FLOAT_EQ(0.0f, events[0].state.gainDb);
    EXPECT_EQ(0u, events[1].time);
    EXPECT_EQ(3u, events[1].objectId);
    EXPECT_FLOAT_EQ(0.75f, events[1].state.x);
    EXPECT_EQ(1200u, events[2].time);
    EXPECT_EQ(2u, events[2].objectId);
    // Traced from the block: x is (0.25 + 1) / 2 = 0.625 and y is (1 + 0.5) / 2 = 0.75, while z
    // passes through.
    EXPECT_FLOAT_EQ(0.625f, events[2].state.x);
    EXPECT_FLOAT_EQ(0.75f, events[2].state.y);
    EXPECT_FLOAT_EQ(0.75f, events[2].state.z);
    // The linear gain of 0.5 is reported in decibels: 20 * log10(0.5) is about -6.0206. The first
    // block has no gain element and reads as 0 dB.
    EXPECT_NEAR(-6.0206f, events[2].state.gainDb, 1e-4);
    EXPECT_EQ(1u, events[2].state.active);
}

// code is what the description holds after the open, with 0 for no finding. reports lists the
// expected messages in the order they are logged.
struct ValidationCase {
    const char* name;
    bool validation;
    std::vector<std::vector<AdmBlockLayout>> objects;
    std::uint64_t frames;
    std::uint8_t code;
    std::vector<std::string> reports;
};

TEST_F(ReadingStorageTest, GapsAndShortChannelsAreValidationFindings) {
    const std::string gap =
        "Time gap between block format AB_00031001_00000001 and block format AB_00031001_00000002";
    const std::string shortChannel =
        "Block format AB_00031001_00000002 must have rtime plus duration equal to the program duration";
    // In the gap and short cases the blocks cover 96000 of the 120000 frames. The gap runs from
    // 48000 to 72000. Outside validation mode the same gap leaves neither a code nor a report.
    const ValidationCase cases[] = {
        // The gap comes first, so the short channel's code 6 is not stored.
        {"gap and short", true, {{block(0, 48000, 0.0), block(72000, 48000, 1.0)}}, 120000, 11, {gap, shortChannel}},
        {"gap outside validation", false, {{block(0, 48000, 0.0), block(72000, 48000, 1.0)}}, 120000, 0, {}},
        {"short channel", true, {{block(0, 48000, 0.0), block(48000, 48000, 1.0)}}, 120000, 6, {shortChannel}},
        {"covering blocks", true, {{block(0, 48000, 0.0), block(48000, 72000, 1.0)}}, 120000, 0, {}},
        // Every channel's blocks are timed from the programme's start.
        {"two covering objects", true, {{block(0, 120000, 0.0)}, {block(0, 120000, 1.0)}}, 120000, 0, {}},
        // The parser's own findings of the pass reach the description.
        {"position out of range",
         true,
         {{block(0, 48000, 0.0), block(48000, 72000, 2.0)}},
         120000,
         8,
         {"Block format AB_00031001_00000002 has X position 2.000000 out of range [-1.000000, 1.000000]"}},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Captured log messages pile up over the test, so those of the previous case would be
        // counted again without this.
        messages.clear();
        AdmBwfFixture file;
        auto desc = loadDesc(write(file, document({}, c.objects, c.frames), c.frames), c.validation);
        // The load must not report anything for these files. The findings come from the metadata
        // pass of the open below, which stores its code in this same description.
        ASSERT_EQ(0, desc->getValidationCode());
        auto storage = open(desc);
        EXPECT_EQ(c.code, desc->getValidationCode());
        // Each case has two blocks in total, and a finding does not drop one: even the block with
        // x of 2.0 still counts as an event.
        EXPECT_EQ(2u, storage->getEventCount());
        std::vector<std::string> reports;
        // Other validation messages may be logged as well, so only those starting with one of the
        // two phrases are compared. rfind with position 0 matches at the start of the text alone.
        for (const std::string& text : textsOf("ADM validation"))
            if (text.rfind("Time gap", 0) == 0 || text.rfind("Block format", 0) == 0) reports.push_back(text);
        EXPECT_EQ(c.reports, reports);
    }
}

TEST_F(ReadingStorageTest, HeadphoneAndTrimBypassSettingsBecomeEventsAtTimeZero) {
    const AdmDocumentLayout layout = document({"L", "R"}, {{block(0, 4800, 1.0)}}, 4800);
    AdmBwfFixture file;
    const std::string path = write(file, layout, 4800);

    struct Setting {
        std::uint32_t headTrack, binaural, trimBypass;
    };
    struct Case {
        const char* name;
        std::uint32_t objectCount;
        std::vector<Setting> tracks;  // by track index
        // Expected per input channel 0..2: no stream (-2) or the three values.
        std::vector<std::vector<int>> expected;
    };
    const Setting none = {SPHYR_VMET_HEAD_TRACK_MODE_NOT_INDICATED, SPHYR_VMET_BINAURAL_RENDER_MODE_NOT_INDICATED,
                          SPHYR_VMET_TRIM_BYPASS_NOT_INDICATED};
    // Channels 0 and 1 are the bed, and they have a stream only if a setting gives them an event.
    // Channel 2 is the object, whose block creates a stream anyway. The first case also shows that
    // head track mode 2 and binaural modes 3 and 4 come out as -1. Tracks at or beyond the
    // record's object count are ignored, whatever their entries hold.
    const Case cases[] = {
        {"all settings",
         3,
         {{1, 2, SPHYR_VMET_TRIM_BYPASS_FALSE}, {2, 4, SPHYR_VMET_TRIM_BYPASS_TRUE}, {0, 3, 0}},
         {{1, 2, 0}, {-1, -1, 1}, {0, -1, 0}}},
        {"defaults only", 3, {none, none, none}, {{-2}, {-2}, {-1, -1, 0}}},
        {"no objects in the record", 0, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{-2}, {-2}, {-1, -1, 0}}},
        {"only the first track known", 1, {{0, 0, 1}, {1, 1, 1}, {1, 1, 1}}, {{0, 0, 1}, {-2}, {-1, -1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded anew for each case, because the edits below change the description's own record.
        // They must come before the open, which turns the record into events.
        auto desc = loadDesc(path);
        sphyr_vmet_supplemental_metadata& supplemental = desc->getVmetMetadata()->supplemental;
        supplemental.object_count = c.objectCount;
        for (std::size_t t = 0; t < c.tracks.size(); ++t) {
            supplemental.headphone_metadata[t].head_track_mode =
                static_cast<sphyr_vmet_head_track_mode>(c.tracks[t].headTrack);
            supplemental.headphone_metadata[t].binaural_render_mode =
                static_cast<sphyr_vmet_binaural_render_mode>(c.tracks[t].binaural);
            supplemental.trim_bypass_data[t] = static_cast<sphyr_vmet_trim_bypass>(c.tracks[t].trimBypass);
        }
        auto storage = open(desc);
        events.clear();
        storage->seek(0, collector());
        // A channel that no event reports keeps the single -2, so a missing stream cannot be
        // mistaken for one with unset values.
        std::vector<std::vector<int>> seen(3, std::vector<int>{-2});
        for (const InputControlEvent& event : events) {
            // Guards the index below, since an unexpected object id would write outside the
            // vector.
            ASSERT_LT(event.objectId, 3u);
            seen[event.objectId] = {event.state.headTrackMode, event.state.binauralRenderMode,
                                    event.state.trimBypass};
            // The settings join the object's block without replacing its other values.
            if (event.objectId == 2) {
                EXPECT_FLOAT_EQ(1.0f, event.state.x);
            }
        }
        EXPECT_EQ(c.expected, seen);
    }
}

TEST_F(ReadingStorageTest, OnlyReadOnlyAccessIsAccepted) {
    // Checked before the file is opened: this description names no file.
    auto desc = AdmFileStorageDesc::createDescription(sys);
    desc->setFilePath(dir.file("missing.wav"));
    // The exception type and the log entry show that the mode was the reason. In read-only mode
    // the same description gets past this check and fails on the missing file instead.
    EXPECT_THROW(open(desc, nullptr, nullptr, PrintmasterStorage::kWriteOnly), PrintmasterStorage::FileIoException);
    EXPECT_TRUE(logged("Unsupported access mode for opening of ADM file: read-only mode expected", "AdmFileStorage",
                       kLogError));
    EXPECT_ANY_THROW(open(desc));
}

TEST_F(ReadingStorageTest, AFileErrorWhileReadingLeavesThePositionAndTheEvents) {
    // More frames than the file's stream buffers, so that reads reach the host.
    constexpr std::uint64_t kFrames = 96000;
    AdmBwfFixture file;
    const std::string path = write(file, document({}, {{block(0, 60000, 0.0), block(60000, 36000, 1.0)}}, kFrames),
                                   kFrames, samples24(kFrames, 1));
    auto desc = loadDesc(path);
    // Installed after the load and with fail still false, so the open reads normally through the
    // hook. The storage is declared later and so destroyed earlier, while the hook still has its
    // object.
    FailingReads reads(sys);
    auto storage = open(desc);
    // The read from here spans 59000 to 61047 and would deliver the change at 60000, so a failure
    // that handed out events early would show.
    storage->seek(59000, EventCallback());

    auto buffer = hostBuffer<int>(1, 2048, 7);
    reads.fail = true;
    EXPECT_THROW(storage->readData(0, 2048, buffer.buffer, collector()), PrintmasterStorageDesc::FileException);
    EXPECT_EQ(59000u, storage->getSamplePosition());
    EXPECT_TRUE(events.empty());
    // What the host had in the block is not left there to be played.
    for (std::uint64_t i = 0; i < 2048; ++i) ASSERT_EQ(0, buffer.data[0][i]) << "element " << i;

    reads.fail = false;
    // The same read again brings the same frames and the event, which shows that the failed
    // attempt had moved neither the position nor the event cursor.
    EXPECT_EQ(2048u, storage->readData(0, 2048, buffer.buffer, collector()));
    EXPECT_EQ(asInt(sampleAt(59000, 0)), buffer.data[0][0]);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(60000u, events[0].time);
}

TEST_F(ReadingStorageTest, AMissingOrBrokenAxmlAtOpeningIsAFormatError) {
    const AdmDocumentLayout layout = document({}, {{block(0, 4800, 0.0)}}, 4800);
    // The blocks are read by the load, which keeps them for the first storage;
    // a second storage over the same description reads the file again.
    enum When { kBeforeTheLoad, kAfterTheLoad, kBeforeASecondStorage };
    struct Case {
        const char* name;
        When when;
        std::function<void(AdmBwfFixture&)> breakFile;
        // The log text to look for, or null where only the exception type is checked.
        const char* message;
    };
    const Case cases[] = {
        {"missing", kAfterTheLoad, [](AdmBwfFixture& f) { f.remove("axml"); },
         "Invalid ADM BWF file: missing 'axml' chunk."},
        {"not XML", kBeforeASecondStorage, [](AdmBwfFixture& f) { f.axml("<ebuCoreMain><coreMetadata>"); }, nullptr},
        {"bad rtime", kBeforeTheLoad,
         [&](AdmBwfFixture& f) {
             AdmDocumentLayout broken = layout;
             // Not a timecode. The load, which runs outside the try block, has to get through; the
             // error may surface only at the open.
             broken.objects[0].blocks[0].rtime = "soon";
             f.axml(sphyr_test::admXml(broken));
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdmBwfFixture file;
        const std::string path = write(file, layout, 4800);
        if (c.when == kBeforeTheLoad) {
            c.breakFile(file);
            file.write();
        }
        auto desc = loadDesc(path);
        // This first storage uses up the blocks kept by the load and is destroyed at once. The
        // second open then has to parse the damaged axml.
        if (c.when == kBeforeASecondStorage) open(desc);
        // The storage reopens the file, which may have changed since the load.
        if (c.when != kBeforeTheLoad) {
            c.breakFile(file);
            file.write();
        }
        try {
            open(desc);
            // Reached only if the open succeeds. An exception of another type is not caught here
            // and fails the test on its own.
            ADD_FAILURE() << "no exception";
        } catch (const PrintmasterStorageDesc::InvalidFormatException& e) {
            // The same exception type can carry a validation result. A file that cannot be parsed
            // must come without one.
            EXPECT_EQ(nullptr, boost::get_error_info<sphyr_storage::AdmValidationResultInfo>(e));
        }
        if (c.message) {
            EXPECT_TRUE(logged(c.message, "AdmFileStorage", kLogError));
        }
    }
}

TEST_F(ReadingStorageTest, ACancelledMetadataPassKeepsTheEventsReadSoFar) {
    constexpr std::uint64_t kBlocks = 4000;
    std::vector<AdmBlockLayout> blocks;
    for (std::uint64_t b = 0; b < kBlocks; ++b)
        blocks.push_back(block(b * 480, 480, -1.0 + 2.0 * static_cast<double>(b) / kBlocks));
    AdmBwfFixture file;
    auto desc = loadDesc(write(file, document({}, {blocks}, kBlocks * 480), kBlocks * 480));

    struct Cancel {
        // Returning false asks for the cancel, so the pass goes on while progress is below one
        // half.
        static bool atHalf(float progress, void*) { return progress < 0.5f; }
    };
    auto storage = open(desc, &Cancel::atHalf, nullptr);
    // The count depends on how often progress is reported, so it is only bounded: something was
    // read, but not all 4000 blocks. The cancel also does not throw, and the open still returns a
    // usable storage.
    EXPECT_GT(storage->getEventCount(), 0u);
    EXPECT_LT(storage->getEventCount(), kBlocks);

    // What was read plays back.
    storage->seek(0, collector());
    ASSERT_EQ(1u, events.size());
    EXPECT_FLOAT_EQ(0.0f, events[0].state.x);
}

TEST_F(ReadingStorageTest, ABlockOfNoObjectIsDroppedWithAWarning) {
    // An Objects channel with its own track UID that no audioObject refers
    // to, after the object's channel: its block must not land in the
    // object's stream.
    const AdmDocumentLayout layout = document({}, {{block(0, 4800, -1.0)}}, 4800);
    std::string xml = sphyr_test::admXml(layout);
    // Placed before the first stream format, which puts the stray channel after the object's own.
    // Its block starts at 0.01 s, which is sample 480, and has x at 1.0, so both its time and its
    // value differ from the object's block.
    xml.insert(xml.find("<audioStreamFormat "),
               "<audioChannelFormat audioChannelFormatID=\"AC_00031099\" audioChannelFormatName=\"Stray\" "
               "typeDefinition=\"Objects\" typeLabel=\"0003\">"
               "<audioBlockFormat audioBlockFormatID=\"AB_00031099_00000001\" rtime=\"00:00:00.01000\" "
               "duration=\"00:00:00.09000\"><cartesian>1</cartesian><position coordinate=\"X\">1.0</position>"
               "</audioBlockFormat></audioChannelFormat>\n");
    // The stream format, track format and track UID give the stray channel a complete chain of
    // references. The one link it lacks is an audioObject that names the track UID.
    xml.insert(xml.find("</audioFormatExtended>"),
               "<audioStreamFormat audioStreamFormatID=\"AS_00031099\" formatDefinition=\"PCM\">"
               "<audioChannelFormatIDRef>AC_00031099</audioChannelFormatIDRef>"
               "<audioTrackFormatIDRef>AT_00031099_01</audioTrackFormatIDRef></audioStreamFormat>\n"
               "<audioTrackFormat audioTrackFormatID=\"AT_00031099_01\" formatDefinition=\"PCM\">"
               "<audioStreamFormatIDRef>AS_00031099</audioStreamFormatIDRef></audioTrackFormat>\n"
               "<audioTrackUID UID=\"ATU_00000099\" bitDepth=\"24\" sampleRate=\"48000\">"
               "<audioTrackFormatIDRef>AT_00031099_01</audioTrackFormatIDRef></audioTrackUID>\n");
    AdmBwfFixture file;
    // The edited XML has to be set after adm(), which would otherwise put the unedited document in
    // its place.
    file.adm(layout, 4800).axml(xml).vmet(sphyr_test::vmetBody(sphyr_test::vmetRecordFor(layout)));

    auto storage = open(loadDesc(file.write()));
    EXPECT_EQ(1u, storage->getEventCount());
    // Exactly where the stray block starts. Had it joined the object's stream, x would be 1.0 here
    // and not the object's 0.0.
    storage->seek(480, collector());
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0u, events[0].objectId);
    EXPECT_FLOAT_EQ(0.0f, events[0].state.x);
    EXPECT_TRUE(logged("Dropping block format AB_00031099_00000001: audioTrackUID 'ATU_00000099' names no object",
                       "AdmFileStorage", kLogWarning));
}

TEST_F(ReadingStorageTest, AReadingStorageRefusesToWrite) {
    const AdmDocumentLayout layout = document({}, {{block(0, 4800, -1.0)}}, 4800);
    AdmBwfFixture file;
    const std::string path = write(file, layout, 4800, samples24(4800, 1));
    // Taken before the storage exists, to be compared with the file once the storage has gone.
    const std::vector<std::uint8_t> before = sphyr_test::fileBytes(path);
    auto storage = open(loadDesc(path));
    storage->seek(100, EventCallback());

    auto ints = hostBuffer<int>(1, 64, 1 << 20);
    auto floats = hostBuffer<float>(1, 64, 0.5f);
    InputControlEvent event;
    event.time = 120;
    // The event is valid and lies inside the 64 frames from position 100, so the refusal cannot be
    // blamed on the data.
    event.fieldMask = sphyr_storage::kMaskX;
    EXPECT_THROW(storage->writeData(0, 64, ints.buffer, {event}), PrintmasterStorage::FileIoException);
    EXPECT_THROW(storage->writeData(0, 64, floats.buffer, {event}), PrintmasterStorage::FileIoException);
    EXPECT_THROW(storage->setArmed(true), PrintmasterStorage::FileIoException);
    EXPECT_THROW(storage->writeSync(nullptr, nullptr), PrintmasterStorage::FileIoException);
    // Disarming asks for nothing the storage cannot do, so it returns false and does not throw.
    EXPECT_FALSE(storage->setArmed(false));
    EXPECT_EQ(100u, storage->getSamplePosition());
    // The events offered with the refused writes must not have been kept; the one counted is the
    // object's block.
    EXPECT_EQ(1u, storage->getEventCount());

    // A static control needs no file.
    InputControlEvent bypass;
    bypass.objectId = 0;
    bypass.fieldMask = sphyr_storage::kMaskTrimBypass;
    bypass.state.trimBypass = 1;
    // Static controls are held in memory. This one can be queried right away and appears in the
    // full state that a seek reports, while the file stays unchanged.
    storage->setStaticControl(bypass);
    InputControlEvent query;
    query.objectId = 0;
    query.fieldMask = sphyr_storage::kMaskTrimBypass;
    EXPECT_TRUE(storage->getStaticControl(query));
    EXPECT_EQ(1, query.state.trimBypass);
    storage->seek(0, collector());
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(1, events[0].state.trimBypass);

    // The file is as it was.
    storage.reset();
    EXPECT_TRUE(before == sphyr_test::fileBytes(path));
}

TEST_F(ReadingStorageTest, ARecordingStorageWithoutItsFileReadsSilence) {
    const std::string path = dir.file("not yet.wav");
    // A stereo bed on channels 0 and 1 and an object on 2, hence the three-channel buffer below.
    // Nothing is written in this test, and the final check shows that neither creating, seeking
    // nor reading makes the file.
    auto storage = sphyr_test::createRecordingStorage(sys, sphyr_test::makeHostDesc({{0, {0, 1}}}, {2}), path);
    // Gives the object a stream with a state to report, although no event was ever recorded.
    storage->setStaticControl([] {
        InputControlEvent event;
        event.objectId = 2;
        event.fieldMask = sphyr_storage::kMaskGainDb;
        return event;
    }());
    // The streams' full states still go out.
    EXPECT_EQ(480u, storage->seek(480, collector()));
    EXPECT_EQ(480u, storage->getSamplePosition());
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(2u, events[0].objectId);
    EXPECT_EQ(1u, events[0].betweenEvents);

    auto buffer = hostBuffer<float>(3, 64, 7.0f);
    // As at the end of a finished master, the full 100 are returned and the position moves from
    // 480 to 580, though only the 56 elements from offset 8 on fit and are cleared.
    EXPECT_EQ(100u, storage->readData(8, 100, buffer.buffer, collector()));
    EXPECT_EQ(580u, storage->getSamplePosition());
    EXPECT_EQ(1u, events.size());
    for (std::uint64_t c = 0; c < 3; ++c)
        for (std::uint64_t i = 0; i < 64; ++i) ASSERT_EQ(i < 8 ? 7.0f : 0.0f, buffer.data[c][i]);
    EXPECT_FALSE(boost::filesystem::exists(path));
}

TEST_F(ReadingStorageTest, EventsBehindThePositionAreSkippedWithAWarning) {
    // writeSync walks the streams from their first events and leaves them
    // there; a read after it, at a position past such an event, finds it
    // behind the position.
    auto storage = sphyr_test::createRecordingStorage(sys, sphyr_test::makeHostDesc({}, {0}), dir.file("synced.wav"));
    const auto eventAt = [](std::uint64_t time, float x) {
        InputControlEvent event;
        event.time = time;
        event.fieldMask = sphyr_storage::kMaskX;
        event.state.x = x;
        return event;
    };
    auto samples = sphyr_test::testBlock(1, 1000, 0);
    ASSERT_EQ(1000u, storage->writeData(0, 1000, samples.buffer, {eventAt(0, 0.25f), eventAt(500, 0.75f)}));
    // Going back to 300 and writing 100 frames leaves the position at 400, between the events at 0
    // and 500.
    storage->seek(300, EventCallback());
    ASSERT_EQ(100u, storage->writeData(0, 100, samples.buffer, {}));
    storage->writeSync(nullptr, nullptr);
    ASSERT_EQ(400u, storage->getSamplePosition());

    auto buffer = hostBuffer<int>(1, 200, 7);
    // The read covers 400 to 599. The event at 0 is stale and is dropped with the warning, and the
    // one at 500 must still arrive; stopping at the stale event would lose it.
    EXPECT_EQ(200u, storage->readData(0, 200, buffer.buffer, collector()));
    EXPECT_TRUE(logged("found stale playback evnt", "AdmFileStorage", kLogWarning));
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(500u, events[0].time);
    EXPECT_FLOAT_EQ(0.75f, events[0].state.x);
}

}  // namespace
