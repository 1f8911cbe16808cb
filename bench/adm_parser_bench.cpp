// Both passes of the ADM parser over a generated axml chunk of 128 objects,
// against a bare Xerces SAX scan of the same bytes. The document holds the
// blocks per object given as the argument (2,000 at full size: about 256,000
// blocks, about 90 MB), in this system's element order or in the order other
// tools write (audioTrackUIDs before the formats). Rates count blocks.

#include "adm/Parser.h"
#include "adm/XmlInputSources.h"

#include <sphyr_storage/FileSystem.h>
#include <sphyr_storage/Host.h>

#include "bench/BenchSupport.h"
#include "support/TestData.h"

#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>

#include <benchmark/benchmark.h>


#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

using namespace sphyr_storage_adm;

namespace {

using sphyr_bench::smokeRun;

// The document, the check in BothPasses and the block rate share this count, so all three follow a
// change. The indices run from 0x1001 to 0x1080, which keeps every id at four hex digits.
constexpr int kObjects = 128;

// Only the place of the audioTrackUID elements differs: System puts them last, TrackUidsFirst puts
// them ahead of the pack, channel, stream and track formats they refer to. The elements themselves
// are the same, so both documents have equal length and their rates compare directly.
enum class Order { System, TrackUidsFirst };

// Lowercase and zero-padded; width is a minimum, so a longer value is not cut. hex(0x1001 + 10, 4)
// gives "100b".
std::string hex(unsigned value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", width, value);
    return text;
}

// Units are 10 microseconds: 100,000 to the second, 6,000,000 to the minute, 360,000,000 to the
// hour. 2,000 units give "00:00:00.02000", and 2,000 such blocks give "00:00:40.00000". Hours are
// not wrapped at 24.
std::string timecode(std::uint64_t units) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%05u", static_cast<unsigned>(units / 360000000ull),
                  static_cast<unsigned>(units / 6000000ull % 60), static_cast<unsigned>(units / 100000ull % 60),
                  static_cast<unsigned>(units % 100000ull));
    return text;
}

// One object's channel format with its blocks, laid out as the writer lays
// them out; every 16th block carries a zone exclusion.
void writeChannelFormat(std::ostream& out, int object, int blocks) {
    // Ids are tied together by their text alone, so this must stay the same formula as in
    // writeTrackUid and makeDocument. Object 0 becomes AC_00031001 here and AP_00031001,
    // AS_00031001 and AT_00031001_01 there.
    std::string index = hex(0x1001 + object, 4);
    out << "\t\t\t\t<audioChannelFormat audioChannelFormatID=\"AC_0003" << index
        << "\" audioChannelFormatName=\"Object " << object + 1
        << "\" typeDefinition=\"Objects\" typeLabel=\"0003\">\n";
    // makeDocument multiplies the block count by the same 2,000 for the programme and object
    // durations; change both together or the blocks no longer fill the object.
    constexpr std::uint64_t blockUnits = 2000;  // 20 ms
    for (int block = 0; block < blocks; ++block) {
        // 37 and 1000 share no factor, so an object's values repeat only after 1,000 blocks, and
        // the 11 shifts each object against the next. Object 2, block 30 gives 1110 + 22 = 1132,
        // so phase 0.132. Phase stays within 0 to 0.999, which keeps the gain between 0.5 and
        // 0.74975.
        double phase = static_cast<double>((block * 37 + object * 11) % 1000) / 1000.0;
        // The three lines take 142 characters. Check the size when adding a value, because
        // snprintf cuts a longer text silently and the XML would be malformed.
        char values[256];
        std::snprintf(values, sizeof values,
                      "\t\t\t\t\t\t<position coordinate=\"X\">%.10f</position>\n"
                      "\t\t\t\t\t\t<position coordinate=\"Y\">%.10f</position>\n"
                      "\t\t\t\t\t\t<gain>%.10f</gain>\n",
                      phase, 1.0 - phase, 0.5 + phase / 4);
        // Block ids count from 1 but times from 0: the second block ends in _00000002 and starts
        // at 00:00:00.02000, exactly where the first one ends.
        out << "\t\t\t\t\t<audioBlockFormat audioBlockFormatID=\"AB_0003" << index << "_" << hex(block + 1, 8)
            << "\" rtime=\"" << timecode(block * blockUnits) << "\" duration=\"" << timecode(blockUnits) << "\">\n"
            << "\t\t\t\t\t\t<cartesian>1</cartesian>\n"
            << values << "\t\t\t\t\t\t<jumpPosition interpolationLength=\"0.005000\">1</jumpPosition>\n";
        // Block 0 qualifies, so even the two-block smoke run has a zone exclusion per object. The
        // box repeats the ZM1 row of zonePresets; presets are matched by exact coordinates, so
        // these digits must follow that row.
        if (block % 16 == 0)
            out << "\t\t\t\t\t\t<zoneExclusion>\n"
                << "\t\t\t\t\t\t\t<zone maxX=\"1.000000\" maxY=\"-0.419340\" maxZ=\"0.499000\" minX=\"-1.000000\" "
                   "minY=\"-1.000000\" minZ=\"-0.499000\">ZM1</zone>\n"
                << "\t\t\t\t\t\t</zoneExclusion>\n";
        out << "\t\t\t\t\t</audioBlockFormat>\n";
    }
    out << "\t\t\t\t</audioChannelFormat>\n";
}

