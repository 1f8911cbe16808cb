// Masters whose axml is shaped to take the host's memory: each is otherwise
// valid, and the validating open through the loaded plug-in must end with a
// clear error instead of expanding, collecting, buffering or nesting without
// bound.

#include "LoadedPluginTest.h"
#include "support/AdmBwfFixture.h"

#include <sphyr_storage/Master.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

using namespace sphyr_test;

namespace {

// One entity of 30,000 characters, declared in the internal subset.
const std::string kLargeEntity = "<!DOCTYPE ebuCoreMain [<!ENTITY big \"" + std::string(30000, 'x') + "\">]>\n";

std::string references(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "&big;";
    return text;
}

std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// The clean document's axml with `replacement` in place of the first `find`,
// and `doctype` after the XML declaration.
std::string hostileAxml(const AdmDocumentLayout& doc, const std::string& doctype, const std::string& find,
                        const std::string& replacement) {
    std::string xml = admXml(doc);
    xml.insert(xml.find("?>") + 3, doctype);
    xml.replace(xml.find(find), find.size(), replacement);
    return xml;
}

class HostileAxml : public LoadedPluginTest {};

}  // namespace

TEST_F(HostileAxml, AnOpenRefusesEachShapeWithAClearError) {
    const AdmDocumentLayout doc = simpleAdmDocument({"L", "R"}, 2);
    struct Case {
        const char* name;
        std::string axml;
        std::string logger;
        std::string message;  // part of a message logged on that logger
    };
    const Case cases[] = {
        {"an entity in element text",
         hostileAxml(doc, kLargeEntity, "<audioContentIDRef>ACO_1001",
                     "<audioContentIDRef>ACO_1001" + references(3000)),
         "RootParser", "the axml carries a DTD (a DOCTYPE declaration), which ADM XML never has"},
        {"an entity in an attribute value",
         hostileAxml(doc, kLargeEntity, "audioProgrammeName=\"Master",
                     "audioProgrammeName=\"Master" + references(3000)),
         "RootParser", "the axml carries a DTD (a DOCTYPE declaration), which ADM XML never has"},
        {"deep nesting",
         hostileAxml(doc, "", "<audioContentIDRef>",
                     repeated("<a>", 2000000) + repeated("</a>", 2000000) + "<audioContentIDRef>"),
         "AdmParser", "Error parsing ADM: ADM XML nested deeper than 64 elements"},
        {"long text",
         hostileAxml(doc, "", "<audioContentIDRef>ACO_1001",
                     "<audioContentIDRef>ACO_1001" + std::string(2 * 1024 * 1024, ' ')),
         "AdmParser", "Error parsing ADM: ADM element text longer than 1 MiB"},
        {"a long attribute value",
         hostileAxml(doc, "", "audioProgrammeName=\"Master",
                     "audioProgrammeName=\"" + std::string(2 * 1024 * 1024, 'x')),
         "AdmParser", "Error parsing ADM: ADM attribute value longer than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        AdmBwfFixture file;
        file.adm(doc, 48000).axml(c.axml).vmet(vmetBody(vmetRecordFor(doc)));
        const std::string path = file.write();
        sphyr_storage_master_i* master = nullptr;
        const sphyr_storage_master_desc* desc = nullptr;
        std::uint8_t validation = 0xEE;
        EXPECT_EQ(openWithValidation(sys, path.c_str(), kReadOnly, nullptr, nullptr, &master, &desc, &validation), 1);
        EXPECT_EQ(master, nullptr);
        std::vector<std::string> texts = textsOf(c.logger);
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
            return text.find(c.message) != std::string::npos;
        })) << c.message;
    }
}
