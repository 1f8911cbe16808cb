/*
 * Runs the ADM parser over whole XML documents and checks its two passes: the content pass, which
 * fills a document and a summary of it, and the metadata pass, which reports channels and blocks
 * to a handler. Tests build their input from a small valid master, alter one spot, set it as the
 * parser's input and run a pass. They then compare the thrown failure, the captured log messages,
 * the parsed document or the recorded handler calls with expected values. A metadata pass that
 * needs a block's track UID has to follow a content pass on the same parser. Cancellation is
 * driven through progress callbacks, and one test feeds the parser from an input source of its own
 * that fails halfway.
 */
#include "adm/Parser.h"

#include "ParserTestSupport.h"
#include "RiffTestFiles.h"
#include "adm/AdmExceptions.h"
#include "adm/MiniParser.h"
#include "adm/ScopedXml.h"
#include "storage/CounterProgress.h"

#include <xercesc/util/BinInputStream.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace sphyr_storage_adm {
namespace {

using sphyr_test::failureOf;
using sphyr_test::masterElements;
using sphyr_test::objectBlock;
using sphyr_test::objectMaster;
using sphyr_test::wrapAdm;

// The metadata pass makes five handler calls for this block: blockBegin, rtime, duration, x and
// blockEnd. The call bound in CancellingReturnsQuietly rests on that count, and the throwing
// handler further down needs the X position to be there.
const std::string kBlock = objectBlock("<position coordinate=\"X\">0.5</position>");

// Answers "stop" from its stopAt-th report on.
struct StopAfter {
    // Returning true lets the parse go on. With stopAt 2 the first report gives 1 < 2, so it
    // continues, and the second gives 2 < 2, so it stops; later reports keep answering stop
    // because the count only grows.
    static bool callback(float, void* context) {
        auto* self = static_cast<StopAfter*>(context);
        return ++self->reports < self->stopAt;
    }
    // Has to stay the first member: StopAfter{50} is aggregate initialisation, which sets stopAt
    // and leaves reports at 0.
    int stopAt;
    int reports = 0;
};

// Adds two helpers that run one pass and turn its outcome into text. An empty string stands for a
// pass that threw nothing, so success and failure can be compared in the same way.
class ParserPasses : public sphyr_test::ParserTest {
protected:
    std::string contentFailure(const std::string& xml, sphyr_storage::ProgressCallback callback = nullptr,
                               void* context = nullptr) {
        // The summary that content returns is dropped here. Tests that need it call content
        // directly or pass their own optional to parseContent.
        return failureOf([&] { content(xml, callback, context); });
    }
    // The caller owns the handler, so it can still look at the calls recorded before a failure.
    std::string metadataFailure(const std::string& xml, sphyr_test::RecordingHandler& handler) {
        useAxml(xml);
        return failureOf([&] { parser->parseMetadata(&handler, nullptr, nullptr, false); });
    }
};

TEST_F(ParserPasses, ReadsAMasterInBothPasses) {
    std::string xml = objectMaster(kBlock);
    auto info = content(xml);
    ASSERT_TRUE(info.has_value());
    ASSERT_EQ(info->objects.size(), 1u);
    EXPECT_EQ(info->objects[0].audioTrackUid, "ATU_00000001");
    EXPECT_FALSE(parser->wasCancelled());
    // The begin calls carry the track UID while the end calls carry a block ID. channelEnd repeats
    // the ID of the last block in the channel, which the test with 4000 blocks confirms with many
    // different IDs.
    std::vector<std::string> expected = {"channelBegin ATU_00000001",
                                         "blockBegin ATU_00000001",
                                         "rtime 00:00:00.00000",
                                         "duration 00:00:01.00000",
                                         "x 0.5",
                                         "blockEnd AB_00031001_00000001",
                                         "channelEnd AB_00031001_00000001"};
    // Uses the parser that has just run the content pass, since the track UID in the first two
    // expected calls is known from there.
    EXPECT_EQ(metadata(xml), expected);
    // Each successful pass logs one start and one finish, so the two passes leave exactly four
    // messages in this order.
    EXPECT_EQ(textsOf("AdmParser"), (std::vector<std::string>{"Started parsing ADM", "Finished parsing ADM",
                                                              "Started parsing ADM", "Finished parsing ADM"}));
    EXPECT_TRUE(logged("Started parsing ADM", "AdmParser", kLogDetail));
}

TEST_F(ParserPasses, DispatchesOnlyKnownElementsAtDepthFive) {
    // Depth 4, a known element inside another at depth 6, an unknown element at
    // depth 5 holding known ones, and a name whose hash equals audioProgramme's.
    ASSERT_EQ(ScopedXMLCh("kg").hash(), ScopedXMLCh("audioProgramme").hash());
    // Depth counts from 1 at the root: ebuCoreMain 1, coreMetadata 2, format 3,
    // audioFormatExtended 4, so the ADM elements sit at 5. The stray IDs say where each one
    // stands, so a wrongly accepted element can be recognised in the document.
    std::string xml =
        "<ebuCoreMain><coreMetadata><format><audioContent audioContentID=\"ACO_depth4\"/><audioFormatExtended>" +
        masterElements(kBlock) +
        "<audioObject audioObjectID=\"AO_1002\"><audioContent audioContentID=\"ACO_depth6\"/></audioObject>"
        "<audioBlockFormat audioBlockFormatID=\"AB_x\"><audioContent audioContentID=\"ACO_inUnknown\"/>"
        "</audioBlockFormat>"
        "<kg audioProgrammeID=\"APR_kg\"/><kg/>"
        "</audioFormatExtended></format></coreMetadata></ebuCoreMain>";
    // AO_1002 is a known element at depth 5, so it enters the document, but no audioContent refers
    // to it and the summary fails. The document stays readable after that failure, which the
    // checks below rely on.
    EXPECT_EQ(contentFailure(xml), "AudioContentMismatchAudioObject: AudioObject without matching audioContent")
        << "the unlisted object at depth 5 is parsed";
    // Only ACO_1001 from the master counts; the contents at depth 4, at depth 6 and inside the
    // unknown element leave no entry.
    EXPECT_EQ(document().contents.size(), 1u);
    EXPECT_EQ(document().contents.count("ACO_1001"), 1u);
    // Had kg been taken for audioProgramme because of the equal hash, the ID would be APR_kg.
    EXPECT_EQ(document().programme.id, "APR_1001");
    EXPECT_EQ(document().objects.count("AO_1002"), 1u);
}

TEST_F(ParserPasses, ReadsAdmElementsUnderAnyWrapperOfDepthFour) {
    // Four wrappers with arbitrary names put the ADM elements at depth 5, as the usual wrappers
    // do. Only the depth matters to the parser, not the names above it.
    std::string xml = "<a><b><c><d>" + masterElements(kBlock) + "</d></c></b></a>";
    auto info = content(xml);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->objects.size(), 1u);
}

