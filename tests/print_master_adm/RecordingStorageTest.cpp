/*
 * Drives the ADM recording storage as a host would: build a description with makeHostDesc, hand it
 * to create(), then arm, seek and write, and compare the results with the log, the counters and
 * the samples read back from disk. The constructor validates and numbers the layout and makes the
 * parent directory, but the WAVE file itself appears only on arming or on the first write.
 * Failures are compared by the exception name from thrownBy together with the logged text. Tests
 * that read the samples back release the storage first. Expected samples come from testSample, so
 * a frame's value follows from its channel and frame number alone.
 */
#include "print_master_adm/AdmFileStorage.h"

#include "RecordingTestSupport.h"

#include <boost/exception/get_error_info.hpp>
#include <boost/filesystem.hpp>
#include <boost/throw_exception.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace sphyr_storage;
using namespace sphyr_test;

namespace {

constexpr const char* kLogger = "AdmFileStorage";

using Mutation = std::function<void(sphyr_storage_master_desc&)>;

// The name of the storage exception f throws; "none" when it returns.
std::string thrownBy(const std::function<void()>& f) {
    // Handlers are tried from top to bottom, so an exception that also matches an earlier type is
    // reported under the earlier name. Keep that in mind when adding or moving one.
    try {
        f();
    } catch (const PrintmasterStorage::FileIoException&) {
        return "FileIo";
    } catch (const PrintmasterStorage::InvalidVersionException&) {
        return "InvalidVersion";
    } catch (const PrintmasterStorage::InvalidSampleFormatException&) {
        return "InvalidSampleFormat";
    } catch (const PrintmasterStorage::RuntimeException&) {
        return "Runtime";
    } catch (const PrintmasterStorage::InvalidPunchPointException&) {
        return "InvalidPunchPoint";
    } catch (...) {
        return "other";
    }
    return "none";
}

// TEST_F takes the suite name from the fixture class. The host context, the temporary directory
// and create() are inherited from RecordingTest.
class RecordingStorageTest : public RecordingTest {};

// Tells apart three numberings that coincide in a simple layout: the running number behind a track
// UID, the input channel id behind an audio object id, and the track index that orders the file's
// channels.
TEST_F(RecordingStorageTest, NumbersTracksAndObjectsAndCopiesTheHostDescription) {
    // Bed 0 gets input channels 4 and 5, bed 1 gets 6 to 8, and the objects use 0 and 20. Their
    // track indices start out as 0 to 6 in that order.
    auto source = makeHostDesc({{4, {0, 1}}, {6, {2, 3, 4}}}, {0, 20});
    // Track indices differ from the running numbers.
    source->getBed(0)->channels[0]->trackIndex = 6;
    // Completes a swap with the first bed channel, so the indices still cover 0 to 6 once each and
    // the layout stays valid.
    source->getObject(1)->trackIndex = 0;
    source->setFrameRate(3);
    source->setFirstActionTime(12.5);
    source->setStartTime(10.0);
    source->setSampleRate(96000.0);
    source->setSampleFormat(4);
    source->setLength(12345);
    const std::string path = dir.file("mix.wav");
    auto storage = create(source, path);
    // Drops the test's own reference, so the checks below cannot depend on the caller keeping its
    // description.
    source.reset();

    auto desc = descOf(*storage);
    ASSERT_TRUE(desc);
    ASSERT_EQ(desc->getBedCount(), 2u);
    ASSERT_EQ(desc->getObjectCount(), 2u);
    // UIDs count from 1 through the bed channels and then the objects, whatever the track index.
    // Bed 0 takes 1 and 2, bed 1 takes 3 to 5, and the objects take 6 and 7.
    EXPECT_EQ(desc->admBed(0).channel(0).audioTrackUid, "ATU_00000001");
    EXPECT_EQ(desc->admBed(0).channel(1).audioTrackUid, "ATU_00000002");
    EXPECT_EQ(desc->admBed(1).channel(2).audioTrackUid, "ATU_00000005");
    EXPECT_EQ(desc->admObject(0).audioTrackUid, "ATU_00000006");
    EXPECT_EQ(desc->admObject(1).audioTrackUid, "ATU_00000007");
    // The hexadecimal part is 0x1001 plus the input channel id, and a bed uses the id of its first
    // channel: 4 gives 1005, 6 gives 1007, and object id 20 (0x14) gives 1015.
    EXPECT_EQ(desc->admBed(0).audioObjectId, "AO_1005");
    EXPECT_EQ(desc->admBed(1).audioObjectId, "AO_1007");
    EXPECT_EQ(desc->admObject(0).audioObjectId, "AO_1001");
    EXPECT_EQ(desc->admObject(1).audioObjectId, "AO_1015");
    EXPECT_EQ(desc->admBed(1).channel(1).bedChannelId, 3u);
    EXPECT_EQ(desc->admBed(1).channel(1).inputChannelId, 7u);
    EXPECT_EQ(desc->admBed(0).channel(0).trackIndex, 6u);
    EXPECT_EQ(desc->admBed(1).name, "Bed 1");
    EXPECT_EQ(desc->admBed(1).contentName, "Content 1");
    EXPECT_EQ(desc->admObject(1).name, "Object 20");

    EXPECT_EQ(desc->getFrameRate(), 3u);
    EXPECT_DOUBLE_EQ(desc->getFirstActionTime(), 12.5);
    EXPECT_DOUBLE_EQ(desc->getStartTime(), 10.0);
    EXPECT_DOUBLE_EQ(desc->getSampleRate(), 96000.0);
    EXPECT_EQ(desc->getSampleFormat(), 4u);
    // The source said 12345, but a new recording holds no samples yet, so the length is not taken
    // over.
    EXPECT_EQ(desc->getLength(), 0u);
    EXPECT_EQ(desc->getFilePath(), path);
    ASSERT_EQ(desc->getFileNameCount(), 1u);
    EXPECT_EQ(desc->getFileName(0), path);

    std::vector<std::string> uids;
    // Here the order is by track index. The swap puts the last object's UID 7 on track 0 and the
    // first bed channel's UID 1 on track 6.
    storage->collectTrackUids(uids);
    EXPECT_EQ(uids, (std::vector<std::string>{"ATU_00000007", "ATU_00000002", "ATU_00000003", "ATU_00000004",
                                              "ATU_00000005", "ATU_00000006", "ATU_00000001"}));
    EXPECT_TRUE(logged("recording constructor", kLogger, kLogDetail));
    // Construction alone must leave the target path untouched.
    EXPECT_FALSE(boost::filesystem::exists(path));
}

// Fixes the order of the constructor's checks as well as their limits. Cases named "before" break
// two rules at once, and the expected exception or message shows which one is tested first.
TEST_F(RecordingStorageTest, ConstructorChecksInOrder) {
    struct Case {
        const char* name;
        Mutation mutate;
        PrintmasterStorage::AccessMode mode;
        const char* thrown;
        const char* message;  // logged at level 2; empty for none expected
        // Whether the parent directory exists afterwards. Only the access mode check comes before
        // the directory is made, so later refusals leave it behind.
        bool directoryMade;
    };
    const auto version = [](std::uint32_t patch) {
        Version v;
        v.patch = patch;
        return v;
    };
    // The returned function runs after this call has ended, so it captures both numbers by value.
    const auto retrack = [](std::uint32_t object, std::uint32_t track) {
        return [=](sphyr_storage_master_desc& d) { d.getObject(static_cast<int>(object))->trackIndex = track; };
    };
    const Case cases[] = {
        {"read-only access",
         [](sphyr_storage_master_desc& d) {
             // A version that is refused in write-only mode. Getting FileIo here proves that the
             // access mode is looked at first.
             d.setVersion(Version{0, 0, 1});
         },
         PrintmasterStorage::kReadOnly, "FileIo",
         "Unsupported access mode for ADM master creation: write-only mode expected.", false},
        {"version before format",
         [&](sphyr_storage_master_desc& d) {
             d.setVersion(version(1));
             d.setSampleFormat(5);
         },
         PrintmasterStorage::kWriteOnly, "InvalidVersion", "Invalid version requested: 0.0.1", true},
        {"sample format 0", [](sphyr_storage_master_desc& d) { d.setSampleFormat(0); },
         PrintmasterStorage::kWriteOnly, "InvalidSampleFormat", "Unsupported sample format requested", true},
        {"sample format 5 before an empty bed",
         [](sphyr_storage_master_desc& d) {
             d.setSampleFormat(5);
             d.addBed("Empty", "");
         },
         PrintmasterStorage::kWriteOnly, "InvalidSampleFormat", "Unsupported sample format requested", true},
        {"empty bed before bad tracks",
         [&](sphyr_storage_master_desc& d) {
             d.addBed("Empty", "");
             retrack(0, 9)(d);
         },
         PrintmasterStorage::kWriteOnly, "Runtime", "Cannot add bed that defines no channels", true},
        {"track index out of range before duplicate ids",
         [&](sphyr_storage_master_desc& d) {
             // Objects follow the two bed channels, so object 0 normally has track 2. With four
             // tracks the highest valid index is 3, which makes 4 the first value out of range.
             retrack(0, 4)(d);
             // Collides with the bed's first input channel, a second error that must not be the
             // one reported.
             d.getObject(1)->inputChannelId = 1;
         },
         PrintmasterStorage::kWriteOnly, "Runtime",
         "Invalid track index 4: the 4 tracks must be numbered 0 to channel count - 1, each once", true},
        {"track index twice", retrack(1, 2), PrintmasterStorage::kWriteOnly, "Runtime", "", true},
        {"duplicate input channel id before a large id",
         [](sphyr_storage_master_desc& d) {
             // Id 1 already belongs to the bed, whose range is 1 to 2, so duplicates are looked
             // for across beds and objects together.
             d.getObject(0)->inputChannelId = 1;
             d.getObject(1)->inputChannelId = 0x0FFF;
         },
         PrintmasterStorage::kWriteOnly, "Runtime", "Duplicate input channel id 1", true},
        {"input channel id above 0x0FFE",
         [](sphyr_storage_master_desc& d) { d.getObject(1)->inputChannelId = 0x0FFF; },
         PrintmasterStorage::kWriteOnly, "Runtime", "", true},
        {"input channel id 0x0FFE", [](sphyr_storage_master_desc& d) { d.getObject(1)->inputChannelId = 0x0FFE; },
         PrintmasterStorage::kWriteOnly, "none", "", true},
        {"bed ids not consecutive before a bad bed channel id",
         [](sphyr_storage_master_desc& d) {
             // The bed starts at input channel 1, so its second channel must be 1 + 1 = 2.
             d.getBed(0)->channels[1]->inputChannelId = 5;
             d.getBed(0)->channels[0]->bedChannelId = 19;
         },
         PrintmasterStorage::kWriteOnly, "Runtime",
         "Bed 0 channel 1 has input channel id 5, expected 2: bed channels must have consecutive input channel ids",
         true},
        {"bed channel id 19", [](sphyr_storage_master_desc& d) { d.getBed(0)->channels[1]->bedChannelId = 19; },
         PrintmasterStorage::kWriteOnly, "Runtime", "", true},
        {"bed channel id 18", [](sphyr_storage_master_desc& d) { d.getBed(0)->channels[1]->bedChannelId = 18; },
         PrintmasterStorage::kWriteOnly, "none", "", true},
        {"negative start before a bad rate",
         [](sphyr_storage_master_desc& d) {
             d.setStartTime(-0.5);
             d.setSampleRate(44100.5);
         },
         PrintmasterStorage::kWriteOnly, "Runtime", "Start of program is negative", true},
        {"fractional rate", [](sphyr_storage_master_desc& d) { d.setSampleRate(44100.5); },
         PrintmasterStorage::kWriteOnly, "Runtime", "", true},
        {"zero rate", [](sphyr_storage_master_desc& d) { d.setSampleRate(0.0); }, PrintmasterStorage::kWriteOnly,
         "Runtime", "", true},
        {"byte rate past 32 bits",
         [](sphyr_storage_master_desc& d) {
             d.setSampleFormat(4);
             // The rate itself fits in 32 bits, but four tracks of 4 bytes each make 300000000 *
             // 16 = 4800000000 bytes per second, above the limit of 4294967295.
             d.setSampleRate(300000000.0);
         },
         PrintmasterStorage::kWriteOnly, "Runtime", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Errors are counted per case below, so messages from the previous case must go.
        messages.clear();
        // Bed of input channels 1 and 2, objects 0 and 3; tracks 0 to 3.
        auto source = makeHostDesc({{1, {0, 1}}}, {0, 3});
        c.mutate(*source);
        // The element's index gives each case a directory of its own. A shared one would already
        // exist after an earlier case and spoil the directoryMade check.
        const std::string directory = dir.file(std::string("d_") + std::to_string(&c - cases));
        const std::string path = directory + "/sub/mix.wav";
        EXPECT_EQ(thrownBy([&] { create(source, path, c.mode); }), c.thrown);
        if (*c.message) {
            EXPECT_TRUE(logged(c.message, kLogger, kLogError));
        }
        // A refusal must log exactly one error, which also shows that checking stops at the first
        // broken rule. An accepted description must log none.
        int errors = 0;
        for (const LoggedMessage& m : messages) errors += m.level == kLogError;
        EXPECT_EQ(errors, std::string(c.thrown) == "none" ? 0 : 1);
        EXPECT_EQ(boost::filesystem::is_directory(directory + "/sub"), c.directoryMade);
        EXPECT_FALSE(boost::filesystem::exists(path));
    }
}

// Covers limits and overlaps of the whole layout, each refused with a RuntimeException at
// construction.
TEST_F(RecordingStorageTest, RefusesLayoutsThatCannotBeReadBack) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<sphyr_storage_master_desc>()> make;
    };
    const Case cases[] = {
        {"no channels", [] { return makeHostDesc({}, {}); }},
        {"2049 channels",
         [] {
             std::vector<std::uint32_t> ids;
             // One channel more than the accepted maximum, which the end of this test tries with
             // 2048.
             for (std::uint32_t i = 0; i < 2049; ++i) ids.push_back(i);
             return makeHostDesc({}, ids);
         }},
        {"object id inside a bed's range",
         [] {
             // The bed occupies input channels 0 to 2, so an object with id 2 shares its last
             // channel.
             return makeHostDesc({{0, {0, 1, 2}}}, {2});
         }},
        {"bed over another bed",
         [] {
             // The ranges 0 to 1 and 1 to 2 overlap at input channel 1, although the beds start at
             // different ids.
             return makeHostDesc({{0, {0, 1}}, {1, {0, 1}}}, {});
         }},
        {"track index skipped",
         [] {
             auto d = makeHostDesc({}, {0, 1});
             // Indices 0 and 2 are distinct, but two tracks must use 0 and 1.
             d->getObject(1)->trackIndex = 2;
             return d;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownBy([&] { create(c.make(), dir.file("refused.wav")); }), "Runtime");
    }
    EXPECT_EQ(thrownBy([&] { create(nullptr, dir.file("none.wav")); }), "Runtime");
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < 2048; ++i) ids.push_back(i);
    EXPECT_EQ(thrownBy([&] { create(makeHostDesc({}, ids), dir.file("largest.wav")); }), "none");
}

