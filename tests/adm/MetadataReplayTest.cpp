// The metadata phase replays what the content pass kept instead of scanning
// the XML a second time; a replay must be indistinguishable from the scan:
// the same handler calls, the same failure, the same document code and the
// same log lines, over real documents of other tools and over generated ones
// with findings in both passes and failures inside blocks.

#include "adm/KeptMetadata.h"
#include "adm/MiniParser.h"
#include "adm/Parser.h"

#include "ParserTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sphyr_storage_adm {
namespace {

using sphyr_test::failureOf;
using sphyr_test::masterElements;
using sphyr_test::objectBlock;
using sphyr_test::wrapAdm;

// What one run leaves to compare. When the content pass fails, contentFailure is filled and the
// other members keep their defaults.
struct Outcome {
    std::string contentFailure;
    std::vector<std::string> calls;
    std::string failure;
    int code = 0;
    std::vector<std::string> logLines;  // "logger level text", from the metadata phase
};

// Each member counts, so a replay that makes the right calls but logs one line more, or ends on
// another code, is unequal to the scan.
bool operator==(const Outcome& a, const Outcome& b) {
    return a.contentFailure == b.contentFailure && a.calls == b.calls && a.failure == b.failure && a.code == b.code &&
           a.logLines == b.logLines;
}

// GoogleTest prints both sides of a failed EXPECT_EQ with this operator; without it the report
// would be a dump of raw bytes.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << "content failure '" << o.contentFailure << "', failure '" << o.failure << "', code " << o.code << "\n";
    for (const std::string& call : o.calls) out << "  call " << call << "\n";
    for (const std::string& line : o.logLines) out << "  log " << line << "\n";
    return out;
}

// run() turns one input into one Outcome, and expectSameBothWays() sets the replay's Outcome
// against the scan's.
class MetadataReplay : public sphyr_test::ParserTest {
protected:
    // The content pass, then the metadata phase by replay or by a second scan
    // of the same input, on a fresh parser.
    Outcome run(const std::function<void()>& useInput, bool validation, bool replay) {
        // A new parser for each run keeps the validation code and any other state of the run
        // before out of this Outcome.
        parser = std::make_unique<Parser>(sys);
        setValidation(validation);
        Outcome outcome;
        // Told of the same validation mode as the parser, and filled in both kinds of run, so the
        // content pass is called the same way whichever metadata phase follows.
        KeptMetadata kept(validation);
        useInput();
        std::optional<AdmContentInfo> info;
        outcome.contentFailure = failureOf([&] { parser->parseContent(info, nullptr, nullptr, false, &kept); });
        // After a failed content pass there is no metadata phase to compare; the two runs must
        // then agree on this failure alone.
        if (!outcome.contentFailure.empty()) return outcome;
        // Log lines before this mark belong to the content pass, which both runs share; only those
        // from here on are compared.
        const std::size_t mark = messages.size();
        sphyr_test::RecordingHandler handler;
        if (replay) {
            // The replay gets no input again: it has only what the content pass put into kept.
            outcome.failure = failureOf([&] { parser->replayMetadata(kept, handler, nullptr, nullptr); });
        } else {
            // The scan reads the document from its start, so the input has to be set a second
            // time.
            useInput();
            outcome.failure = failureOf([&] { parser->parseMetadata(&handler, nullptr, nullptr, false); });
        }
        // Calls and code are taken after a failure too, so the two ways must also agree on how far
        // they came before it.
        outcome.calls = handler.calls;
        outcome.code = parser->validationCode();
        for (std::size_t i = mark; i < messages.size(); ++i)
            outcome.logLines.push_back(messages[i].logger + " " + std::to_string(messages[i].level) + " " +
                                       messages[i].text);
        return outcome;
    }

    // Calls useInput up to three times per mode, once for the replay and twice for the scan, so it
    // must set up the same input each time it is called.
    void expectSameBothWays(const std::function<void()>& useInput) {
        for (bool validation : {false, true}) {
            SCOPED_TRACE(validation ? "validation mode" : "no validation");
            const Outcome replayed = run(useInput, validation, true);
            const Outcome scanned = run(useInput, validation, false);
            EXPECT_EQ(replayed, scanned);
        }
    }
};

