/*
 * Loads whole and malformed ADM BWF files into an AdmFileStorageDesc, with validation mode on and
 * off, and checks the exception, the validation code, the log and the loaded fields. The two
 * tables of malformed files go through runCases, which starts from a clean document and file,
 * applies the edits of one row, writes the file and loads it. The load helper puts a new
 * description in the shared member desc and turns its exceptions into a LoadOutcome, so a test can
 * look at both after a failure. Log checks read the messages gathered by the host fixture, which
 * runCases clears before each row so that an earlier row cannot satisfy a later one.
 */
#include "support/AdmBwfFixture.h"
#include "support/HostFixture.h"

#include "print_master_adm/AdmFileStorageDesc.h"

#include "adm/AdmExceptions.h"
#include "adm/Parser.h"
#include "storage/FrameRate.h"
#include "support/TestData.h"
#include "vmet/AdmVmetHelper.h"

#include <gtest/gtest.h>
#include <boost/exception/get_error_info.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using sphyr_storage::AdmFileStorageDesc;
using sphyr_storage::AdmValidationResultInfo;
using sphyr_storage::AdmVmetHelper;
using sphyr_storage::PrintmasterStorageDesc;
using sphyr_storage::VmetRecord;
using namespace sphyr_test;

namespace {

// A 2.0 bed and two objects over 10 ms (480 samples at 48 kHz).
AdmDocumentLayout shortDocument(const std::vector<std::string>& labels = {"L", "R"}, std::uint32_t objects = 2) {
    // The programme's end and duration and the blocks of the objects must agree, so all get the
    // same 10 ms. A test that moves the start has to move the end with it: a start of 10.00000
    // needs an end of 10.01000 to stay at 0.01 x 48000 = 480 frames.
    AdmDocumentLayout doc = simpleAdmDocument(labels, objects);
    doc.end = doc.duration = "00:00:00.01000";
    for (AdmObjectLayout& object : doc.objects)
        for (AdmBlockLayout& block : object.blocks) block.duration = doc.duration;
    return doc;
}

// What load caught. threwInvalidFormat implies threw, and thrownCode stays empty when the
// exception carries no code, which is not the same as carrying code 0.
struct LoadOutcome {
    bool threw = false;
    bool threwInvalidFormat = false;
    std::optional<std::uint8_t> thrownCode;
};

// One malformed file: the clean document and file, then the row's edits.
struct MalformedCase {
    // Names the row in the trace of a failed check.
    const char* what;
    // Runs before the file is built, so the change reaches the axml, the chna table and the vmet
    // record alike and they still agree with each other.
    std::function<void(AdmDocumentLayout&)> editDocument;
    // Runs after the clean chunks are in place, so it can replace or remove one of them and make
    // it contradict the document.
    std::function<void(AdmBwfFixture&, const AdmDocumentLayout&)> editFile;
    bool validation;
    // True asks for an InvalidFormatException; another exception of the description does not
    // satisfy the row.
    bool throws;
    // In a row that throws, 0 means that the exception must carry no code at all.
    std::uint8_t code;         // the thrown code (0: none), or the description's code after the load
    // Outside validation mode this also fixes the number of messages on that logger: none when it
    // is empty, exactly one when it is not.
    std::string reportText;    // part of a message on the "ADM validation" logger; empty: none checked
    std::string logText = "";  // part of a message on the description's logger; empty: none checked
};

// A row that edits only one side still needs something to call on the other, since calling an
// empty std::function throws.
void keepDocument(AdmDocumentLayout&) {}
void keepFile(AdmBwfFixture&, const AdmDocumentLayout&) {}

// Works on its own copy of the table. index counts entries from 0 while track is the number stored
// in the file, which counts from 1: index 1 with track 1 puts the second entry on the first track.
// The number is not checked, so rows can also store 0 or 65535.
std::vector<ChnaEntry> withTrack(std::vector<ChnaEntry> entries, std::size_t index, std::uint32_t track) {
    entries[index].track = track;
    return entries;
}

// Returning false asks the parser to stop, so the load is cancelled at the first progress report.
bool stopAtOnce(float, void*) {
    return false;
}

// Keeps the description of the latest load in desc, where it stays readable even when that load
// threw.
class LoadTest : public HostTest {
protected:
    // Loads path into a new description and reports how that ended. Only the exceptions of
    // PrintmasterStorageDesc are caught; one of another kind leaves this method and fails the
    // test.
    LoadOutcome load(const std::string& path, bool validation, sphyr_storage::ProgressCallback progress = nullptr,
                     void* context = nullptr) {
        // A new description for each load keeps codes and elements of an earlier one out of the
        // checks. It is stored before the load starts, because the checks need it after a throw as
        // well.
        desc = AdmFileStorageDesc::createDescription(sys);
        desc->setValidationMode(validation);
        LoadOutcome outcome;
        try {
            desc->load(path, progress, context);
        } catch (const PrintmasterStorageDesc::InvalidFormatException& error) {
            // Both flags are set, so a test that looks only at threw sees this failure too.
            outcome.threw = outcome.threwInvalidFormat = true;
            // The pointer is null when no code was attached to the exception, and it points into
            // the exception, so the value is copied out before the handler ends.
            if (const std::uint8_t* code = boost::get_error_info<AdmValidationResultInfo>(error))
                outcome.thrownCode = *code;
        } catch (const PrintmasterStorageDesc::Exception&) {
            // The kind of exception is lost here. A test that cares about it, such as the one for
            // a missing file, calls the description's own load instead.
            outcome.threw = true;
        }
        return outcome;
    }

