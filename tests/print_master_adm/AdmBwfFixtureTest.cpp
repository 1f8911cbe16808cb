/*
 * Checks the test fixture that writes ADM BWF files by reading its output back through the wave,
 * chna and vmet code. One test compares the chunks of an intact file with the layout it was built
 * from; the other damages one part at a time and expects the matching exception on opening.
 */
#include "support/AdmBwfFixture.h"
#include "support/HostFixture.h"

#include "adm/Chna.h"
#include "vmet/AdmVmetHelper.h"
#include "wave/VltWavFile.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using sphyr_storage::AdmVmetHelper;
using sphyr_storage::VltWavFile;
using sphyr_storage::VmetRecord;
using namespace sphyr_test;

namespace {

class AdmBwfFixtureFiles : public HostTest {
protected:
    std::unique_ptr<VltWavFile> open(const std::string& path) {
        return std::make_unique<VltWavFile>(sys, path, "rb", options);
    }
    // Returns an empty vector when the chunk is absent, so a missing chunk shows up in the
    // caller's checks.
    std::vector<char> payload(VltWavFile& file, const char* id) {
        std::vector<char> out;
        auto chunk = file.findChunk(id);
        if (chunk) file.readChunk(*chunk, out, 1 << 24);
        return out;
    }
    filesystem::FileSysOptions options;
};

TEST_F(AdmBwfFixtureFiles, WriteFilesThatTheWaveLayerReadsInBothHeaderForms) {
    AdmDocumentLayout doc = simpleAdmDocument({"L", "R", "C"}, 2);
    // Three bed channels plus two objects make five tracks, the count expected again below from
    // the header, chna and vmet.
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
        // Track numbers start at 1, as the UIDs do here, so the fifth UID maps to track 5.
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
    AdmDocumentLayout doc = simpleAdmDocument({}, 1);
    // Each fixture starts from a complete file and then changes a single thing, so the exception
    // can be tied to that change. The constructor does the checking, so opening alone throws.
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
