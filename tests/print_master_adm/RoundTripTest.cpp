/*
 * Records small masters to disk, loads them again through a fresh description and a reading
 * storage, and compares the result with what was written. The fixture's record() drives the
 * writing side and returns the samples and events it sent, which serve as the expected values.
 * load() then rebuilds the description from the file alone, and open() turns it into a storage
 * that is sought first and read afterwards. Sample values and events are computed from track,
 * frame, time and object id, so a swapped track or a shifted block shows up as a mismatch.
 */
#include "print_master_adm/AdmFileStorage.h"
#include "print_master_adm/AdmFileStorageDesc.h"

#include "RecordingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace sphyr_storage;
using namespace sphyr_test;

namespace {

// Both the number of frames per write and the spacing of events, so event times are multiples of
// it.
constexpr std::uint64_t kBlock = 1024;
// What the description reports after loading a file whose frame rate code did not survive the
// trip.
constexpr std::uint32_t kUnknownFrameRate = 0xFFFFFFFFu;

// A full-state event with a position and gain that vary with time and object.
InputControlEvent movingEvent(std::uint64_t time, std::uint32_t objectId) {
    // The integer division gives one step per block. Time 2048 and object 10 give step 12, hence x
    // 0.644, y 0.852, z 0.6 and a gain of -12 dB.
    InputControlEvent event;
    event.time = time;
    event.objectId = objectId;
    event.fieldMask = kMaskFullState;
    const float step = static_cast<float>(time / kBlock + objectId);
    event.state.x = std::fmod(step * 0.137f, 1.0f);
    event.state.y = std::fmod(step * 0.071f, 1.0f);
    event.state.z = std::fmod(step * 0.05f, 1.0f);
    // Keeps the gain above -20 dB and at most 0 dB, so an ordinary event is never silent.
    event.state.gainDb = -std::fmod(step, 20.0f);
    return event;
}

// What record() sent to the storage, kept as the expected result. Samples stay in their 32-bit
// integer form even when the storage was given floats.
struct Master {
    std::vector<std::vector<std::int32_t>> samples;                  // by track
    std::map<std::uint32_t, std::vector<InputControlEvent>> events;  // by object id
};

class RoundTripTest : public RecordingTest {
protected:
    // Writes `frames` frames in blocks with one event per object and block,
    // then synchronises and destroys the storage.
    Master record(std::shared_ptr<sphyr_storage_master_desc> source, const std::string& path, std::uint64_t frames,
                  std::uint32_t bits, bool asFloat, const std::function<void(InputControlEvent&)>& adjust = {}) {
        Master master;
        std::vector<std::uint32_t> objectIds;
        for (std::uint32_t o = 0; o < source->getObjectCount(); ++o)
            objectIds.push_back(source->getObject(o)->inputChannelId);
        // One track per object plus one per bed channel. The samples are indexed by track, which
        // relies on the source using the track indices from 0 up without gaps, as makeHostDesc()
        // assigns them.
        std::uint32_t channels = source->getObjectCount();
        for (std::uint32_t b = 0; b < source->getBedCount(); ++b)
            channels += static_cast<std::uint32_t>(source->getBed(b)->channels.size());
        master.samples.assign(channels, {});

        auto storage = create(source, path);
        // The storage is armed before the first block. EXPECT is used throughout this method
        // because the fatal ASSERT macros need a function that returns void.
        EXPECT_TRUE(storage->setArmed(true));
        for (std::uint64_t done = 0; done < frames;) {
            // The last block may be short: 3172 frames are written as 1024, 1024, 1024 and 100,
            // which gives four events per object, the last at 3072.
            const std::uint64_t n = std::min(kBlock, frames - done);
            // Passing done as the first frame lets the sample pattern run on across blocks instead
            // of restarting in each one.
            auto ints = testBlock(channels, n, done, bits);
            std::vector<InputControlEvent> events;
            for (std::uint32_t id : objectIds) {
                events.push_back(movingEvent(done, id));
                // The adjustment comes before the copy into master, so the expected events include
                // it.
                if (adjust) adjust(events.back());
                master.events[id].push_back(events.back());
            }
            if (asFloat) {
                SampleBlock<float> floats(channels, n);
                // Dividing by 2^31 maps the integers to -1 up to just below 1. This is exact for
                // samples of up to 24 significant bits, which is what a float can hold; 32-bit
                // samples would be rounded.
                for (std::uint32_t c = 0; c < channels; ++c)
                    for (std::uint64_t f = 0; f < n; ++f)
                        floats.data[c][f] = static_cast<float>(ints.data[c][f]) / 2147483648.0f;
                EXPECT_EQ(storage->writeData(0, n, floats.buffer, events), n);
            } else {
                EXPECT_EQ(storage->writeData(0, n, ints.buffer, events), n);
            }
            for (std::uint32_t c = 0; c < channels; ++c)
                master.samples[c].insert(master.samples[c].end(), ints.data[c].begin(), ints.data[c].end());
            done += n;
        }
        // Comes after the last block and before the storage goes out of scope, so the caller can
        // load the file as soon as this method returns.
        storage->writeSync(nullptr, nullptr);
        return master;
    }

