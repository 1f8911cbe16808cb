#pragma once

#include <sphyr_storage/PrintmasterStorageDesc.h>

#include <cstddef>
#include <cstdint>

namespace sphyr_storage {

// One track of a description and where it sits: a bed channel (its bed and
// its place in the bed) or an object (its place in the object list).
struct DescriptionTrack {
    std::uint32_t inputChannelId = 0;
    std::uint32_t trackIndex = 0;
    bool isBedChannel = false;
    std::uint32_t bedIndex = 0;      // bed channels only
    std::uint32_t bedChannelId = 0;  // bed channels only
    std::size_t index = 0;           // the channel within its bed, or the object
};

// Calls visit(const DescriptionTrack&) for every track of desc in the one
// track order: the channels of every bed, bed by bed and channel by channel,
// then every object. Null beds, channels and objects are skipped.
template <typename Visit>
void forEachTrack(const PrintmasterStorageDesc& desc, Visit&& visit) {
    DescriptionTrack track;
    track.isBedChannel = true;
    for (std::uint32_t b = 0; b < desc.getBedCount(); ++b) {
        const PrintmasterStorageDesc::Bed* bed = desc.getBed(static_cast<int>(b));
        if (!bed) continue;
        track.bedIndex = b;
        for (std::size_t c = 0; c < bed->channels.size(); ++c) {
            const PrintmasterStorageDesc::BedChannel* channel = bed->channels[c].get();
            if (!channel) continue;
            track.inputChannelId = channel->inputChannelId;
            track.trackIndex = channel->trackIndex;
            track.bedChannelId = channel->bedChannelId;
            track.index = c;
            visit(static_cast<const DescriptionTrack&>(track));
        }
    }
    track = DescriptionTrack();
    for (std::uint32_t o = 0; o < desc.getObjectCount(); ++o) {
        const PrintmasterStorageDesc::Object* object = desc.getObject(static_cast<int>(o));
        if (!object) continue;
        track.inputChannelId = object->inputChannelId;
        track.trackIndex = object->trackIndex;
        track.index = o;
        visit(static_cast<const DescriptionTrack&>(track));
    }
}

}  // namespace sphyr_storage