TEST_F(ParserPasses, IgnoresWhitespaceAndCommentsInsideTexts) {
    std::string elements = masterElements(kBlock);
    // The comment and the character reference make the XML parser deliver the text in pieces.
    // &#x30; is the character 0, so the pieces ACO_, 10, 0 and 1 have to join to ACO_1001.
    std::string split = "<audioContentIDRef>ACO_<!-- split -->10&#x30;1</audioContentIDRef>";
    // Replaces the first audioContentIDRef, which belongs to the programme. The line breaks and
    // blanks placed around it land in the programme's own text and must not disturb its ID or its
    // references.
    elements.replace(elements.find("<audioContentIDRef>"),
                     std::string("<audioContentIDRef>ACO_1001</audioContentIDRef>").size(), "\n  " + split + "\n  ");
    auto info = content(wrapAdm(elements));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(document().programme.audioContentIDRefs, IdList{"ACO_1001"});
    EXPECT_EQ(document().programme.id, "APR_1001");
}

TEST_F(ParserPasses, KeepsTextsWholeAcrossTheXmlParsersBuffers) {
    // Enough blocks that many texts straddle the boundaries of Xerces' read
    // buffers; every value must still arrive whole.
    std::string blocks;
    const int count = 4000;
    // Starting the numbers at 10000000 keeps each ID at eight digits, so the blocks all have the
    // same length of 162 bytes. That makes about 648000 bytes in total, above the 512 KiB asserted
    // below, and lets the buffer boundaries fall at varying places within a block.
    for (int i = 0; i < count; ++i)
        blocks += "<audioBlockFormat audioBlockFormatID=\"AB_00031001_" + std::to_string(10000000 + i) +
                  "\"><position coordinate=\"X\">0.123456789012345</position><gain>0.98765432109876</gain>"
                  "</audioBlockFormat>\n";
    std::string xml = objectMaster(blocks);
    ASSERT_GT(xml.size(), 512u * 1024u);
    content(xml);
    sphyr_test::RecordingHandler handler;
    useAxml(xml);
    parser->parseMetadata(&handler, nullptr, nullptr, false);
    std::vector<std::string> values = handler.values();
    // Two values per block, position first and then gain, so block i owns the entries 2 * i and 2
    // * i + 1. This has to be an ASSERT, as the loop below would otherwise index past the end.
    ASSERT_EQ(values.size(), 2u * count);
    for (int i = 0; i < count; ++i) {
        // The recorded values are rounded to six decimals: 0.123456789012345 becomes 0.123457 and
        // 0.98765432109876 becomes 0.987654.
        EXPECT_EQ(values[2 * i], "x 0.123457") << i;
        EXPECT_EQ(values[2 * i + 1], "gain 0.987654") << i;
    }
    EXPECT_EQ(handler.calls.back(), "channelEnd AB_00031001_" + std::to_string(10000000 + count - 1));
}