TEST_F(RecordingStorageTest, ArmingCreatesTheFileOnceAndChecksTheStart) {
    auto source = makeHostDesc({{1, {0, 1}}}, {0});
    const std::string path = dir.file("armed.wav");
    auto storage = create(source, path);
    // Disarming before there is a file returns false and creates nothing. Once the file exists,
    // the same call returns true, as seen below.
    EXPECT_FALSE(storage->setArmed(false));
    EXPECT_FALSE(boost::filesystem::exists(path));
    EXPECT_EQ(storage->getEventCount(), 0u);

    EXPECT_TRUE(storage->setArmed(true));
    EXPECT_TRUE(boost::filesystem::exists(path));
    EXPECT_TRUE(storage->setArmed(true));
    EXPECT_TRUE(storage->setArmed(false));

    SampleBlock<std::int32_t> block(3, 10);
    // Writing still works after disarming. The block has three channels for the two bed channels
    // and one object.
    EXPECT_EQ(storage->writeData(0, 10, block.buffer, {}), 10u);
    // Releases the storage so that the finished file can be opened for reading.
    storage.reset();
    EXPECT_EQ(readAllFrames(sys, path)[0].size(), 10u);

    auto late = makeHostDesc({{1, {0, 1}}}, {0});
    // 86400 seconds is exactly 24 hours, the first start time that has no timecode. The
    // constructor accepts it, and the error comes only on arming.
    late->setStartTime(86400.0);
    auto lateStorage = create(late, dir.file("late.wav"));
    EXPECT_EQ(thrownBy([&] { lateStorage->setArmed(true); }), "FileIo");
    EXPECT_TRUE(logged("Start of program is invalid: Timecode value is past 24 hours boundary.", kLogger, kLogError));
    // Arming again must fail in the same way, so the first failure has not left the storage
    // looking armed. This time the exception itself is caught, to look for the source line that
    // Boost attaches when throwing.
    try {
        lateStorage->setArmed(true);
        ADD_FAILURE() << "armed a master that starts at 24 hours";
    } catch (const PrintmasterStorage::FileIoException& e) {
        EXPECT_NE(boost::get_error_info<boost::throw_line>(e), nullptr) << "thrown with its location";
    }
    EXPECT_FALSE(boost::filesystem::exists(dir.file("late.wav")));
}

