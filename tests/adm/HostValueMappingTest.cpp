/*
 * Runs each conversion between ADM values and host values in both directions, using tables of
 * inputs with the expected result and the expected value after the way back. The position and size
 * tests reach their functions through a Pair of function pointers, so one loop serves four
 * mappings, while gain, interpolation length and zone masks have tables of their own. The second
 * result in a row differs from the input where a conversion clamps or rounds, so a row records
 * what is lost on the way. The last test checks the zone table itself, on which the two mask
 * conversions depend.
 */
#include "adm/HostValueMapping.h"

#include "adm/ZonePresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

namespace sphyr_storage_adm {
namespace {

using ToHost = float (*)(double);
using ToAdm = double (*)(float);

// Couples the two directions of one mapping, so that a row can't test a writer against the reader
// of another axis. The name only labels failures.
struct Pair {
    const char* name;
    ToHost toHost;
    ToAdm toAdm;
};

const Pair kX{"x", positionXToHost, positionXToAdm};
const Pair kY{"y", positionYToHost, positionYToAdm};
const Pair kZ{"z", positionZToHost, positionZToAdm};
const Pair kSize{"size", sizeToHost, sizeToAdm};

TEST(HostValueMappingTest, AdmValuesGoToTheHostAndBack) {
    struct Case {
        Pair pair;
        double adm;
        float host;
        double admAgain;
    };
    // X maps as (x + 1) / 2 and Y as (1 - y) / 2, so 0.5 gives 0.75 and 0.25. Values above 1 are
    // cut to 1 first. The input -1000 is exempt from the lower clamp: X gives (-1000 + 1) / 2 =
    // -499.5 and Y gives 500.5, whereas Z turns -3 into -1 but leaves -1000 alone.
    const Case cases[] = {
        {kX, 1.0, 1.0f, 1.0},
        {kX, -1.0, 0.0f, -1.0},
        {kX, 0.5, 0.75f, 0.5},
        {kX, 2.0, 1.0f, 1.0},
        {kX, -1000.0, -499.5f, -1000.0},
        {kY, 1.0, 0.0f, 1.0},
        {kY, -1.0, 1.0f, -1.0},
        {kY, 0.5, 0.25f, 0.5},
        {kY, -1000.0, 500.5f, -1000.0},
        {kZ, -3.0, -1.0f, -1.0},
        {kZ, 0.25, 0.25f, 0.25},
        {kZ, -1000.0, -1000.0f, -1000.0},
        {kSize, 1.5, 1.0f, 1.0},
        {kSize, -0.2, 0.0f, 0.0},
        {kSize, 0.5, 0.5f, 0.5},
        {kSize, -1000.0, -1000.0f, -1000.0},
    };
    for (const Case& c : cases) {
        const float host = c.pair.toHost(c.adm);
        // Exact comparison works because the expected host values are representable as floats
        // without rounding.
        EXPECT_EQ(host, c.host) << c.pair.name << " " << c.adm;
        EXPECT_EQ(c.pair.toAdm(host), c.admAgain) << c.pair.name << " " << c.adm;
    }
}

TEST(HostValueMappingTest, HostValuesGoToAdmAndBack) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Pair pair;
        float host;
        double adm;
        float hostAgain;
    };
    // Here the clamp acts on the way to ADM: 1.2 on X would be 1.4 and becomes 1.0, which returns
    // as host 1.0. The host forms of -1000 must survive both ways.
    const Case cases[] = {
        {kX, 0.75f, 0.5, 0.75f},     {kX, 1.2f, 1.0, 1.0f},  {kX, -499.5f, -1000.0, -499.5f},
        {kX, nan, -1.0, 0.0f},  // the writer's clamp turns NaN into its lower end
        {kY, 0.25f, 0.5, 0.25f},     {kY, -0.5f, 1.0, 0.0f}, {kY, 500.5f, -1000.0, 500.5f},
        {kZ, 0.5f, 0.5, 0.5f},       {kZ, 7.0f, 1.0, 1.0f},  {kSize, 1.7f, 1.0, 1.0f},
        {kSize, 0.25f, 0.25, 0.25f},
    };
    for (const Case& c : cases) {
        const double adm = c.pair.toAdm(c.host);
        EXPECT_EQ(adm, c.adm) << c.pair.name << " " << c.host;
        EXPECT_EQ(c.pair.toHost(adm), c.hostAgain) << c.pair.name << " " << c.host;
    }
}

