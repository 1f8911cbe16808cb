// Masters that the end of their file cuts short, opened through the loaded
// plug-in: a copy cut short, or what a recording whose writes failed at a
// file-size limit leaves behind. None of them opens as a whole master.

#include "LoadedPluginTest.h"
#include "RecordingTestSupport.h"
#include "support/AdmBwfFixture.h"
#include "vmet/AdmVmetHelper.h"

#include <sphyr_storage/Master.h>
#include <sphyr_storage/MasterDesc.h>
#include <sphyr_storage/PrintmasterStorage.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace sphyr_storage;
using namespace sphyr_test;

namespace {

constexpr std::uint64_t kFrames = 4800;
constexpr const char* kDescLogger = "AdmFileStorageDesc";

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t u32At(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The file whole, but its RIFF size saying that the form ends at end: what
// follows is no longer part of it.
std::string withRiffEnd(std::string bytes, std::size_t end) {
    const std::uint32_t size = static_cast<std::uint32_t>(end - 8);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(size >> (8 * i));
    return bytes;
}

// The first byte of each chunk's header in a whole RIFF file, by chunk id.
std::map<std::string, std::size_t> chunkStarts(const std::string& bytes) {
    std::map<std::string, std::size_t> starts;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        starts.emplace(bytes.substr(at, 4), at);
        const std::uint32_t size = u32At(bytes, at + 4);
        at += 8 + size + (size & 1);
    }
    return starts;
}

// What a reopened master holds: the export's codes and, when it opened, its
// vendor record as the file would encode it.
struct Reopened {
    std::uint8_t result = 0;
    std::uint8_t validation = kNotWritten;
    ByteVector vendor;
};

class CutShortMaster : public LoadedPluginTest {
protected:
    // Records a 2.0 bed and two objects whose vendor metadata is far from the
    // defaults (frame rate, first action time, downmix, warp mode, a trim,
    // per-track headphone settings) and synchronises it. An exception of
    // writeSync passes on once the master is deleted, as a host deletes it.
    void record(const std::string& path) {
        std::shared_ptr<sphyr_storage_master_desc> desc = makeHostDesc({{0, {0, 1}}}, {2, 3});
        desc->setFrameRate(2);
        desc->setFirstActionTime(0.25);
        sphyr_storage_master_i* raw = nullptr;
        ASSERT_EQ(create(sys, path.c_str(), kWriteOnly, desc.get(), &raw), 0);
        Master master(raw);
        PrintmasterStorage* storage = sphyr_storage_master_get_storage(master.get());
        ASSERT_NE(storage, nullptr);
        std::shared_ptr<PrintmasterStorageDesc> own = storage->getDesc();
        VmetRecord* vendor = own->getVmetMetadata();
        ASSERT_NE(vendor, nullptr);
        vendor->sphyr.downmix_type_5to2 = SPHYR_VMET_DOWNMIX_TYPE_5TO2_LT_RT_VT;
        vendor->sphyr.warp_mode = SPHYR_VMET_WARP_MODE_DOWNMIX_LORO;
        vendor->sphyr.dialog_normalization = 27;
        TrimRecord trim;
        trim.flag = 0;
        trim.centerTrim = -3.0f;
        own->setTrimRecord(3, trim);

        std::vector<InputControlEvent> events = {eventAt(0, 2, 0.25f), eventAt(1200, 2, 0.75f), eventAt(0, 3, 0.5f)};
        events[0].state.headTrackMode = 1;
        events[0].state.binauralRenderMode = 2;
        events[2].state.trimBypass = 1;
        storage->setArmed(true);
        SampleBlock<std::int32_t> block = testBlock(4, kFrames, 0);
        ASSERT_EQ(storage->writeData(0, kFrames, block.buffer, events), kFrames);
        storage->writeSync(nullptr, nullptr);
    }

    Reopened reopen(const std::string& path) {
        Reopened opened;
        sphyr_storage_master_i* raw = nullptr;
        const sphyr_storage_master_desc* desc = nullptr;
        opened.result =
            openWithValidation(sys, path.c_str(), kReadOnly, nullptr, nullptr, &raw, &desc, &opened.validation);
        Master master(raw);
        if (PrintmasterStorage* storage = master ? sphyr_storage_master_get_storage(master.get()) : nullptr)
            opened.vendor = vmetBody(*storage->getDesc()->getVmetMetadata());
        return opened;
    }

    // Every test begins with the whole master, recorded and reopened.
    void SetUp() override {
        LoadedPluginTest::SetUp();
        record(whole);
        reference = reopen(whole);
        ASSERT_EQ(reference.result, 0);
        ASSERT_EQ(reference.validation, 0);
        bytes = readBytes(whole);
        starts = chunkStarts(bytes);
    }

