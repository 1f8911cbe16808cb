/*
 * Checks what writeSync puts behind the audio of a recorded master, the axml, chna and vmet
 * chunks, and what remains when it is cancelled or a write fails. Most tests record through
 * recordMaster or create, synchronise, and then read the file back by chunk with chunkText and
 * idsAfterData. The chunks are made in that order, so a stop at one of them leaves out the later
 * ones. ProgressLog cancels through the progress callback, and FailingWrites breaks the host's
 * file table. FailingWrites has to be in place before the storage opens its file.
 */
#include "print_master_adm/AdmFileStorage.h"

#include "RecordingTestSupport.h"
#include "adm/AdmContentInfo.h"
#include "vmet/AdmVmetHelper.h"

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace sphyr_storage;
using namespace sphyr_test;

namespace {

constexpr const char* kLogger = "AdmFileStorage";

// Records every progress report; answers `answer` from call `stopAt` on.
struct ProgressLog {
    // Reports in the order they arrive. Its size is also the call counter that callback compares
    // with stopAt.
    std::vector<float> values;
    // Number of calls answered with true: 0 cancels at the first report, 1 at the second, and the
    // default does not cancel.
    std::size_t stopAt = SIZE_MAX;
    // Static, so that it fits a plain function pointer. The context has to be a ProgressLog that
    // outlives the writeSync call.
    static bool callback(float value, void* context) {
        auto* self = static_cast<ProgressLog*>(context);
        self->values.push_back(value);
        return self->values.size() <= self->stopAt;
    }
};

// While `failing` is set, every write of the host's file table fails. The
// table is copied into each file when it is opened, so this reaches files
// opened while installed.
class FailingWrites {
public:
    explicit FailingWrites(sphyr_storage_sys_s* sys)
        : table(const_cast<FileSystem::FileSys*>(sphyr_storage_get_filesys(sys))), saved(*table) {
        hostWrite = saved.writeOp;
        // The table holds plain function pointers, so the lambda cannot capture anything; the flag
        // and the host's function are static for that reason. Two instances at once would share
        // them.
        table->writeOp = [](void* context, FileSystem::Handle handle, const void* buffer, std::uint64_t count,
                            std::uint64_t* done) -> std::uint8_t {
            // A result other than 0 is a failure. Nothing is passed on to the host, so no bytes
            // reach the file.
            if (failing) return 5;
            return hostWrite(context, handle, buffer, count, done);
        };
    }
    ~FailingWrites() {
        *table = saved;
        // Files opened meanwhile keep their copy of the table and go on calling the replacement.
        // Clearing the flag lets their writes reach the host again.
        failing = false;
    }

    // Starts cleared, so a test can record its audio normally and switch the failure on at the
    // moment it wants.
    static inline bool failing = false;

private:
    static inline std::uint8_t (*hostWrite)(void*, FileSystem::Handle, const void*, std::uint64_t,
                                            std::uint64_t*) = nullptr;
    // Declared before saved, because the constructor initialises saved from *table and members are
    // initialised in order of declaration.
    FileSystem::FileSys* table;
    FileSystem::FileSys saved;
};

// Body of the first chunk with this id, without its header. A missing chunk and an empty one both
// give an empty string; where that matters, a test also checks idsAfterData.
std::string chunkText(const std::string& path, const char* id) {
    const std::vector<std::uint8_t> bytes = fileBytes(path);
    for (const RiffChunk& chunk : riffChunks(path))
        if (chunk.id == id)
            return std::string(bytes.begin() + chunk.offset, bytes.begin() + chunk.offset + chunk.size);
    return "";
}

// Ids of the chunks behind the audio, in file order. Without a data chunk the list is empty.
std::vector<std::string> idsAfterData(const std::string& path) {
    std::vector<std::string> ids = chunkIds(path);
    const auto data = std::find(ids.begin(), ids.end(), "data");
    return data == ids.end() ? std::vector<std::string>{} : std::vector<std::string>(data + 1, ids.end());
}

// The search resumes one character after each match, so overlapping matches would count too. The
// parts used here do not overlap themselves.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class SyncTest : public RecordingTest {
protected:
    // Bed of input channels 1 and 2 (L, R), objects 10 and 11; 48 kHz, 24-bit.
    std::shared_ptr<AdmFileStorage> recordMaster(const std::string& path, std::uint64_t frames,
                                                 const std::vector<InputControlEvent>& events) {
        auto storage = create(makeHostDesc({{1, {0, 1}}}, {10, 11}), path);
        auto block = testBlock(4, frames, 0);
        EXPECT_EQ(storage->writeData(0, frames, block.buffer, events), frames);
        return storage;
    }
};

