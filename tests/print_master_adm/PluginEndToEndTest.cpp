// Masters opened, validated and created through the plug-in's exports and the
// host layer alone, as a host drives them.

#include "LoadedPluginTest.h"
#include "RecordingTestSupport.h"
#include "support/AdmBwfFixture.h"

#include <sphyr_storage/Master.h>
#include <sphyr_storage/MasterDesc.h>
#include <sphyr_storage/PrintmasterStorage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace sphyr_storage;
using namespace sphyr_test;

namespace {

// A 2.0 bed and two objects, each object with one block over the programme.
AdmDocumentLayout cleanDocument() {
    return simpleAdmDocument({"L", "R"}, 2);
}

// The first object's blocks leave a gap, and nothing else is wrong.
AdmDocumentLayout documentWithAGap() {
    AdmDocumentLayout doc = cleanDocument();
    AdmBlockLayout first;
    first.duration = "00:00:00.50000";
    // Starts at 0.6 s where the first block ended at 0.5 s, which makes the 100 ms gap. It ends at
    // 1.0 s, exactly where the third begins, so there is no second gap.
    AdmBlockLayout second;
    second.rtime = "00:00:00.60000";
    second.duration = "00:00:00.40000";
    AdmBlockLayout third;
    third.rtime = "00:00:01.00000";
    third.duration = "00:00:00.10000";
    doc.objects[0].blocks = {first, second, third};
    return doc;
}

// The first object has 100 blocks of 10 ms, so that the metadata phase
// reports progress often; with a gap, its second block starts 1 ms late, the
// file's only finding.
AdmDocumentLayout documentOfManyBlocks(bool withGap) {
    AdmDocumentLayout doc = cleanDocument();
    // The object comes with a block of its own, which has to go before the 100 are added. The
    // second object keeps its single block.
    doc.objects[0].blocks.clear();
    for (int i = 0; i < 100; ++i) {
        AdmBlockLayout block;
        char rtime[32];
        // The five digits count units of 10 microseconds, so i * 1000 steps by 10 ms: block 1
        // starts at .01000, or at .01100 with the gap, and block 99 at .99000, ending at one
        // second.
        std::snprintf(rtime, sizeof rtime, "00:00:00.%05d", i * 1000 + (withGap && i == 1 ? 100 : 0));
        block.rtime = rtime;
        block.duration = "00:00:00.01000";
        doc.objects[0].blocks.push_back(block);
    }
    return doc;
}

// A file of the document with a vendor record, then edits.
std::string writeFile(AdmBwfFixture& file, const AdmDocumentLayout& doc,
                      const std::function<void(AdmBwfFixture&)>& edit = nullptr) {
    // 48000 frames are one second of sound at 48 kHz. The vendor record is derived from the same
    // document, so the two agree unless the edit changes something.
    file.adm(doc, 48000).vmet(vmetBody(vmetRecordFor(doc)));
    // Runs after both chunks are in place, so an edit can remove either of them.
    if (edit) edit(file);
    return file.write();
}

// Answers "stop" from a progress value on, and keeps the first value it stopped at.
struct StopFrom {
    float from;
    // Below any progress value, so it marks a run in which no stop was asked for.
    float firstStop = -1.0f;

    // Returning true lets the open go on and false asks it to stop. The context must point to a
    // StopFrom that outlives the call.
    static bool callback(float value, void* context) {
        auto* self = static_cast<StopFrom*>(context);
        if (value < self->from) return true;
        // Later calls keep answering false but leave the first value alone. With from = 0.08 and
        // reports of 0.07, 0.09 and 0.1, firstStop is 0.09.
        if (self->firstStop < 0.0f) self->firstStop = value;
        return false;
    }
};

// Never asks for a stop; the context must be a vector of float.
bool recordProgress(float value, void* context) {
    static_cast<std::vector<float>*>(context)->push_back(value);
    return true;
}

// Adds the two ways in which the tests reach a master: openValidating through the library's own
// export, and record through the create function registered with the host. Both wrap the raw
// master at once, so it is deleted when a test ends early.
class PluginEndToEnd : public LoadedPluginTest {
protected:
    // The result of a validating open. The master is owned here, while desc is a plain pointer
    // that this struct does not free. A validation of kNotWritten means that the export left the
    // byte alone.
    struct Opened {
        std::uint8_t result;
        std::uint8_t validation;
        Master master;
        const sphyr_storage_master_desc* desc;
    };

