// A reading storage plays the blocks that the load kept; one built after the
// kept blocks were taken scans the axml again. Both must give the host the
// same events, the same validation code and the same log lines.

#include "FactoryMadeStorage.h"
#include "print_master_adm/AdmFileStorage.h"

#include "adm/Timecode.h"
#include "support/AdmBwfFixture.h"
#include "support/HostFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sphyr_storage::AdmFileStorageDesc;
using sphyr_storage::InputControlEvent;
using sphyr_test::AdmBlockLayout;
using sphyr_test::AdmBwfFixture;
using sphyr_test::AdmDocumentLayout;

// Rate for turning sample counts into timecodes: 2400 samples become 50 ms and 4800 become 100 ms.
constexpr double kRate = 48000.0;

std::string timecode(std::uint64_t samples) {
    return sphyr_storage_adm::samplesToTimecode(samples, kRate);
}

// Flattens an event into one line of text, so that two event lists compare with a plain == and a
// mismatch prints readably. The int{} casts make small integer fields print as numbers, where a
// byte type would go out as a character. A field left out here would not be compared at all.
std::string describe(const InputControlEvent& e) {
    std::ostringstream s;
    const sphyr_storage::ControlState& c = e.state;
    s << e.time << " " << e.objectId << " " << int{e.betweenEvents} << " " << int{e.holdPoint} << " " << e.fieldMask
      << " " << c.x << " " << c.y << " " << c.z << " " << int{c.elevation} << " " << c.zoneMask << " "
      << int{c.diffuse} << " " << c.size << " " << c.notChannelLocked << " " << c.headTrackMode << " "
      << c.binauralRenderMode << " " << int{c.active} << " " << c.interpolationLength << " " << int{c.trimBypass}
      << " " << c.gainDb;
    return s.str();
}

// What one load and playback leaves behind. The defaults stand for a load that threw: not opened,
// no events, code 0, no log lines.
struct Outcome {
    bool opened = false;
    std::vector<std::string> events;
    int code = 0;
    std::vector<std::string> logLines;  // from the storage's construction on
};

class MetadataReplayStorage : public sphyr_test::HostTest {
protected:
    // Loads, opens and plays the file once. With replay the kept blocks stay in the description
    // for the storage to use; without it they are taken away between load and construction, the
    // one difference between the two ways.
    Outcome run(const std::string& path, bool validation, bool replay) {
        Outcome outcome;
        auto desc = AdmFileStorageDesc::createDescription(sys);
        desc->setValidationMode(validation);
        try {
            desc->load(FileSystem::Path(path), nullptr, nullptr);
        } catch (const std::exception&) {
            // A failed load ends the run before any storage exists, so neither way has anything to
            // compare beyond the defaults.
            return outcome;
        }
        // Taken, the kept blocks leave the storage only the second scan.
        if (!replay) desc->takeKeptMetadata();
        // The fixture's message list keeps growing over the runs of a test. Starting at this mark
        // leaves out the lines of earlier runs and of this load.
        const std::size_t mark = messages.size();
        try {
            // If construction throws, opened stays false, but the code and the log lines up to the
            // failure are still collected below.
            auto storage = sphyr_test::openReadingStorage(sys, desc);
            outcome.opened = true;
            const sphyr_storage::EventCallback collect = [&](const InputControlEvent& event) {
                outcome.events.push_back(describe(event));
            };
            // The seek gets the same callback as the reads, so an event delivered by the seek
            // itself is compared too.
            storage->seek(0, collect);
            std::vector<std::vector<int>> samples(desc->totalChannelCount(), std::vector<int>(4096));
            std::vector<int*> channels;
            for (auto& channel : samples) channels.push_back(channel.data());
            sphyr_storage::MultiChannelBuffer<int> buffer;
            buffer.channelCount = channels.size();
            buffer.frameCount = 4096;
            buffer.channels = channels.data();
            // Reads until the position reaches the end. A file of 4800 samples takes two reads:
            // the first covers 4096 frames, the second asks for 4096 again with 704 left.
            while (storage->getSamplePosition() < storage->getSampleCount())
                storage->readData(0, 4096, buffer, collect);
        } catch (const std::exception&) {
        }
        // Read after playback and outside the try, so findings made before an exception still
        // count.
        outcome.code = desc->getValidationCode();
        for (std::size_t i = mark; i < messages.size(); ++i)
            outcome.logLines.push_back(messages[i].logger + " " + std::to_string(messages[i].level) + " " +
                                       messages[i].text);
        return outcome;
    }

    // The outcome of the validating open by replay, checked against the scan.
    Outcome expectSameBothWays(const std::string& path) {
        Outcome validating;
        // Validation mode comes last, so the outcome left in validating, and returned, is the one
        // with validation on.
        for (bool validation : {false, true}) {
            SCOPED_TRACE(validation ? "validation mode" : "no validation");
            const Outcome replayed = run(path, validation, true);
            const Outcome scanned = run(path, validation, false);
            EXPECT_EQ(replayed.opened, scanned.opened);
            EXPECT_EQ(replayed.events, scanned.events);
            EXPECT_EQ(replayed.code, scanned.code);
            EXPECT_EQ(replayed.logLines, scanned.logLines);
            validating = replayed;
        }
        return validating;
    }
};