TEST_F(RecordingStorageTest, FailingToCreateTheFileIsAFileIoError) {
    const std::string blocker = dir.file("file");
    // The temporary stream is closed at the end of this statement, which leaves a regular file
    // where a directory is needed.
    std::ofstream(blocker) << "x";
    // The directory part is a file, so neither directory nor file can be made.
    EXPECT_EQ(thrownBy([&] { create(makeHostDesc({}, {0}), blocker + "/mix.wav"); }), "FileIo");
    EXPECT_TRUE(logged("Cannot create directory for " + blocker + "/mix.wav", kLogger, kLogError));

    auto storage = create(makeHostDesc({}, {0}), dir.file("missing.wav"));
    // Made after the constructor has succeeded, so the path is blocked only when arming tries to
    // open it.
    boost::filesystem::create_directory(dir.file("missing.wav"));
    EXPECT_EQ(thrownBy([&] { storage->setArmed(true); }), "FileIo");
    EXPECT_TRUE(logged("Failed to create RIFF file: " + dir.file("missing.wav"), kLogger, kLogError));
}

TEST_F(RecordingStorageTest, WriteDataCreatesTheFileAndKeepsEventsWithoutArming) {
    const std::string path = dir.file("lazy.wav");
    auto storage = create(makeHostDesc({{1, {0, 1}}}, {7}), path);
    auto block = testBlock(3, 100, 0);
    // Input channel 7 is the object and 1 is the first bed channel. Both events must be kept even
    // though setArmed was never called.
    const std::vector<InputControlEvent> events = {eventAt(10, 7, 0.25f), eventAt(20, 1, 0.75f)};
    EXPECT_EQ(storage->writeData(0, 100, block.buffer, events), 100u);
    EXPECT_TRUE(boost::filesystem::exists(path));
    EXPECT_EQ(storage->getEventCount(), 2u);
    // Its samples continue at frame 100, so the loop at the end can check both writes with one
    // formula.
    auto second = testBlock(3, 50, 100);
    EXPECT_EQ(storage->writeData(0, 50, second.buffer, {}), 50u);
    EXPECT_EQ(storage->getSamplePosition(), 150u);
    EXPECT_EQ(storage->getSampleCount(), 150u);
    EXPECT_TRUE(
        logged("end of write: samplePosition = 150 samplesWritten = 50 sampleCount = 150", kLogger, kLogDetail));
    storage.reset();

    const auto frames = readAllFrames(sys, path);
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_EQ(frames[0].size(), 150u);
    for (std::uint64_t c = 0; c < 3; ++c)
        for (std::uint64_t f = 0; f < 150; ++f) ASSERT_EQ(frames[c][f], testSample(c, f)) << c << " " << f;
}