TEST_F(SyncTest, WritesAxmlChnaAndVmetAfterTheAudioAndClosesTheFile) {
    const std::string path = dir.file("sync.wav");
    auto storage = recordMaster(path, 1000, {eventAt(0, 10, 0.25f), eventAt(500, 10, 0.75f)});
    storage->writeSync(nullptr, nullptr);
    auto desc = descOf(*storage);
    EXPECT_EQ(desc->getLength(), 1000u);
    EXPECT_TRUE(logged("Added chna chunk", kLogger, kLogDetail));

    // The file is complete and closed while the storage still lives.
    EXPECT_EQ(idsAfterData(path), (std::vector<std::string>{"axml", "chna", "vmet"}));
    std::uint64_t chnaSize = 0, vmetSize = 0;
    for (const RiffChunk& chunk : riffChunks(path)) {
        if (chunk.id == "chna") chnaSize = chunk.size;
        if (chunk.id == "vmet") vmetSize = chunk.size;
    }
    // Four bytes of counts, then 40 bytes for each of the four tracks: 164 in all.
    EXPECT_EQ(chnaSize, 4u + 40u * 4u);
    EXPECT_EQ(vmetSize, AdmVmetHelper::encodedVmetSize(*desc->getVmetMetadata()));
    const std::string chna = chunkText(path, "chna");
    ASSERT_GE(chna.size(), 4u);
    // Two little-endian 16-bit counts, both 4. The length is given explicitly because the bytes
    // include zeros, which would end a plain C string.
    EXPECT_EQ(chna.substr(0, 4), std::string("\x04\x00\x04\x00", 4));
    const auto frames = readAllFrames(sys, path);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[3].size(), 1000u);
    // The last sample of the last track shows that the chunks added behind the audio did not
    // overwrite its end.
    EXPECT_EQ(frames[3][999], testSample(3, 999));

    const std::string xml = chunkText(path, "axml");
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    // Two blocks from events for object 10; one default block for object 11.
    EXPECT_NE(xml.find("rtime=\"00:00:00.00000\" duration=\"00:00:00.01042\""), std::string::npos);
    // At 48 kHz sample 500 is 0.01042 s and the length of 1000 is 0.02083 s, so the two blocks of
    // object 10 split the master in half.
    EXPECT_NE(xml.find("rtime=\"00:00:00.01042\" duration=\"00:00:00.01042\""), std::string::npos);
    EXPECT_EQ(occurrences(xml, "rtime=\"00:00:00.00000\" duration=\"00:00:00.02083\""), 1u);
    // Three in total also shows that the bed channels contribute no rtime.
    EXPECT_EQ(occurrences(xml, "rtime="), 3u);

    const std::uint64_t size = boost::filesystem::file_size(path);
    SampleBlock<std::int32_t> block(4, 10);
    // A synchronised storage is finished: synchronising again, arming and writing all throw, while
    // disarming just returns false.
    EXPECT_TRUE(throwsFileIo([&] { storage->writeSync(nullptr, nullptr); }));
    EXPECT_TRUE(throwsFileIo([&] { storage->setArmed(true); }));
    EXPECT_TRUE(throwsFileIo([&] { storage->writeData(0, 10, block.buffer, {}); }));
    EXPECT_FALSE(storage->setArmed(false));
    storage.reset();
    // Destroying the storage must not append to the file or finish it a second time.
    EXPECT_EQ(boost::filesystem::file_size(path), size);
}

// Without arming or audio there is no file to finish. The call has to fail without creating one.
TEST_F(SyncTest, RefusesAMasterWithoutAFile) {
    auto storage = create(makeHostDesc({}, {0}), dir.file("none.wav"));
    EXPECT_TRUE(throwsFileIo([&] { storage->writeSync(nullptr, nullptr); }));
    EXPECT_FALSE(boost::filesystem::exists(dir.file("none.wav")));
}