// Start and length are in samples. The y position follows from x, so x = 0.5 gives y = -0.25.
AdmBlockLayout block(std::uint64_t start, std::uint64_t length, double x, const std::string& extraXml = "") {
    AdmBlockLayout blockLayout;
    blockLayout.rtime = timecode(start);
    blockLayout.duration = timecode(length);
    blockLayout.x = x;
    blockLayout.y = -x / 2;
    blockLayout.extraXml = extraXml;
    return blockLayout;
}

TEST_F(MetadataReplayStorage, PlaysWhatASecondScanPlays) {
    struct Case {
        const char* name;
        std::vector<std::vector<AdmBlockLayout>> objects;
        bool withVmet;
        bool opens;
        int code;  // in validation mode
    };
    // Values beyond the position, so that gain, width and interpolation length also take part in
    // the comparison.
    const std::string values =
        "<gain>0.5</gain><width>0.25</width><importance>0</importance>"
        "<jumpPosition interpolationLength=\"0.01\">1</jumpPosition>";
    // In the two findings cases the first object's blocks cover samples 0 to 1200 and 2400 to
    // 3600: a gap of 1200, and an end 1200 short of the programme's 4800.
    const Case cases[] = {
        {"clean", {{block(0, 2400, 0.5, values), block(2400, 2400, -0.5)}, {block(0, 4800, 1.0)}}, true, true, 0},
        // A gap (11) and blocks short of the programme (6) after findings of
        // the blocks (8, 9): the first code wins whichever pass found it.
        {"findings of the blocks and of the phase",
         {{block(0, 1200, 1.5, "<width>3</width>"), block(2400, 1200, 0.0)}, {block(0, 4800, 0.2)}},
         true,
         true,
         11},
        // No vmet chunk: the load's code 27 comes before every finding of the blocks.
        {"findings of the load first", {{block(0, 1200, 1.5), block(2400, 1200, 0.0)}}, false, true, 27},
        {"a failure in a block",
         {{block(0, 2400, 0.5), block(2400, 2400, 0.0, "<gain>loud</gain>")}},
         true,
         false,
         0},
        {"a bad rtime", {{block(0, 4800, 0.5)}}, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdmDocumentLayout layout =
            sphyr_test::simpleAdmDocument({"L", "R"}, static_cast<std::uint32_t>(c.objects.size()));
        // The programme's end and duration must match the 4800 frames written below, or the clean
        // case would gain findings of its own.
        layout.end = layout.duration = timecode(4800);
        for (std::size_t o = 0; o < c.objects.size(); ++o) layout.objects[o].blocks = c.objects[o];
        // Selected by the case's name, because block() can only produce well-formed timecodes.
        // Renaming the case without changing this line would leave it with a valid file that
        // opens.
        if (std::string(c.name) == "a bad rtime") layout.objects[0].blocks[0].rtime = "soon";
        AdmBwfFixture file;
        file.adm(layout, 4800);
        if (c.withVmet) file.vmet(sphyr_test::vmetBody(sphyr_test::vmetRecordFor(layout)));
        const Outcome validating = expectSameBothWays(file.write());
        EXPECT_EQ(validating.opened, c.opens);
        EXPECT_EQ(validating.code, c.code);
        // Two empty event lists would also compare as equal, so a case that opens must have played
        // something.
        if (c.opens) {
            EXPECT_FALSE(validating.events.empty());
        }
    }
}

// Compares the two ways on a stored file and expects no particular code or number of events.
TEST_F(MetadataReplayStorage, PlaysTheTestDataAsASecondScanDoes) {
    expectSameBothWays(sphyr_test::testDataPath("adm-bwf/test_bwf.wav"));
}

TEST_F(MetadataReplayStorage, ASecondStorageOverOneDescriptionScansAgain) {
    AdmDocumentLayout layout = sphyr_test::simpleAdmDocument({}, 1);
    layout.end = layout.duration = timecode(4800);
    layout.objects[0].blocks = {block(0, 2400, 0.5), block(2400, 2400, -0.5)};
    AdmBwfFixture file;
    file.adm(layout, 4800);
    file.vmet(sphyr_test::vmetBody(sphyr_test::vmetRecordFor(layout)));
    auto desc = AdmFileStorageDesc::createDescription(sys);
    desc->load(FileSystem::Path(file.write()), nullptr, nullptr);
    auto first = sphyr_test::openReadingStorage(sys, desc);
    // Constructing the first storage used up the kept blocks, so the second one has to scan.
    EXPECT_EQ(nullptr, desc->takeKeptMetadata()) << "released once replayed";
    auto second = sphyr_test::openReadingStorage(sys, desc);
    // One object with two blocks and no bed gives two events, whichever way they were obtained.
    EXPECT_EQ(first->getEventCount(), 2u);
    EXPECT_EQ(second->getEventCount(), first->getEventCount());
}

}  // namespace