    Opened openValidating(const std::string& path, ProgressCallback progress = nullptr, void* context = nullptr) {
        // Starting from a non-null value makes the tests' null checks meaningful: they pass only
        // if the export itself stored null.
        sphyr_storage_master_i* master = reinterpret_cast<sphyr_storage_master_i*>(this);  // must be overwritten
        const sphyr_storage_master_desc* desc = nullptr;
        std::uint8_t validation = kNotWritten;
        std::uint8_t result =
            openWithValidation(sys, path.c_str(), kReadOnly, progress, context, &master, &desc, &validation);
        return {result, validation, Master(master), desc};
    }

    // Creates a master of the description, writes `frames` frames with the
    // events through the host layer and synchronises it.
    void record(const std::string& path, const sphyr_storage_master_desc& desc, std::uint64_t frames,
                const std::vector<InputControlEvent>& events) {
        sphyr_storage_master_i* raw = nullptr;
        // ASSERT macros return from the enclosing function, which must therefore return void. A
        // failure here ends record() but not the test that called it.
        ASSERT_EQ(create(sys, path.c_str(), kWriteOnly, &desc, &raw), 0);
        // Owns the master until the end of this function, so it is synchronised and deleted before
        // the caller opens the path again.
        Master master(raw);
        PrintmasterStorage* storage = sphyr_storage_master_get_storage(master.get());
        ASSERT_NE(storage, nullptr);
        storage->setArmed(true);
        SampleBlock<std::int32_t> block = testBlock(channelsOf(desc), frames, 0);
        ASSERT_EQ(storage->writeData(0, frames, block.buffer, events), frames);
        storage->writeSync(nullptr, nullptr);
    }

