/*
 * Exercises the host side that the storage code relies on: loggers and the log sink, channel
 * names, trim defaults, the master description and the registry of entry points. The fixture
 * supplies sys and collects what is logged in messages, except where a test swaps the sink; the
 * plain tests need no host.
 */
#include "support/HostFixture.h"

#include <sphyr_storage/Host.h>
#include <sphyr_storage/MasterDesc.h>
#include <sphyr_storage/PrintmasterStorageDesc.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using sphyr_test::HostTest;

namespace {

using HostServices = HostTest;

TEST_F(HostServices, LoggersKeepTheirNameAndContextAcrossCopies) {
    Logger copy(nullptr, nullptr);
    {
        std::string name = "VltWavFile";
        Logger logger = sphyr_storage_get_logger(sys, name.c_str());
        // The caller's string is overwritten and then destroyed, so the logger must not point into
        // it.
        name.assign("overwritten");
        copy = logger;
    }
    EXPECT_EQ(copy.getSys(), sys);
    EXPECT_STREQ(copy.getName(), "VltWavFile");
    // Compares pointers, not text: asking twice for one name gives the same stored string.
    EXPECT_EQ(sphyr_storage_get_logger(sys, "VltWavFile").getName(), copy.getName());
}

TEST_F(HostServices, LogEventsReachTheSinkWithExactText) {
    Logger logger = sphyr_storage_get_logger(sys, "AdmParser");
    sphyr_storage_log_event(logger.getSys(), logger.getName(), "Invalid field delimeter", kLogError);
    sphyr_storage_log_event(logger.getSys(), logger.getName(), "detail", kLogDetail);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(logged("Invalid field delimeter", "AdmParser", kLogError));
    EXPECT_TRUE(logged("detail", "AdmParser", kLogDetail));
    // Guards the helper itself: the level is part of the match.
    EXPECT_FALSE(logged("detail", "AdmParser", kLogError));
}

TEST_F(HostServices, MissingTextsAreLoggedAsEmpty) {
    sphyr_storage_log_event(sys, nullptr, nullptr, kLogError);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].logger, "");
    EXPECT_EQ(messages[0].text, "");
}

TEST_F(HostServices, DefaultSinkPrintsOnlyErrorsAndWarnings) {
    // A null sink selects the default, which writes to stderr; the capture has to start before the
    // events are logged.
    sphyr_storage_set_log_sink(sys, nullptr, nullptr);
    testing::internal::CaptureStderr();
    sphyr_storage_log_event(sys, "RootParser", "a warning", kLogWarning);
    sphyr_storage_log_event(sys, "RootParser", "a notice", kLogNotice);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("a warning"), std::string::npos);
    EXPECT_EQ(printed.find("a notice"), std::string::npos);
}

TEST(ChannelTypeNames, MatchTheLoudspeakerLabels) {
    // The position in the list is the channel type, 0 to 18.
    const char* expected[] = {"L",   "R",   "C",   "LFE", "Ls",  "Rs", "Lss", "Rss", "Lrs", "Rrs",
                              "Lfh", "Rfh", "Ltm", "Rtm", "Lrh", "Rrh", "Lw", "Rw",  "LFE2"};
    for (unsigned type = 0; type < 19; ++type)
        EXPECT_STREQ(sphyr_storage_chan_type_get_name(static_cast<std::uint8_t>(type)), expected[type]) << type;
    // Values past the last label, up to the largest byte, give an empty string and not null, so
    // callers may print the result without a check.
    for (unsigned type : {19u, 100u, 255u}) {
        const char* name = sphyr_storage_chan_type_get_name(static_cast<std::uint8_t>(type));
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, "");
    }
}

TEST(TrimDefaults, FlagOneAndEveryTrimZero) {
    sphyr_storage::TrimRecord record;
    // Set to other values first, so that the defaults must overwrite them.
    record.centerTrim = 3.0f;
    record.listenerBalance = -1.0f;
    sphyr_storage_set_trim_mode_record_defaults(&record);
    EXPECT_EQ(record.flag, 1);
    for (float value : {record.centerTrim, record.surroundTrim, record.heightTrim, record.overheadFloorBalance,
                        record.listenerBalance})
        EXPECT_EQ(value, 0.0f);
}

TEST(HostDescription, ElementIndexOutsideTheListThrowsOutOfRange) {
    sphyr_storage_master_desc desc;
    desc.addBed("bed", "content").channels.push_back(
        std::make_shared<sphyr_storage::PrintmasterStorageDesc::BedChannel>(1, 0, 0));
    desc.addObject(7, 1, "object", "content");
    EXPECT_EQ(desc.getBed(0)->channels.size(), 1u);
    EXPECT_EQ(desc.getObject(0)->inputChannelId, 7u);
    // With one bed and one object, 0 is the one valid index; -1 and 1 lie right beside it.
    for (int index : {-1, 1, 1000}) {
        try {
            desc.getBed(index);
            ADD_FAILURE() << "bed " << index;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
        }
        const sphyr_storage_master_desc& constDesc = desc;
        EXPECT_THROW(constDesc.getObject(index), std::out_of_range);
    }
}

TEST(HostDescription, TrimRecordsStartFromHostDefaultsAndStay) {
    sphyr_storage_master_desc desc;
    sphyr_storage::TrimRecord& first = desc.getTrimRecord(4);
    EXPECT_EQ(first.flag, 1);
    first.centerTrim = -2.5f;
    // A second call gives the same record and does not apply the defaults again, so -2.5 survives.
    EXPECT_EQ(&desc.getTrimRecord(4), &first);
    EXPECT_EQ(desc.getTrimRecord(4).centerTrim, -2.5f);
}

TEST_F(HostServices, RegistryFindsEntryPointsByFormatId) {
    EXPECT_EQ(sphyr_storage_find_open(sys, 3), nullptr);
    // Lambdas without captures convert to plain function pointers. The return values 7 and 8 show
    // which of the two entry points was called.
    auto open = [](sphyr_storage_sys_s*, const char*, std::uint8_t, sphyr_storage::ProgressCallback, void*,
                   sphyr_storage_master_i**, const sphyr_storage_master_desc**) -> std::uint8_t { return 7; };
    auto create = [](sphyr_storage_sys_s*, const char*, std::uint8_t, const sphyr_storage_master_desc*,
                     sphyr_storage_master_i**) -> std::uint8_t { return 8; };
    sphyr_storage_register_open(sys, 3, open);
    sphyr_storage_register_create(sys, 3, create);
    ASSERT_NE(sphyr_storage_find_open(sys, 3), nullptr);
    EXPECT_EQ(sphyr_storage_find_open(sys, 3)(sys, "x", 0, nullptr, nullptr, nullptr, nullptr), 7);
    EXPECT_EQ(sphyr_storage_find_create(sys, 3)(sys, "x", 2, nullptr, nullptr), 8);
    EXPECT_EQ(sphyr_storage_find_create(sys, 4), nullptr);
}

TEST_F(HostServices, LoadingAMissingPluginFails) {
    // 255, the largest value of a byte, is the failure result here, and a message is logged with
    // it.
    EXPECT_EQ(sphyr_storage_load_plugin(sys, "/nonexistent/libnothing.so", "nothing_sys_reg"), 255);
    EXPECT_FALSE(messages.empty());
}

}  // namespace