    // A message on this logger that contains text.
    bool loggedPart(const std::string& text, const std::string& logger) const {
        // Searches for a part because many messages go on with a path or with details. An empty
        // text would match whatever message comes first, which is why runCases asks only for texts
        // that are not empty.
        for (const std::string& message : textsOf(logger))
            if (message.find(text) != std::string::npos) return true;
        return false;
    }

    // Runs each row on its own document, file and description, so the rows do not depend on their
    // order. The checks do not stop at the first mismatch, so one run shows all the rows that
    // differ.
    void runCases(const std::vector<MalformedCase>& cases) {
        for (const MalformedCase& c : cases) {
            SCOPED_TRACE(c.what);
            messages.clear();
            AdmDocumentLayout doc = shortDocument();
            // Has to come before the fixture is filled, since the chunks are made from the
            // document as it stands then.
            c.editDocument(doc);
            AdmBwfFixture file;
            // The vmet record is derived from the edited document, so a row that changes the
            // number of objects does not also cause a mismatch with the vmet chunk.
            file.adm(doc, 480).vmet(vmetBody(vmetRecordFor(doc)));
            // Comes last so that the row's chunks win over the clean ones.
            c.editFile(file, doc);
            LoadOutcome outcome = load(file.write(), c.validation);
            if (c.throws) {
                EXPECT_TRUE(outcome.threwInvalidFormat);
                // Turns the table's 0 into "no code attached". A row with code 35 expects an
                // optional holding 35, one with code 0 expects an empty optional.
                const std::optional<std::uint8_t> expected =
                    c.code ? std::optional<std::uint8_t>(c.code) : std::nullopt;
                EXPECT_EQ(outcome.thrownCode, expected);
                // Outside validation mode the thrown code need not be in the description: the load
                // of the other tool's file below throws 35 and leaves 0 there.
                if (c.validation) {
                    EXPECT_EQ(desc->getValidationCode(), c.code);
                }
            } else {
                EXPECT_FALSE(outcome.threw);
                // A load that goes on can still leave a finding here, in both modes: a missing
                // audioProgramme gives 23 with validation on or off, while an unsupported sample
                // rate gives 14 only with it on.
                EXPECT_EQ(desc->getValidationCode(), c.code);
            }
            if (!c.reportText.empty()) {
                EXPECT_TRUE(loggedPart(c.reportText, "ADM validation")) << c.reportText;
            }
            if (!c.logText.empty()) {
                EXPECT_TRUE(loggedPart(c.logText, "AdmFileStorageDesc")) << c.logText;
            }
            if (!c.validation) {
                // Outside validation mode only the chna table's own finding
                // reaches the validation logger; reports do not.
                EXPECT_EQ(textsOf("ADM validation").size(), c.reportText.empty() ? 0u : 1u);
            }
        }
    }

    // Replaced by every call of load, so references into it, such as a bed or an object, must not
    // be kept across loads.
    std::shared_ptr<AdmFileStorageDesc> desc;
};

// These files are expected to fail on their chunks or on the chna table, before any bed or object
// is built. The exceptions are rows of tables at a limit, which show that the limit itself is
// still accepted.
TEST_F(LoadTest, MalformedFilesThatStopBeforeTheContentPass) {
    // Gives the generic lambdas of the rows the exact signature of the editFile field, from which
    // their auto parameters are deduced.
    auto edit = [](std::function<void(AdmBwfFixture&, const AdmDocumentLayout&)> f) { return f; };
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
        {"chna of the largest table's size is read", keepDocument, edit([](auto& f, auto& doc) {
             // The table has a header of 4 bytes and entries of 40, and its count of entries has
             // 16 bits, so the largest one takes 4 + 40 x 65535 = 2,621,404 bytes. The real
             // entries come first and zeros fill the rest. The row before this one is two bytes
             // longer and is refused.
             ByteVector payload = chnaPayload(chnaEntriesFor(doc), 4);
             payload.resize(4 + 40 * 65535, 0);
             f.chunk("chna", payload);
         }),
         true, false, 0, ""},
        {"chna shorter than the table it declares", keepDocument,
         edit([](auto& f, auto& doc) { f.chunk("chna", chnaPayload(chnaEntriesFor(doc), 4, 5)); }), true, true, 25,
         "File does not have a readable 'chna' chunk"},
        {"chna whose declared size runs past the end of the file", keepDocument, edit([](auto& f, auto& doc) {
             // The fifth entry the table declares would lie past the end of the file.
             ByteVector payload = chnaPayload(chnaEntriesFor(doc), 4, 5);
             // The payload holds four entries but its header announces five. Adding 40 makes the
             // declared chunk size fit five entries, so only the end of the file shows that the
             // last one is absent. The vmet chunk is removed so that its bytes cannot be read in
             // place of that entry.
             const auto declared = static_cast<std::uint32_t>(payload.size() + 40);
             f.remove("vmet").chunk("chna", payload).declaredSize("chna", declared);
         }),
         true, true, 25, "File does not have a readable 'chna' chunk"},
        {"chna header cut short, outside validation mode", keepDocument, edit([](auto& f, auto&) {
             // Three bytes do not even fill the 4-byte header. The row shows that code 25 is
             // thrown without validation mode too, only with nothing on the validation logger.
             f.chunk("chna", {4, 0, 1});
         }),
         false, true, 25, ""},
        {"no axml chunk", keepDocument, edit([](auto& f, auto&) { f.remove("axml"); }), true, true, 24,
         "File does not have a required 'axml' chunk"},
        {"one UID on two tracks leaves fewer UIDs than channels", keepDocument, edit([](auto& f, auto& doc) {
             // The table keeps four entries on four tracks, but the first two now share a UID.
             // That leaves three different UIDs against the four channels of the fmt chunk.
             std::vector<ChnaEntry> entries = chnaEntriesFor(doc);
             entries[1].uid = entries[0].uid;
             f.chna(entries);
         }),
         true, true, 17, "Mismatched channel count -- 'fmt ' chunk = 4 , ADM = 3"},
        {"a track that no entry references", keepDocument, edit([](auto& f, auto& doc) {
             // Only the entry of the fourth track goes. The fmt chunk still declares four
             // channels, so track 4 is the one reported.
             std::vector<ChnaEntry> entries = chnaEntriesFor(doc);
             entries.pop_back();
             f.chna(entries);
         }),
         true, true, 33, "Track number 4 is not referenced in 'chna' chunk UID table"},
        {"a track that two entries reference", keepDocument,
         edit([](auto& f, auto& doc) { f.chna(withTrack(chnaEntriesFor(doc), 1, 1)); }), true, true, 35,
         "Track number 1 has too many references (2) in 'chna' chunk UID table"},
        {"a track that two entries reference, outside validation mode", keepDocument,
         edit([](auto& f, auto& doc) { f.chna(withTrack(chnaEntriesFor(doc), 1, 1)); }), false, true, 35,
         "Track number 1 has too many references (2) in 'chna' chunk UID table"},
    });
}