// Gives the paths in folder whose names end in extension, or an empty list when the folder can't
// be opened.
std::vector<std::string> filesIn(const std::string& folder, const std::string& extension) {
    std::vector<std::string> paths;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // The length test comes first because the subtraction is unsigned: for "a" and ".xml",
            // 1 - 4 would wrap to a huge position and compare() would throw. It also leaves out a
            // file named just ".xml".
            if (name.size() > extension.size() &&
                name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
                paths.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    // readdir gives names in no set order; sorting keeps the order of the traces the same from run
    // to run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST_F(MetadataReplay, AgreesWithASecondScanOverTheTestData) {
    std::vector<std::string> paths = filesIn(sphyr_test::testDataPath("adm-xml"), ".xml");
    paths.push_back(sphyr_test::testDataPath("adm-bwf/test_bwf.wav"));
    // The WAV path is added whatever the folder holds, so more than one path shows that at least
    // one XML file was found. An empty folder would otherwise let the test pass with little
    // compared.
    ASSERT_GT(paths.size(), 1u);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        expectSameBothWays([&] { usePlainFile(path); });
    }
}

const std::string kValues =
    "<position coordinate=\"X\">0.25</position><position coordinate=\"Y\">-0.5</position>"
    "<position coordinate=\"Z\">1</position><width>0.5</width><height>0.5</height><depth>0.25</depth>"
    "<diffuse>0.5</diffuse><channelLock>1</channelLock><gain gainUnit=\"dB\">-6</gain>"
    "<importance>4</importance><jumpPosition interpolationLength=\"0.25\">1</jumpPosition><cartesian>1</cartesian>"
    "<zoneExclusion><zone minX=\"-1.0\" minY=\"-1.0\" minZ=\"-0.499\" maxX=\"1.0\" maxY=\"-0.41934\" "
    "maxZ=\"0.499\">ZM1</zone><zone minX=\"-1.0\" minY=\"-1.0\" minZ=\"-1.0\" maxX=\"1.0\" maxY=\"1.0\" "
    "maxZ=\"-0.4995\">ZB</zone><zone minX=\"-1.0\" minY=\"-1.0\" minZ=\"0.4995\" maxX=\"1.0\" maxY=\"1.0\" "
    "maxZ=\"1.0\">ZT</zone></zoneExclusion>";

// Values that can be read as numbers but lie outside what the cases below treat as valid, such as
// a width of 2 or an importance of -1, so that they lead to findings and not to a bad number.
const std::string kOutOfRange =
    "<position coordinate=\"X\">1.5</position><width>2</width><height>-1</height><diffuse>1.5</diffuse>"
    "<importance>-1</importance><cartesian>0</cartesian>"
    "<zoneExclusion><zone minX=\"0\" minY=\"0\" minZ=\"0\" maxX=\"0\" maxY=\"0\" maxZ=\"0\">Nowhere</zone>"
    "</zoneExclusion>";

// The index becomes the last eight hex digits of the ID: 1101 gives 0000044d. Attributes go
// straight after the closing quote, so a text that isn't empty must begin with a blank.
std::string block(int index, const std::string& children, const std::string& attributes) {
    char id[16];
    std::snprintf(id, sizeof id, "%08x", index);
    return "<audioBlockFormat audioBlockFormatID=\"AB_00031001_" + std::string(id) + "\"" + attributes + ">" +
           children + "</audioBlockFormat>";
}

// A second Objects channel that no track UID links to.
std::string unlinkedChannel(const std::string& blocks) {
    return "<audioChannelFormat audioChannelFormatID=\"AC_00031002\" audioChannelFormatName=\"Loose\" "
           "typeLabel=\"0003\">" +
           blocks + "</audioChannelFormat>";
}

