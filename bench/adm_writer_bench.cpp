// Writing the axml text of a master with many objects and one block per
// control event, moving the text out after every block as the recording
// storage does. The cost per block must stay flat as objects and blocks grow.

#include "adm/AdmXmlWriter.h"
#include "adm/Chna.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

using namespace sphyr_storage_adm;

namespace {

using sphyr_bench::smokeRun;

// Track uids come from one running counter across bed and objects, so no two tracks share one: the
// eight bed channels take ATU_00000001 to ATU_00000008 and the first object ATU_00000009.
AdmContentInfo masterWithObjects(int objects) {
    AdmContentInfo info(48000.0, 24);
    info.start = "00:00:00.00000";
    info.duration = "01:00:00.00000";
    info.end = "01:00:00.00000";
    AdmBedInfo bed("", "", "AO_1001");
    const char* labels[] = {"L", "R", "C", "LFE", "Ls", "Rs", "Lts", "Rts"};
    std::uint32_t uid = 1;
    char text[16];
    for (const char* label : labels) {
        std::snprintf(text, sizeof text, "ATU_%08x", uid++);
        bed.channels.push_back({text, label});
    }
    info.beds.push_back(bed);
    for (int i = 0; i < objects; ++i) {
        char objectId[16];
        // Object ids count up in hex from just after the bed's AO_1001: i = 0 gives AO_1002, i =
        // 127 gives AO_1081.
        std::snprintf(objectId, sizeof objectId, "AO_%04x", 0x1002 + i);
        std::snprintf(text, sizeof text, "ATU_%08x", uid++);
        info.objects.push_back(AdmObjectInfo(objectId, text, "", "", "00:00:00.00000", "01:00:00.00000"));
    }
    return info;
}

// Moves the buffered text out, as the storage moves it into the chunk.
std::size_t drain(std::stringbuf& buffer, std::string& piece) {
    // str() copies everything the buffer holds, so it must be emptied after each copy. Otherwise
    // every block would copy all the text before it again, the cost per block would grow with the
    // document, and the returned sizes would count the same text repeatedly.
    piece = buffer.str();
    buffer.str(std::string());
    return piece.size();
}

void BM_WriteBlocks(benchmark::State& state) {
    const int objects = static_cast<int>(state.range(0));
    const int blocksPerObject = static_cast<int>(state.range(1));
    const AdmContentInfo info = masterWithObjects(objects);
    std::string piece;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        // Buffer, stream and writer are new in each pass. Each one points to the one before it, so
        // this order of declaration lets them be destroyed in reverse.
        std::stringbuf buffer;
        std::ostream out(&buffer);
        AdmXmlWriter writer(info, &out);
        writer.beginDocument();
        bytes += drain(buffer, piece);
        for (const AdmObjectInfo& object : info.objects) {
            writer.beginChannelFormat(object.audioTrackUid);
            for (int block = 0; block < blocksPerObject; ++block) {
                writer.beginBlockFormat(object.audioTrackUid, "00:00:01.00000", "00:00:00.02000");
                writer.setX(0.001 * block - 0.5);
                writer.setY(0.25);
                writer.setZ(0.1);
                writer.setGain(0.8);
                writer.setSize(0.2);
                writer.setInterpolationLength(0.001);
                // The two arguments move together: an even remainder goes with 0 and an odd one
                // with 1. Block 9 gives 3 and 1.
                writer.setZoneExclusion(static_cast<std::uint32_t>(block % 6), block % 2);
                writer.endBlockFormat();
                bytes += drain(buffer, piece);
            }
            writer.endChannelFormat();
        }
        writer.finishDocument();
        // Also collects what endChannelFormat wrote for the last object; for earlier objects that
        // text leaves with the next object's first block.
        bytes += drain(buffer, piece);
        benchmark::DoNotOptimize(piece.data());
    }
    state.SetItemsProcessed(state.iterations() * objects * blocksPerObject);
    // bytes already sums over all passes, so unlike the item count it is not multiplied by the
    // iterations.
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void writerSizes(benchmark::internal::Benchmark* bench) {
    if (smokeRun()) {
        bench->Args({2, 8});
        return;
    }
    // Arguments are objects, then blocks per object. One of them changes at a time, so comparing
    // item rates shows which one a rising cost follows.
    bench->Args({16, 1000})->Args({128, 1000})->Args({128, 4000})->Unit(benchmark::kMillisecond);
}

void BM_BuildChna(benchmark::State& state) {
    const AdmContentInfo info = masterWithObjects(static_cast<int>(state.range(0)));
    // No begin or finish call is made on this writer, so it gets no stream; only its document is
    // used, built once outside the timed loop.
    AdmXmlWriter writer(info, nullptr);
    std::vector<std::string> uids;
    for (const AdmBedInfo& bed : info.beds)
        for (const AdmBedChannelInfo& channel : bed.channels) uids.push_back(channel.audioTrackUid);
    for (const AdmObjectInfo& object : info.objects) uids.push_back(object.audioTrackUid);
    std::vector<std::uint8_t> payload;
    for (auto _ : state) {
        buildChnaPayload(writer.getDocument(), uids, payload);
        benchmark::DoNotOptimize(payload.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(uids.size()));
}

}  // namespace

BENCHMARK(BM_WriteBlocks)->Apply(writerSizes);
// The argument is evaluated while static objects are initialised, before main, so smokeRun must
// already give its answer then. With 1024 objects the list holds 1032 uids.
BENCHMARK(BM_BuildChna)->Arg(smokeRun() ? 4 : 1024);