// Calls the description directly, because the load helper would reduce the FileException to a
// plain flag.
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
    // Collects the messages of the two loggers in the order they were logged. The finding has to
    // come first and the path second, so a reader of the log meets the reason before the file it
    // belongs to.
    std::vector<std::string> order;
    for (const LoggedMessage& m : messages)
        if (m.logger == "ADM validation" || m.logger == "AdmFileStorageDesc") order.push_back(m.text);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "File does not have a required 'data' chunk");
    EXPECT_EQ(order[1], "Cannot open WAV file: " + path);
    // A file that could not be opened must not be listed in the description.
    EXPECT_EQ(desc->getFileNameCount(), 0u);
}

// text with the first occurrence of part replaced.
std::string replacedText(std::string text, const std::string& part, const std::string& replacement = "") {
    // A part that does not occur leaves the text as it was, without any sign. A row that relies on
    // it then loads a clean file and fails on the result it expects, which points to a changed
    // axml layout.
    std::string::size_type at = text.find(part);
    if (at != std::string::npos) text.replace(at, part.size(), replacement);
    return text;
}

// Starts from the record that fits the document, so the edit is the only difference between the
// two.
VmetRecord recordWith(const AdmDocumentLayout& doc, const std::function<void(VmetRecord&)>& edit) {
    VmetRecord record = vmetRecordFor(doc);
    edit(record);
    return record;
}

