/*
 * Writes a 48 kHz, 24-bit PCM WAVE file that carries its ADM metadata in axml, chna and vmet
 * chunks. The layout is filled in first, because all three payloads are derived from it. Their
 * sizes then go into the RIFF size at the head of the file, so the payloads must be ready before
 * the first byte is written. From there the file is written strictly forward, with the samples
 * ahead of the metadata and no seeking back to patch a size.
 */
#include "BenchMaster.h"

#include "adm/Timecode.h"
#include "support/AdmBwfFixture.h"

#include <algorithm>
#include <fstream>

namespace sphyr_bench {

namespace {

constexpr double kRate = 48000.0;
constexpr std::uint64_t kPatternFrames = 1024;

void putU16(std::ofstream& out, std::uint32_t value) {
    const char bytes[2] = {static_cast<char>(value), static_cast<char>(value >> 8)};
    out.write(bytes, 2);
}

void putU32(std::ofstream& out, std::uint64_t value) {
    // Lowest byte first, as RIFF needs. Only the low 32 bits are stored, so a size must stay below
    // 4 GiB.
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    out.write(bytes, 4);
}

void putChunk(std::ofstream& out, const char* id, const void* payload, std::uint64_t size) {
    out.write(id, 4);
    putU32(out, size);
    out.write(static_cast<const char*>(payload), static_cast<std::streamsize>(size));
    // RIFF chunks start at even offsets. The pad byte is not counted in the chunk's own size
    // field.
    if (size % 2) out.put('\0');
}

std::uint64_t paddedChunk(std::uint64_t size) {
    // Header, payload and pad as they lie in the file: 16 bytes take 24, and 5 bytes take 8 + 5 +
    // 1 = 14.
    return 8 + size + size % 2;
}

}  // namespace

void writeMaster(const std::string& path, const MasterLayout& size) {
    sphyr_test::AdmDocumentLayout layout = sphyr_test::simpleAdmDocument(size.bedLabels, size.objects);
    const std::uint64_t kBlockFrames = size.blockFrames;
    const std::uint64_t frames = size.blocks * kBlockFrames;
    layout.end = layout.duration = sphyr_storage_adm::samplesToTimecode(frames, kRate);
    for (std::uint32_t o = 0; o < size.objects; ++o) {
        std::vector<sphyr_test::AdmBlockLayout>& blocks = layout.objects[o].blocks;
        blocks.resize(size.blocks);
        for (std::uint64_t b = 0; b < size.blocks; ++b) {
            blocks[b].rtime = sphyr_storage_adm::samplesToTimecode(b * kBlockFrames, kRate);
            blocks[b].duration = sphyr_storage_adm::samplesToTimecode(kBlockFrames, kRate);
            // The remainder keeps x from -1 up to just below 1: for object 0, block 0 gives -1 and
            // block 1 gives about -0.986.
            blocks[b].x = -1.0 + 2.0 * static_cast<double>((b * 7 + o) % 997) / 997.0;
            blocks[b].y = -1.0 + 2.0 * static_cast<double>((b * 3 + o) % 499) / 499.0;
            blocks[b].z = static_cast<double>(b % 2);
            blocks[b].extraXml = size.blockExtraXml;
        }
    }
    const std::uint32_t channels = layout.trackCount();
    const std::string axml = sphyr_test::admXml(layout);
    const sphyr_test::ByteVector chna = sphyr_test::chnaPayload(sphyr_test::chnaEntriesFor(layout), channels);
    const sphyr_test::ByteVector vmet = sphyr_test::vmetBody(sphyr_test::vmetRecordFor(layout));

    const std::uint64_t frameBytes = channels * 3ull;
    const std::uint64_t dataBytes = frames * frameBytes;
    // The RIFF size leaves out the first 8 bytes of the file; the leading 4 is the WAVE tag. Each
    // chunk written below needs its term here.
    const std::uint64_t riffSize = 4 + paddedChunk(16) + paddedChunk(dataBytes) + paddedChunk(axml.size()) +
                                   paddedChunk(chna.size()) + paddedChunk(vmet.size());

    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    putU32(out, riffSize);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    putU32(out, 16);
    putU16(out, 1);
    putU16(out, channels);
    putU32(out, static_cast<std::uint64_t>(kRate));
    putU32(out, static_cast<std::uint64_t>(kRate) * frameBytes);
    putU16(out, static_cast<std::uint32_t>(frameBytes));
    putU16(out, 24);

    out.write("data", 4);
    putU32(out, dataBytes);
    // The pattern holds whole frames, so each repeat starts on a frame boundary.
    std::vector<char> pattern(kPatternFrames * frameBytes);
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 37 + 11);
    for (std::uint64_t written = 0; written < dataBytes;) {
        const std::uint64_t part = std::min<std::uint64_t>(pattern.size(), dataBytes - written);
        out.write(pattern.data(), static_cast<std::streamsize>(part));
        written += part;
    }
    // The samples bypass putChunk, so their pad byte is written here.
    if (dataBytes % 2) out.put('\0');
    putChunk(out, "axml", axml.data(), axml.size());
    putChunk(out, "chna", chna.data(), chna.size());
    putChunk(out, "vmet", vmet.data(), vmet.size());
}

}  // namespace sphyr_bench