    // Each object takes one channel and each bed as many as it lists: a bed of two channels and
    // two objects make 4.
    static std::uint64_t channelsOf(const sphyr_storage_master_desc& desc) {
        std::uint64_t channels = desc.getObjectCount();
        for (std::uint32_t b = 0; b < desc.getBedCount(); ++b)
            channels += desc.getBed(static_cast<int>(b))->channels.size();
        return channels;
    }
};

TEST_F(PluginEndToEnd, AMasterCreatedThroughTheHostOpensWithItsSamplesAndEvents) {
    TempDir dir;
    const std::string path = dir.file("nested/master.wav");
    std::shared_ptr<sphyr_storage_master_desc> desc = makeHostDesc({{0, {0, 1}}}, {2, 3});
    // Listed by object and not by time: the event of object 3 at frame 0 comes after the one of
    // object 2 at frame 300.
    const std::vector<InputControlEvent> written = {eventAt(0, 2, 0.25f), eventAt(300, 2, 0.75f),
                                                    eventAt(0, 3, 0.5f)};
    record(path, *desc, 960, written);

    Opened opened = openValidating(path);
    ASSERT_EQ(opened.result, 0);
    EXPECT_EQ(opened.validation, 0);
    ASSERT_NE(opened.master, nullptr);
    ASSERT_NE(opened.desc, nullptr);
    EXPECT_EQ(opened.desc->getLength(), 960u);
    ASSERT_EQ(opened.desc->getBedCount(), 1u);
    EXPECT_EQ(opened.desc->getBed(0)->channels.size(), 2u);
    ASSERT_EQ(opened.desc->getObjectCount(), 2u);
    // Index 0 is the first object in the description, whose id is 2; the name follows the id, not
    // the index.
    EXPECT_EQ(opened.desc->getObject(0)->name, "Object 2");

    PrintmasterStorage* storage = sphyr_storage_master_get_storage(opened.master.get());
    ASSERT_NE(storage, nullptr);
    // An empty callback, as no events are wanted from the seek; the read from frame 0 below has to
    // deliver all three.
    storage->seek(0, EventCallback());
    SampleBlock<std::int32_t> block(4, 960);
    std::vector<InputControlEvent> events;
    ASSERT_EQ(storage->readData(0, 960, block.buffer, [&](const InputControlEvent& e) { events.push_back(e); }),
              960u);
    // The samples must come back bit for bit, in the pattern that record() wrote from frame 0.
    EXPECT_EQ(block.data, testBlock(4, 960, 0).data);
    // One read over the whole length hands the events out grouped by object, so time falls from
    // 300 back to 0 between the second and the third.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].objectId, 2u);
    EXPECT_EQ(events[0].time, 0u);
    EXPECT_FLOAT_EQ(events[0].state.x, 0.25f);
    EXPECT_EQ(events[1].objectId, 2u);
    EXPECT_EQ(events[1].time, 300u);
    EXPECT_FLOAT_EQ(events[1].state.x, 0.75f);
    EXPECT_EQ(events[2].objectId, 3u);
    EXPECT_FLOAT_EQ(events[2].state.x, 0.5f);
}

// A host call on a recording master; a write puts frames whose samples depend
// on their frame position, so samples written at the wrong place show.
struct RecordingStep {
    enum Kind { kSeek, kArm, kWrite } kind;
    std::uint64_t value;  // the seek position or the frames written
    // Defaults to empty, so seek and arm steps can be written with two values. The value of an arm
    // step is not used.
    std::vector<InputControlEvent> events = {};
};

TEST_F(PluginEndToEnd, RecordingCallOrdersComeBackWhereTheHostPutThem) {
    using Step = RecordingStep;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::uint64_t length;
        std::vector<InputControlEvent> events;  // of object 2, as read back
    };
    // In the first three cases 500 frames written at 1000 make a length of 1500, with silence
    // before them. In the last, a write of no frames at 5000 neither lengthens the file nor keeps
    // its event.
    const Case cases[] = {
        {"seek before the first write",
         {{Step::kSeek, 1000}, {Step::kWrite, 500, {eventAt(1000, 2, 0.25f)}}},
         1500,
         {eventAt(1000, 2, 0.25f)}},
        {"seek, then arm, before the first write",
         {{Step::kSeek, 1000}, {Step::kArm, 0}, {Step::kWrite, 500, {eventAt(1000, 2, 0.25f)}}},
         1500,
         {eventAt(1000, 2, 0.25f)}},
        {"arm, then seek past the end",
         {{Step::kArm, 0}, {Step::kSeek, 1000}, {Step::kWrite, 500, {eventAt(1200, 2, 0.75f)}}},
         1500,
         {eventAt(1200, 2, 0.75f)}},
        {"a write of no frames past the end",
         {{Step::kArm, 0},
          {Step::kWrite, 1000, {eventAt(0, 2, 0.25f)}},
          {Step::kSeek, 5000},
          {Step::kWrite, 0, {eventAt(5000, 2, 0.75f)}}},
         1000,
         {eventAt(0, 2, 0.25f)}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<sphyr_storage_master_desc> desc = makeHostDesc({{0, {0, 1}}}, {2});
        const std::uint64_t channels = channelsOf(*desc);
        // The case's index in the array gives each recording a file of its own.
        const std::string path = dir.file(std::string("order") + std::to_string(&c - cases) + ".wav");
        // A model of the recording, one vector per channel, built up beside the real calls and
        // compared with what is read back.
        std::vector<std::vector<std::int32_t>> expected(channels);
        {
            // The enclosing block ends the master's life before the file is opened again for
            // reading.
            sphyr_storage_master_i* raw = nullptr;
            ASSERT_EQ(create(sys, path.c_str(), kWriteOnly, desc.get(), &raw), 0);
            Master master(raw);
            PrintmasterStorage* storage = sphyr_storage_master_get_storage(master.get());
            ASSERT_NE(storage, nullptr);
            std::uint64_t position = 0;
            for (const Step& step : c.steps) {
                if (step.kind == Step::kSeek) {
                    // The model takes over the position that the seek returns; the check after
                    // each step then holds the storage to it.
                    position = storage->seek(step.value, EventCallback());
                } else if (step.kind == Step::kArm) {
                    storage->setArmed(true);
                } else {
                    // A buffer of one frame more than written, since a write of no frames still needs one.
                    SampleBlock<std::int32_t> block = testBlock(channels, step.value + 1, position);
                    ASSERT_EQ(storage->writeData(0, step.value, block.buffer, step.events), step.value);
                    for (std::uint64_t ch = 0; ch < channels; ++ch) {
                        // Only a write with frames grows the model, filling any skipped part with
                        // zeros: 500 frames at 1000 take an empty channel to 1500, of which 0 to
                        // 999 are silent. A write of no frames leaves the size as it is.
                        if (step.value > 0 && expected[ch].size() < position + step.value)
                            expected[ch].resize(position + step.value, 0);
                        std::copy_n(block.data[ch].begin(), step.value, expected[ch].begin() + position);
                    }
                    position += step.value;
                }
                // Checked after each step, since position and length move apart: after the seek to
                // 5000 in the last case the position is 5000 while the count is still 1000.
                EXPECT_EQ(storage->getSamplePosition(), position);
                EXPECT_EQ(storage->getSampleCount(), expected[0].size());
            }
            storage->writeSync(nullptr, nullptr);
        }
        // Holds the model itself to the length given in the table, before the file is compared
        // with either.
        ASSERT_EQ(expected[0].size(), c.length);

        Opened opened = openValidating(path);
        ASSERT_EQ(opened.result, 0);
        EXPECT_EQ(opened.validation, 0);
        ASSERT_NE(opened.desc, nullptr);
        EXPECT_EQ(opened.desc->getLength(), c.length);
        PrintmasterStorage* storage = sphyr_storage_master_get_storage(opened.master.get());
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(storage->getSampleCount(), c.length);
        storage->seek(0, EventCallback());
        SampleBlock<std::int32_t> block(channels, c.length);
        // Events are reduced to time and x, which is enough to tell those in the table apart.
        std::vector<std::pair<std::uint64_t, float>> events;
        EXPECT_EQ(storage->readData(0, c.length, block.buffer,
                                    [&](const InputControlEvent& e) {
                                        // The bed may have events as well; the table speaks of
                                        // object 2 alone.
                                        if (e.objectId == 2) events.emplace_back(e.time, e.state.x);
                                    }),
                  c.length);
        EXPECT_EQ(block.data, expected);
        std::vector<std::pair<std::uint64_t, float>> expectedEvents;
        for (const InputControlEvent& e : c.events) expectedEvents.emplace_back(e.time, e.state.x);
        EXPECT_EQ(events, expectedEvents);
    }
}

TEST_F(PluginEndToEnd, ThePlainOpenHandsOutTheMasterAndItsDescription) {
    AdmBwfFixture file;
    const std::string path = writeFile(file, cleanDocument());
    sphyr_storage_master_i* raw = nullptr;
    const sphyr_storage_master_desc* desc = nullptr;
    // This export has no validation byte; progress callback and context are null, so nothing can
    // ask for a stop.
    ASSERT_EQ(open(sys, path.c_str(), kReadOnly, nullptr, nullptr, &raw, &desc), 0);
    Master master(raw);
    ASSERT_NE(master, nullptr);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->getObjectCount(), 2u);
    EXPECT_EQ(desc->getSampleRate(), 48000.0);
    ASSERT_NE(sphyr_storage_master_get_storage(master.get()), nullptr);
    EXPECT_EQ(sphyr_storage_master_get_storage(master.get())->getSampleCount(), 48000u);
}