// The UID counts from 1 in eight digits, unlike the format ids that start at 0x1001: object 0 is
// ATU_00000001. The audioTrackUIDRef in makeDocument must be built the same way.
void writeTrackUid(std::ostream& out, int object) {
    std::string index = hex(0x1001 + object, 4);
    out << "\t\t\t\t<audioTrackUID UID=\"ATU_" << hex(object + 1, 8) << "\" bitDepth=\"24\" sampleRate=\"48000\">\n"
        << "\t\t\t\t\t<audioTrackFormatIDRef>AT_0003" << index << "_01</audioTrackFormatIDRef>\n"
        << "\t\t\t\t\t<audioPackFormatIDRef>AP_0003" << index << "</audioPackFormatIDRef>\n"
        << "\t\t\t\t</audioTrackUID>\n";
}

// Builds the whole text in memory, following the references downwards: programme to contents,
// content to object, object to its pack format and track UID. Each object has its own chain, with
// one pack, channel, stream and track format.
std::string makeDocument(int blocks, Order order) {
    std::ostringstream out;
    std::string duration = timecode(static_cast<std::uint64_t>(blocks) * 2000);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ebuCoreMain>\n\t<coreMetadata>\n\t\t<format>\n"
        << "\t\t\t<audioFormatExtended>\n"
        << "\t\t\t\t<audioProgramme audioProgrammeID=\"APR_1001\" audioProgrammeName=\"Master\" "
           "start=\"00:00:00.00000\" end=\""
        << duration << "\" duration=\"" << duration << "\">\n";
    for (int object = 0; object < kObjects; ++object)
        out << "\t\t\t\t\t<audioContentIDRef>ACO_" << hex(0x1001 + object, 4) << "</audioContentIDRef>\n";
    out << "\t\t\t\t</audioProgramme>\n";
    for (int object = 0; object < kObjects; ++object) {
        std::string index = hex(0x1001 + object, 4);
        out << "\t\t\t\t<audioContent audioContentID=\"ACO_" << index << "\" audioContentName=\"Object " << object + 1
            << "\">\n\t\t\t\t\t<audioObjectIDRef>AO_" << index << "</audioObjectIDRef>\n\t\t\t\t</audioContent>\n"
            << "\t\t\t\t<audioObject audioObjectID=\"AO_" << index << "\" audioObjectName=\"Object " << object + 1
            << "\" start=\"00:00:00.00000\" duration=\"" << duration << "\">\n"
            << "\t\t\t\t\t<audioPackFormatIDRef>AP_0003" << index << "</audioPackFormatIDRef>\n"
            << "\t\t\t\t\t<audioTrackUIDRef>ATU_" << hex(object + 1, 8) << "</audioTrackUIDRef>\n"
            << "\t\t\t\t</audioObject>\n";
    }
    // This test and the one after the stream formats exclude each other, so each track UID is
    // written exactly once.
    if (order == Order::TrackUidsFirst)
        for (int object = 0; object < kObjects; ++object) writeTrackUid(out, object);
    for (int object = 0; object < kObjects; ++object) {
        std::string index = hex(0x1001 + object, 4);
        out << "\t\t\t\t<audioPackFormat audioPackFormatID=\"AP_0003" << index << "\" audioPackFormatName=\"Object "
            << object + 1 << "\" typeLabel=\"0003\" typeDefinition=\"Objects\">\n"
            << "\t\t\t\t\t<audioChannelFormatIDRef>AC_0003" << index << "</audioChannelFormatIDRef>\n"
            << "\t\t\t\t</audioPackFormat>\n";
    }
    for (int object = 0; object < kObjects; ++object) writeChannelFormat(out, object, blocks);
    for (int object = 0; object < kObjects; ++object) {
        std::string index = hex(0x1001 + object, 4);
        out << "\t\t\t\t<audioStreamFormat audioStreamFormatID=\"AS_0003" << index
            << "\" audioStreamFormatName=\"PCM_Object\" formatLabel=\"0001\" formatDefinition=\"PCM\">\n"
            << "\t\t\t\t\t<audioChannelFormatIDRef>AC_0003" << index << "</audioChannelFormatIDRef>\n"
            << "\t\t\t\t\t<audioTrackFormatIDRef>AT_0003" << index << "_01</audioTrackFormatIDRef>\n"
            << "\t\t\t\t</audioStreamFormat>\n"
            << "\t\t\t\t<audioTrackFormat audioTrackFormatID=\"AT_0003" << index
            << "_01\" audioTrackFormatName=\"PCM_Object\" formatLabel=\"0001\" formatDefinition=\"PCM\">\n"
            << "\t\t\t\t\t<audioStreamFormatIDRef>AS_0003" << index << "</audioStreamFormatIDRef>\n"
            << "\t\t\t\t</audioTrackFormat>\n";
    }
    if (order == Order::System)
        for (int object = 0; object < kObjects; ++object) writeTrackUid(out, object);
    out << "\t\t\t</audioFormatExtended>\n\t\t</format>\n\t</coreMetadata>\n</ebuCoreMain>\n";
    return out.str();
}