// These rows get past the chunk checks, or are let through them, and show which findings end the
// load. Some only leave a code and let it go on, such as 14, 23 or 27. Others throw, and some of
// those carry no code, so only the description's log tells what was wrong.
TEST_F(LoadTest, MalformedFilesFoundInTheContentPassAndAfterIt) {
    auto edit = [](std::function<void(AdmBwfFixture&, const AdmDocumentLayout&)> f) { return f; };
    // The same help as edit, for the rows that change the document.
    auto doc = [](std::function<void(AdmDocumentLayout&)> f) { return f; };
    const std::string tooMany = "exceeds maximum of 128";
    runCases({
        {"unsupported sample rate", doc([](auto& d) { d.sampleRate = "44100"; }), keepFile, true, false, 14,
         "Invalid sample rate: 44100.000000"},
        {"unsupported sample rate, outside validation mode", doc([](auto& d) { d.sampleRate = "44100"; }), keepFile,
         false, false, 0, ""},
        {"ADM rate against a 44.1 kHz fmt: 20 replaces 14", keepDocument,
         edit([](auto& f, auto&) { f.fmt(4, 44100).silence(480); }), true, true, 20,
         "sample rate 48000.000000 does not match 'fmt ' chunk sample rate 44100.000000",
         "Mismatched track sample rate between ADM and WAV."},
        {"ADM rate against a 96 kHz fmt, outside validation mode", keepDocument,
         edit([](auto& f, auto&) { f.fmt(4, 96000).silence(480); }), false, true, 20, ""},
        {"ADM bit depth against the fmt chunk", doc([](auto& d) { d.bitDepth = "16"; }), keepFile, true, true, 18,
         "bit depth 16 does not match 'fmt ' chunk bit depth 24", "Mismatched track bit depth between ADM and WAV."},
        {"a finding of the document itself", keepDocument, edit([](auto& f, auto& d) {
             // The start is still zero but is written with three fraction digits instead of five.
             // The row expects finding 3 for it, in a load that goes on to its end.
             f.axml(replacedText(admXml(d), "start=\"00:00:00.00000\" duration", "start=\"00:00:00.000\" duration"));
         }),
         true, false, 3, "Audio object Bed has a non-zero start time"},
        {"no audioProgramme", doc([](auto& d) { d.withProgramme = false; }), keepFile, true, false, 23,
         "ADM does not have a required audioProgramme object"},
        {"no audioProgramme, outside validation mode", doc([](auto& d) { d.withProgramme = false; }), keepFile, false,
         false, 23, ""},
        {"no vmet chunk", keepDocument, edit([](auto& f, auto&) { f.remove("vmet"); }), true, false, 27,
         "File does not have a required 'vmet' chunk"},
        {"no vmet chunk, outside validation mode", keepDocument, edit([](auto& f, auto&) { f.remove("vmet"); }),
         false, false, 27, ""},
        {"vmet of four bytes", keepDocument, edit([](auto& f, auto&) {
             f.vmet({6, 0, 0, 1});
         }),
         true, false, 15, "Cannot decode the 'vmet' chunk"},
        {"vmet that does not decode", keepDocument, edit([](auto& f, auto&) { f.vmet(ByteVector(64, 0xA5)); }), true,
         false, 15, "Cannot decode the 'vmet' chunk", "Failed to decode vmet binary data"},
        {"vmet of 16 MiB is read", keepDocument, edit([](auto& f, auto& d) {
             // A valid body padded with zeros to exactly 16 << 20 = 16,777,216 bytes. It must
             // still decode, so the limit is inclusive and bytes after the record do no harm.
             ByteVector body = vmetBody(vmetRecordFor(d));
             body.resize(std::size_t{16} << 20, 0);
             f.vmet(body);
         }),
         true, false, 0, ""},
        {"vmet over 16 MiB is never read", keepDocument, edit([](auto& f, auto& d) {
             // Two bytes more than the row above, with the same valid start. The content would
             // decode, so the failure can only come from the size.
             ByteVector body = vmetBody(vmetRecordFor(d));
             body.resize((std::size_t{16} << 20) + 2, 0);
             f.vmet(body);
         }),
         true, false, 15, "Cannot decode the 'vmet' chunk", "bytes exceed the largest body"},
        {"vmet cut short in its last segment", keepDocument,
         edit([](auto& f, auto&) { f.truncate(f.bytes().size() - 40); }), true, false, 15,
         "Cannot decode the 'vmet' chunk",
         "Cannot decode the 'vmet' chunk: it is cut short by the end of the file ("},
        {"vmet of another product", keepDocument,
         edit([](auto& f, auto& d) { f.vmet(vmetBody(recordWith(d, [](VmetRecord& r) { r.sphyr.is_sphyr = 0; }))); }),
         true, false, 16, "Data in the 'vmet' chunk indicates the input file is not Velto Sphyr"},
        {"vmet of another product, outside validation mode", keepDocument,
         edit([](auto& f, auto& d) { f.vmet(vmetBody(recordWith(d, [](VmetRecord& r) { r.sphyr.is_sphyr = 0; }))); }),
         false, false, 0, ""},
        {"vmet object count against the channels", keepDocument, edit([](auto& f, auto& d) {
             // The document has two objects, so a count of 3 contradicts the channels that were
             // read. This throws without a code, unlike a vmet chunk that cannot be decoded, which
             // lets the load go on.
             f.vmet(vmetBody(recordWith(d, [](VmetRecord& r) { r.supplemental.object_count = 3; })));
         }),
         true, true, 0, "", "Invalid ADM: mismatch between number of channels read and 'vmet'chunk"},
        {"129 channels", doc([](auto& d) { d = shortDocument({}, 129); }), keepFile, true, false, 32,
         "Number of channels declared in 'fmt ' chunk ( 129 ) exceeds maximum of 128"},
        {"129 channels, outside validation mode", doc([](auto& d) { d = shortDocument({}, 129); }), keepFile, false,
         false, 0, ""},
        {"an unmapped object among 129 declared channels", doc([](auto& d) { d = shortDocument({}, 129); }),
         edit([](auto& f, auto& d) {
             // The fmt chunk declares 128 channels and so keeps to the limit, which leaves the 129
             // channels of the ADM as the finding. The last object has lost its entry, and the
             // exception for that carries the 32 found before it.
             std::vector<ChnaEntry> entries = chnaEntriesFor(d);
             entries.pop_back();
             f.fmt(128).silence(480).chna(entries);
         }),
         true, true, 32, "Number of channels declared in ADM ( 129 ) exceeds maximum of 128",
         "Cannot map object channel to audio track"},
        {"an unmapped object", keepDocument, edit([](auto& f, auto& d) {
             // Entries 0 and 1 belong to the bed, 2 and 3 to the objects. The new UID belongs to
             // no element, so the second object has no track, while the table still holds four
             // different UIDs on four tracks and passes the checks that come earlier.
             std::vector<ChnaEntry> entries = chnaEntriesFor(d);
             entries[3].uid = "ATU_00000099";
             f.chna(entries);
         }),
         true, true, 0, "", "Cannot map object channel to audio track"},
        {"an unmapped bed channel", keepDocument, edit([](auto& f, auto& d) {
             // The same change on the bed's second channel, which has a message of its own.
             std::vector<ChnaEntry> entries = chnaEntriesFor(d);
             entries[1].uid = "ATU_00000099";
             f.chna(entries);
         }),
         true, true, 0, "", "Cannot map bed channel to audio track, invalid chna table."},
        {"bytes after the chna table are ignored", keepDocument, edit([](auto& f, auto& d) {
             // 41 bytes are more than one whole entry of 40. A reader that went by the chunk's
             // size instead of the count in its header would take a fifth entry out of the padding
             // and report it.
             ByteVector payload = chnaPayload(chnaEntriesFor(d), 4);
             payload.resize(payload.size() + 41, 0xFF);
             f.chunk("chna", payload);
         }),
         true, false, 0, ""},
        {"chna track count against the fmt chunk", keepDocument,
         edit([](auto& f, auto& d) { f.chna(chnaEntriesFor(d), 5); }), true, false, 19,
         "Mismatched channel count -- 'fmt ' chunk = 4, 'chna' chunk = 5"},
        {"an unused chna entry out of range", doc([](auto& d) {
             d = shortDocument({"L", "R"}, 1);
         }),
         edit([](auto& f, auto& d) {
             // One object gives three entries, and the unused fourth stands at index 3. The format
             // is raised to four channels to match the four UIDs, so that the count check does not
             // answer before the range check.
             std::vector<ChnaEntry> entries = chnaEntriesFor(d);
             entries.push_back({0, "ATU_00000099", "", ""});
             f.fmt(4).silence(480).chna(entries);
         }),
         true, false, 34, "Track number 0 out of range [1u, 4] in 'chna' chunk UID table entry at index 3"},
        {"an unused chna entry out of range, outside validation mode", doc([](auto& d) {
             d = shortDocument({"L", "R"}, 1);
         }),
         edit([](auto& f, auto& d) {
             // The other end of the range, without validation mode: the entry is logged, but no
             // code is left and the load goes on, because no element uses that UID.
             std::vector<ChnaEntry> entries = chnaEntriesFor(d);
             entries.push_back({65535, "ATU_00000099", "", ""});
             f.fmt(4).silence(480).chna(entries);
         }),
         false, false, 0, "Track number 65535 out of range [1u, 4] in 'chna' chunk UID table entry at index 3"},
        {"a bed channel on an out-of-range track", keepDocument,
         edit([](auto& f, auto& d) { f.chna(withTrack(chnaEntriesFor(d), 1, 65535)); }), true, true, 34,
         "Track number 65535 out of range", "track number 65535 of ATU_00000002 is out of range [1, 4]"},
        {"an object on track 0, outside validation mode", keepDocument,
         edit([](auto& f, auto& d) { f.chna(withTrack(chnaEntriesFor(d), 3, 0)); }), false, true, 34,
         "Track number 0 out of range [1u, 4] in 'chna' chunk UID table entry at index 3",
         "track number 0 of ATU_00000004 is out of range [1, 4]"},
        {"two UIDs on one track behind a chna track-count finding", keepDocument,
         edit([](auto& f, auto& d) { f.chna(withTrack(chnaEntriesFor(d), 1, 1), 5); }), false, true, 35,
         "Mismatched channel count -- 'fmt ' chunk = 4, 'chna' chunk = 5",
         "track number 1 is given to both ATU_00000001 and ATU_00000002"},
        {"two UIDs on one track behind an out-of-range chna entry", doc([](auto& d) {
             d = shortDocument({"L", "R"}, 1);
         }),
         edit([](auto& f, auto& d) {
             // Two faults in one table. The validation logger gets only the entry out of range,
             // since this mode allows a single message there; the shared track must still be
             // caught when channels are mapped to tracks, and throws 35.
             std::vector<ChnaEntry> entries = withTrack(chnaEntriesFor(d), 1, 1);
             entries.push_back({0, "ATU_00000099", "", ""});
             f.fmt(4).silence(480).chna(entries);
         }),
         false, true, 35, "Track number 0 out of range [1u, 4] in 'chna' chunk UID table entry at index 3",
         "track number 1 is given to both ATU_00000001 and ATU_00000002"},
        {"an object channel format without blocks", doc([](auto& d) { d.objects[0].blocks.clear(); }), keepFile, true,
         true, 13, ""},
        {"an audioObject that no audioContent lists", keepDocument, edit([](auto& f, auto& d) {
             // AO_1004 is the second object: the bed is AO_1001 and the objects follow its two
             // channels as AO_1003 and AO_1004. The object itself stays in the axml and only the
             // reference to it goes.
             f.axml(replacedText(admXml(d), "<audioObjectIDRef>AO_1004</audioObjectIDRef>"));
         }),
         true, true, 1, "", "Error parsing ADM XML: "},
        {"an object audioObjectID of 0x1000", doc([](auto& d) { d.objects[0].audioObjectId = "AO_1000"; }), keepFile,
         true, true, 0, "", "Invalid ADM BWF XML format: cannot decode channel input ID from AudioObjectID"},
        {"a bed audioObjectID that is not hexadecimal", doc([](auto& d) { d.beds[0].audioObjectId = "AO_10G1"; }),
         keepFile, true, true, 0, "",
         "Invalid ADM BWF XML format: cannot decode channel input ID from AudioObjectID"},
        {"an unsupported loudspeaker label", doc([](auto& d) { d.beds[0].labels[1] = "RC_Xyz"; }), keepFile, true,
         true, 0, "", "Found unsupported bed ID: Xyz"},
        {"a six-channel bed and an object on its second channel", doc([](auto& d) {
             // The input channel is the hexadecimal ID less 0x1001. The bed at AO_1001 takes input
             // channels 0 to 5, and AO_1002 gives 0x1002 - 0x1001 = 1, which falls inside that
             // range.
             d = shortDocument({"L", "R", "C", "LFE", "Ls", "Rs"}, 1);
             d.objects[0].audioObjectId = "AO_1002";
         }),
         keepFile, true, true, 0, "", "input channel 1 of AO_1002 is already used by AO_1001"},
        {"a programme start that is no timecode", doc([](auto& d) { d.start = "later"; }), keepFile, true, true, 0,
         "", "Error parsing ADM XML: "},
        {"axml that is not well formed", keepDocument,
         edit([](auto& f, auto&) { f.axml("<ebuCoreMain><coreMetadata>"); }), true, true, 0, ""},
    });
}