TEST_F(PluginEndToEnd, ValidatingOpensReportTheFilesCode) {
    struct Case {
        const char* name;
        AdmDocumentLayout doc;
        std::function<void(AdmBwfFixture&)> edit;
        std::uint8_t result;
        std::uint8_t validation;
    };
    // The result and the validation code are separate answers. Without chna the open fails with 1
    // and still reports 25, without vmet it succeeds and reports 27, and a time gap is reported as
    // 0.
    const Case cases[] = {
        {"clean", cleanDocument(), nullptr, 0, 0},
        {"only a time gap", documentWithAGap(), nullptr, 0, 0},
        {"no chna", cleanDocument(), [](AdmBwfFixture& f) { f.remove("chna"); }, 1, 25},
        {"no vmet", cleanDocument(), [](AdmBwfFixture& f) { f.remove("vmet"); }, 0, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdmBwfFixture file;
        Opened opened = openValidating(writeFile(file, c.doc, c.edit));
        EXPECT_EQ(opened.result, c.result);
        EXPECT_EQ(opened.validation, c.validation);
        // In these cases a master is handed out exactly when the result is 0; a failing
        // pre-buffer, tested below, is different.
        EXPECT_EQ(opened.master != nullptr, c.result == 0);
    }
    Opened missing = openValidating("/nonexistent/master.wav");
    EXPECT_EQ(missing.result, 3);
    // For a file that does not exist the byte is written as 0, not left at kNotWritten.
    EXPECT_EQ(missing.validation, 0);
    EXPECT_EQ(missing.master, nullptr);
}

TEST_F(PluginEndToEnd, PreBufferingRunsOnlyForAFileWithoutFindingsAndItsFailureIsPassedOn) {
    // A value that no other failure in these tests gives, so a result of 7 shows that
    // pre-buffering ran. It stays set for both opens below.
    sphyr_storage_set_pre_buffer_result(sys, 7);
    AdmBwfFixture clean;
    Opened opened = openValidating(writeFile(clean, cleanDocument()));
    EXPECT_EQ(opened.result, 7);
    // The failure comes after the open itself has succeeded, so the caller still receives a master
    // to delete, while the validation byte is left untouched.
    EXPECT_NE(opened.master, nullptr);
    EXPECT_EQ(opened.validation, kNotWritten);

    // Code 11 skips pre-buffering and is reported as 0.
    AdmBwfFixture gap;
    opened = openValidating(writeFile(gap, documentWithAGap()));
    // With the pre-buffer result still at 7, a 0 here proves that pre-buffering was skipped.
    EXPECT_EQ(opened.result, 0);
    EXPECT_NE(opened.master, nullptr);
    EXPECT_EQ(opened.validation, 0);
}

TEST_F(PluginEndToEnd, AValidatingOpenReportsOneRisingProgress) {
    AdmBwfFixture file;
    std::vector<float> progress;
    Opened opened = openValidating(writeFile(file, cleanDocument()), recordProgress, &progress);
    ASSERT_EQ(opened.result, 0);
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    // Equal neighbours are allowed; a value lower than the one before it is not.
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);
    // At least one report must fall within the open's share, the first 15 %, so the open has to
    // report progress itself.
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](float v) { return v > 0.0f && v <= 0.15f; }));
}

