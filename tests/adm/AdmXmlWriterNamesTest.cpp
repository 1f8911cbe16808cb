// Host names with bytes XML does not allow still give a document that parses,
// with those bytes replaced and the escaped characters read back unchanged.

#include "adm/AdmXmlWriter.h"

#include "adm/ScopedXml.h"
#include "support/HostFixture.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/HandlerBase.hpp>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace sphyr_storage_adm {
namespace {

// Collects the name attributes of contents and objects and counts errors.
class NameCollector : public xercesc::HandlerBase {
public:
    void startElement(const XMLCh* const name, xercesc::AttributeList& attributes) override {
        // Xerces passes XMLCh text; toString gives UTF-8 bytes, which is what the expected names
        // below are written in.
        const std::string element = ScopedXMLString(name).toString();
        if (element != "audioObject" && element != "audioContent") return;
        const bool object = element == "audioObject";
        const ScopedXMLCh idKey(object ? "audioObjectID" : "audioContentID");
        const ScopedXMLCh nameKey(object ? "audioObjectName" : "audioContentName");
        names[ScopedXMLString(attributes.getValue(idKey.get())).toString()] =
            ScopedXMLString(attributes.getValue(nameKey.get())).toString();
    }
    void error(const xercesc::SAXParseException&) override { ++errors; }
    // The base class throws on a fatal error; counting it instead lets the test report it through
    // the error count.
    void fatalError(const xercesc::SAXParseException&) override { ++errors; }

    std::map<std::string, std::string> names;
    int errors = 0;
};

class AdmXmlWriterNames : public sphyr_test::HostTest {};

TEST_F(AdmXmlWriterNames, WrittenDocumentAlwaysParses) {
    // U+FFFD in UTF-8.
    const std::string replacement = "\xEF\xBF\xBD";
    AdmContentInfo info(48000.0, 24);
    info.duration = "00:00:01.00000";
    // The NUL is added as its own string because a plain literal would end there. Four bad bytes
    // (01, 1F, 00 and FF) give four replacements; in the content name the lone lead byte C3 gives
    // one.
    AdmBedInfo bed(std::string("Bed\x01\x1F", 5) + std::string(1, '\0') + "\xFF", "Caf\xC3\xA9 \xC3", "AO_1001");
    bed.channels.push_back({"ATU_00000001", "C"});
    info.beds.push_back(bed);
    // ED A0 80 encodes a surrogate and EF BF BE is U+FFFE, both outside what XML allows; together
    // they give four replacements.
    info.objects.push_back(AdmObjectInfo("AO_1002", "ATU_00000002", "<&>'\"\t\r\n\xED\xA0\x80\xEF\xBF\xBE",
                                         "\xE2\x82\xAC\x0B", "00:00:00.00000", "00:00:01.00000"));

    std::ostringstream out;
    AdmXmlWriter writer(info, &out);
    writer.beginDocument();
    writer.beginChannelFormat("ATU_00000002");
    writer.beginBlockFormat("ATU_00000002", "00:00:00.00000", "00:00:01.00000");
    writer.endBlockFormat();
    writer.endChannelFormat();
    writer.finishDocument();
    const std::string text = out.str();

    NameCollector collector;
    xercesc::SAXParser parser;
    parser.setDocumentHandler(&collector);
    parser.setErrorHandler(&collector);
    // The source reads from text without copying it, so text has to outlive the parse.
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "axml");
    parser.parse(source);

    EXPECT_EQ(collector.errors, 0);
    EXPECT_EQ(collector.names["AO_1001"], "Bed" + replacement + replacement + replacement + replacement);
    EXPECT_EQ(collector.names["ACO_1001"], "Caf\xC3\xA9 " + replacement);
    // A tab in an attribute value reads back as a space (attribute-value
    // normalisation); the escaped line ends survive.
    EXPECT_EQ(collector.names["AO_1002"], "<&>'\" \r\n" + replacement + replacement + replacement + replacement);
    // Different content names make two contents, with the bed's numbered first.
    EXPECT_EQ(collector.names["ACO_1002"], "\xE2\x82\xAC" + replacement);
}

}  // namespace
}  // namespace sphyr_storage_adm