TEST_F(RecordingStorageTest, WriteDataIsBoundedByTheCallersBuffer) {
    auto storage = create(makeHostDesc({}, {0, 1}), dir.file("bounded.wav"));
    auto block = testBlock(2, 40, 0);
    // The second argument is a request, not a promise: 100 frames are asked for, the buffer has
    // 40, and 40 are written. From offset 30 only 10 remain, and a request for 5 is met in full,
    // which gives 55.
    EXPECT_EQ(storage->writeData(0, 100, block.buffer, {}), 40u);
    EXPECT_EQ(storage->writeData(30, 100, block.buffer, {}), 10u);
    EXPECT_EQ(storage->writeData(30, 5, block.buffer, {}), 5u);
    EXPECT_EQ(storage->getSampleCount(), 55u);

    // An offset equal to the buffer's frame count leaves nothing to read and is an error, not a
    // write of zero frames.
    EXPECT_EQ(thrownBy([&] { storage->writeData(40, 1, block.buffer, {}); }), "Runtime");
    auto narrow = testBlock(1, 40, 0);
    EXPECT_EQ(thrownBy([&] { storage->writeData(0, 1, narrow.buffer, {}); }), "Runtime");
    // Has plausible counts but is given no channel pointers, so the counts alone must not be
    // enough.
    MultiChannelBuffer<float> empty;
    empty.channelCount = 2;
    empty.frameCount = 10;
    EXPECT_EQ(thrownBy([&] { storage->writeData(0, 1, empty, {}); }), "Runtime");
    // The three refused writes must leave both counters as they were.
    EXPECT_EQ(storage->getSampleCount(), 55u);
    EXPECT_EQ(storage->getSamplePosition(), 55u);
}