TEST_F(ParserPasses, MalformedXmlFailsWithTheXmlParsersMessage) {
    // The two start tags take 13 and 14 characters and the opening of the end tag two more, so the
    // mismatched name begins at column 30, the position the message gives.
    std::string failure = contentFailure("<ebuCoreMain><coreMetadata></ebuCoreMain>");
    EXPECT_EQ(failure, "InvalidDocumentFormat: fatal parsing errors");
    std::string path = dir.file("master1.wav");
    EXPECT_EQ(textsOf("RootParser"),
              std::vector<std::string>{"fatal error while parsing " + path +
                                       " at line=1 pos=30 : expected end of tag 'coreMetadata'"});
    EXPECT_TRUE(logged("Fatal errors encountered while parsing ADM XML content.", "AdmParser", kLogError));

    sphyr_test::RecordingHandler handler;
    // Drops the messages of the content pass, so that the check below can only be met by the
    // metadata pass, whose text differs slightly.
    messages.clear();
    EXPECT_EQ(metadataFailure("<ebuCoreMain><coreMetadata></ebuCoreMain>", handler),
              "InvalidDocumentFormat: fatal parsing errors");
    EXPECT_TRUE(logged("Fatal errors encountered while parsing ADM metadata", "AdmParser", kLogError));
}

TEST_F(ParserPasses, AnEmptyInputIsAFatalError) {
    EXPECT_EQ(contentFailure(""), "InvalidDocumentFormat: fatal parsing errors");
    // The input never opens, so there is no current entity: the location is empty with line and
    // position 0, and the path appears only in the message itself.
    EXPECT_EQ(textsOf("RootParser"),
              std::vector<std::string>{"fatal error while parsing  at line=0 pos=0 : unable to open primary document "
                                       "entity '" +
                                       dir.file("master1.wav") + "'"});
}

TEST_F(ParserPasses, ElementFailuresAreLoggedAndThrownAgain) {
    // One malformed element with the pass it runs through, the exception text and the log text.
    // The two texts are separate fields because they can differ: the bad duration is logged in
    // detail but thrown as a plain parsing exception.
    struct Case {
        bool metadataPass;
        std::string xml;
        bool validation;
        std::string failure;
        std::string logged;
    };
    const Case cases[] = {
        {false, wrapAdm("<audioContent audioContentName=\"no ID\"/>"), false,
         "InvalidDocumentFormat: Missing required XML element attribute",
         "Error parsing ADM: Missing required XML element attribute"},
        {true, objectMaster(objectBlock("<gain>loud</gain>")), false,
         "InvalidDocumentFormat: Expecting a floating point number",
         "Error parsing ADM: Expecting a floating point number"},
        {false, wrapAdm("<audioChannelFormat audioChannelFormatID=\"AC_00011001\" audioChannelFormatName=\"Left\"/>"),
         false,
         "InvalidDocumentFormatMissingAudioBlockFormat: AudioChannelFormat is missing audioBlockFormat sub-element",
         "Error parsing ADM: AudioChannelFormat is missing audioBlockFormat sub-element"},
        {true, objectMaster(objectBlock("", " duration=\"soon\"")), true, "InvalidDocumentFormat: Parsing exception",
         "Invalid ADM timecode value: Expecting a number for hours"},
    };
    for (const Case& c : cases) {
        // A new parser for each case keeps the validation mode and document of the previous case
        // out of this one.
        parser = std::make_unique<Parser>(sys);
        setValidation(c.validation);
        sphyr_test::RecordingHandler handler;
        if (c.metadataPass) {
            // The blocks' track UID comes from the content pass.
            content(objectMaster(kBlock));
            messages.clear();
            EXPECT_EQ(metadataFailure(c.xml, handler), c.failure) << c.xml;
        } else {
            messages.clear();
            EXPECT_EQ(contentFailure(c.xml), c.failure) << c.xml;
        }
        // Exactly two messages: the failure is logged once, and no finish message follows it.
        EXPECT_EQ(textsOf("AdmParser"), (std::vector<std::string>{"Started parsing ADM", c.logged}));
    }
}

