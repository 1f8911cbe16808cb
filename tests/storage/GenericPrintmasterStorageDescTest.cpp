/*
 * Tests the generic description through a subclass that fills its lists and raw trim
 * configurations directly. Plain getters and setters, start-sample rounding, bit depths, ownership
 * and index checks come first. The trim tests then follow values from the configurations into
 * records with loadTrims and back with storeTrims. Both go through the virtual record accessors,
 * which the subclass logs, so the order of trim ids can be checked too.
 */
#include "storage/GenericPrintmasterStorageDesc.h"

#include "storage/FrameRate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

using namespace sphyr_storage;

namespace {

// A description filled the way derived descriptions fill it, recording the
// trim calls that reach it through the virtual interface.
class TestDesc : public GenericPrintmasterStorageDesc {
public:
    // Only the arguments that the tests vary are parameters; the frame rate and the first action
    // time of -1 are fixed.
    TestDesc(double startTime = 0.0, double sampleRate = 48000.0, std::uint32_t sampleFormat = 3)
        : GenericPrintmasterStorageDesc(kFrameRate24, -1.0, startTime, sampleRate, sampleFormat) {}

    void addBed(std::unique_ptr<Bed> bed) { beds.push_back(std::move(bed)); }
    void addObject(std::unique_ptr<Object> object) { objects.push_back(std::move(object)); }
    void addFileName(const std::string& name) { fileNames.push_back(name); }
    // Direct access to the raw entries that loadTrims reads and storeTrims writes.
    sphyr_vmet_trim_config& config(int index) { return vmetRecord.supplemental.trim_config_data[index]; }

    // Logs the id and then forwards to the base, so behaviour stays the same. Calls made directly
    // by a test are logged as well, so a log has to be compared before further lookups.
    TrimRecord& getTrimRecord(const int& trimId) override {
        gets.push_back(trimId);
        return GenericPrintmasterStorageDesc::getTrimRecord(trimId);
    }
    void setTrimRecord(const int& trimId, const TrimRecord& record) override {
        sets.push_back(trimId);
        GenericPrintmasterStorageDesc::setTrimRecord(trimId, record);
    }