TEST_F(SyncTest, BlocksFollowTheEventsAndStopAtTheEnd) {
    const std::string path = dir.file("blocks.wav");
    auto storage = create(makeHostDesc({}, {0, 1}), path);
    auto block = testBlock(2, 48000, 0);
    // Object 0: events at 0 s, 1 s and 2 s of a 3 s master. Object 1: first event at sample 1000.
    for (std::uint64_t second = 0; second < 3; ++second) {
        std::vector<InputControlEvent> events = {eventAt(0, 0, 0.1f * static_cast<float>(second + 1))};
        // Event times are positions in the whole master, although each block is written with 0 as
        // its first argument.
        events[0].time = second * 48000;
        if (second == 0) events.push_back(eventAt(1000, 1, 0.5f));
        storage->writeData(0, 48000, block.buffer, events);
    }
    storage->writeSync(nullptr, nullptr);
    const std::string xml = chunkText(path, "axml");
    EXPECT_EQ(occurrences(xml, "rtime=\"00:00:00.00000\" duration=\"00:00:01.00000\""), 1u);
    EXPECT_EQ(occurrences(xml, "rtime=\"00:00:01.00000\" duration=\"00:00:01.00000\""), 1u);
    EXPECT_EQ(occurrences(xml, "rtime=\"00:00:02.00000\" duration=\"00:00:01.00000\""), 1u);
    // Sample 1000 is 0.02083 s, and the block runs to the end: 3 - 0.02083 = 2.97917 s. The time
    // before the first event gets no block of its own.
    EXPECT_EQ(occurrences(xml, "rtime=\"00:00:00.02083\" duration=\"00:00:02.97917\""), 1u);
    EXPECT_EQ(occurrences(xml, "rtime="), 4u);
}

TEST_F(SyncTest, EventsAtOrPastTheEndAreSkippedAndAnObjectWithoutBlocksGetsTheDefaultOne) {
    const std::string path = dir.file("late.wav");
    auto storage = create(makeHostDesc({}, {0, 1}), path);
    auto block = testBlock(2, 200, 0);
    storage->writeData(0, 200, block.buffer, {eventAt(100, 1, 0.2f)});
    // A static setting on an empty stream is stored at the event's own time.
    InputControlEvent past = eventAt(500, 0, 0.9f);
    storage->setStaticControl(past);
    // Both events are stored, so a block missing from the text was left out by the synchronisation
    // and not by the recording.
    ASSERT_EQ(storage->getEventCount(), 2u);
    storage->writeSync(nullptr, nullptr);
    const std::string xml = chunkText(path, "axml");
    EXPECT_EQ(occurrences(xml, "rtime="), 2u);
    // Object 0 has its one event at 500, past the 200 frames, so it gets the default block over
    // the whole length: 200 / 48000 = 0.00417 s.
    EXPECT_EQ(occurrences(xml, "rtime=\"00:00:00.00000\" duration=\"00:00:00.00417\""), 1u);
    // The event at 100 starts halfway and lasts the remaining 100 frames, 0.00208 s each.
    EXPECT_EQ(occurrences(xml, "rtime=\"00:00:00.00208\" duration=\"00:00:00.00208\""), 1u);
}