// Gives the fields values that differ from the defaults or from each other, so that one that is
// skipped or swapped shows up in a check.
TEST_F(LoadTest, CleanFileLoadsWithEverythingWrittenIntoIt) {
    AdmDocumentLayout doc = shortDocument();
    // With a start other than 0 the checks can tell a time within the programme from an absolute
    // one. The length stays 480 frames, although the file holds 960, because the programme ends
    // first.
    doc.start = "00:00:10.00000";
    doc.end = "00:00:10.01000";
    doc.beds[0].contentName = "Music";
    // Tracks in another order than the elements.
    std::vector<ChnaEntry> entries = chnaEntriesFor(doc);
    // Numbers as the file stores them, from 1. The description's trackIndex counts from 0, so the
    // bed's 3 and 1 become 2 and 0, and the objects' 4 and 2 become 3 and 1.
    const std::uint32_t tracks[] = {3, 1, 4, 2};
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].track = tracks[i];
    VmetRecord record = vmetRecordFor(doc);
    record.sphyr.frames_per_second = SPHYR_VMET_FRAMES_PER_SECOND_25;
    // The record holds the first action as an offset from the programme's start. The load adds
    // that start, so 2.5 s here is read back as 10.0 + 2.5 = 12.5 s.
    AdmVmetHelper::secondsToFirstActionFrame(2.5, 0.0, &record.sphyr);
    record.supplemental.trim_config_data[0].trim_mode = 0;
    record.supplemental.trim_config_data[0].center_trim = -3.0f;
    AdmBwfFixture file;
    // The reordered table has to be set after adm, which puts in the clean chunks that it
    // replaces.
    file.adm(doc, 960).chna(entries).vmet(vmetBody(record));

    // The same content is written in both container forms and must load alike, so the checks below
    // make no distinction between them.
    for (bool rf64 : {false, true}) {
        SCOPED_TRACE(rf64);
        messages.clear();
        file.rf64(rf64);
        const std::string path = file.write();
        LoadOutcome outcome = load(path, true);
        ASSERT_FALSE(outcome.threw);
        EXPECT_EQ(desc->getValidationCode(), 0);
        // Code 0 alone would not show that nothing was reported, since some findings are logged
        // without leaving a code.
        EXPECT_TRUE(textsOf("ADM validation").empty());
        EXPECT_EQ(desc->getFilePath(), path);
        EXPECT_EQ(desc->getSampleRate(), 48000.0);
        EXPECT_EQ(desc->getSampleFormat(), 3u);
        EXPECT_EQ(desc->getStartTime(), 10.0);
        EXPECT_EQ(desc->getLength(), 480u);
        EXPECT_EQ(desc->getFrameRate(), static_cast<std::uint32_t>(sphyr_storage::kFrameRate25));
        EXPECT_NEAR(desc->getFirstActionTime(), 12.5, 1e-9);
        EXPECT_EQ(desc->getTrimRecord(0).centerTrim, -3.0f);

        ASSERT_EQ(desc->getBedCount(), 1u);
        const AdmFileStorageDesc::Bed& bed = desc->admBed(0);
        EXPECT_EQ(bed.name, "Bed");
        EXPECT_EQ(bed.contentName, "Music");
        EXPECT_EQ(bed.audioObjectId, "AO_1001");
        ASSERT_EQ(bed.channels.size(), 2u);
        EXPECT_EQ(bed.channel(0).bedChannelId, 0u);
        EXPECT_EQ(bed.channel(1).bedChannelId, 1u);
        EXPECT_EQ(bed.channel(0).inputChannelId, 0u);
        EXPECT_EQ(bed.channel(1).inputChannelId, 1u);
        EXPECT_EQ(bed.channel(0).trackIndex, 2u);
        EXPECT_EQ(bed.channel(1).trackIndex, 0u);
        EXPECT_EQ(bed.channel(1).audioTrackUid, "ATU_00000002");

        ASSERT_EQ(desc->getObjectCount(), 2u);
        for (std::uint32_t i = 0; i < 2; ++i) {
            const AdmFileStorageDesc::Object& object = desc->admObject(i);
            EXPECT_EQ(object.name, "Object " + std::to_string(i + 1));
            EXPECT_EQ(object.contentName, "Main");
            EXPECT_EQ(object.inputChannelId, 2 + i);
            EXPECT_EQ(object.trackIndex, tracks[2 + i] - 1);
            // Neither object can have input channel 99, so a lookup that returns true without
            // setting the value fails the next check.
            std::uint32_t inputChannel = 99;
            ASSERT_TRUE(desc->findObjectInputChannel(object.audioTrackUid, inputChannel));
            EXPECT_EQ(inputChannel, 2 + i);
        }
        std::uint32_t track = 0;
        ASSERT_TRUE(desc->findTrackIndex("ATU_00000003", track));
        // findTrackIndex gives the number as the table stores it, from 1, while trackIndex of the
        // same object is 3. Code that uses this result to index audio has to subtract 1 first.
        EXPECT_EQ(track, 4u);
        // The UID belongs to the bed. It has a track in the table, but this lookup knows objects
        // only, so it must report false.
        EXPECT_FALSE(desc->findObjectInputChannel("ATU_00000001", track));
    }
}