// A stop asked for while the metadata phase turns the blocks into events
// leaves a master without its later events: whatever the file's findings, the
// open is cancelled and hands out neither master nor description.
TEST_F(PluginEndToEnd, AStoppedOpenIsCancelledWhateverTheFindings) {
    struct Case {
        const char* name;
        AdmDocumentLayout doc;
        std::function<void(AdmBwfFixture&)> edit;
        // 7 shows that pre-buffering ran, which happens for the clean file alone; the other two
        // give 0 because their findings skip it.
        std::uint8_t wholeResult;  // of an open not stopped, when pre-buffering gives 7
        std::uint8_t wholeValidation;
    };
    const Case cases[] = {
        {"clean", documentOfManyBlocks(false), nullptr, 7, kNotWritten},
        {"only a time gap", documentOfManyBlocks(true), nullptr, 0, 0},
        {"no vmet", documentOfManyBlocks(false), [](AdmBwfFixture& f) { f.remove("vmet"); }, 0, 27},
    };
    // The open is the first 15 % of a validating open: the load its first half,
    // the metadata phase its second.
    struct Stop {
        float from;
        float phaseStart;
        float phaseEnd;
    };
    // The bounds say in which half the stop must land. Stopping from 0.08 is about 53 % of the
    // open's 0.15, so it falls in the metadata phase, while 0.05 is a third of it and falls in the
    // load.
    const Stop validatingStops[] = {{0.01f, 0.0f, 0.075f}, {0.05f, 0.0f, 0.075f},  {0.08f, 0.075f, 0.15f},
                                    {0.1f, 0.075f, 0.15f}, {0.12f, 0.075f, 0.15f}, {0.14f, 0.075f, 0.15f}};
    // A plain open has the full range from 0 to 1 to itself, so its metadata phase lies above 0.5
    // and all three stops fall there.
    const float plainStops[] = {0.55f, 0.75f, 0.95f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdmBwfFixture file;
        const std::string path = writeFile(file, c.doc, c.edit);
        // Set for the uninterrupted open alone, which confirms what the file gives when nobody
        // stops it, and set back to 0 before the stopped ones.
        sphyr_storage_set_pre_buffer_result(sys, 7);
        Opened whole = openValidating(path);
        sphyr_storage_set_pre_buffer_result(sys, 0);
        ASSERT_EQ(whole.result, c.wholeResult);
        ASSERT_EQ(whole.validation, c.wholeValidation);
        ASSERT_NE(whole.master, nullptr);

        for (const Stop& s : validatingStops) {
            SCOPED_TRACE(s.from);
            StopFrom stop{s.from};
            Opened opened = openValidating(path, &StopFrom::callback, &stop);
            // If the callback never asked for a stop, firstStop is still -1 and this check fails,
            // so a test that stopped nothing cannot pass.
            EXPECT_GT(stop.firstStop, s.phaseStart);
            EXPECT_LE(stop.firstStop, s.phaseEnd);
            EXPECT_EQ(opened.result, 1);
            // Even the file without vmet, which reports 27 when opened whole, reports no code once
            // the open is cancelled.
            EXPECT_EQ(opened.validation, kNotWritten);
            EXPECT_EQ(opened.master, nullptr);
            EXPECT_EQ(opened.desc, nullptr);
        }
        for (float from : plainStops) {
            SCOPED_TRACE(from);
            StopFrom stop{from};
            // A non-null start value again, so the null check below shows that the cancelled open
            // cleared the pointer.
            sphyr_storage_master_i* raw = reinterpret_cast<sphyr_storage_master_i*>(this);
            const sphyr_storage_master_desc* desc = nullptr;
            EXPECT_EQ(open(sys, path.c_str(), kReadOnly, &StopFrom::callback, &stop, &raw, &desc), 1);
            Master master(raw);
            EXPECT_GT(stop.firstStop, 0.5f);
            EXPECT_EQ(master, nullptr);
            EXPECT_EQ(desc, nullptr);
        }
    }
}