// Each case changes one base event and lists text that has to appear, or must not appear, in the
// resulting block.
TEST_F(SyncTest, BlockValuesFollowTheEventFields) {
    struct Case {
        const char* name;
        std::function<void(InputControlEvent&)> set;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::string x = "<position coordinate=\"X\">";
    const std::string y = "<position coordinate=\"Y\">";
    const std::string z = "<position coordinate=\"Z\">";
    // X is 2x - 1, so 0.75 gives 0.5. Y is turned round as 1 - 2y, so 0.25 gives 0.5. Z is taken
    // as it is. All are limited at 1: x of 1.2 would give 1.4 and becomes 1. A size of -1000 is a
    // marker and is not clamped, unlike -0.5. A gain of -6 dB is 10^(-6/20), about 0.501, and an
    // interpolation of 24000 samples at 48 kHz is 0.5 s.
    const Case cases[] = {
        {"x", [](InputControlEvent& e) { e.state.x = 0.75f; }, {x + "0.5000000000<"}, {"<channelLock>"}},
        {"x clamped", [](InputControlEvent& e) { e.state.x = 1.2f; }, {x + "1.0000000000<"}, {}},
        {"y", [](InputControlEvent& e) { e.state.y = 0.25f; }, {y + "0.5000000000<"}, {}},
        {"z", [](InputControlEvent& e) { e.state.z = -0.25f; }, {z + "-0.2500000000<"}, {}},
        {"z clamped", [](InputControlEvent& e) { e.state.z = 1.5f; }, {z + "1.0000000000<"}, {}},
        {"size 0 sets none", [](InputControlEvent& e) { e.state.size = 0.0f; }, {}, {"<width>"}},
        {"size clamped", [](InputControlEvent& e) { e.state.size = 1.7f; }, {"<width>1.0000000000</width>"}, {}},
        {"negative size clamped to none", [](InputControlEvent& e) { e.state.size = -0.5f; }, {}, {"<width>"}},
        {"size marker",
         [](InputControlEvent& e) { e.state.size = -1000.0f; },
         {"<width>-1000.0000000000</width>"},
         {}},
        {"gain", [](InputControlEvent& e) { e.state.gainDb = -6.0f; }, {"<gain>0.501"}, {}},
        {"gain unmasked",
         [](InputControlEvent& e) {
             // The value is set but its mask bit is cleared: the mask decides whether a gain is
             // written.
             e.state.gainDb = -6.0f;
             e.fieldMask &= static_cast<std::uint16_t>(~kMaskGainDb);
         },
         {},
         {"<gain>"}},
        {"diffuse", [](InputControlEvent& e) { e.state.diffuse = 1; }, {"<diffuse>1.000000</diffuse>"}, {}},
        {"channel lock",
         [](InputControlEvent& e) { e.state.notChannelLocked = 0; },
         {"<channelLock>1</channelLock>"},
         {}},
        {"interpolation",
         [](InputControlEvent& e) { e.state.interpolationLength = 24000; },
         {"interpolationLength=\"0.500000\""},
         {}},
        {"elevation off",
         [](InputControlEvent& e) {
             e.state.elevation = 0;
             e.state.zoneMask = 0;
             // With only this bit set the zones have to follow from the elevation alone: the
             // bottom and top zones are excluded and ZM1 is not.
             e.fieldMask = kMaskElevation;
         },
         {"<zoneExclusion>", ">ZB</zone>", ">ZT</zone>"},
         {">ZM1</zone>"}},
        {"muted",
         [](InputControlEvent& e) {
             e.state.active = 0;
             // Muting overrides position and gain: neither 0.9 nor -3 dB may show in the block.
             e.state.x = 0.9f;
             e.state.gainDb = -3.0f;
         },
         {x + "0.0000000000<", y + "0.0000000000<", "<gain>0.0000000000</gain>", "<importance>0</importance>"},
         {}},
        {"muted by position",
         [](InputControlEvent& e) {
             // This pair of coordinates mutes the object although active is untouched. The next
             // case has only x at -1000, which is clamped to -1 like any other low value.
             e.state.x = -1000.0f;
             e.state.y = -1000.0f;
             e.state.z = 0.0f;
         },
         {"<gain>0.0000000000</gain>", "<importance>0</importance>"},
         {}},
        {"x of -1000 alone is not muted",
         [](InputControlEvent& e) {
             e.state.x = -1000.0f;
             e.state.z = 0.0f;
         },
         {x + "-1.0000000000<"},
         {"<importance>0</importance>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("values.wav");
        auto storage = create(makeHostDesc({}, {0}), path);
        InputControlEvent event = eventAt(0, 0, 0.5f);
        c.set(event);
        auto block = testBlock(1, 100, 0);
        storage->writeData(0, 100, block.buffer, {event});
        storage->writeSync(nullptr, nullptr);
        storage.reset();
        const std::string xml = chunkText(path, "axml");
        // The search is limited to the text from the first channel format on, so tags in the parts
        // before it cannot satisfy or spoil a case.
        const std::string channel = xml.substr(xml.find("<audioChannelFormat "));
        for (const std::string& part : c.present) EXPECT_NE(channel.find(part), std::string::npos) << part;
        for (const std::string& part : c.absent) EXPECT_EQ(channel.find(part), std::string::npos) << part;
    }
}

TEST_F(SyncTest, ContentInfoFromTheDescription) {
    auto source = makeHostDesc({{1, {0, 1}}}, {10});
    source->setStartTime(10.0);
    auto storage = create(source, dir.file("info.wav"));
    auto block = testBlock(3, 48000, 0);
    // Three blocks of 48000 frames make 3 s, so a start of 10 s gives an end of 13 s.
    for (int i = 0; i < 3; ++i) storage->writeData(0, 48000, block.buffer, {});
    sphyr_storage_adm::AdmContentInfo info(48000.0, 24);
    storage->buildContentInfo(info);
    EXPECT_EQ(info.start, "00:00:10.00000");
    EXPECT_EQ(info.end, "00:00:13.00000");
    EXPECT_EQ(info.duration, "00:00:03.00000");
    ASSERT_EQ(info.beds.size(), 1u);
    // The number in this id is 0x1001 plus the first input channel id: 1 gives 1002 here, and 10
    // gives 100b for the object below.
    EXPECT_EQ(info.beds[0].audioObjectId, "AO_1002");
    EXPECT_EQ(info.beds[0].name, "Bed 0");
    ASSERT_EQ(info.beds[0].channels.size(), 2u);
    EXPECT_EQ(info.beds[0].channels[0].speakerLabel, "L");
    EXPECT_EQ(info.beds[0].channels[1].speakerLabel, "R");
    // Track uids count from 1: track 1 has uid 2, and the object on track 2 has uid 3.
    EXPECT_EQ(info.beds[0].channels[1].audioTrackUid, "ATU_00000002");
    ASSERT_EQ(info.objects.size(), 1u);
    EXPECT_EQ(info.objects[0].audioObjectId, "AO_100b");
    EXPECT_EQ(info.objects[0].audioTrackUid, "ATU_00000003");
    // An object's start is relative to the programme, so it is 0 and not 10 s.
    EXPECT_EQ(info.objects[0].start, "00:00:00.00000");
    EXPECT_EQ(info.objects[0].duration, "00:00:03.00000");
    EXPECT_EQ(info.validationCode, 0u);

    // A start moved past the day after the audio was written.
    descOf(*storage)->setStartTime(86398.0);
    sphyr_storage_adm::AdmContentInfo late(48000.0, 24);
    EXPECT_TRUE(throwsFileIo([&] { storage->buildContentInfo(late); }));
    EXPECT_TRUE(
        logged("Cannot create audioProgramme: Timecode value is past 24 hours boundary.", kLogger, kLogError));
}

TEST_F(SyncTest, VendorRecordFromTheDescriptionAndTheFirstEvents) {
    const std::string path = dir.file("vmet.wav");
    auto source = makeHostDesc({{1, {0, 1}}, {3, {0, 1}}}, {10, 11, 12});
    source->setFrameRate(3);
    source->setStartTime(10.0);
    source->setFirstActionTime(12.5);
    auto storage = create(source, path);
    // Set by the host through the master's description after creation.
    TrimRecord trim;
    trim.centerTrim = -3.0f;
    descOf(*storage)->setTrimRecord(3, trim);
    // One event each for an object on track 5, a bed channel on track 1 and an object on track 6,
    // with modes both inside and outside the range that is kept.
    InputControlEvent object = eventAt(0, 11, 0.5f);
    object.state.headTrackMode = 1;
    object.state.binauralRenderMode = 3;
    InputControlEvent bed = eventAt(0, 2, 0.5f);
    bed.state.trimBypass = 1;
    bed.state.headTrackMode = 0;
    bed.state.binauralRenderMode = 2;
    InputControlEvent other = eventAt(0, 12, 0.5f);
    other.state.headTrackMode = 7;
    other.state.binauralRenderMode = -1;
    auto block = testBlock(7, 100, 0);
    storage->writeData(0, 100, block.buffer, {object, bed, other});
    storage->writeSync(nullptr, nullptr);

    auto desc = descOf(*storage);
    const VmetRecord& record = *desc->getVmetMetadata();
    EXPECT_EQ(record.supplemental.object_count, 7u);
    EXPECT_EQ(record.sphyr.frames_per_second, AdmVmetHelper::frameRateToVmet(3));
    EXPECT_EQ(record.sphyr.first_action_frame_hours, 0);
    EXPECT_EQ(record.sphyr.first_action_frame_minutes, 0);
    // The first action is stored relative to the start: 12.5 - 10 = 2.5 s, which is 250000 in
    // units of 1/100000 s.
    EXPECT_EQ(record.sphyr.first_action_frame_seconds_fract, 250000u);
    // Trim id 3 is the second configuration.
    EXPECT_FLOAT_EQ(record.supplemental.trim_config_data[1].center_trim, -3.0f);
    // Tracks: bed channels 0 to 3, objects 4 to 6.
    EXPECT_EQ(record.supplemental.headphone_metadata[5].head_track_mode, 1);
    // Render mode 3 is stored as 4, and so is -1 below, while 2 stays 2. Head track mode 7 is
    // stored as 2, while 0 and 1 are unchanged.
    EXPECT_EQ(record.supplemental.headphone_metadata[5].binaural_render_mode, 4);
    EXPECT_EQ(record.supplemental.trim_bypass_data[5], 0);
    EXPECT_EQ(record.supplemental.headphone_metadata[1].head_track_mode, 0);
    EXPECT_EQ(record.supplemental.headphone_metadata[1].binaural_render_mode, 2);
    EXPECT_EQ(record.supplemental.trim_bypass_data[1], 1);
    EXPECT_EQ(record.supplemental.headphone_metadata[6].head_track_mode, 2);
    EXPECT_EQ(record.supplemental.headphone_metadata[6].binaural_render_mode, 4);

    // The chunk holds the same record.
    const std::string body = chunkText(path, "vmet");
    // Decoding the bytes of the file shows that the record was complete when its chunk was
    // written, not just afterwards in memory.
    VmetRecord decoded;
    ASSERT_TRUE(AdmVmetHelper::decodeVmet(reinterpret_cast<const std::uint8_t*>(body.data()), body.size(), &decoded,
                                          AdmVmetHelper::LogCallback()));
    EXPECT_EQ(decoded.supplemental.object_count, 7u);
    EXPECT_EQ(decoded.supplemental.headphone_metadata[5].head_track_mode, 1);
    EXPECT_EQ(decoded.supplemental.trim_bypass_data[1], 1);
}

TEST_F(SyncTest, ProgressCoversTheBlocksAndTheBedChannels) {
    // No events: the total is 0 and the callback is never called.
    ProgressLog quiet;
    auto storage = recordMaster(dir.file("quiet.wav"), 100, {});
    storage->writeSync(&ProgressLog::callback, &quiet);
    EXPECT_TRUE(quiet.values.empty());
    EXPECT_EQ(idsAfterData(dir.file("quiet.wav")), (std::vector<std::string>{"axml", "chna", "vmet"}));

    std::vector<InputControlEvent> events;
    // Even numbers go to object 10 and odd ones to object 11. The last event is at 990, inside the
    // 1000 frames, so all 100 become blocks.
    for (std::uint64_t i = 0; i < 100; ++i) events.push_back(eventAt(i * 10, i % 2 ? 11 : 10, 0.001f * i));
    ProgressLog busy;
    auto second = recordMaster(dir.file("busy.wav"), 1000, events);
    ASSERT_EQ(second->getEventCount(), 100u);
    second->writeSync(&ProgressLog::callback, &busy);
    // Every one of the 100 thresholds once.
    ASSERT_EQ(busy.values.size(), 100u);
    EXPECT_FLOAT_EQ(busy.values.front(), 0.0f);
    // Reports run from 0 to 1 in steps of 1/99: the first block reports 0 and the hundredth 1.
    EXPECT_FLOAT_EQ(busy.values[1], 1.0f / 99.0f);
    EXPECT_FLOAT_EQ(busy.values.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(busy.values.begin(), busy.values.end()));
    EXPECT_EQ(idsAfterData(dir.file("busy.wav")), (std::vector<std::string>{"axml", "chna", "vmet"}));

    // Each block counts one: 1/99 is reached with the second block.
    ProgressLog stopAtSecond;
    stopAtSecond.stopAt = 1;
    // The storage is a temporary that is destroyed at the end of this statement, so the file can
    // be read right after it.
    recordMaster(dir.file("second.wav"), 1000, events)->writeSync(&ProgressLog::callback, &stopAtSecond);
    EXPECT_EQ(stopAtSecond.values.size(), 2u);
    // The block whose report is refused is already in the text, so cancelling at the second report
    // leaves two blocks.
    EXPECT_EQ(occurrences(chunkText(dir.file("second.wav"), "axml"), "rtime="), 2u);
}

TEST_F(SyncTest, CancellingAtTheFirstReportEndsTheAxmlAndWritesNothingElse) {
    const std::string path = dir.file("cancel.wav");
    auto storage = recordMaster(path, 1000, {eventAt(0, 10, 0.25f), eventAt(500, 10, 0.75f), eventAt(0, 11, 0.5f)});
    ProgressLog cancel;
    cancel.stopAt = 0;
    storage->writeSync(&ProgressLog::callback, &cancel);
    EXPECT_EQ(cancel.values, std::vector<float>{0.0f});
    EXPECT_TRUE(logged("Writing ADM was cancelled", kLogger, kLogNotice));
    // A cancel is the host's decision and is logged as a notice, with no error beside it.
    for (const LoggedMessage& m : messages) EXPECT_NE(m.level, kLogError) << m.text;
    // No second axml behind the partial one, and no further audio.
    SampleBlock<std::int32_t> block(4, 10);
    EXPECT_TRUE(throwsFileIo([&] { storage->writeSync(nullptr, nullptr); }));
    EXPECT_TRUE(throwsFileIo([&] { storage->setArmed(true); }));
    EXPECT_TRUE(throwsFileIo([&] { storage->writeData(0, 10, block.buffer, {}); }));
    storage.reset();

    EXPECT_EQ(idsAfterData(path), std::vector<std::string>{"axml"});
    const std::string xml = chunkText(path, "axml");
    EXPECT_EQ(occurrences(xml, "rtime="), 1u);
    // The text stops right after a whole block. The closing tags of the document are missing, so
    // this axml is not well-formed XML.
    const std::string blockEnd = "</audioBlockFormat>\n";
    ASSERT_GE(xml.size(), blockEnd.size());
    EXPECT_EQ(xml.substr(xml.size() - blockEnd.size()), blockEnd);
    // The audio recorded before the cancelled synchronisation is still complete.
    EXPECT_EQ(readAllFrames(sys, path)[0].size(), 1000u);
}

TEST_F(SyncTest, CancellingAtTheBedChannelsKeepsAxmlAndChnaOnly) {
    const std::string path = dir.file("phones.wav");
    // The only event is on a bed channel: no block reports, the bed channel does.
    auto storage = recordMaster(path, 100, {eventAt(0, 1, 0.5f)});
    ProgressLog cancel;
    cancel.stopAt = 0;
    storage->writeSync(&ProgressLog::callback, &cancel);
    EXPECT_EQ(cancel.values, std::vector<float>{0.0f});
    EXPECT_TRUE(logged("Added chna chunk", kLogger, kLogDetail));
    EXPECT_TRUE(logged("Writing ADM was cancelled", kLogger, kLogNotice));
    // The record is filled after the bed channels have reported, so a cancel there leaves it
    // without objects and no vmet chunk is written.
    EXPECT_EQ(descOf(*storage)->getVmetMetadata()->supplemental.object_count, 0u);
    storage.reset();
    EXPECT_EQ(idsAfterData(path), (std::vector<std::string>{"axml", "chna"}));
}

TEST_F(SyncTest, AFailedXmlEmitIsAnErrorWithoutChnaOrVmet) {
    // Constructed before the storage, so that the file copies the altered table, and destroyed
    // after it.
    FailingWrites writes(sys);
    const std::string path = dir.file("emit.wav");
    // Enough blocks that the text overflows the stream buffer during the emit.
    std::vector<InputControlEvent> events;
    for (std::uint64_t i = 0; i < 2000; ++i) events.push_back(eventAt(i, 10, 0.0004f * i));
    auto storage = recordMaster(path, 2000, events);
    // Switched on after the audio has been written, so the failure hits the synchronisation alone.
    FailingWrites::failing = true;
    EXPECT_TRUE(throwsFileIo([&] { storage->writeSync(nullptr, nullptr); }));
    EXPECT_TRUE(logged("Failed to emit ADM XML", kLogger, kLogError));
    EXPECT_FALSE(logged("Added chna chunk"));
    FailingWrites::failing = false;
    // Writing works again, yet the storage stays unusable: a failed synchronisation cannot be
    // repeated.
    EXPECT_TRUE(throwsFileIo([&] { storage->writeSync(nullptr, nullptr); }));
    storage.reset();
    const std::vector<std::string> after = idsAfterData(path);
    // How much of the axml reached the file depends on the buffering, so the test checks just the
    // two chunks that must be missing.
    EXPECT_EQ(std::count(after.begin(), after.end(), "chna"), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), "vmet"), 0);
}

TEST_F(SyncTest, AWriterExceptionIsAFileIoErrorWithoutChnaOrVmet) {
    const std::string path = dir.file("label.wav");
    auto storage = recordMaster(path, 100, {});
    // A loudspeaker the document builder has no label for, set after the checks.
    descOf(*storage)->admBed(0).channel(1).bedChannelId = 200;
    EXPECT_TRUE(throwsFileIo([&] { storage->writeSync(nullptr, nullptr); }));
    EXPECT_TRUE(logged("Failed to emit ADM XML", kLogger, kLogError));
    EXPECT_FALSE(logged("Added chna chunk"));
    EXPECT_TRUE(throwsFileIo([&] { storage->writeSync(nullptr, nullptr); }));
    storage.reset();
    EXPECT_EQ(idsAfterData(path), std::vector<std::string>{"axml"});
    // The chunk had been opened before the builder threw, so it is there with an empty body.
    EXPECT_EQ(chunkText(path, "axml"), "");
}

TEST_F(SyncTest, AFailedAxmlEndIsAnErrorWithoutChnaOrVmet) {
    FailingWrites writes(sys);
    const std::string path = dir.file("end.wav");
    // Enough blocks that the chunk's header has left the stream buffer.
    std::vector<InputControlEvent> events;
    for (std::uint64_t i = 0; i < 2000; ++i) events.push_back(eventAt(i, 10, 0.0004f * i));
    auto storage = recordMaster(path, 2000, events);
    // The text after the last report stays in the stream's buffer; ending the
    // chunk writes it out to go back to the header, and fails.
    const auto failFromLastReport = [](float value, void*) {
        if (value >= 1.0f) FailingWrites::failing = true;
        return true;
    };
    EXPECT_TRUE(throwsFileIo([&] { storage->writeSync(failFromLastReport, nullptr); }));
    // Confirms that the last report was reached. Otherwise the exception would have had some other
    // cause.
    EXPECT_TRUE(FailingWrites::failing);
    EXPECT_TRUE(logged("Could not complete axml chunk", kLogger, kLogError));
    // The emit itself succeeded. This message separates a failure while ending the chunk from one
    // while writing its text.
    EXPECT_FALSE(logged("Failed to emit ADM XML"));
    EXPECT_FALSE(logged("Added chna chunk"));
    FailingWrites::failing = false;
    EXPECT_TRUE(throwsFileIo([&] { storage->writeSync(nullptr, nullptr); }));
    storage.reset();
    const std::vector<std::string> after = idsAfterData(path);
    EXPECT_EQ(std::count(after.begin(), after.end(), "chna"), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), "vmet"), 0);
}