TEST_F(MetadataReplay, AgreesWithASecondScanOverGeneratedDocuments) {
    const std::string timed = " rtime=\"00:00:00.50000\" duration=\"00:00:00.50000\"";
    const std::string secondProgramme =
        "<audioProgramme audioProgrammeID=\"APR_1002\" audioProgrammeName=\"Again\"></audioProgramme>";
    // One character over the limit, the shortest text that is too long.
    const std::string hugeText(kMaxValueLength + 1, '1');
    struct Case {
        const char* name;
        std::string xml;
    };
    // Each document puts its finding or failure at a different place relative to the passes, the
    // blocks and the links between tracks and channels. The XML error is made by replacing the
    // first 38 characters with a declaration whose standalone value is neither yes nor no, which
    // XML doesn't allow.
    const Case cases[] = {
        {"every value", wrapAdm(masterElements(objectBlock(kValues) + block(2, kValues, timed)))},
        {"findings in the blocks",
         wrapAdm(masterElements(objectBlock(kOutOfRange, "") + block(2, kOutOfRange, timed)))},
        {"findings in both passes",
         wrapAdm(secondProgramme + masterElements(objectBlock(kOutOfRange) + block(2, kValues, "")))},
        {"a bad number", wrapAdm(masterElements(objectBlock(kValues) + block(2, "<gain>loud</gain>", timed) +
                                                block(3, kOutOfRange, timed)))},
        {"a finding then a bad number",
         wrapAdm(masterElements(objectBlock("<diffuse>2</diffuse><importance>x</importance>")))},
        {"no block ID", wrapAdm(masterElements("<audioBlockFormat rtime=\"00:00:00.00000\"><width>3</width>"
                                               "</audioBlockFormat>"))},
        {"a bad duration", wrapAdm(masterElements(objectBlock("", " duration=\"later\"")))},
        {"a zone without its box", wrapAdm(masterElements(objectBlock("<zoneExclusion><zone>ZM1</zone>"
                                                                      "</zoneExclusion>")))},
        {"too much text", wrapAdm(masterElements(objectBlock("<gain>" + hugeText + "</gain>")))},
        {"an unlinked channel", wrapAdm(masterElements(objectBlock(kValues)) +
                                        unlinkedChannel(block(1, kOutOfRange + "<gain>x</gain>", "")))},
        {"a failure in an unlinked channel before a linked one",
         wrapAdm(unlinkedChannel(block(1, "<gain>x</gain>", "")) + masterElements(objectBlock(kOutOfRange)))},
        {"track UIDs before the channels",
         wrapAdm("<audioTrackUID UID=\"ATU_00000001\" sampleRate=\"48000\" bitDepth=\"24\">"
                 "<audioTrackFormatIDRef>AT_00031001_01</audioTrackFormatIDRef></audioTrackUID>" +
                 masterElements(objectBlock(kOutOfRange)))},
        {"an XML error", wrapAdm(masterElements(objectBlock(kValues)))
                             .replace(0, 38, "<?xml version=\"1.0\" standalone=\"maybe\"?>")},
        {"a channel without blocks", wrapAdm(masterElements(objectBlock(kOutOfRange)) + unlinkedChannel(""))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameBothWays([&] { useAxml(c.xml); });
    }
}

// More than a mebibyte kept, in many records and in one larger than a
// mebibyte itself: a timecode reads up to its fraction, so a long tail after it
// only makes the kept text longer.
TEST_F(MetadataReplay, AgreesWithASecondScanOverMegabytesKept) {
    // Blocks 2 to 1100 carry this tail, 1099 * 1000 = 1099000 characters, which is already more
    // than the 1048576 of a mebibyte.
    const std::string tail(1000, 'S');
    std::string blocks = objectBlock(kValues);
    for (int b = 2; b <= 1100; ++b)
        blocks += block(b, kValues, " rtime=\"00:00:00.00000" + tail + "\" duration=\"00:00:00.00000\"");
    // 3 << 19 is 1572864, so this one attribute is a mebibyte and a half. Its values are out of
    // range, so the findings that follow the large record are compared as well.
    blocks += block(1101, kOutOfRange, " rtime=\"00:00:00.00000" + std::string(3 << 19, 'S') + "\"");
    const std::string xml = wrapAdm(masterElements(blocks));
    expectSameBothWays([&] { useAxml(xml); });
}

// What a replay costs: the bytes kept per block of a typical master.
TEST_F(MetadataReplay, KeepsAboutAHundredBytesPerBlock) {
    std::string blocks;
    const std::string children =
        "<cartesian>1</cartesian><position coordinate=\"X\">0.25</position>"
        "<position coordinate=\"Y\">-0.5</position><position coordinate=\"Z\">0</position>"
        "<gain>0.8</gain><jumpPosition interpolationLength=\"0.005000\">1</jumpPosition>";
    // A hundred blocks spread whatever is kept once per document or channel thinly over the
    // average.
    for (int b = 1; b <= 100; ++b)
        blocks += block(b, children, " rtime=\"00:00:00.00000\" duration=\"00:00:00.01000\"");
    useAxml(wrapAdm(masterElements(blocks)));
    KeptMetadata kept(false);
    std::optional<AdmContentInfo> info;
    parser->parseContent(info, nullptr, nullptr, false, &kept);
    // This has to stop the test when the count is wrong, since the next line divides by it.
    ASSERT_EQ(kept.blockCount(), 100u);
    // The division drops the remainder, so up to 11099 bytes for the hundred blocks pass.
    EXPECT_LE(kept.byteSize() / kept.blockCount(), 110u);
}

}  // namespace
}  // namespace sphyr_storage_adm