TEST_F(LoadTest, DefaultNamesComeBackEmptyAndTheLengthStopsAtTheAudio) {
    AdmDocumentLayout doc = shortDocument({"L", "R"}, 1);
    // A start other than 0, so that no first action stays -1 and is not start - 1.
    doc.start = "00:00:02.00000";
    // The programme lasts 480 frames and the file holds only 200, so the shorter of the two, 200,
    // becomes the length. The test with the clean file covers the opposite case.
    doc.end = "00:00:02.01000";
    // Names of this form stand for "no name given", so the load turns them into empty strings. An
    // ordinary name such as "Music" or "Object 1" is kept, as the test of the clean file shows.
    doc.beds[0].name = "Sphyr_Bed_1";
    doc.beds[0].contentName = "Sphyr_Master_Content";
    doc.objects[0].name = "Sphyr_Obj_1";
    doc.objects[0].contentName = "Sphyr_Master_Content";
    VmetRecord record = vmetRecordFor(doc);
    // -1 stands for no first action. It must come back unchanged, where adding the start of 2 s as
    // for a real offset would give 1.0.
    AdmVmetHelper::secondsToFirstActionFrame(-1.0, 0.0, &record.sphyr);
    AdmBwfFixture file;
    file.adm(doc, 200).vmet(vmetBody(record));
    ASSERT_FALSE(load(file.write(), false).threw);
    EXPECT_EQ(desc->getLength(), 200u);
    EXPECT_EQ(desc->getFirstActionTime(), -1.0);
    EXPECT_EQ(desc->admBed(0).name, "");
    EXPECT_EQ(desc->admBed(0).contentName, "");
    EXPECT_EQ(desc->admObject(0).name, "");
    EXPECT_EQ(desc->admObject(0).contentName, "");
}