TEST(HostValueMappingTest, GainGoesToDecibelsAndBack) {
    const float minusInfinity = -std::numeric_limits<float>::infinity();
    struct Case {
        float linear;
        float db;
        float linearAgain;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 1.0f},          {0.5f, -6.0206f, 0.5f},       {10.0f, 20.0f, 10.0f},
        {0.0f, minusInfinity, 0.0f}, {-0.5f, minusInfinity, 0.0f},  // no negative gain survives
    };
    for (const Case& c : cases) {
        const float db = linearToDb(c.linear);
        // The difference of two equal infinities is NaN, so an infinite expectation is compared
        // for equality and not by tolerance.
        if (std::isinf(c.db)) {
            EXPECT_EQ(db, c.db) << c.linear;
            EXPECT_EQ(dbToLinear(db), c.linearAgain) << c.linear;
        } else {
            EXPECT_NEAR(db, c.db, 1e-4) << c.linear;
            // The tolerance scales with the value, so 10.0 may be off by 1e-5 and 0.5 by 5e-7.
            EXPECT_NEAR(dbToLinear(db), c.linearAgain, 1e-6 * c.linearAgain) << c.linear;
        }
    }
    EXPECT_NEAR(dbToLinear(-6.0f), 0.501187f, 1e-6);
    EXPECT_NEAR(linearToDb(dbToLinear(-6.0f)), -6.0f, 1e-5);
}

TEST(HostValueMappingTest, InterpolationLengthGoesToSamplesAndBack) {
    struct Case {
        double seconds;
        double sampleRate;
        std::uint32_t samples;
        double secondsAgain;
    };
    // Seconds times rate is rounded to the nearest sample: 0.0000104 * 48000 is about 0.499 and
    // gives 0. A negative length gives 0 instead of wrapping around in the unsigned result.
    const Case cases[] = {
        {0.25, 48000.0, 12000, 0.25},
        {1.0, 96000.0, 96000, 1.0},
        {0.0000104, 48000.0, 0, 0.0},              // rounds to no sample
        {0.5 / 44100.0, 44100.0, 1, 1 / 44100.0},  // half a sample rounds up
        {-0.25, 48000.0, 0, 0.0},
    };
    for (const Case& c : cases) {
        const std::uint32_t samples = interpolationLengthToHost(c.seconds, c.sampleRate);
        EXPECT_EQ(samples, c.samples) << c.seconds;
        EXPECT_EQ(interpolationLengthToAdm(samples, c.sampleRate), c.secondsAgain) << c.seconds;
    }
    // Sample counts must survive the division by the rate and the multiplication back, up to the
    // largest 32-bit value, where rounding must not push the result past the range.
    for (std::uint32_t samples : {0u, 1u, 7u, 48000u, 0xFFFFFFFFu})
        EXPECT_EQ(interpolationLengthToHost(interpolationLengthToAdm(samples, 48000.0), 48000.0), samples) << samples;
}

TEST(HostValueMappingTest, ZoneSelectionsGoToMasksAndBack) {
    struct Case {
        std::uint32_t index;
        std::uint32_t mask;
        int indexAgain;
    };
    // Masks combine by bits, as in 60 = 48 + 12 and 51 = 48 + 3. Index 5 has the empty mask, and
    // larger indices share it, so they come back as 5.
    const Case cases[] = {{0, 48, 0}, {1, 12, 1}, {2, 3, 2}, {3, 60, 3},
                          {4, 51, 4}, {5, 0, 5},  {6, 0, 5}, {0xFFFFFFFF, 0, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(zoneMaskFromIndex(c.index), c.mask) << c.index;
        EXPECT_EQ(zoneIndexFromMask(zoneMaskFromIndex(c.index)), c.indexAgain) << c.index;
    }
    // A mask must match an entry as a whole: 15 is 12 + 3 but no entry, 1 is part of 3, and 0x130
    // is 48 with one more bit. Such masks select nothing, which maps to mask 0.
    for (std::uint32_t mask : {15u, 63u, 1u, 0x130u}) {
        EXPECT_EQ(zoneIndexFromMask(mask), static_cast<int>(kNoZoneSelection)) << mask;
        EXPECT_EQ(zoneMaskFromIndex(static_cast<std::uint32_t>(zoneIndexFromMask(mask))), 0u) << mask;
    }
}

// Every selection names presets that have boxes, and no two share a mask, so
// the mapping can be read in both directions.
TEST(HostValueMappingTest, ZoneTableIsConsistent) {
    std::set<std::uint32_t> masks;
    for (const ZoneSelection& selection : zoneSelections) {
        // The second member of the insert result is false when the mask was already present, which
        // would make the reverse lookup ambiguous.
        EXPECT_TRUE(masks.insert(selection.zoneMask).second) << selection.index;
        EXPECT_LE(selection.presetCount, selection.presetNames.size()) << selection.index;
        for (std::size_t i = 0; i < selection.presetCount; ++i)
            EXPECT_NO_THROW(zonePreset(selection.presetNames[i])) << selection.index;
    }
    for (const char* name : elevationZoneNames) EXPECT_NO_THROW(zonePreset(name)) << name;
    EXPECT_EQ(zoneSelection(kNoZoneSelection).presetCount, 0u);
    // Comparing addresses shows that an index past the table yields the very entry for no
    // selection and not a copy or a neighbour.
    EXPECT_EQ(&zoneSelection(99), &zoneSelection(kNoZoneSelection));
}

}  // namespace
}  // namespace sphyr_storage_adm