// An exception that is not one of the parser's own must not leave the pass in its raw form. The
// text here starts with a small letter, unlike the Parsing exception of the bad timecode above, so
// the two paths can be told apart.
TEST_F(ParserPasses, AnUnexpectedExceptionBecomesAParsingException) {
    class ThrowingHandler : public sphyr_test::RecordingHandler {
        void onPositionX(double) override { throw std::runtime_error("handler failure"); }
    };
    std::string xml = objectMaster(kBlock);
    content(xml);
    useAxml(xml);
    ThrowingHandler handler;
    EXPECT_EQ(failureOf([&] { parser->parseMetadata(&handler, nullptr, nullptr, false); }),
              "InvalidDocumentFormat: parsing exception");
    EXPECT_TRUE(logged("Unexpected error parsing ADM.", "AdmParser", kLogError));
}

TEST_F(ParserPasses, WithoutAnInputTheParseFails) {
    std::optional<AdmContentInfo> out;
    EXPECT_EQ(failureOf([&] { parser->parseContent(out, nullptr, nullptr, false); }),
              "InvalidDocumentFormat: No ADM input to parse");
}

TEST_F(ParserPasses, ValidationErrorsOfTheSummaryAreLoggedAndThrownAgain) {
    std::string elements = masterElements(kBlock);
    // Makes the content refer to AO_9999, which leaves the object AO_1001 without a content that
    // names it. The XML itself is read to its end, so this failure comes from building the summary
    // and has a log prefix of its own.
    elements.replace(elements.find("<audioObjectIDRef>AO_1001"), std::string("<audioObjectIDRef>AO_1001").size(),
                     "<audioObjectIDRef>AO_9999");
    EXPECT_EQ(contentFailure(wrapAdm(elements)),
              "AudioContentMismatchAudioObject: AudioObject without matching audioContent");
    EXPECT_TRUE(
        logged("Error parsing ADM XML content : AudioObject without matching audioContent", "AdmParser", kLogError));
}

TEST_F(ParserPasses, TheSummaryTakesTheDocumentsCodeOnlyInValidationMode) {
    // Appends a second programme with the ID that the master's programme already uses. Without
    // validation both codes stay 0; with it the parser records 31 and the summary takes over the
    // same value.
    std::string xml = wrapAdm(masterElements(kBlock) +
                              "<audioProgramme audioProgrammeID=\"APR_1001\">"
                              "<audioContentIDRef>ACO_1001</audioContentIDRef></audioProgramme>");
    auto quiet = content(xml);
    ASSERT_TRUE(quiet.has_value());
    EXPECT_EQ(quiet->validationCode, 0);
    EXPECT_EQ(parser->validationCode(), 0);

    parser = std::make_unique<Parser>(sys);
    setValidation(true);
    auto checked = content(xml);
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(parser->validationCode(), 31);
    EXPECT_EQ(checked->validationCode, 31);
}

TEST_F(ParserPasses, CancellingReturnsQuietly) {
    std::string blocks;
    for (int i = 0; i < 3000; ++i) blocks += kBlock;
    std::string xml = objectMaster(blocks);
    // Covers a stop at the very first report, at the second, and well into the document.
    for (int stopAt : {1, 2, 50}) {
        messages.clear();
        StopAfter stop{stopAt};
        // Filled beforehand so that the check for an empty result means something: a cancelled
        // pass has to reset the optional, not merely leave it alone.
        std::optional<AdmContentInfo> out = AdmContentInfo(48000.0, 24);
        useAxml(xml);
        EXPECT_NO_THROW(parser->parseContent(out, &StopAfter::callback, &stop, false));
        EXPECT_FALSE(out.has_value()) << stopAt;
        EXPECT_TRUE(parser->wasCancelled()) << stopAt;
        EXPECT_FALSE(logged("Fatal errors encountered while parsing ADM XML content."));
        EXPECT_EQ(textsOf("RootParser"), std::vector<std::string>{}) << "the cut input is not an error";
    }
    // The same parser runs a full pass after being cancelled, which shows that a new pass clears
    // the cancelled flag.
    content(xml);
    EXPECT_FALSE(parser->wasCancelled());

    StopAfter stop{50};
    useAxml(xml);
    sphyr_test::RecordingHandler handler;
    messages.clear();
    EXPECT_NO_THROW(parser->parseMetadata(&handler, &StopAfter::callback, &stop, false));
    EXPECT_TRUE(parser->wasCancelled());
    EXPECT_EQ(textsOf("RootParser"), std::vector<std::string>{});
    EXPECT_FALSE(handler.calls.empty());
    // 3000 blocks at five calls each would give at least 15000 calls. Fewer calls, but not none,
    // show that the pass stopped in the middle of the document.
    EXPECT_LT(handler.calls.size(), 3000u * 5);
}