TEST_F(LoadTest, MissingOrUnreadVmetLeavesTheRecordAsDocumented) {
    AdmDocumentLayout doc = shortDocument();
    doc.start = "00:00:01.00000";
    doc.end = "00:00:01.01000";
    // The body is valid apart from its length. Had it been read, the record would carry the
    // product flag, so the cleared flag below shows that the chunk was refused unread.
    ByteVector oversized = vmetBody(vmetRecordFor(doc));
    oversized.resize((std::size_t{16} << 20) + 2, 0);
    struct Case {
        const char* what;
        // Empty means that the file gets no vmet chunk, since adm alone does not add one.
        std::optional<ByteVector> vmet;
        std::uint8_t code;
        // Downmix fields: "not_indicated" as cleared before the load, or the
        // record's defaults after a reset.
        std::uint32_t downmix5to2, phaseshift, warpMode;
    };
    const Case cases[] = {
        {"no vmet chunk: only the product flag is cleared", std::nullopt, 27, 0, 3, 4},
        {"an oversized vmet chunk resets the record", oversized, 15, 1, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        AdmBwfFixture file;
        file.adm(doc, 960);
        if (c.vmet) file.vmet(*c.vmet);
        ASSERT_FALSE(load(file.write(), true).threw);
        EXPECT_EQ(desc->getValidationCode(), c.code);
        // The missing or undecodable chunk is the finding, not another product.
        EXPECT_FALSE(loggedPart("indicates the input file is not Velto Sphyr", "ADM validation"));
        // A missing or refused chunk leaves nothing to lose, so no message about lost data may
        // appear either.
        EXPECT_FALSE(loggedPart("lost because a previous error", "AdmFileStorageDesc"));
        const VmetRecord& record = *desc->getVmetMetadata();
        EXPECT_EQ(static_cast<std::uint32_t>(record.sphyr.is_sphyr), 0u);
        EXPECT_EQ(static_cast<std::uint32_t>(record.sphyr.downmix_type_5to2), c.downmix5to2);
        EXPECT_EQ(static_cast<std::uint32_t>(record.sphyr.phaseshift_90deg_5to2), c.phaseshift);
        EXPECT_EQ(static_cast<std::uint32_t>(record.sphyr.warp_mode), c.warpMode);
        // The default record: 24 frames per second and a first action at offset 0.
        EXPECT_EQ(desc->getFrameRate(), static_cast<std::uint32_t>(sphyr_storage::kFrameRate24));
        // The programme's start of 1.0 s plus the default offset of 0, so the start is applied to
        // a default record as well.
        EXPECT_EQ(desc->getFirstActionTime(), 1.0);
    }
}

// Start and length come from the audioProgramme. Without one the load still succeeds, and the
// length is 0 rather than the 480 frames that the audio holds.
TEST_F(LoadTest, NoProgrammeGivesStartAndLengthZero) {
    AdmDocumentLayout doc = shortDocument();
    doc.withProgramme = false;
    AdmBwfFixture file;
    file.adm(doc, 480).vmet(vmetBody(vmetRecordFor(doc)));
    ASSERT_FALSE(load(file.write(), true).threw);
    EXPECT_EQ(desc->getValidationCode(), 23);
    EXPECT_EQ(desc->getStartTime(), 0.0);
    EXPECT_EQ(desc->getLength(), 0u);
}

// The difference is -0.5 s, or -24000 frames, which an unsigned length cannot hold. It has to end
// as 0 and not wrap round to a huge number.
TEST_F(LoadTest, ProgrammeEndingBeforeItsStartHasNoLength) {
    AdmDocumentLayout doc = shortDocument();
    doc.start = "00:00:01.00000";
    doc.end = "00:00:00.50000";
    AdmBwfFixture file;
    file.adm(doc, 480).vmet(vmetBody(vmetRecordFor(doc)));
    ASSERT_FALSE(load(file.write(), false).threw);
    EXPECT_EQ(desc->getStartTime(), 1.0);
    EXPECT_EQ(desc->getLength(), 0u);
}

TEST_F(LoadTest, OutOfRangeChnaEntryStaysInTheTableWithoutStoppingTheLoad) {
    AdmDocumentLayout doc = shortDocument({"L", "R"}, 1);
    std::vector<ChnaEntry> entries = chnaEntriesFor(doc);
    entries.push_back({65535, "ATU_00000099", "", ""});
    AdmBwfFixture file;
    // The fourth channel makes the fmt chunk match the table's four UIDs, so that the out-of-range
    // track is the finding and not a count.
    file.adm(doc, 480).fmt(4).silence(480).chna(entries).vmet(vmetBody(vmetRecordFor(doc)));
    ASSERT_FALSE(load(file.write(), true).threw);
    EXPECT_EQ(desc->getValidationCode(), 34);
    std::uint32_t track = 0;
    ASSERT_TRUE(desc->findTrackIndex("ATU_00000099", track));
    // The number comes back as stored, although the file has only four tracks. Being in the table
    // says nothing about its range.
    EXPECT_EQ(track, 65535u);
    // Counts the channels of the elements, two for the bed and one for the object. The unused
    // entry adds none.
    EXPECT_EQ(desc->totalChannelCount(), 3u);
    EXPECT_EQ(desc->admObject(0).trackIndex, 2u);
}

// A cancelled load looks like a successful one from outside: no exception and code 0. The caller
// has to ask the parser whether it was cancelled, or it would take the empty description for an
// empty master.
TEST_F(LoadTest, CancelledContentPassLeavesNoElementsAndRaisesNothing) {
    AdmDocumentLayout doc = shortDocument();
    AdmBwfFixture file;
    file.adm(doc, 480).vmet(vmetBody(vmetRecordFor(doc)));
    for (bool validation : {false, true}) {
        SCOPED_TRACE(validation);
        messages.clear();
        LoadOutcome outcome = load(file.write(), validation, stopAtOnce, nullptr);
        EXPECT_FALSE(outcome.threw);
        EXPECT_TRUE(desc->getParser()->wasCancelled());
        EXPECT_EQ(desc->getBedCount(), 0u);
        EXPECT_EQ(desc->getObjectCount(), 0u);
        EXPECT_EQ(desc->getValidationCode(), 0);
        EXPECT_TRUE(logged("ADM parsing was cancelled", "AdmFileStorageDesc", 4));
        // Compares two flags: the second message must appear with validation on and must be absent
        // with it off.
        EXPECT_EQ(logged("ADM loading was cancelled", "AdmFileStorageDesc", 4), validation);
    }
}

TEST_F(LoadTest, TheParserKeepsNoInputOnceTheLoadIsOver) {
    // The input reads the file that the load opened and closes, but the parser
    // lives on with the description: a later pass must find no input at all.
    struct Case {
        const char* what;
        std::function<void(AdmBwfFixture&, const AdmDocumentLayout&)> editFile;
        sphyr_storage::ProgressCallback progress;
        bool throws;
    };
    // The three ways out of the content pass: stopped by the callback, left by an exception, and
    // finished.
    const std::vector<Case> cases = {
        {"cancelled content pass", keepFile, stopAtOnce, false},
        {"failed content pass", [](auto& f, auto&) { f.axml("<ebuCoreMain>"); }, nullptr, true},
        {"complete load, which closes the file", keepFile, nullptr, false},
    };
    const AdmDocumentLayout doc = shortDocument();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AdmBwfFixture file;
        file.adm(doc, 480).vmet(vmetBody(vmetRecordFor(doc)));
        c.editFile(file, doc);
        EXPECT_EQ(load(file.write(), false, c.progress).threw, c.throws);
        // The load has logged messages of its own, and the check below must see only those of the
        // second pass.
        messages.clear();
        sphyr_storage_adm::ParserEventHandler handler;
        // The parser is reached through the description, which still owns it. It has to refuse
        // with its own error instead of reading through an input whose file is closed.
        EXPECT_THROW(desc->getParser()->parseMetadata(&handler, nullptr, nullptr, false),
                     sphyr_storage_adm::InvalidDocumentFormat);
        EXPECT_TRUE(logged("Error parsing ADM: No ADM input to parse", "AdmParser", kLogError));
    }
}

TEST_F(LoadTest, FileOfAnotherToolGivesAClearResult) {
    // Its chna table gives track 3 two UIDs.
    const std::string path = testDataPath("adm-bwf/test_bwf.wav");
    for (bool validation : {false, true}) {
        SCOPED_TRACE(validation);
        LoadOutcome outcome;
        // The helper passes on exceptions that are not the description's own, so this line also
        // checks that a foreign file raises none of those.
        ASSERT_NO_THROW(outcome = load(path, validation));
        EXPECT_TRUE(outcome.threwInvalidFormat);
        EXPECT_EQ(outcome.thrownCode, std::optional<std::uint8_t>(35));
        // The exception carries 35 in both modes, but the description keeps it only with
        // validation on. A caller without validation has to take the code from the exception.
        EXPECT_EQ(desc->getValidationCode(), validation ? 35 : 0);
        // Both counts are unsigned, so a sum of 0 means that neither beds nor objects were left
        // behind by the failed load.
        EXPECT_EQ(desc->getBedCount() + desc->getObjectCount(), 0u);
    }
}

}  // namespace
