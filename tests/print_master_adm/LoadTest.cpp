#include "support/AdmBwfFixture.h"
#include "support/HostFixture.h"

#include "print_master_adm/AdmFileStorageDesc.h"

#include "adm/Chna.h"
#include "storage/FrameRate.h"
#include "support/TestData.h"
#include "vmet/AdmVmetHelper.h"
#include "wave/VltWavFile.h"

#include <gtest/gtest.h>
#include <boost/exception/get_error_info.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using sphyr_storage::AdmFileStorageDesc;
using sphyr_storage::AdmValidationResultInfo;
using sphyr_storage::AdmVmetHelper;
using sphyr_storage::PrintmasterStorageDesc;
using sphyr_storage::VltWavFile;
using sphyr_storage::VmetRecord;
using namespace sphyr_test;

namespace {

class AdmBwfFixtureFiles : public HostTest {
protected:
    std::unique_ptr<VltWavFile> open(const std::string& path) {
        return std::make_unique<VltWavFile>(sys, path, "rb", options);
    }
    std::vector<char> payload(VltWavFile& file, const char* id) {
        std::vector<char> out;
        auto chunk = file.findChunk(id);
        if (chunk) file.readChunk(*chunk, out, 1 << 24);
        return out;
    }
    filesystem::FileSysOptions options;
};

TEST_F(AdmBwfFixtureFiles, WriteFilesThatTheWaveLayerReadsInBothHeaderForms) {
    AdmDocumentSpec doc = simpleAdmDocument({"L", "R", "C"}, 2);
    ASSERT_EQ(doc.trackCount(), 5u);
    for (bool rf64 : {false, true}) {
        SCOPED_TRACE(rf64);
        AdmBwfFixture fixture;
        fixture.adm(doc, 100).vmet(vmetBody(vmetRecordFor(doc))).rf64(rf64);
        auto file = open(fixture.write());
        EXPECT_EQ(file->getChannelCount(), 5u);
        EXPECT_EQ(file->getFrameCount(), 100u);
        EXPECT_EQ(file->getSampleFormat(), 3u);
        std::vector<char> axml = payload(*file, "axml");
        EXPECT_EQ(std::string(axml.begin(), axml.end()), admXml(doc));

        std::vector<char> chna = payload(*file, "chna");
        std::map<std::string, std::uint32_t> tracks;
        ASSERT_TRUE(sphyr_storage_adm::readChnaUidTable(chna, tracks));
        EXPECT_EQ(sphyr_storage_adm::validateChna(chna, 5, nullptr), 0);
        EXPECT_EQ(tracks.at("ATU_00000001"), 1u);
        EXPECT_EQ(tracks.at("ATU_00000005"), 5u);

        std::vector<char> vmet = payload(*file, "vmet");
        VmetRecord record;
        ASSERT_TRUE(AdmVmetHelper::decodeVmet(reinterpret_cast<const std::uint8_t*>(vmet.data()), vmet.size(),
                                              &record, nullptr));
        EXPECT_EQ(record.supplemental.object_count, 5u);
    }
}

TEST_F(AdmBwfFixtureFiles, BreakTheHeaderAndTheRequiredChunks) {
    AdmDocumentSpec doc = simpleAdmDocument({}, 1);
    AdmBwfFixture noRiff;
    noRiff.adm(doc, 10).riffId("RIFX");
    EXPECT_THROW(open(noRiff.write()), VltWavFile::MissingRiffChunkException);
    AdmBwfFixture noWave;
    noWave.adm(doc, 10).formType("WAVX");
    EXPECT_THROW(open(noWave.write()), VltWavFile::MissingWaveChunkException);
    AdmBwfFixture noFmt;
    noFmt.adm(doc, 10).remove("fmt ");
    EXPECT_THROW(open(noFmt.write()), VltWavFile::MissingFmtChunkException);
    AdmBwfFixture noData;
    noData.adm(doc, 10).remove("data");
    EXPECT_THROW(open(noData.write()), VltWavFile::MissingDataChunkException);
}

}  // namespace