// Lowest byte first, as RIFF sizes require, whatever the machine's byte order: 0x01020304 is
// written as 04 03 02 01.
std::string le32(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// Counts the blocks the metadata pass reports.
class BlockCounter : public ParserEventHandler {
public:
    // The other value events keep their empty defaults, so the handler adds next to nothing to the
    // measured time.
    void onBlockEnd(const std::string&) override { ++blocks; }
    std::uint64_t blocks = 0;
};

// One system context and one RIFF file with an axml chunk per document.
class ParserBenchEnvironment {
public:
    // Built on first use and shared by all benchmarks until the program ends, so the context
    // outlives every OpenAxml, which are locals of the benchmark functions.
    static ParserBenchEnvironment& get() {
        static ParserBenchEnvironment environment;
        return environment;
    }

    sphyr_storage_sys_s* sys() const { return sys_; }

    // Generates each document once per block count and order; later calls, including repeated runs
    // of one benchmark, reuse the file. The returned reference stays valid because a std::map does
    // not move its entries.
    const std::string& file(int blocks, Order order) {
        auto key = std::make_pair(blocks, order);
        auto found = files.find(key);
        if (found != files.end()) return found->second;
        std::string path =
            folder.file("adm_" + std::to_string(blocks) + (order == Order::System ? "_system" : "_uids") + ".wav");
        std::string xml = makeDocument(blocks, order);
        std::ofstream out(path, std::ios::binary);
        // The RIFF size covers "WAVE" (4), the chunk header (8), the text and its pad byte, but
        // not its own 8-byte header. For 101 bytes of XML it is 4 + 8 + 101 + 1 = 114, while the
        // axml size stays 101.
        out << "RIFF" << le32(static_cast<std::uint32_t>(4 + 8 + xml.size() + xml.size() % 2)) << "WAVE"
            << "axml" << le32(static_cast<std::uint32_t>(xml.size())) << xml;
        // RIFF chunks are aligned to even lengths. The stream closes on return, so the file is
        // complete before a caller opens it.
        if (xml.size() % 2) out << '\0';
        return files.emplace(key, path).first->second;
    }

    ~ParserBenchEnvironment() { sphyr_storage_sys_destroy(sys_); }

private:
    ParserBenchEnvironment() : sys_(sphyr_storage_sys_create()) {}

    sphyr_storage_sys_s* sys_;
    sphyr_test::TempDir folder;
    std::map<std::pair<int, Order>, std::string> files;
};

// An open file and a factory of axml sources over it.
struct OpenAxml {
    // Members are initialized in declaration order, so fileSys must stay declared before file,
    // which is opened through it.
    OpenAxml(sphyr_storage_sys_s* sys, const std::string& path)
        : sys(sys),
          fileSys(sphyr_storage_get_filesys(sys)),
          path(path),
          file(fileSys->open(path, FileSystem::kOpenRead)) {}

    // A new factory per call, since the receiver takes ownership. It only borrows the file, so
    // this object must outlive it. Size 0 has the chunk looked up in the file, which makes the
    // lookup part of the timed work.
    std::unique_ptr<CancellableInputSourceFactory> factory() const {
        return std::make_unique<FileInputSourceFactory>(sys, fileSys, path, file.get(), 0, 0);
    }

    sphyr_storage_sys_s* sys;
    const FileSystem::FileSys* fileSys;
    std::string path;
    std::unique_ptr<FileSystem::File> file;
};

// In a smoke run the registered argument is ignored, so every size reads 2 blocks per object, 256
// in all.
int blocksPerObject(const benchmark::State& state) {
    return smokeRun() ? 2 : static_cast<int>(state.range(0));
}

// Call it after the timing loop, when the iteration count is final. kIsRate divides the total by
// the elapsed time; at 2,000 blocks per object an iteration adds 256,000. BothPasses counts a
// block once although it makes two passes.
void setBlockRate(benchmark::State& state, int blocks) {
    state.counters["blocks"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kObjects * blocks, benchmark::Counter::kIsRate);
}

// The baseline: HandlerBase ignores the content, leaving only Xerces' scanning and the input
// source. Parser and source are made inside the loop, as in BothPasses, so setup is charged to
// both.
void BareSaxScan(benchmark::State& state) {
    ParserBenchEnvironment& env = ParserBenchEnvironment::get();
    int blocks = blocksPerObject(state);
    OpenAxml axml(env.sys(), env.file(blocks, Order::System));
    for (auto _ : state) {
        xercesc::HandlerBase handler;
        xercesc::SAXParser parser;
        parser.setDocumentHandler(&handler);
        parser.setErrorHandler(&handler);
        std::unique_ptr<CancellableInputSource> source = axml.factory()->makeInputSource(nullptr, nullptr);
        parser.parse(source->getInputSource());
    }
    setBlockRate(state, blocks);
}

// Runs the content pass and then the metadata pass on one Parser, giving each its own factory. A
// new Parser per iteration keeps state from carrying over.
void BothPasses(benchmark::State& state, Order order) {
    ParserBenchEnvironment& env = ParserBenchEnvironment::get();
    int blocks = blocksPerObject(state);
    OpenAxml axml(env.sys(), env.file(blocks, order));
    for (auto _ : state) {
        Parser parser(env.sys());
        std::optional<AdmContentInfo> info;
        parser.setInputSourceFactory(axml.factory());
        parser.parseContent(info, nullptr, nullptr, false);
        BlockCounter counter;
        parser.setInputSourceFactory(axml.factory());
        parser.parseMetadata(&counter, nullptr, nullptr, false);
        // A pass that stopped early would look fast, so the run is rejected unless the count is
        // exact: 64,000 for 500 blocks per object. SkipWithError does not leave the loop itself,
        // hence the break.
        if (!info || counter.blocks != static_cast<std::uint64_t>(kObjects) * blocks) {
            state.SkipWithError("the passes did not read every object and block");
            break;
        }
    }
    setBlockRate(state, blocks);
}

// BENCHMARK registers a function taking only the state and reports it by name, so each order gets
// a wrapper.
void BothPassesSystemOrder(benchmark::State& state) {
    BothPasses(state, Order::System);
}

void BothPassesTrackUidsFirst(benchmark::State& state) {
    BothPasses(state, Order::TrackUidsFirst);
}

// 2,000 blocks per object is the full size; 500 shows how the time scales.
BENCHMARK(BareSaxScan)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
// Same sizes as the bare scan, so rows with equal arguments can be compared; the bare scan reads
// the System document.
BENCHMARK(BothPassesSystemOrder)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BothPassesTrackUidsFirst)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