// Samples carry no more significant bits than the format keeps, so an exact comparison is possible
// without rounding tolerance.
TEST_F(RecordingStorageTest, WritesFloatAndIntegerSamplesExactly) {
    struct Case {
        std::uint32_t format;
        std::uint32_t bits;
        bool useFloat;
    };
    for (const Case c : {Case{1, 24, true}, Case{2, 16, false}, Case{3, 24, false}, Case{4, 32, false}}) {
        SCOPED_TRACE(c.format);
        auto source = makeHostDesc({}, {0, 1});
        source->setSampleFormat(c.format);
        const std::string path = dir.file("format" + std::to_string(c.format) + ".wav");
        auto storage = create(source, path);
        auto ints = testBlock(2, 64, 0, c.bits);
        if (c.useFloat) {
            SampleBlock<float> floats(2, 64);
            // Dividing by 2^31 maps the integers to -1 up to just below 1. A float holds 24
            // significant bits and the divisor is a power of two, so nothing is lost on the way.
            for (int ch = 0; ch < 2; ++ch)
                for (int f = 0; f < 64; ++f)
                    floats.data[ch][f] = static_cast<float>(ints.data[ch][f]) / 2147483648.0f;
            EXPECT_EQ(storage->writeData(0, 64, floats.buffer, {}), 64u);
        } else {
            EXPECT_EQ(storage->writeData(0, 64, ints.buffer, {}), 64u);
        }
        storage.reset();
        EXPECT_EQ(readAllFrames(sys, path), ints.data);
    }
}