namespace {

// A 2.0 bed and two objects over 10 ms (480 samples at 48 kHz).
AdmDocumentSpec shortDocument(const std::vector<std::string>& labels = {"L", "R"}, std::uint32_t objects = 2) {
    AdmDocumentSpec doc = simpleAdmDocument(labels, objects);
    doc.end = doc.duration = "00:00:00.01000";
    for (AdmObjectSpec& object : doc.objects)
        for (AdmBlockSpec& block : object.blocks) block.duration = doc.duration;
    return doc;
}

struct LoadOutcome {
    bool threw = false;
    bool threwInvalidFormat = false;
    std::optional<std::uint8_t> thrownCode;
};

// One malformed file: the clean document and file, then the row's edits.
struct MalformedCase {
    const char* what;
    std::function<void(AdmDocumentSpec&)> editDocument;
    std::function<void(AdmBwfFixture&, const AdmDocumentSpec&)> editFile;
    bool validation;
    bool throws;
    std::uint8_t code;       // the thrown code (0: none), or the description's code after the load
    std::string reportText;  // part of a message on the "ADM validation" logger; empty: none checked
};

void keepDocument(AdmDocumentSpec&) {}
void keepFile(AdmBwfFixture&, const AdmDocumentSpec&) {}

std::vector<ChnaEntry> withTrack(std::vector<ChnaEntry> entries, std::size_t index, std::uint32_t track) {
    entries[index].track = track;
    return entries;
}

bool stopAtOnce(float, void*) {
    return false;
}

class LoadTest : public HostTest {
protected:
    LoadOutcome load(const std::string& path, bool validation, sphyr_storage::ProgressCallback progress = nullptr,
                     void* context = nullptr) {
        desc = AdmFileStorageDesc::createDescription(sys);
        desc->setValidationMode(validation);
        LoadOutcome outcome;
        try {
            desc->load(path, progress, context);
        } catch (const PrintmasterStorageDesc::InvalidFormatException& error) {
            outcome.threw = outcome.threwInvalidFormat = true;
            if (const std::uint8_t* code = boost::get_error_info<AdmValidationResultInfo>(error))
                outcome.thrownCode = *code;
        } catch (const PrintmasterStorageDesc::Exception&) {
            outcome.threw = true;
        }
        return outcome;
    }

    // A message on this logger that contains text.
    bool loggedPart(const std::string& text, const std::string& logger) const {
        for (const std::string& message : textsOf(logger))
            if (message.find(text) != std::string::npos) return true;
        return false;
    }

    void runCases(const std::vector<MalformedCase>& cases) {
        for (const MalformedCase& c : cases) {
            SCOPED_TRACE(c.what);
            messages.clear();
            AdmDocumentSpec doc = shortDocument();
            c.editDocument(doc);
            AdmBwfFixture file;
            file.adm(doc, 480).vmet(vmetBody(vmetRecordFor(doc)));
            c.editFile(file, doc);
            LoadOutcome outcome = load(file.write(), c.validation);
            if (c.throws) {
                EXPECT_TRUE(outcome.threwInvalidFormat);
                if (c.code)
                    EXPECT_EQ(outcome.thrownCode, std::optional<std::uint8_t>(c.code));
                else
                    EXPECT_FALSE(outcome.thrownCode);
                if (c.validation) EXPECT_EQ(desc->getValidationCode(), c.code);
            } else {
                EXPECT_FALSE(outcome.threw);
                EXPECT_EQ(desc->getValidationCode(), c.code);
            }
            if (!c.reportText.empty()) EXPECT_TRUE(loggedPart(c.reportText, "ADM validation")) << c.reportText;
            // Reports go out in validation mode only.
            if (!c.validation) EXPECT_TRUE(textsOf("ADM validation").empty());
        }
    }

