/*
 * Runs small XML texts through a Xerces SAX parser whose handler is a RootParser, which passes the
 * events on to a mini parser under test. A probe parser writes each event to a list of lines, so
 * the tests can compare the order of events, the depth and the moment a child hands over its text.
 * Other tests call the RootParser's error and entity callbacks directly and look at the log, the
 * fatal flag and the kept bytes.
 */
#include "adm/MiniParser.h"

#include "adm/RootParser.h"
#include "adm/ScopedXml.h"
#include "support/HostFixture.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/XMLString.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sphyr_storage_adm {
namespace {

using Lines = std::vector<std::string>;

// Records its own events with their depth and hands each direct child named
// "leaf" to one reused leaf parser.
class ProbeParser : public DefaultMiniParser {
public:
    // The leaf's callbacks hold a reference to the caller's list, so the list must outlive the
    // probe. Both write to that one list, which is what makes the order between parent and child
    // visible.
    explicit ProbeParser(Lines& log)
        : DefaultMiniParser(nullptr),
          log(log),
          leaf(std::make_shared<IDRefMiniParser>(
              nullptr, [&log](const std::string& text) { log.push_back("text " + text); },
              [&log](const std::string& name, const std::string& value) {
                  log.push_back("attribute " + name + "=" + value);
              })) {}

    // The child is chosen at depth 2 only and stays until that element ends, so deeper elements go
    // to the same child. A "leaf" at depth 3 inside "other" finds no child and is only logged.
    void startElement(const XMLCh* name, xercesc::AttributeList& attributes) override {
        ++depth;
        log.push_back("start " + ScopedXMLString(name).toString() + " " + std::to_string(depth));
        if (depth == 2) child = xercesc::XMLString::equals(name, leafName.get()) ? leaf : nullptr;
        if (depth >= 2 && child) child->startElement(name, attributes);
    }

    // The line is logged before the base class handles the end, because that call lowers the depth
    // and lets the leaf hand over its text. Afterwards, back at depth 1, the base must have let go
    // of the child; "child kept" stands in none of the expected lists, so it would fail the
    // comparison.
    void endElement(const XMLCh* name) override {
        log.push_back("end " + ScopedXMLString(name).toString() + " " + std::to_string(depth));
        DefaultMiniParser::endElement(name);
        if (depth == 1 && child) log.push_back("child kept");
    }

private:
    Lines& log;
    std::shared_ptr<IDRefMiniParser> leaf;
    ScopedXMLCh leafName{"leaf"};
};

class MiniParsers : public sphyr_test::HostTest {
protected:
    // Parses xml with root behind a RootParser; returns whether a fatal error was seen.
    bool parse(const std::string& xml, MiniParser& root, bool validate = false) {
        // One handler takes all three roles, so document events, errors and entity lookups meet in
        // the same object. The source only points at xml's characters, and its name "memory" turns
        // up in the logged messages.
        RootParser handler(sys, &root);
        xercesc::SAXParser parser;
        if (validate) parser.setValidationScheme(xercesc::SAXParser::Val_Always);
        parser.setDocumentHandler(&handler);
        parser.setErrorHandler(&handler);
        parser.setEntityResolver(&handler);
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(), "memory");
        parser.parse(source);
        return handler.hadFatalError();
    }
};

TEST_F(MiniParsers, CountDepthAndHandChildrenTheirOwnSubtree) {
    Lines log;
    ProbeParser probe(log);
    EXPECT_FALSE(
        parse("<r>dropped<leaf a=\"1\" b=\"&#xe9;\">x<!-- c -->y&amp;<n>z</n></leaf>"
              "<leaf></leaf><other><leaf>w</leaf></other>dropped</r>",
              probe));
    // The comment and the nested element split the leaf's text, yet it arrives once, as "xy&z",
    // after the leaf's end. The root's own text and the text of the leaf inside "other" don't
    // appear, and the empty leaf gives no text line.
    Lines expected = {"start r 1",     "start leaf 2", "attribute a=1", "attribute b=\xc3\xa9", "start n 3",
                      "end n 3",       "end leaf 2",   "text xy&z",     "start leaf 2",         "end leaf 2",
                      "start other 2", "start leaf 3", "end leaf 3",    "end other 2",          "end r 1"};
    EXPECT_EQ(log, expected);
}