TEST_F(RecordingStorageTest, PunchInReplacesSamplesAndEventsOfTheWrittenFrame) {
    const std::string path = dir.file("punch.wav");
    auto storage = create(makeHostDesc({}, {5}), path);
    ASSERT_TRUE(storage->setArmed(true));
    auto first = testBlock(1, 100, 0);
    storage->writeData(0, 100, first.buffer, {eventAt(0, 5, 0.1f), eventAt(30, 5, 0.2f), eventAt(60, 5, 0.3f)});
    // The next write covers frames 20 to 49, inside the existing 100. The old event at 30 falls in
    // that span and is replaced, while the sample count stays at 100.
    storage->seek(20, EventCallback());
    auto second = testBlock(1, 30, 1000);
    // Event times are absolute sample positions, so 25 is the sixth frame of this block and not an
    // offset into it.
    storage->writeData(0, 30, second.buffer, {eventAt(25, 5, 0.9f)});
    EXPECT_EQ(storage->getSamplePosition(), 50u);
    EXPECT_EQ(storage->getSampleCount(), 100u);
    // 0, the punched-in 25, the restored state at 50 and the untouched 60.
    EXPECT_EQ(storage->getEventCount(), 4u);
    storage.reset();

    const auto frames = readAllFrames(sys, path);
    ASSERT_EQ(frames[0].size(), 100u);
    for (std::uint64_t f = 0; f < 100; ++f) {
        const std::int32_t expected = f >= 20 && f < 50 ? testSample(0, 1000 + f - 20) : testSample(0, f);
        ASSERT_EQ(frames[0][f], expected) << f;
    }
}