    TempDir dir;
    const std::string whole = dir.file("whole.wav");
    Reopened reference;
    std::string bytes;
    std::map<std::string, std::size_t> starts;
};

TEST_F(CutShortMaster, AMasterCutAtAnyByteOfItsVmetChunkNeverOpensWithDefaultsForItsVendorMetadata) {
    const std::size_t vmet = starts.at("vmet");
    const std::uint32_t declared = u32At(bytes, vmet + 4);
    ASSERT_EQ(vmet + 8 + declared, bytes.size());
    // A chunk that cannot be decoded leaves the defaults, not the master's own.
    VmetRecord defaults;
    AdmVmetHelper::decodeVmet(nullptr, 0, &defaults, AdmVmetHelper::LogCallback());
    const ByteVector undecoded = vmetBody(defaults);
    ASSERT_NE(undecoded, reference.vendor);

    // The file cut there, or whole with its RIFF size ending the form there.
    const std::string cut = dir.file("cut.wav");
    for (std::size_t length = vmet; length < bytes.size(); ++length) {
        for (const bool riffEnds : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (riffEnds ? ", by the RIFF size" : ", by the end of the file"));
            messages.clear();
            writeBytes(cut, riffEnds ? withRiffEnd(bytes, length) : bytes.substr(0, length));
            const Reopened opened = reopen(cut);
            ASSERT_EQ(opened.result, 0);
            // Without a whole header the chunk is not there at all; with one,
            // what is left of its body is not decoded.
            if (length < vmet + 8) {
                EXPECT_EQ(opened.validation, 27);
                continue;
            }
            EXPECT_EQ(opened.validation, 15);
            EXPECT_TRUE(logged("Cannot decode the 'vmet' chunk: it is cut short by the end of the file (" +
                                   std::to_string(length - vmet - 8) + " of " + std::to_string(declared) +
                                   " bytes present)",
                               kDescLogger, kLogError));
            EXPECT_EQ(opened.vendor, undecoded);
        }
    }
}

// The limit stops the recording's writes at that size; the child process that
// records under it ignores the signal, so that the writes fail instead.
TEST_F(CutShortMaster, ARecordingWhoseWritesFailAtAFileSizeLimitNeverReopensAsWhole) {
    const std::size_t axml = starts.at("axml");
    const std::size_t chna = starts.at("chna");
    const std::size_t vmet = starts.at("vmet");
    // How the child's recording ended, as its exit status.
    enum ChildStatus { kToldFileIo = 0, kWriteDidNotFail = 2, kOtherFailure = 3, kNoLimit = 4 };
    const std::size_t limits[] = {axml + 4, axml + 8, (axml + chna) / 2, chna - 1,   chna + 8,        chna + 50,
                                  vmet,     vmet + 4, vmet + 8,          vmet + 152, bytes.size() - 1};
    for (std::size_t limit : limits) {
        SCOPED_TRACE(limit);
        const std::string path = dir.file("limited" + std::to_string(limit) + ".wav");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit size = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            int status = setrlimit(RLIMIT_FSIZE, &size) == 0 ? kWriteDidNotFail : kNoLimit;
            try {
                if (status == kWriteDidNotFail) record(path);
            } catch (const PrintmasterStorage::FileIoException&) {
                status = kToldFileIo;
            } catch (...) {
                status = kOtherFailure;
            }
            _exit(status);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // The host was told that the write failed.
        ASSERT_EQ(WEXITSTATUS(status), kToldFileIo);
        ASSERT_LE(readBytes(path).size(), limit);

        const Reopened opened = reopen(path);
        EXPECT_FALSE(opened.result == 0 && opened.validation == 0 && opened.vendor != reference.vendor)
            << "result " << int(opened.result) << ", validation " << int(opened.validation);
    }
}

// A failed load says it last, as the reason of the failure; a load that goes
// on says it as a warning.
TEST_F(CutShortMaster, AMasterCutInsideItsAudioSaysSo) {
    const std::size_t data = starts.at("data");
    const std::size_t axml = starts.at("axml");
    const std::uint32_t declared = u32At(bytes, data + 4);
    // The same master with its audio last: the header and fmt, the chunks
    // after the audio, then the audio.
    const std::string audioLast = bytes.substr(0, data) + bytes.substr(axml) + bytes.substr(data, axml - data);
    // An RF64 master, whose data size stands in its ds64 chunk.
    const AdmDocumentLayout doc = simpleAdmDocument({"L", "R"}, 2);
    AdmBwfFixture rf64;
    const std::string rf64Bytes = readBytes(rf64.adm(doc, kFrames).vmet(vmetBody(vmetRecordFor(doc))).rf64().write());

    struct Case {
        const char* name;
        const std::string& file;
        std::size_t dataStart;
        std::uint64_t declared;
        std::uint8_t result;
        std::uint8_t level;
        bool riffEnds = false;  // the file whole, its RIFF size ending the form where the cut would be
    };
    const Case cases[] = {
        {"chunks after the audio", bytes, data, declared, 1, kLogError},
        {"the RIFF size ending the form inside the audio", bytes, data, declared, 1, kLogError, true},
        {"chunks before the audio", audioLast, data + (bytes.size() - axml), declared, 0, kLogWarning},
        {"RF64", rf64Bytes, chunkStarts(rf64Bytes).at("data"), 4 * 3 * kFrames, 1, kLogError},
    };
    const std::string cut = dir.file("cut.wav");
    for (const Case& c : cases) {
        for (std::uint64_t present : {std::uint64_t{0}, std::uint64_t{1}, c.declared / 2, c.declared - 1}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(present) + " bytes");
            messages.clear();
            const std::size_t end = c.dataStart + 8 + present;
            writeBytes(cut, c.riffEnds ? withRiffEnd(c.file, end) : c.file.substr(0, end));
            const Reopened opened = reopen(cut);
            EXPECT_EQ(opened.result, c.result);
            const std::string text = "the file ends inside its 'data' chunk (" + std::to_string(present) + " of " +
                                     std::to_string(c.declared) + " bytes present)";
            EXPECT_TRUE(logged(text, kDescLogger, c.level));
            if (c.result == 0) continue;
            EXPECT_EQ(opened.validation, 25);
            // The plug-in's last word before the host's account of the failure.
            ASSERT_GE(messages.size(), 2u);
            EXPECT_EQ(messages[messages.size() - 2].text, text);
            EXPECT_EQ(messages.back().logger, "sphyr_storage");
        }
    }
}

}  // namespace