    std::shared_ptr<AdmFileStorageDesc> desc;
};

TEST_F(LoadTest, MalformedFilesThatStopBeforeTheContentPass) {
    auto edit = [](std::function<void(AdmBwfFixture&, const AdmDocumentSpec&)> f) { return f; };
    runCases({
        {"neither RIFF nor RF64", keepDocument, edit([](auto& f, auto&) { f.riffId("RIFX"); }), true, true, 29,
         "File does not have a 'RIFF' or 'RF64' chunk -- it must have one of them"},
        {"no WAVE form type", keepDocument, edit([](auto& f, auto&) { f.formType("AVI "); }), true, true, 30,
         "File does not have a required 'WAVE' chunk"},
        {"no fmt chunk", keepDocument, edit([](auto& f, auto&) { f.remove("fmt "); }), true, true, 28,
         "File does not have a required 'fmt' chunk"},
        {"no data chunk", keepDocument, edit([](auto& f, auto&) { f.remove("data"); }), true, true, 26,
         "File does not have a required 'data' chunk"},
        {"no chna chunk", keepDocument, edit([](auto& f, auto&) { f.remove("chna"); }), true, true, 25,
         "File does not have a required 'chna' chunk"},
        {"neither chna nor axml: chna is looked at first", keepDocument,
         edit([](auto& f, auto&) { f.remove("chna").remove("axml"); }), true, true, 25,
         "File does not have a required 'chna' chunk"},
        {"empty chna chunk", keepDocument, edit([](auto& f, auto&) { f.chunk("chna", {}); }), true, true, 25,
         "File does not have a required 'chna' chunk"},
        {"chna larger than the largest table", keepDocument,
         edit([](auto& f, auto&) { f.chunk("chna", ByteVector(4 + 40 * 65535 + 2, 0)); }), true, true, 25,
         "File does not have a readable 'chna' chunk"},
        {"chna shorter than the table it declares", keepDocument,
         edit([](auto& f, auto& doc) { f.chunk("chna", chnaPayload(chnaEntriesFor(doc), 4, 5)); }), true, true, 25,
         "File does not have a readable 'chna' chunk"},
        {"chna header cut short, outside validation mode", keepDocument, edit([](auto& f, auto&) {
             f.chunk("chna", {4, 0, 1});
         }),
         false, true, 25, ""},
        {"no axml chunk", keepDocument, edit([](auto& f, auto&) { f.remove("axml"); }), true, true, 24,
         "File does not have a required 'axml' chunk"},
        {"one UID on two tracks leaves fewer UIDs than channels", keepDocument, edit([](auto& f, auto& doc) {
             std::vector<ChnaEntry> entries = chnaEntriesFor(doc);
             entries[1].uid = entries[0].uid;
             f.chna(entries);
         }),
         true, true, 17, "Mismatched channel count -- 'fmt ' chunk = 4 , ADM = 3"},
        {"a track that no entry references", keepDocument, edit([](auto& f, auto& doc) {
             std::vector<ChnaEntry> entries = chnaEntriesFor(doc);
             entries.pop_back();
             f.chna(entries);
         }),
         true, true, 33, "Track number 4 is not referenced in 'chna' chunk UID table"},
        {"a track that two entries reference", keepDocument,
         edit([](auto& f, auto& doc) { f.chna(withTrack(chnaEntriesFor(doc), 1, 1)); }), true, true, 35,
         "Track number 1 has too many references (2) in 'chna' chunk UID table"},
        {"a track that two entries reference, outside validation mode", keepDocument,
         edit([](auto& f, auto& doc) { f.chna(withTrack(chnaEntriesFor(doc), 1, 1)); }), false, true, 35, ""},
    });
}

TEST_F(LoadTest, MissingFileIsAFileError) {
    TempDir dir;
    desc = AdmFileStorageDesc::createDescription(sys);
    const std::string path = dir.file("absent.wav");
    EXPECT_THROW(desc->load(path, nullptr, nullptr), PrintmasterStorageDesc::FileException);
    EXPECT_TRUE(logged("Cannot find file: " + path, "AdmFileStorageDesc", 2));
}

TEST_F(LoadTest, OpenFailuresLogThePathAfterTheReport) {
    AdmBwfFixture file = AdmBwfFixture();
    file.adm(shortDocument(), 480).remove("data");
    const std::string path = file.write();
    load(path, true);
    std::vector<std::string> order;
    for (const LoggedMessage& m : messages)
        if (m.logger == "ADM validation" || m.logger == "AdmFileStorageDesc") order.push_back(m.text);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "File does not have a required 'data' chunk");
    EXPECT_EQ(order[1], "Cannot open WAV file: " + path);
    EXPECT_EQ(desc->getFileNameCount(), 0u);
}

}  // namespace