TEST_F(MiniParsers, ALeafHandsOverNoEmptyTextAndStartsAfreshForTheNextElement) {
    Lines log;
    ProbeParser probe(log);
    EXPECT_FALSE(parse("<r><leaf>AC_1</leaf><leaf/><leaf><!-- only a comment --></leaf><leaf> </leaf></r>", probe));
    Lines texts;
    for (const std::string& line : log)
        if (line.rfind("text ", 0) == 0) texts.push_back(line);
    // The second line ends in two blanks, one from the prefix and one from the element: a lone
    // blank counts as text.
    EXPECT_EQ(texts, (Lines{"text AC_1", "text  "}));
}

TEST_F(MiniParsers, ANullParserSwallowsEverything) {
    NullMiniParser null;
    EXPECT_FALSE(parse("<r a=\"1\"><x>text</x></r>", null));
}

TEST_F(MiniParsers, TheRootHandlerLogsXmlErrorsAndRemembersFatalOnes) {
    Lines log;
    ProbeParser probe(log);
    // An undeclared element is a validity error, which parsing goes on past.
    EXPECT_FALSE(parse("<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ELEMENT r EMPTY>]>\n<r><x/></r>", probe, true));
    Lines errors = textsOf("RootParser");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].rfind("error while parsing memory at line=3 pos=", 0), 0u) << errors[0];
    EXPECT_TRUE(logged(errors[0], "RootParser", kLogError));

    messages.clear();
    EXPECT_TRUE(parse("<r><x></r>", probe));
    EXPECT_EQ(textsOf("RootParser"),
              Lines{"fatal error while parsing memory at line=1 pos=9 : expected end of tag 'x'"});

    // Called directly with no system ID, the handler writes "XML" where the name of the input
    // would stand.
    RootParser handler(sys, &probe);
    ScopedXMLCh message("what went wrong");
    messages.clear();
    handler.error(xercesc::SAXParseException(message.get(), nullptr, nullptr, 12, 34));
    EXPECT_FALSE(handler.hadFatalError());
    handler.fatalError(xercesc::SAXParseException(message.get(), nullptr, nullptr, 5, 6));
    EXPECT_TRUE(handler.hadFatalError());
    EXPECT_EQ(textsOf("RootParser"), (Lines{"error while parsing XML at line=12 pos=34 : what went wrong",
                                            "fatal error while parsing XML at line=5 pos=6 : what went wrong"}));
}

TEST_F(MiniParsers, TheRootHandlerKeepsQuietAboutErrorsOnceTheInputIsCancelled) {
    NullMiniParser null;
    KeptMetadata kept(false);
    RootParser handler(sys, &null, &kept);
    bool goOn = true;
    // The callback answers with the current value of goOn, so the test can cancel the input
    // between two errors.
    sphyr_storage::CounterProgress progress([](float, void* context) { return *static_cast<bool*>(context); }, &goOn,
                                            100, 100);
    handler.setInputProgress(&progress);
    ScopedXMLCh message("what went wrong");
    const xercesc::SAXParseException exception(message.get(), nullptr, nullptr, 1, 2);
    handler.error(exception);
    // The error was recorded for the replay as well as logged; this size is the mark for seeing
    // that the next one isn't.
    const std::size_t keptBytes = kept.byteSize();
    EXPECT_GT(keptBytes, 0u);
    goOn = false;
    // Changing goOn does nothing by itself; the progress asks the callback during an update.
    progress.update(50);
    ASSERT_TRUE(progress.isCancelled());
    handler.error(exception);
    EXPECT_EQ(kept.byteSize(), keptBytes);
    EXPECT_FALSE(handler.hadFatalError());
    handler.fatalError(exception);
    // A fatal error after the cancel is still remembered, though the log below holds just the line
    // from before it.
    EXPECT_TRUE(handler.hadFatalError());
    EXPECT_EQ(textsOf("RootParser"), Lines{"error while parsing XML at line=1 pos=2 : what went wrong"});
}

TEST_F(MiniParsers, EveryEntityResolvesToNothing) {
    NullMiniParser null;
    RootParser handler(sys, &null);
    ScopedXMLCh systemId("file:///etc/passwd");
    std::unique_ptr<xercesc::InputSource> source(handler.resolveEntity(nullptr, systemId.get()));
    // Xerces takes a null source as leave to open the system ID itself, so "nothing" has to be a
    // real source with an empty stream. The caller owns both the source and its stream, hence the
    // unique_ptrs.
    ASSERT_NE(source, nullptr);
    std::unique_ptr<xercesc::BinInputStream> stream(source->makeStream());
    ASSERT_NE(stream, nullptr);
    XMLByte buffer[16];
    EXPECT_EQ(stream->readBytes(buffer, sizeof buffer), 0u);
}

}  // namespace
}  // namespace sphyr_storage_adm