// An input that delivers the first cut bytes of xml, then has the host cancel
// and fails the read.
class CancelThenFailFactory : public CancellableInputSourceFactory {
public:
    CancelThenFailFactory(std::string xml, std::size_t cut) : xml(std::move(xml)), cut(cut) {}

    // The source and its stream keep references to this factory instead of copying the XML, so the
    // factory has to outlive both of them.
    std::unique_ptr<CancellableInputSource> makeInputSource(sphyr_storage::ProgressCallback callback,
                                                            void* context) override {
        return std::make_unique<Source>(*this, callback, context);
    }

private:
    class Stream : public xercesc::BinInputStream {
    public:
        Stream(const CancelThenFailFactory& input, sphyr_storage::CounterProgress& progress)
            : input(input), progress(progress) {}
        XMLFilePos curPos() const override { return position; }
        XMLSize_t readBytes(XMLByte* const buffer, const XMLSize_t maximum) override {
            // Equality is enough, because the minimum below never lets position pass cut. At the
            // cut the stream throws instead of returning 0, which Xerces would take for the normal
            // end of the input.
            if (position == input.cut) {
                // The update has to come before the throw: it asks the callback, so the host's
                // answer to stop is already known when the read fails.
                progress.update(input.xml.size());
                throw std::runtime_error("read failed after the cancel");
            }
            XMLSize_t count = std::min<XMLSize_t>(maximum, input.cut - position);
            std::memcpy(buffer, input.xml.data() + position, count);
            position += count;
            return count;
        }
        const XMLCh* getContentType() const override { return nullptr; }

    private:
        const CancelThenFailFactory& input;
        sphyr_storage::CounterProgress& progress;
        std::size_t position = 0;
    };

    // Is both the parser's cancellable wrapper and the Xerces input source, so getInputSource can
    // return the object itself.
    class Source : public CancellableInputSource, public xercesc::InputSource {
    public:
        Source(const CancelThenFailFactory& input, sphyr_storage::ProgressCallback callback, void* context)
            : CancellableInputSource(
                  std::make_unique<sphyr_storage::CounterProgress>(callback, context, input.xml.size(), 100)),
              input(input) {}
        xercesc::InputSource& getInputSource() override { return *this; }
        // Xerces takes ownership of the returned stream and deletes it, hence the plain new. The
        // stream shares the progress counter held by the base class.
        xercesc::BinInputStream* makeStream() const override { return new Stream(input, *progress); }

    private:
        const CancelThenFailFactory& input;
    };

    std::string xml;
    std::size_t cut;
};

TEST_F(ParserPasses, AFailureAfterTheHostCancelledIsQuiet) {
    std::string xml = objectMaster(kBlock);
    content(xml);
    // The same read failure occurs in both rounds, and only the answer of the callback differs.
    // Since the cancelled round comes first, the second also shows that its flag does not linger.
    for (bool cancel : {true, false}) {
        messages.clear();
        parser->setInputSourceFactory(std::make_unique<CancelThenFailFactory>(xml, xml.size() / 2));
        sphyr_test::RecordingHandler handler;
        // With 1 the first report cancels. 1000 is more than the number of reports expected here,
        // so the host never asks to stop.
        StopAfter stop{cancel ? 1 : 1000};
        std::string failure = failureOf([&] { parser->parseMetadata(&handler, &StopAfter::callback, &stop, false); });
        EXPECT_EQ(parser->wasCancelled(), cancel);
        // After a cancel nothing is thrown and the error is logged at detail level only. Without
        // one the same exception turns into a failure and an error message.
        if (cancel) {
            EXPECT_EQ(failure, "");
            EXPECT_EQ(textsOf("AdmParser"),
                      (std::vector<std::string>{"Started parsing ADM", "Error after parsing ADM was cancelled"}));
            EXPECT_TRUE(logged("Error after parsing ADM was cancelled", "AdmParser", kLogDetail));
        } else {
            EXPECT_EQ(failure, "InvalidDocumentFormat: parsing exception");
            EXPECT_TRUE(logged("Unexpected error parsing ADM.", "AdmParser", kLogError));
        }
    }
}

