/*
 * Checks the in-memory description of an ADM master on its own, without loading a master file.
 * Descriptions come from two creation functions and start empty; beds and objects are then
 * appended, with ownership moving into the description. Validation state is separate from that: a
 * result code that keeps its first non-zero value, and messages that reach the log only in
 * validation mode.
 */
#include "print_master_adm/AdmFileStorageDesc.h"

#include "adm/Parser.h"
#include "storage/FrameRate.h"
#include "support/HostFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using sphyr_storage::AdmFileStorageDesc;
using namespace sphyr_test;

namespace {

class AdmFileStorageDescTest : public HostTest {};

TEST_F(AdmFileStorageDescTest, StartsEmptyWithTheDefaultFormat) {
    auto desc = AdmFileStorageDesc::createDescription(sys);
    EXPECT_STREQ(desc->getFileExtension(), ".wav");
    EXPECT_EQ(desc->getFrameRate(), static_cast<std::uint32_t>(sphyr_storage::kFrameRate24));
    // Negative, so an unset first action differs from one at time 0.
    EXPECT_EQ(desc->getFirstActionTime(), -1.0);
    EXPECT_EQ(desc->getStartTime(), 0.0);
    EXPECT_EQ(desc->getSampleRate(), 48000.0);
    EXPECT_EQ(desc->getSampleFormat(), 3u);
    EXPECT_EQ(desc->getBedCount(), 0u);
    EXPECT_EQ(desc->getObjectCount(), 0u);
    EXPECT_EQ(desc->getValidationCode(), 0);
    EXPECT_FALSE(desc->isValidationMode());
    ASSERT_NE(desc->getParser(), nullptr);

    auto recording = AdmFileStorageDesc::createRecordingDescription(sys, 96000.0);
    EXPECT_EQ(recording->getSampleRate(), 96000.0);
    // Compares addresses: each description has a parser of its own.
    EXPECT_NE(recording->getParser(), desc->getParser());
}

// Zero neither replaces a code nor logs anything: after 14 is kept, 20 is logged as lost, and the
// closing 0 leaves both code and log as they were. The exact one-element list proves this.
TEST_F(AdmFileStorageDescTest, FirstNonZeroCodeWinsAndLaterOnesAreLogged) {
    auto desc = AdmFileStorageDesc::createDescription(sys);
    desc->setValidationResult(0);
    EXPECT_EQ(desc->getValidationCode(), 0);
    desc->setValidationResult(14);
    desc->setValidationResult(20);
    desc->setValidationResult(0);
    EXPECT_EQ(desc->getValidationCode(), 14);
    EXPECT_EQ(textsOf("AdmFileStorageDesc"), std::vector<std::string>{"20 lost because a previous error 14"});
    EXPECT_TRUE(logged("20 lost because a previous error 14", "AdmFileStorageDesc", 5));
}

// A message sent while the mode is off is dropped, not held back: turning the mode on does not
// bring out the first one.
TEST_F(AdmFileStorageDescTest, ReportsOnlyInValidationMode) {
    auto desc = AdmFileStorageDesc::createDescription(sys);
    desc->reportValidationMessage("first");
    desc->setValidationMode(true);
    EXPECT_TRUE(desc->isValidationMode());
    desc->reportValidationMessage("second");
    EXPECT_EQ(textsOf("ADM validation"), std::vector<std::string>{"second"});
    EXPECT_TRUE(logged("second", "ADM validation", 2));
    // The parser's document reports to the same logger.
    EXPECT_TRUE(desc->getParser()->getDocument().validationMode);
}

// A name that begins with the prefix is dropped whole, number included, so Sphyr_Bed_12 becomes
// empty, not 12. A prefix further in, a different prefix or a name shorter than the prefix leaves
// the name unchanged.
TEST_F(AdmFileStorageDescTest, StripDefaultNameOnlyAtTheStart) {
    struct Case {
        const char* name;
        const char* prefix;
        const char* expected;
    };
    const Case cases[] = {
        {"Sphyr_Bed_12", "Sphyr_Bed_", ""},
        {"Sphyr_Bed_", "Sphyr_Bed_", ""},
        {"My Sphyr_Bed_1", "Sphyr_Bed_", "My Sphyr_Bed_1"},
        {"Sphyr_Obj_3", "Sphyr_Obj_", ""},
        {"Sphyr_Obj_3", "Sphyr_Bed_", "Sphyr_Obj_3"},
        {"Sphyr_Be", "Sphyr_Bed_", "Sphyr_Be"},
        {"", "Sphyr_Obj_", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdmFileStorageDesc::stripDefaultName(c.name, c.prefix), c.expected) << c.name << " / " << c.prefix;
}

TEST_F(AdmFileStorageDescTest, ElementsAndTheirCounts) {
    auto desc = AdmFileStorageDesc::createDescription(sys);
    auto bed = std::make_unique<AdmFileStorageDesc::Bed>("Bed", "Main", "AO_1001");
    // The track indexes 3 and 2 differ from the channel numbers 0 and 1, so a mix-up of the
    // arguments would show.
    bed->addChannel(0, 0, 3, "ATU_00000001");
    bed->addChannel(1, 1, 2, "ATU_00000002");
    // Copied before the original is changed, so a shared channel would show up as a changed UID in
    // the copy.
    AdmFileStorageDesc::Bed copy(*bed);
    bed->channel(0).audioTrackUid = "changed";
    desc->appendBed(std::move(bed));
    desc->appendObject(std::make_unique<AdmFileStorageDesc::Object>(2, 0, "Object", "Main"));
    // Two bed channels plus one object make three.
    EXPECT_EQ(desc->totalChannelCount(), 3u);
    EXPECT_EQ(desc->getBedCount(), 1u);
    EXPECT_EQ(desc->admBed(0).audioObjectId, "AO_1001");
    EXPECT_EQ(desc->admBed(0).channel(1).trackIndex, 2u);
    EXPECT_EQ(desc->admObject(0).inputChannelId, 2u);
    EXPECT_TRUE(desc->admObject(0).audioObjectId.empty());

    // A copied bed owns new channels with the same values.
    ASSERT_EQ(copy.channels.size(), 2u);
    EXPECT_EQ(copy.channel(0).audioTrackUid, "ATU_00000001");
    EXPECT_EQ(copy.channel(0).trackIndex, 3u);
    EXPECT_EQ(copy.channel(1).bedChannelId, 1u);
    EXPECT_EQ(copy.channel(1).inputChannelId, 1u);
    EXPECT_EQ(copy.name, "Bed");
    EXPECT_EQ(copy.contentName, "Main");
    EXPECT_EQ(copy.audioObjectId, "AO_1001");
}

TEST_F(AdmFileStorageDescTest, FilePathIsKeptAndListed) {
    auto desc = AdmFileStorageDesc::createDescription(sys);
    desc->setFilePath("/masters/a.wav");
    EXPECT_EQ(desc->getFilePath(), "/masters/a.wav");
    ASSERT_EQ(desc->getFileNameCount(), 1u);
    EXPECT_EQ(desc->getFileName(0), "/masters/a.wav");
}

TEST_F(AdmFileStorageDescTest, CompleteLoadOnlyReportsDone) {
    auto desc = AdmFileStorageDesc::createDescription(sys);
    std::vector<float> reports;
    // A single report of 1 is expected, with no steps before it; a null callback has to be
    // accepted as well.
    desc->completeLoad(
        "unused.wav",
        [](float p, void* c) {
            static_cast<std::vector<float>*>(c)->push_back(p);
            return true;
        },
        &reports);
    EXPECT_EQ(reports, std::vector<float>{1.0f});
    desc->completeLoad("unused.wav", nullptr, nullptr);
    desc->release();
}

}  // namespace
