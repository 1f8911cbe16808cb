#pragma once

#include "Interruption.h"
#include "PluginHost.h"

#include <sphyr_storage/PrintmasterStorage.h>
#include <sphyr_storage/PrintmasterStorageDesc.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace sphyr_tool {

// Per-channel sample arrays of one block, in the host's buffer form.
template <typename T>
class BlockBuffer {
public:
    BlockBuffer(std::uint64_t channelCount, std::uint64_t frameCount)
        : samples(channelCount, std::vector<T>(frameCount)), pointers(channelCount) {
        for (std::uint64_t c = 0; c < channelCount; ++c) pointers[c] = samples[c].data();
        buffer.channelCount = channelCount;
        buffer.frameCount = frameCount;
        buffer.channels = pointers.data();
    }

    sphyr_storage::MultiChannelBuffer<T>& get() { return buffer; }
    T* channel(std::uint64_t index) { return pointers[index]; }

private:
    std::vector<std::vector<T>> samples;
    std::vector<T*> pointers;
    sphyr_storage::MultiChannelBuffer<T> buffer;
};

constexpr std::uint64_t kBlockFrames = 8192;

// The number of sample arrays a block of the master needs: one per bed
// channel and object, and at least one per track index they name.
inline std::uint64_t trackCount(const sphyr_storage::PrintmasterStorageDesc& desc) {
    std::uint64_t elements = desc.getObjectCount();
    std::uint64_t tracks = 0;
    for (std::uint32_t b = 0; b < desc.getBedCount(); ++b) {
        for (const auto& channel : desc.getBed(static_cast<int>(b))->channels) {
            ++elements;
            tracks = std::max<std::uint64_t>(tracks, channel->trackIndex + 1ull);
        }
    }
    for (std::uint32_t o = 0; o < desc.getObjectCount(); ++o)
        tracks = std::max<std::uint64_t>(tracks, desc.getObject(static_cast<int>(o))->trackIndex + 1ull);
    return std::max(elements, tracks);
}

// Plays a master from seek(0) to its end: each block of samples with the
// control events readData hands over, to onBlock (buffer, frames, events,
// position after the block). The events that seek hands over are not passed on.
// Throws Interrupted after the block during which a signal came.
template <typename T, typename OnBlock>
void walkBlocks(sphyr_storage::PrintmasterStorage& storage, std::uint64_t channelCount, OnBlock onBlock) {
    BlockBuffer<T> block(channelCount, kBlockFrames);
    std::vector<sphyr_storage::InputControlEvent> events;
    const std::uint64_t length = storage.getSampleCount();
    storage.seek(0, sphyr_storage::EventCallback());
    std::uint64_t position = 0;
    while (position < length) {
        events.clear();
        const std::uint64_t frames = std::min(kBlockFrames, length - position);
        const std::uint64_t read = storage.readData(
            0, frames, block.get(), [&](const sphyr_storage::InputControlEvent& event) { events.push_back(event); });
        if (read == 0)
            throw ToolError("the samples end at " + std::to_string(position) + " before the master's length");
        position += read;
        onBlock(block.get(), read, events, position);
        stopIfInterrupted();
    }
}

}  // namespace sphyr_tool