// The host master's codes come from catching the plug-in's exceptions by the
// host library's types, so they hold only when the types are one across both.
TEST_F(PluginEndToEnd, TheHostMastersCodesForThePluginsFailures) {
    AdmBwfFixture file;
    const std::string noChna = writeFile(file, cleanDocument(), [](AdmBwfFixture& f) { f.remove("chna"); });
    sphyr_storage_master_i* master = nullptr;
    // A missing chunk gives 1 and a missing file gives 3, so the two kinds of failure stay
    // distinct for the host. No description is asked for here.
    EXPECT_EQ(open(sys, noChna.c_str(), kReadOnly, nullptr, nullptr, &master, nullptr), 1);
    EXPECT_EQ(master, nullptr);
    EXPECT_EQ(open(sys, "/nonexistent/master.wav", kReadOnly, nullptr, nullptr, &master, nullptr), 3);

    TempDir dir;
    struct Case {
        const char* name;
        std::function<void(sphyr_storage_master_desc&)> edit;
        std::uint8_t mode;
        std::uint8_t result;
    };
    // Each case departs in one point from a description that the recording test creates without
    // trouble: three spoil the description and give 4, the last leaves it alone but asks for
    // read-only access and gives 3.
    const Case cases[] = {
        {"version",
         [](sphyr_storage_master_desc& d) {
             d.setVersion({1, 0, 0});
         },
         kWriteOnly, 4},
        {"sample format", [](sphyr_storage_master_desc& d) { d.setSampleFormat(9); }, kWriteOnly, 4},
        {"bed without channels", [](sphyr_storage_master_desc& d) { d.addBed("empty", "none"); }, kWriteOnly, 4},
        {"read-only", [](sphyr_storage_master_desc&) {}, kReadOnly, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<sphyr_storage_master_desc> desc = makeHostDesc({{0, {0, 1}}}, {2});
        c.edit(*desc);
        // Reset for each case, so a null left by the case before cannot pass for one stored by
        // this call.
        master = reinterpret_cast<sphyr_storage_master_i*>(this);
        EXPECT_EQ(create(sys, dir.file("out.wav").c_str(), c.mode, desc.get(), &master), c.result);
        EXPECT_EQ(master, nullptr);
    }
}

}  // namespace
