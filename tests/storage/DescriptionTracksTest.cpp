/*
 * Builds a small description by hand, visits it with forEachTrack and compares the order and
 * contents of the visited tracks with a list. The walk helper flattens each track into a tuple, so
 * one comparison covers the whole visit.
 */
#include "storage/DescriptionTracks.h"

#include <sphyr_storage/MasterDesc.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

using namespace sphyr_storage;

namespace {

// isBedChannel, bedIndex, index, inputChannelId, trackIndex, bedChannelId
using Seen = std::tuple<bool, std::uint32_t, std::size_t, std::uint32_t, std::uint32_t, std::uint32_t>;

std::vector<Seen> walk(const PrintmasterStorageDesc& desc) {
    std::vector<Seen> seen;
    forEachTrack(desc, [&](const DescriptionTrack& t) {
        seen.emplace_back(t.isBedChannel, t.bedIndex, t.index, t.inputChannelId, t.trackIndex, t.bedChannelId);
    });
    return seen;
}

TEST(DescriptionTracks, BedChannelsBedByBedThenObjectsSkippingMissingChannels) {
    sphyr_storage_master_desc desc;
    // Objects added first still come after every bed channel.
    desc.addObject(30, 0, "first object", "");
    desc.addObject(31, 5, "second object", "");
    auto& front = desc.addBed("front", "");
    front.channels.push_back(std::make_shared<PrintmasterStorageDesc::BedChannel>(4, 1, 3));
    front.channels.push_back(std::make_shared<PrintmasterStorageDesc::BedChannel>(5, 0, 1));
    auto& rear = desc.addBed("rear", "");
    // The null channel yields no track but still takes up position 0, so the next channel is
    // reported with index 1.
    rear.channels.push_back(nullptr);
    rear.channels.push_back(std::make_shared<PrintmasterStorageDesc::BedChannel>(9, 7, 2));
    desc.addBed("empty", "");
    desc.addObject(32, 4, "third object", "");

    // BedChannel(4, 1, 3) appears as input channel 4, track 3, bed channel 1: the last two
    // arguments change places in the tuple. Objects report 0 for bed index and bed channel.
    const std::vector<Seen> expected = {
        {true, 0, 0, 4, 3, 1},   {true, 0, 1, 5, 1, 0},   {true, 1, 1, 9, 2, 7},
        {false, 0, 0, 30, 0, 0}, {false, 0, 1, 31, 5, 0}, {false, 0, 2, 32, 4, 0},
    };
    EXPECT_EQ(walk(desc), expected);
    EXPECT_TRUE(walk(sphyr_storage_master_desc()).empty());
}

}  // namespace
