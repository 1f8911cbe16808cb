// A validating open of a generated master of a 5.1 bed and 122 objects x
// 2,000 blocks (the load with its content pass, then the reading storage with
// its metadata phase), against a bare Xerces SAX scan of the same axml text
// in the same child process. Each run reports both times and their ratio;
// run with --benchmark_repetitions for medians. The open's peak memory is the
// child's growth over its baseline.

#include "BenchMaster.h"
#include "BenchSupport.h"

#include "adm/XmlInputSources.h"
#include "print_master_adm/AdmFileStorage.h"
#include "support/TestData.h"

#include <benchmark/benchmark.h>

#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace {

using sphyr_storage::AdmFileStorage;
using sphyr_storage::AdmFileStorageDesc;
using Clock = std::chrono::steady_clock;

// Written to a file and read back as raw bytes, so members must stay trivially copyable.
struct OpenMeasurement {
    double scanSeconds = 0;
    std::uint64_t axmlBytes = 0;
    double openSeconds = 0;
    double metadataPhaseSeconds = 0;
    std::uint64_t storedEvents = 0;
    long baselineKb = 0;
    long openPeakKb = 0;
    bool ok = false;
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The bare scan: Xerces over the axml payload with handlers that do nothing.
double bareSaxScan(sphyr_storage_sys_s* sys, const std::string& path, std::uint64_t& axmlBytes) {
    const FileSystem::FileSys* fileSys = sphyr_storage_get_filesys(sys);
    std::unique_ptr<FileSystem::File> file(fileSys->open(path, FileSystem::kOpenRead));
    // The factory gets a bare pointer to the file. The file is declared first and so outlives the
    // factory and the source made from it.
    sphyr_storage_adm::FileInputSourceFactory factory(sys, fileSys, path, file.get(), 0, 0);
    // Opening the file is left out of the scan time; creating the parser and the input source is
    // included.
    const auto start = Clock::now();
    xercesc::HandlerBase handler;
    xercesc::SAXParser parser;
    parser.setDocumentHandler(&handler);
    // HandlerBase ignores warnings and errors but throws on a fatal one, so malformed text ends
    // the scan instead of producing a time for part of it.
    parser.setErrorHandler(&handler);
    std::unique_ptr<sphyr_storage_adm::CancellableInputSource> source = factory.makeInputSource(nullptr, nullptr);
    parser.parse(source->getInputSource());
    const double seconds = secondsSince(start);
    // The size is known only for a RIFF source; with another kind the caller's value stays, which
    // is 0 here.
    if (auto* riff = dynamic_cast<sphyr_storage_adm::RiffFileInputSource*>(source.get())) axmlBytes = riff->getSize();
    return seconds;
}

OpenMeasurement measure(const std::string& path, std::uint64_t expectedEvents) {
    OpenMeasurement m;
    sphyr_storage_sys_s* sys = sphyr_storage_sys_create();
    m.scanSeconds = bareSaxScan(sys, path, m.axmlBytes);
    // The scan runs first and the peak is reset after it, so the scan's own peak does not count
    // towards the open. Memory still held at this point is part of the baseline.
    sphyr_bench::resetPeakRss();
    m.baselineKb = sphyr_bench::maxRssKb();
    {
        const auto start = Clock::now();
        auto desc = AdmFileStorageDesc::createDescription(sys);
        // Must come before load, which does the content pass.
        desc->setValidationMode(true);
        desc->load(FileSystem::Path(path), nullptr, nullptr);
        const auto loaded = Clock::now();
        sphyr_storage::FactoryOptions options;
        const auto storage = AdmFileStorage::Factory(sys).openStorageFromDesc(desc, options);
        m.openSeconds = secondsSince(start);
        // This is a part of openSeconds, not an addition to it: both end here, but this one starts
        // only after the load.
        m.metadataPhaseSeconds = secondsSince(loaded);
        m.openPeakKb = sphyr_bench::maxRssKb();
        m.storedEvents = storage->getEventCount();
        // A clean master: a finding would mean the open took another road.
        m.ok = desc->getValidationCode() == 0 && m.storedEvents >= expectedEvents;
    }
    sphyr_storage_sys_destroy(sys);
    return m;
}

void BM_ValidatingOpenAgainstBareScan(benchmark::State& state) {
    sphyr_bench::MasterLayout master;
    master.bedLabels = {"L", "R", "C", "LFE", "Ls", "Rs"};
    master.objects = sphyr_bench::smokeRun() ? 4 : 122;
    master.blocks = sphyr_bench::smokeRun() ? 20 : 2000;
    // Gives writeMaster further block elements, a gain and a jumpPosition. The tabs only indent
    // the second line of the XML.
    master.blockExtraXml =
        "<gain>0.8</gain>\n\t\t\t\t\t\t<jumpPosition interpolationLength=\"0.005000\">1</jumpPosition>";
    sphyr_test::TempDir dir;
    const std::string path = dir.file("master.wav");
    const std::string result = dir.file("measurement.bin");
    if (!sphyr_bench::inChild([&] {
            sphyr_bench::writeMaster(path, master);
            return true;
        })) {
        state.SkipWithError("cannot write the master");
        return;
    }

    // Outside the loop because the counters below are filled from it once the loop is done.
    OpenMeasurement m;
    for (auto _ : state) {
        const bool ran = sphyr_bench::inChild([&] {
            const OpenMeasurement measured = measure(path, master.objects * master.blocks);
            std::ofstream out(result, std::ios::binary);
            out.write(reinterpret_cast<const char*>(&measured), sizeof measured);
            // The parent sees success only if the open passed its checks and the stream reported
            // no error on the write.
            return measured.ok && static_cast<bool>(out);
        });
        std::ifstream in(result, std::ios::binary);
        if (!ran || !in.read(reinterpret_cast<char*>(&m), sizeof m)) {
            state.SkipWithError("the validating open failed or found something");
            return;
        }
        // Only the open counts as the benchmark's time; the scan appears just in its own counter
        // and in the ratio.
        state.SetIterationTime(m.openSeconds);
    }
    state.counters["blocks"] = static_cast<double>(master.blocks) * master.objects;
    // A megabyte is 10^6 bytes here, while the peak memory below is divided in steps of 1024.
    state.counters["axml_MB"] = static_cast<double>(m.axmlBytes) / 1e6;
    state.counters["open_s"] = m.openSeconds;
    state.counters["metadata_phase_s"] = m.metadataPhaseSeconds;
    state.counters["bare_scan_s"] = m.scanSeconds;
    // Both times come from the same child and the same file. An open of 3 s against a scan of 1.5
    // s gives 2.
    state.counters["ratio"] = m.openSeconds / m.scanSeconds;
    state.counters["stored_events"] = static_cast<double>(m.storedEvents);
    state.counters["open_peak_MB"] = static_cast<double>(m.openPeakKb - m.baselineKb) / 1024.0;
}

// The fixed count keeps the library from calling the function several times to find one, which
// would write the master anew each time. Repetitions do call it again, each with its own master
// and child.
BENCHMARK(BM_ValidatingOpenAgainstBareScan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