// The system may report a write it could not complete only when the file is
// closed: that close belongs to the synchronisation and fails it.
TEST_F(SyncTest, AFailedCloseIsAnError) {
    FileSystem::FileSys* table = const_cast<FileSystem::FileSys*>(sphyr_storage_get_filesys(sys));
    const FileSystem::FileSys saved = *table;
    // Static because the replacement below has to be a plain function pointer and cannot capture
    // the host's function.
    static std::uint8_t (*hostClose)(void*, FileSystem::Handle) = nullptr;
    hostClose = saved.closeOp;
    table->closeOp = [](void* context, FileSystem::Handle handle) -> std::uint8_t {
        // The file is really closed, so no handle leaks; only the reported result is a failure.
        hostClose(context, handle);
        return 5;
    };
    auto storage = recordMaster(dir.file("close.wav"), 10, {});
    EXPECT_TRUE(throwsFileIo([&] { storage->writeSync(nullptr, nullptr); }));
    EXPECT_TRUE(logged("Failed to complete RIFF file: " + dir.file("close.wav"), kLogger, kLogError));
    *table = saved;
}

TEST_F(SyncTest, AFailedHeaderCompletionIsAnError) {
    FailingWrites writes(sys);
    auto storage = recordMaster(dir.file("flush.wav"), 10, {});
    // Ten frames and a short document produce little output. The write error therefore shows up at
    // the completion of the file, not in the emit or at the end of the axml chunk as in the tests
    // above.
    FailingWrites::failing = true;
    EXPECT_TRUE(throwsFileIo([&] { storage->writeSync(nullptr, nullptr); }));
    EXPECT_TRUE(logged("Failed to complete RIFF file: " + dir.file("flush.wav"), kLogger, kLogError));
    FailingWrites::failing = false;
    storage.reset();
    // All three chunks had been handed over before the completion failed, and they are in the file
    // once writes work again and the storage is destroyed.
    EXPECT_EQ(idsAfterData(dir.file("flush.wav")), (std::vector<std::string>{"axml", "chna", "vmet"}));
}

}  // namespace