    // Starts from an empty description on each call, so nothing from the recorded source can leak
    // into the comparison.
    std::shared_ptr<AdmFileStorageDesc> load(const std::string& path) {
        auto desc = AdmFileStorageDesc::createDescription(sys);
        desc->load(FileSystem::Path(path), nullptr, nullptr);
        return desc;
    }

    std::shared_ptr<PrintmasterStorage> open(std::shared_ptr<AdmFileStorageDesc> desc) {
        return openReadingStorage(sys, std::move(desc));
    }
};

// Ten tracks in all: input channels 20 and 21 on tracks 0 and 1, channels 1 to 6 on tracks 2 to 7,
// and the objects on tracks 8 and 9.
TEST_F(RoundTripTest, GivesBackLayoutSamplesAndEvents) {
    struct Case {
        std::uint32_t format;
        std::uint32_t bits;
        bool asFloat;
    };
    // The bit count limits the test samples to what each format is expected to hold, which is why
    // they can be compared for exact equality below. The float case uses 24 bits for the same
    // reason.
    for (const Case c : {Case{1, 24, true}, Case{2, 16, false}, Case{3, 24, false}, Case{4, 32, false}}) {
        SCOPED_TRACE(c.format);
        // The second bed's channels come first in input channel order.
        auto source = makeHostDesc({{20, {0, 1}}, {1, {0, 1, 2, 3, 4, 5}}}, {10, 11});
        source->setSampleFormat(c.format);
        const std::string path = dir.file("trip" + std::to_string(c.format) + ".wav");
        const std::uint64_t frames = 3 * kBlock + 100;
        const Master written = record(source, path, frames, c.bits, c.asFloat);

        auto desc = load(path);
        EXPECT_EQ(desc->getLength(), frames);
        EXPECT_EQ(desc->getSampleFormat(), c.format);
        ASSERT_EQ(desc->getBedCount(), 2u);
        ASSERT_EQ(desc->getObjectCount(), 2u);
        // Beds come back ordered by input channel, so the one written second is now first. Its
        // track indices still start at 2, because only the order of the beds changes and not the
        // place of their audio.
        const PrintmasterStorageDesc::Bed* first = desc->getBed(0);
        ASSERT_EQ(first->channels.size(), 6u);
        EXPECT_EQ(first->name, "Bed 1");
        for (std::uint32_t j = 0; j < 6; ++j) {
            EXPECT_EQ(first->channels[j]->inputChannelId, 1 + j);
            EXPECT_EQ(first->channels[j]->bedChannelId, j);
            EXPECT_EQ(first->channels[j]->trackIndex, 2 + j);
        }
        const PrintmasterStorageDesc::Bed* second = desc->getBed(1);
        ASSERT_EQ(second->channels.size(), 2u);
        EXPECT_EQ(second->channels[1]->inputChannelId, 21u);
        EXPECT_EQ(second->channels[1]->trackIndex, 1u);
        EXPECT_EQ(desc->getObject(0)->inputChannelId, 10u);
        EXPECT_EQ(desc->getObject(0)->trackIndex, 8u);
        EXPECT_EQ(desc->getObject(1)->inputChannelId, 11u);
        EXPECT_EQ(desc->getObject(1)->name, "Object 11");

        auto storage = open(desc);
        std::vector<InputControlEvent> atSeek;
        // The seek reports the events in force at the start, and these are kept apart from those
        // that the read delivers.
        storage->seek(0, [&](const InputControlEvent& e) { atSeek.push_back(e); });
        SampleBlock<std::int32_t> ints(10, frames);
        SampleBlock<float> floats(10, frames);
        std::map<std::uint32_t, std::vector<InputControlEvent>> read;
        const auto collect = [&](const InputControlEvent& e) { read[e.objectId].push_back(e); };
        if (c.asFloat) {
            EXPECT_EQ(storage->readData(0, frames, floats.buffer, collect), frames);
            // Reverses the scaling by 2^31 used in record(), again without rounding for 24-bit
            // samples.
            for (std::uint32_t ch = 0; ch < 10; ++ch)
                for (std::uint64_t f = 0; f < frames; ++f)
                    ints.data[ch][f] = static_cast<std::int32_t>(floats.data[ch][f] * 2147483648.0f);
        } else {
            EXPECT_EQ(storage->readData(0, frames, ints.buffer, collect), frames);
        }
        EXPECT_EQ(ints.data, written.samples);

        for (std::uint32_t id : {10u, 11u}) {
            SCOPED_TRACE(id);
            // The event at time 0 is added only if the read did not deliver it too, so the
            // comparison holds either way and never counts it twice.
            std::vector<InputControlEvent> events = read[id];
            // The event at 0 comes with the seek; later ones with the block.
            for (const InputControlEvent& e : atSeek)
                if (e.objectId == id && (events.empty() || events.front().time != 0))
                    events.insert(events.begin(), e);
            const std::vector<InputControlEvent>& expected = written.events.at(id);
            // Fatal on a mismatch, since the loop below indexes both lists with the same counter.
            ASSERT_EQ(events.size(), expected.size());
            for (std::size_t i = 0; i < events.size(); ++i) {
                EXPECT_EQ(events[i].time, expected[i].time);
                // Extra mask bits are tolerated; the full-state bits must all be set.
                EXPECT_EQ(events[i].fieldMask & kMaskFullState, kMaskFullState);
                EXPECT_NEAR(events[i].state.x, expected[i].state.x, 1e-6);
                EXPECT_NEAR(events[i].state.y, expected[i].state.y, 1e-6);
                EXPECT_NEAR(events[i].state.z, expected[i].state.z, 1e-6);
                EXPECT_NEAR(events[i].state.gainDb, expected[i].state.gainDb, 1e-4);
            }
        }
        // A storage opened for reading must refuse both sample types, the sync and arming with
        // this exact exception type, as throwsFileIo() returns false for others. Disarming stays
        // allowed.
        EXPECT_TRUE(throwsFileIo([&] { storage->writeData(0, 1, ints.buffer, {}); }));
        EXPECT_TRUE(throwsFileIo([&] { storage->writeData(0, 1, floats.buffer, {}); }));
        EXPECT_TRUE(throwsFileIo([&] { storage->writeSync(nullptr, nullptr); }));
        EXPECT_TRUE(throwsFileIo([&] { storage->setArmed(true); }));
        EXPECT_NO_THROW(storage->setArmed(false));
    }
}

TEST_F(RoundTripTest, MutedEventsComeBackAsPositionZeroAndGainZero) {
    const std::string path = dir.file("muted.wav");
    // Two blocks give the object an event at 0 and one at 1024, and only the second is muted.
    record(makeHostDesc({}, {3}), path, 2 * kBlock, 24, false, [](InputControlEvent& e) {
        if (e.time == kBlock) e.state.active = 0;
    });
    auto storage = open(load(path));
    storage->seek(0, EventCallback());
    std::vector<InputControlEvent> events;
    SampleBlock<std::int32_t> block(1, 2 * kBlock);
    storage->readData(0, 2 * kBlock, block.buffer, [&](const InputControlEvent& e) { events.push_back(e); });
    const InputControlEvent* muted = nullptr;
    // The pointer stays valid because the list no longer grows after the read.
    for (const InputControlEvent& e : events)
        if (e.time == kBlock) muted = &e;
    ASSERT_TRUE(muted);
    // Block position 0 is the host's centre; gain 0 at importance 0 switches the object off.
    EXPECT_EQ(muted->state.active, 0);
    // The event was written with step 4, so x 0.548, y 0.284 and z 0.2. Muting discards that
    // position, and these fixed values come back instead.
    EXPECT_FLOAT_EQ(muted->state.x, 0.5f);
    EXPECT_FLOAT_EQ(muted->state.y, 0.5f);
    EXPECT_FLOAT_EQ(muted->state.z, 0.0f);
    // A linear gain of 0 is minus infinity in decibels.
    EXPECT_TRUE(std::isinf(muted->state.gainDb) && muted->state.gainDb < 0) << muted->state.gainDb;
}

TEST_F(RoundTripTest, FrameRatesAndFirstActionTimes) {
    struct Case {
        std::uint32_t frameRate;
        double start;
        double firstAction;
        std::uint32_t frameRateBack;
        double firstActionBack;
    };
    std::vector<Case> cases;
    // Codes 0 to 5 come back unchanged, while 6 to 12 are expected to load as unknown.
    for (std::uint32_t code = 0; code <= 12; ++code)
        cases.push_back({code, 10.0, 12.5, code <= 5 ? code : kUnknownFrameRate, 12.5});
    // A first action before the start is raised to the start, so 4.0 becomes 10.0, but the
    // negative value in the next case passes through unchanged.
    cases.push_back({1, 10.0, 4.0, 1, 10.0});
    cases.push_back({1, 10.0, -1.0, 1, -1.0});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameRate << " " << c.firstAction);
        auto source = makeHostDesc({}, {0});
        source->setFrameRate(c.frameRate);
        source->setStartTime(c.start);
        source->setFirstActionTime(c.firstAction);
        // The cases share one path, so each load must see the newest recording.
        const std::string path = dir.file("rate.wav");
        record(source, path, 10, 24, false);
        auto desc = load(path);
        EXPECT_EQ(desc->getFrameRate(), c.frameRateBack);
        EXPECT_NEAR(desc->getFirstActionTime(), c.firstActionBack, 1e-5);
        EXPECT_NEAR(desc->getStartTime(), c.start, 1e-5);
    }
}

TEST_F(RoundTripTest, HeadphoneSettingsSurvive) {
    struct Case {
        std::int32_t headTrack;
        std::int32_t binaural;
    };
    // All six combinations of the two head tracking and three binaural values.
    std::vector<Case> cases;
    for (std::int32_t h : {0, 1})
        for (std::int32_t b : {0, 1, 2}) cases.push_back({h, b});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.headTrack << " " << c.binaural);
        const std::string path = dir.file("phones.wav");
        record(makeHostDesc({}, {4}), path, 10, 24, false, [&](InputControlEvent& e) {
            e.state.headTrackMode = c.headTrack;
            e.state.binauralRenderMode = c.binaural;
        });
        auto storage = open(load(path));
        std::vector<InputControlEvent> events;
        storage->seek(0, [&](const InputControlEvent& e) { events.push_back(e); });
        // Ten frames fit in one block, so there is a single event, at time 0, and the seek alone
        // delivers it.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].state.headTrackMode, c.headTrack);
        EXPECT_EQ(events[0].state.binauralRenderMode, c.binaural);
    }
}

}  // namespace