    std::vector<int> gets;
    std::vector<int> sets;
};

// Copies the bits so that NaN values can be compared; with == a NaN is unequal even to itself.
std::uint32_t bitsOf(float value) {
    std::uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

float floatOf(std::uint32_t word) {
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

TEST(GenericPrintmasterStorageDesc, DefaultsOfTheAdmDescriptionArguments) {
    TestDesc desc;
    EXPECT_STREQ(desc.getFileExtension(), ".dummy");
    EXPECT_EQ(desc.getBitDepth(), 24u);
    EXPECT_EQ(desc.getSampleFormat(), 3u);
    EXPECT_EQ(desc.getSampleRate(), 48000.0);
    EXPECT_EQ(desc.getStartSample(), 0u);
    EXPECT_EQ(desc.getStartTime(), 0.0);
    EXPECT_EQ(desc.getFirstActionTime(), -1.0);
    EXPECT_EQ(desc.getFrameRate(), kFrameRate24);
    EXPECT_EQ(desc.getLength(), 0u);
    EXPECT_EQ(desc.getVersion(), Version());
    EXPECT_EQ(desc.getBedCount(), 0u);
    EXPECT_EQ(desc.getObjectCount(), 0u);
    EXPECT_EQ(desc.getFileNameCount(), 0u);
    const VmetRecord* record = desc.getVmetMetadata();
    ASSERT_NE(record, nullptr);
    // Repeated calls must return the same record, not a fresh copy.
    EXPECT_EQ(record, desc.getVmetMetadata());
    EXPECT_EQ(record->sphyr.is_sphyr, 1u);
    EXPECT_EQ(record->keplar.acmod, KEP_ACMOD_3_2);
    EXPECT_EQ(record->hasKeplar + record->hasSphyr + record->hasSupplemental, 0);
    // None of the getters above may look up a trim record, since a lookup would create one.
    EXPECT_TRUE(desc.gets.empty());
}

TEST(GenericPrintmasterStorageDesc, SettersAndRelease) {
    TestDesc desc;
    // Larger than 32 bits can hold, so a narrowed length would show.
    desc.setLength(123456789012ull);
    desc.setFirstActionTime(12.5);
    desc.setStartTime(3600.0);
    desc.setFrameRate(kFrameRate29_97Drop);
    desc.release();
    EXPECT_EQ(desc.getLength(), 123456789012ull);
    EXPECT_EQ(desc.getFirstActionTime(), 12.5);
    EXPECT_EQ(desc.getStartTime(), 3600.0);
    EXPECT_EQ(desc.getFrameRate(), kFrameRate29_97Drop);
    // 3600 s * 48000 Hz = 172800000. The start sample follows the start time given to the setter,
    // not the one from construction.
    EXPECT_EQ(desc.getStartSample(), 172800000u);
}

TEST(GenericPrintmasterStorageDesc, LoadingIsNotProvided) {
    TestDesc desc;
    const FileSystem::Path path;
    EXPECT_THROW(desc.load(path, nullptr, nullptr), PrintmasterStorageDesc::Exception);
    EXPECT_THROW(desc.completeLoad(path, nullptr, nullptr), PrintmasterStorageDesc::Exception);
}

TEST(GenericPrintmasterStorageDesc, StartSampleRoundsToNearest) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double startTime, sampleRate;
        std::uint64_t sample;
    };
    // The sample is start time times rate, with halves rounded up: 1.25 * 2 = 2.5 gives 3, and 0.2
    // * 2 = 0.4 gives 0. Negative and NaN products give 0, and products too large for 64 bits give
    // the maximum. Such values need handling before the conversion, because casting an
    // out-of-range double to an integer is undefined in C++.
    const Case cases[] = {
        {1.5, 48000.0, 72000},
        {1.25, 2.0, 3},  // 2.5 rounds up
        {0.25, 2.0, 1},  // 0.5 rounds up
        {0.2, 2.0, 0},
        {3600.0 * 23, 192000.0, 15897600000ull},
        {-1.0, 48000.0, 0},
        {std::nan(""), 48000.0, 0},
        {-inf, 48000.0, 0},
        {1e30, 48000.0, std::numeric_limits<std::uint64_t>::max()},
        {inf, 48000.0, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TestDesc(c.startTime, c.sampleRate).getStartSample(), c.sample) << c.startTime;
}

TEST(GenericPrintmasterStorageDesc, BitDepthBySampleFormat) {
    // Indexed by sample format: 1 to 4 give 32, 16, 24 and 32 bits, and the formats on either side
    // give 0.
    const std::uint32_t depths[] = {0, 32, 16, 24, 32, 0};
    for (std::uint32_t format = 0; format < 6; ++format)
        EXPECT_EQ(TestDesc(0.0, 48000.0, format).getBitDepth(), depths[format]) << format;
    EXPECT_EQ(TestDesc(0.0, 48000.0, 0xFFFFFFFFu).getBitDepth(), 0u);
}

TEST(GenericPrintmasterStorageDesc, TrimRecordsDefaultOncePerId) {
    TestDesc desc;
    // The first lookup of an id creates its default record and returns a reference to the stored
    // one, so the edit to centerTrim below is still there on the next lookup.
    TrimRecord& first = desc.getTrimRecord(4);
    EXPECT_EQ(first.flag, 1);
    EXPECT_EQ(first.centerTrim, 0.0f);
    EXPECT_EQ(first.listenerBalance, 0.0f);
    first.centerTrim = 2.0f;
    TrimRecord& second = desc.getTrimRecord(4);
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(second.centerTrim, 2.0f);

    TrimRecord replacement;
    replacement.flag = 0;
    replacement.heightTrim = -3.0f;
    desc.setTrimRecord(4, replacement);
    EXPECT_EQ(desc.getTrimRecord(4).flag, 0);
    EXPECT_EQ(desc.getTrimRecord(4).heightTrim, -3.0f);
    // Ids are not limited to the nine used by the configurations; even a negative id gets a
    // default record.
    EXPECT_EQ(desc.getTrimRecord(-7).flag, 1);
}

// Counts destructions through a pointer to the test's counter, which must therefore outlive the
// bed.
struct CountingBed : PrintmasterStorageDesc::Bed {
    explicit CountingBed(int* destroyed) : Bed("bed", "content"), destroyed(destroyed) {}
    ~CountingBed() override { ++*destroyed; }
    int* destroyed;
};

struct CountingObject : PrintmasterStorageDesc::Object {
    explicit CountingObject(int* destroyed) : Object(7, 2, "object", "content"), destroyed(destroyed) {}
    ~CountingObject() override { ++*destroyed; }
    int* destroyed;
};

TEST(GenericPrintmasterStorageDesc, ElementsAndFileNames) {
    int destroyed = 0;
    {
        TestDesc desc;
        desc.addBed(std::make_unique<CountingBed>(&destroyed));
        desc.addBed(std::make_unique<CountingBed>(&destroyed));
        desc.addObject(std::make_unique<CountingObject>(&destroyed));
        desc.addFileName("master.wav");
        // The const reference selects the const overloads, which must return the same elements and
        // do the same index checks.
        const TestDesc& constant = desc;

        EXPECT_EQ(desc.getBedCount(), 2u);
        EXPECT_EQ(desc.getObjectCount(), 1u);
        EXPECT_EQ(desc.getBed(1)->name, "bed");
        EXPECT_EQ(constant.getBed(0), desc.getBed(0));
        EXPECT_EQ(desc.getObject(0)->inputChannelId, 7u);
        EXPECT_EQ(constant.getObject(0), desc.getObject(0));
        EXPECT_EQ(desc.getFileNameCount(), 1u);
        EXPECT_EQ(desc.getFileName(0), "master.wav");

        // Checks the exact message as well as the type, so changing the text of the exception
        // breaks this test.
        auto expectOutOfRange = [](auto access) {
            try {
                access();
                ADD_FAILURE() << "no exception";
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
            }
        };
        // With two beds, 2 is the first index past the end. The negative values check that a
        // signed index is refused and does not wrap to a valid one.
        for (int index : {-1, 2, 1000, std::numeric_limits<int>::min()}) {
            expectOutOfRange([&] { desc.getBed(index); });
            expectOutOfRange([&] { constant.getBed(index); });
        }
        for (int index : {-1, 1, std::numeric_limits<int>::max()}) {
            expectOutOfRange([&] { desc.getObject(index); });
            expectOutOfRange([&] { constant.getObject(index); });
        }
        expectOutOfRange([&] { desc.getFileName(1); });
        EXPECT_EQ(destroyed, 0);
    }
    // Two beds and one object are destroyed with the description, which owns them; the accessors
    // before that only lent them out.
    EXPECT_EQ(destroyed, 3);
}

TEST(GenericPrintmasterStorageDesc, LoadTrimsMapsConfigurationsToTrimIds) {
    TestDesc desc;
    // A NaN with its quiet bit clear. Arithmetic on it would normally set that bit, so finding the
    // same bits later shows that the trim was copied unchanged.
    const std::uint32_t signalingNan = 0x7FA00001u;
    for (int i = 0; i < 9; ++i) {
        sphyr_vmet_trim_config& config = desc.config(i);
        // Configuration 0 gets a mode wider than a byte: 0x102 must arrive as flag 0x02, which
        // shows that only the low byte is kept.
        config.trim_mode = i == 0 ? 0x102u : static_cast<std::uint32_t>(i % 2);
        config.center_trim = static_cast<float>(i);
        config.surround_trim = floatOf(signalingNan);
        config.height_trim = -static_cast<float>(i) / 4.0f;
        config.front_back_balance_overhead_floor_sign = -1;
        config.front_back_balance_overhead_floor_magnitude = 127;
        // Configuration 5 has sign 0 but is expected to give the same positive 64 / 127 as the
        // others, so zero counts as positive.
        config.front_back_balance_listener_sign = i == 5 ? 0 : 1;
        config.front_back_balance_listener_magnitude = 64;
    }
    desc.loadTrims();
    // Configuration i maps to id (i % 3) * 3 + i / 3, as when a 3 by 3 grid is read by columns:
    // configuration 5 gives 2 * 3 + 1 = 7. The log is checked before the lookups below.
    EXPECT_EQ(desc.sets, (std::vector<int>{0, 3, 6, 1, 4, 7, 2, 5, 8}));

    struct Case {
        int configuration;
        int trimId;
    };
    const Case cases[] = {{0, 0}, {1, 3}, {2, 6}, {3, 1}, {4, 4}, {5, 7}, {6, 2}, {7, 5}, {8, 8}};
    for (const Case& c : cases) {
        const TrimRecord& record = desc.getTrimRecord(c.trimId);
        EXPECT_EQ(record.flag, c.configuration == 0 ? 0x02 : c.configuration % 2) << c.configuration;
        EXPECT_EQ(record.centerTrim, static_cast<float>(c.configuration)) << c.configuration;
        EXPECT_EQ(bitsOf(record.surroundTrim), signalingNan) << c.configuration;
        EXPECT_EQ(record.heightTrim, -static_cast<float>(c.configuration) / 4.0f) << c.configuration;
        EXPECT_EQ(record.overheadFloorBalance, -1.0f) << c.configuration;
        EXPECT_EQ(record.listenerBalance, 64.0f / 127.0f) << c.configuration;
    }
}

TEST(GenericPrintmasterStorageDesc, StoreTrimsMapsTrimIdsToConfigurations) {
    struct Case {
        float balance;
        std::int32_t sign;
        std::uint32_t magnitude;
    };
    // The magnitude is the absolute balance times 127, rounded: 0.5 gives 63.5 and so 64, and 0.25
    // gives 31.75 and so 32. Values beyond 1 in size are held at 127. Minus zero and NaN are both
    // stored as sign 1 with magnitude 0.
    const Case cases[] = {
        {0.5f, 1, 64},
        {-0.25f, -1, 32},
        {-0.0f, 1, 0},
        {1.0f, 1, 127},
        {-1.0f, -1, 127},
        {2.0f, 1, 127},
        {-1e30f, -1, 127},
        {std::numeric_limits<float>::infinity(), 1, 127},
        {std::numeric_limits<float>::quiet_NaN(), 1, 0},
    };
    for (const Case& c : cases) {
        TestDesc desc;
        TrimRecord record;
        // The top bit of a byte: trim_mode must come out as 0x80, with no sign extension above it.
        record.flag = 0x80;
        record.centerTrim = 1.5f;
        record.surroundTrim = -2.5f;
        record.heightTrim = floatOf(0xFF800001u);
        record.overheadFloorBalance = c.balance;
        // Negating the balance leaves its magnitude alone, so one expected magnitude serves both
        // fields.
        record.listenerBalance = -c.balance;
        desc.setTrimRecord(3, record);
        desc.storeTrims();
        // storeTrims asks for all nine ids in configuration order, including the eight that have
        // no record yet.
        EXPECT_EQ(desc.gets, (std::vector<int>{0, 3, 6, 1, 4, 7, 2, 5, 8}));

        // Trim id 3 belongs to configuration 1, the reverse of the mapping used when loading.
        const sphyr_vmet_trim_config& stored = desc.config(1);
        EXPECT_EQ(stored.trim_mode, 0x80u);
        EXPECT_EQ(stored.center_trim, 1.5f);
        EXPECT_EQ(stored.surround_trim, -2.5f);
        EXPECT_EQ(bitsOf(stored.height_trim), 0xFF800001u);
        EXPECT_EQ(stored.front_back_balance_overhead_floor_sign, c.sign) << c.balance;
        EXPECT_EQ(stored.front_back_balance_overhead_floor_magnitude, c.magnitude) << c.balance;
        EXPECT_EQ(stored.front_back_balance_listener_magnitude, c.magnitude) << c.balance;

        // Ids without a record are written with the host's defaults.
        for (int other : {0, 2, 3, 4, 5, 6, 7, 8}) {
            const sphyr_vmet_trim_config& config = desc.config(other);
            EXPECT_EQ(config.trim_mode, 1u) << other;
            EXPECT_EQ(config.center_trim, 0.0f) << other;
            EXPECT_EQ(config.front_back_balance_overhead_floor_sign, 1) << other;
            EXPECT_EQ(config.front_back_balance_overhead_floor_magnitude, 0u) << other;
        }
    }
}

// Dividing by 127 on load and multiplying with rounding on store must return the same number for
// each magnitude from 0 to 127.
TEST(GenericPrintmasterStorageDesc, TrimMagnitudesSurviveLoadAndStore) {
    for (std::uint32_t magnitude = 0; magnitude <= 127; ++magnitude) {
        for (std::int32_t sign : {-1, 1}) {
            TestDesc desc;
            for (int i = 0; i < 9; ++i) {
                desc.config(i).trim_mode = 0;
                desc.config(i).front_back_balance_overhead_floor_sign = sign;
                desc.config(i).front_back_balance_overhead_floor_magnitude = magnitude;
                // The listener sign is the opposite of the floor sign, so mixing up the two fields
                // would be caught.
                desc.config(i).front_back_balance_listener_sign = -sign;
                desc.config(i).front_back_balance_listener_magnitude = magnitude;
            }
            // Loading has to come first: storing from an empty description would overwrite the
            // prepared configurations with defaults.
            desc.loadTrims();
            desc.storeTrims();
            for (int i = 0; i < 9; ++i) {
                const sphyr_vmet_trim_config& config = desc.config(i);
                ASSERT_EQ(config.front_back_balance_overhead_floor_magnitude, magnitude) << sign;
                ASSERT_EQ(config.front_back_balance_listener_magnitude, magnitude) << sign;
                // A balance of zero comes back positive.
                ASSERT_EQ(config.front_back_balance_overhead_floor_sign, magnitude == 0 ? 1 : sign);
                ASSERT_EQ(config.front_back_balance_listener_sign, magnitude == 0 ? 1 : -sign);
            }
        }
    }
}

}  // namespace