TEST_F(RecordingStorageTest, RefusesFramesPastTwentyFourHoursOfProgramme) {
    auto source = makeHostDesc({}, {0});
    source->setSampleRate(1000.0);
    // A tenth of a second remains before 24 hours, which is 100 frames at 1000 Hz. The end must
    // stay below the boundary, so 99 frames pass and the hundredth is refused.
    source->setStartTime(86399.9);
    auto storage = create(source, dir.file("day.wav"));
    auto block = testBlock(1, 200, 0);
    EXPECT_EQ(storage->writeData(0, 99, block.buffer, {}), 99u);
    EXPECT_EQ(thrownBy([&] { storage->writeData(0, 1, block.buffer, {}); }), "FileIo");
    // The refused frame must not move the position or the count.
    EXPECT_EQ(storage->getSampleCount(), 99u);
    EXPECT_EQ(storage->getSamplePosition(), 99u);
    // Rewriting inside the master is still allowed.
    storage->seek(0, EventCallback());
    EXPECT_EQ(storage->writeData(0, 99, block.buffer, {}), 99u);
}

// Repeats the 24 hour limit at positions where adding the frame count or the start time would wrap
// around in 64 bits. A wrapped sum is small and would seem to be within the day.
TEST_F(RecordingStorageTest, RefusesFramesPastTwentyFourHoursAtEveryPosition) {
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        double start;
        std::uint64_t position;
    };
    // Each case writes 100 frames at 1000 Hz, so 24 hours are 86400000 samples. From kLast - 99
    // the end is 2^64, which wraps to 0, and from kLast - 4 it wraps to 95. In the last case the
    // end still fits, but adding the 10000 samples of the start time wraps to 5099.
    const Case cases[] = {
        {"ending at 24 hours", 0.0, 86400000 - 100},
        {"ending at the largest sample count", 0.0, kLast - 100},
        {"ending at 2^64", 0.0, kLast - 99},
        {"ending past 2^64", 0.0, kLast - 4},
        {"start plus end past 2^64", 10.0, kLast - 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        auto source = makeHostDesc({}, {0});
        source->setSampleRate(1000.0);
        source->setStartTime(c.start);
        auto storage = create(source, dir.file("far.wav"));
        ASSERT_TRUE(storage->setArmed(true));
        // Seeking far past the empty recording is allowed; the limit is enforced when data is
        // written.
        storage->seek(c.position, EventCallback());
        auto block = testBlock(1, 100, 0);
        EXPECT_EQ(thrownBy([&] { storage->writeData(0, 100, block.buffer, {}); }), "FileIo");
        EXPECT_TRUE(logged("Cannot write past 24 hours of programme time: 100 frames at sample position " +
                               std::to_string(c.position),
                           kLogger, kLogError));
        // The position stays where seek put it, and nothing counts as recorded.
        EXPECT_EQ(storage->getSamplePosition(), c.position);
        EXPECT_EQ(storage->getSampleCount(), 0u);
    }
}

TEST(VersionToString, JoinsTheThreeNumbers) {
    Version version;
    // Numbers of different widths show that the parts are joined without padding.
    version.major = 1;
    version.minor = 20;
    version.patch = 300;
    EXPECT_EQ(versionToString(version), "1.20.300");
}

}  // namespace
