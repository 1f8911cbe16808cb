#pragma once

#include "FactoryMadeStorage.h"
#include "print_master_adm/AdmFileStorage.h"
#include "storage/ControlEventTestSupport.h"
#include "support/HostFixture.h"
#include "support/TestData.h"
#include "wave/VltWavFile.h"

#include <sphyr_storage/MasterDesc.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace sphyr_test {

// One bed as the host describes it: its first input channel id and its
// loudspeaker ids; channel j gets input channel first + j.
struct BedLayout {
    std::uint32_t firstInputChannel;
    std::vector<std::uint32_t> bedChannelIds;
};

// Beds first, then objects with input ids objectIds; track indices in that order.
inline std::shared_ptr<sphyr_storage_master_desc> makeHostDesc(const std::vector<BedLayout>& beds,
                                                               const std::vector<std::uint32_t>& objectIds) {
    auto desc = std::make_shared<sphyr_storage_master_desc>();
    std::uint32_t track = 0;
    for (std::size_t b = 0; b < beds.size(); ++b) {
        auto& bed = desc->addBed("Bed " + std::to_string(b), "Content " + std::to_string(b));
        for (std::size_t j = 0; j < beds[b].bedChannelIds.size(); ++j)
            bed.channels.push_back(std::make_shared<sphyr_storage::PrintmasterStorageDesc::BedChannel>(
                beds[b].firstInputChannel + static_cast<std::uint32_t>(j), beds[b].bedChannelIds[j], track++));
    }
    for (std::uint32_t id : objectIds) desc->addObject(id, track++, "Object " + std::to_string(id), "Objects");
    return desc;
}

// Owned per-channel sample arrays behind a MultiChannelBuffer.
template <typename T>
struct SampleBlock {
    SampleBlock(std::uint64_t channels, std::uint64_t frames) : data(channels, std::vector<T>(frames)) {
        for (auto& channel : data) pointers.push_back(channel.data());
        buffer.channelCount = channels;
        buffer.frameCount = frames;
        buffer.channels = pointers.data();
    }
    std::vector<std::vector<T>> data;
    std::vector<T*> pointers;
    sphyr_storage::MultiChannelBuffer<T> buffer;
};

// A varying sample of `bits` significant bits, left-justified in 32 bits, so
// that a file of that depth holds it exactly.
inline std::int32_t testSample(std::uint64_t channel, std::uint64_t frame, std::uint32_t bits = 24) {
    const std::uint64_t range = std::uint64_t(1) << bits;
    const std::int64_t value = static_cast<std::int64_t>((channel * 7919 + frame * 104729 + 17) % range) -
                               static_cast<std::int64_t>(range / 2);
    return static_cast<std::int32_t>(value * static_cast<std::int64_t>(std::uint64_t(1) << (32 - bits)));
}

inline SampleBlock<std::int32_t> testBlock(std::uint64_t channels, std::uint64_t frames, std::uint64_t firstFrame,
                                           std::uint32_t bits = 24) {
    SampleBlock<std::int32_t> block(channels, frames);
    for (std::uint64_t c = 0; c < channels; ++c)
        for (std::uint64_t f = 0; f < frames; ++f) block.data[c][f] = testSample(c, firstFrame + f, bits);
    return block;
}

// Every frame of a WAVE file as 32-bit integers, channel by channel.
inline std::vector<std::vector<std::int32_t>> readAllFrames(sphyr_storage_sys_s* sys, const std::string& path) {
    sphyr_storage::VltWavFile file(sys, FileSystem::Path(path), "rb", filesystem::FileSysOptions());
    SampleBlock<std::int32_t> block(file.getChannelCount(), file.getFrameCount());
    if (block.buffer.frameCount > 0)
        file.readFrames(block.pointers.data(), block.buffer.channelCount, block.buffer.frameCount, 0,
                        block.buffer.frameCount);
    return block.data;
}

struct RiffChunk {
    std::string id;
    std::uint64_t size;
    std::uint64_t offset;  // of the payload
};

inline std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The top-level chunks of a RIFF file in file order (sizes as in their headers).
inline std::vector<RiffChunk> riffChunks(const std::string& path) {
    const std::vector<std::uint8_t> bytes = fileBytes(path);
    std::vector<RiffChunk> chunks;
    std::uint64_t position = 12;
    while (position + 8 <= bytes.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, &bytes[position + 4], 4);
        chunks.push_back({std::string(reinterpret_cast<const char*>(&bytes[position]), 4), size, position + 8});
        position += 8 + size + (size & 1);
    }
    return chunks;
}

inline std::vector<std::string> chunkIds(const std::string& path) {
    std::vector<std::string> ids;
    for (const RiffChunk& chunk : riffChunks(path)) ids.push_back(chunk.id);
    return ids;
}

// A full-state event at time for objectId whose only non-default field is x.
inline sphyr_storage::InputControlEvent eventAt(std::uint64_t time, std::uint32_t objectId, float x) {
    return fullEvent(time, x, objectId);
}

// Whether f throws PrintmasterStorage::FileIoException (any other exception is false).
inline bool throwsFileIo(const std::function<void()>& f) {
    try {
        f();
    } catch (const sphyr_storage::PrintmasterStorage::FileIoException&) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

// A host context, a temporary directory and the recording storage over them.
class RecordingTest : public HostTest {
protected:
    std::shared_ptr<sphyr_storage::AdmFileStorage> create(
        std::shared_ptr<sphyr_storage::PrintmasterStorageDesc> source, const std::string& path,
        sphyr_storage::PrintmasterStorage::AccessMode mode = sphyr_storage::PrintmasterStorage::kWriteOnly) {
        return createRecordingStorage(sys, std::move(source), path, mode);
    }
    std::shared_ptr<sphyr_storage::AdmFileStorageDesc> descOf(sphyr_storage::AdmFileStorage& storage) {
        return std::dynamic_pointer_cast<sphyr_storage::AdmFileStorageDesc>(storage.getDesc());
    }

    TempDir dir;
};

}  // namespace sphyr_test