TEST_F(ParserPasses, ADocumentWithADtdIsRefusedBeforeItsSubsetIsRead) {
    std::string secret = dir.file("secret.txt");
    sphyr_test::writeFile(secret, "SECRET");
    // A reader of this FIFO would wait for a writer for ever.
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string nested = "<!ENTITY e0 \"ACO_1001\">";
    // Each level refers ten times to the one below, so e9 would expand to ten to the ninth copies
    // of the eight characters of ACO_1001, about 8 GB, from a subset of well under a kilobyte.
    for (int level = 1; level <= 9; ++level) {
        nested += "<!ENTITY e" + std::to_string(level) + " \"";
        for (int k = 0; k < 10; ++k) nested += "&e" + std::to_string(level - 1) + ";";
        nested += "\">";
    }
    struct Case {
        const char* name;
        std::string doctype;
        std::string reference;  // stands for ACO_1001 in the document
    };
    // The last case has neither subset nor entity, which shows that the declaration alone is
    // refused, whatever it contains.
    const Case cases[] = {
        {"external files",
         "<!DOCTYPE ebuCoreMain SYSTEM \"file://" + fifo + "\" [\n<!ENTITY secret SYSTEM \"file://" + secret +
             "\">\n<!ENTITY % external SYSTEM \"file://" + fifo + "\">\n%external;\n]>",
         "ACO_1001&secret;"},
        {"nested expansion", "<!DOCTYPE ebuCoreMain [" + nested + "]>", "&e9;"},
        {"large entity", "<!DOCTYPE ebuCoreMain [<!ENTITY big \"" + std::string(30000, 'x') + "\">]>",
         "ACO_1001" + std::string("&big;&big;&big;")},
        {"no subset", "<!DOCTYPE ebuCoreMain>", "ACO_1001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        std::string elements = masterElements(kBlock);
        // Replaces only the eight characters of ACO_1001 and keeps the end tag, which is part of
        // the search text so that the reference is changed and not the ID attribute of the
        // content.
        elements.replace(elements.find("ACO_1001</audioContentIDRef>"), 8, c.reference);
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + c.doctype +
                          "\n<ebuCoreMain><coreMetadata><format><audioFormatExtended>" + elements +
                          "</audioFormatExtended></format></coreMetadata></ebuCoreMain>";
        EXPECT_EQ(contentFailure(xml), "InvalidDocumentFormat: fatal parsing errors");
        std::vector<std::string> errors = textsOf("RootParser");
        // A single error means that the parse ended at the declaration; nothing from the subset or
        // from the entity reference in the body adds a message.
        ASSERT_EQ(errors.size(), 1u);
        // rfind with position 0 can only match at the start, so this is a test for a prefix.
        EXPECT_EQ(errors[0].rfind("fatal error while parsing " + dir.path(), 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(" : the axml carries a DTD (a DOCTYPE declaration), which ADM XML never has"),
                  std::string::npos)
            << errors[0];
        EXPECT_TRUE(logged("Fatal errors encountered while parsing ADM XML content.", "AdmParser", kLogError));
    }
}

TEST_F(ParserPasses, DeepNestingAndLongValuesAreRefused) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    std::string deepest;  // the ADM element at depth 5 and its children up to the limit
    // The elements from 6 to 64 are 59 levels. Placed inside the audioProgramme at depth 5, the
    // innermost one sits at exactly 64, the deepest level that is still accepted.
    for (int i = 6; i <= 64; ++i) deepest += "<a>";
    for (int i = 6; i <= 64; ++i) deepest += "</a>";
    struct Case {
        const char* name;
        std::string find;
        std::string replacement;
        std::string failure;
    };
    // Only the metadata pass's elements collect text in it, but any element nests.
    const Case cases[] = {
        {"nested deeper than the limit", "<audioContentIDRef>", deep + "<audioContentIDRef>",
         "ADM XML nested deeper than 64 elements"},
        {"text longer than 1 MiB", "ACO_1001</audioContentIDRef>",
         std::string(1024 * 1024 + 1, 'x') + "</audioContentIDRef>", "ADM element text longer than 1 MiB"},
        {"text of 1 MiB", "ACO_1001</audioContentIDRef>", std::string(1024 * 1024, 'x') + "</audioContentIDRef>", ""},
        {"nested up to the limit", "<audioContentIDRef>", deepest + "<audioContentIDRef>", ""},
        {"an attribute value longer than 1 MiB", "audioProgrammeName=\"Master\"",
         "audioProgrammeName=\"" + std::string(1024 * 1024 + 1, 'x') + "\"", "ADM attribute value longer than 1 MiB"},
        {"an attribute value of 1 MiB", "audioProgrammeName=\"Master\"",
         "audioProgrammeName=\"" + std::string(1024 * 1024, 'x') + "\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        std::string elements = masterElements(kBlock);
        elements.replace(elements.find(c.find), c.find.size(), c.replacement);
        std::string xml = wrapAdm(elements);
        if (c.failure.empty()) {
            EXPECT_EQ(contentFailure(xml), "");
            continue;
        }
        EXPECT_EQ(contentFailure(xml), "InvalidDocumentFormat: " + c.failure);
        EXPECT_TRUE(logged("Error parsing ADM: " + c.failure, "AdmParser", kLogError));
    }
    sphyr_test::RecordingHandler handler;
    std::string elements = objectMaster(kBlock);
    // Puts the nesting inside the channel, in front of its first block, so the metadata pass meets
    // it on its way to the blocks.
    elements.replace(elements.find("<audioBlockFormat "), 0, deep);
    EXPECT_EQ(metadataFailure(elements, handler), "InvalidDocumentFormat: ADM XML nested deeper than 64 elements");
    // A run of zeros is a valid number, so the only thing wrong with this gain is its length.
    std::string longGain = objectMaster(objectBlock("<gain>" + std::string(1024 * 1024 + 1, '0') + "</gain>"));
    EXPECT_EQ(metadataFailure(longGain, handler), "InvalidDocumentFormat: ADM element text longer than 1 MiB");
}

// The xml, whose characters are all ASCII, in UTF-16 with a byte order mark.
std::string inUtf16(std::string xml) {
    // The text has to contain this declaration. Otherwise find returns npos and replace throws
    // std::out_of_range.
    const std::string declared = "encoding=\"UTF-8\"";
    xml.replace(xml.find(declared), declared.size(), "encoding=\"UTF-16\"");
    // These two bytes mark little-endian order, so the loop writes the character first and a zero
    // byte after it: the character < becomes 3C 00.
    std::string utf16 = "\xFF\xFE";
    for (char c : xml) {
        utf16 += c;
        utf16 += '\0';
    }
    return utf16;
}

// ASCII to code page 037, an EBCDIC code page, character by character.
constexpr unsigned char kAsciiToCp037[128] = {
    0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x25, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12,
    0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x1C, 0x1D, 0x1E, 0x1F, 0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C,
    0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8,
    0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F, 0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2,
    0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xBA, 0xE0, 0xBB, 0xB0,
    0x6D, 0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98,
    0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1, 0x07,
};

// The xml, whose characters are all ASCII, in code page 037 after its XML
// declaration, which names that encoding and stays in ASCII: the bytes hold
// none of ASCII's markup, while the XML parser reads EBCDIC.
std::string inEbcdicAfterItsDeclaration(std::string xml) {
    const std::string declared = "encoding=\"UTF-8\"";
    xml.replace(xml.find(declared), declared.size(), "encoding=\"IBM037\"");
    // Index of the first byte after the declaration; the 2 is the length of its closing mark.
    // Everything before it stays in ASCII, so the XML parser can read the name of the encoding
    // before it has to use it.
    const std::size_t body = xml.find("?>") + 2;
    for (std::size_t i = body; i < xml.size(); ++i)
        xml[i] = static_cast<char>(kAsciiToCp037[static_cast<unsigned char>(xml[i])]);
    return xml;
}

TEST_F(ParserPasses, AValueOfADocumentTheByteWatchDoesNotReadIsCheckedAtItsStartTag) {
    struct Case {
        const char* name;
        std::string (*encode)(std::string);
    };
    const Case cases[] = {{"UTF-16", inUtf16}, {"EBCDIC after an ASCII declaration", inEbcdicAfterItsDeclaration}};
    for (const Case& c : cases) {
        // The limit itself is accepted and one character more is refused. In UTF-16 the accepted
        // value takes twice as many bytes as characters, so the check has to count decoded
        // characters, not bytes.
        for (std::uint64_t length : {kMaxValueLength, kMaxValueLength + 1}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(length));
            std::string xml = objectMaster(kBlock);
            // The first occurrence of Master is the name of the programme, which is why the
            // accepted length is compared with programme.name below.
            xml.replace(xml.find("Master"), 6, std::string(length, 'x'));
            std::optional<AdmContentInfo> out;
            useAxml(c.encode(xml));
            std::string failure = failureOf([&] { parser->parseContent(out, nullptr, nullptr, false); });
            if (length > kMaxValueLength) {
                EXPECT_EQ(failure, "InvalidDocumentFormat: ADM attribute value longer than 1 MiB");
            } else {
                EXPECT_EQ(failure, "");
                ASSERT_TRUE(out.has_value());
                EXPECT_EQ(document().programme.name.size(), length);
            }
        }
    }
}

TEST_F(ParserPasses, TheScanEndsEarlyInAnOverLongAttributeValue) {
    // Refused at its start tag alone, the value would have been read and
    // buffered whole by then.
    std::string xml = objectMaster(kBlock);
    // The value is eight times the limit and makes up nearly all of the document, so the limit is
    // passed after about one eighth of the input, near 0.125. The bound of 0.25 leaves room for
    // buffered reads but not for reading the whole value.
    xml.replace(xml.find("Master"), 6, std::string(8 * kMaxValueLength, 'x'));
    struct LastReport {
        static bool callback(float progress, void* context) {
            *static_cast<float*>(context) = progress;
            return true;
        }
    };
    float last = 0.0f;
    EXPECT_EQ(contentFailure(xml, &LastReport::callback, &last),
              "InvalidDocumentFormat: ADM attribute value longer than 1 MiB");
    EXPECT_LT(last, 0.25f);
}

TEST_F(ParserPasses, ReadsTheDocumentsOfOtherTools) {
    const std::string missingBlock =
        "InvalidDocumentFormatMissingAudioBlockFormat: AudioChannelFormat is missing audioBlockFormat sub-element";
    // The expected outcome of both passes for one file. metadataCalls counts the handler calls
    // even when the pass fails, so a channel that was begun before the failure still counts as 1.
    struct Case {
        const char* name;
        std::string contentFailure;
        std::string metadataFailure;
        std::size_t metadataCalls;
    };
    // Most are outside this system's profile (other wrappers, polar blocks,
    // no track UIDs): they load empty or fail with a clear error.
    const Case cases[] = {
        {"ADM.xml", "", "", 0},
        {"base.xml", "", "", 6},
        {"defaults_v1.xml", "", "", 6},
        {"defaults_v2.xml", "InvalidDocumentFormatMissingAudioBlockFormat: Unknown audioChannelFormatIDRef", "", 2},
        {"example1.xml", "", "", 0},
        {"example1_bs2094.xml", "", "", 0},
        {"example5.xml", "", "", 0},
        {"matrix.xml", "", "", 0},
        // An Objects channel without track UID: its begin and end, no blocks.
        {"libadm_audio_block_format_objects.xml", "", "", 2},
        {"libadm_audio_channel_format.xml", missingBlock, missingBlock, 1},
        {"libadm_audio_object.xml", "AudioContentMismatchAudioObject: AudioObject without matching audioContent", "",
         0},
        {"libadm_audio_programme.xml", "", "", 0},
        {"libadm_audio_track_uid.xml", "", "", 0},
    };
    // The expectations are shared by both rounds: turning validation on must not change the result
    // for these files.
    for (bool validation : {false, true}) {
        for (const Case& c : cases) {
            const std::string path = sphyr_test::testDataPath(std::string("adm-xml/") + c.name);
            parser = std::make_unique<Parser>(sys);
            setValidation(validation);
            usePlainFile(path);
            std::optional<AdmContentInfo> out;
            EXPECT_EQ(failureOf([&] { parser->parseContent(out, nullptr, nullptr, false); }), c.contentFailure)
                << c.name;
            // The summary is set exactly when the content pass throws nothing.
            EXPECT_EQ(out.has_value(), c.contentFailure.empty()) << c.name;
            sphyr_test::RecordingHandler handler;
            // The metadata pass also runs after a failed content pass: defaults_v2.xml fails in
            // the first and still yields two calls in the second.
            usePlainFile(path);
            EXPECT_EQ(failureOf([&] { parser->parseMetadata(&handler, nullptr, nullptr, false); }), c.metadataFailure)
                << c.name;
            EXPECT_EQ(handler.calls.size(), c.metadataCalls) << c.name;
        }
    }
}

TEST_F(ParserPasses, ReadsTheBwfOfAnotherTool) {
    usePlainFile(sphyr_test::testDataPath("adm-bwf/test_bwf.wav"));
    std::optional<AdmContentInfo> out;
    std::string failure = failureOf([&] { parser->parseContent(out, nullptr, nullptr, false); });
    // Leaves open whether the content pass accepts this file and only asks that its two results
    // agree: a summary without a failure, or a failure without a summary. The metadata pass, in
    // contrast, has to succeed and report something.
    EXPECT_TRUE(failure.empty() == out.has_value());
    sphyr_test::RecordingHandler handler;
    usePlainFile(sphyr_test::testDataPath("adm-bwf/test_bwf.wav"));
    std::string metadataFailure = failureOf([&] { parser->parseMetadata(&handler, nullptr, nullptr, false); });
    EXPECT_EQ(metadataFailure, "");
    EXPECT_FALSE(handler.calls.empty());
}

}  // namespace
}  // namespace sphyr_storage_adm
