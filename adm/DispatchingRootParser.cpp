/*
 * Routes the events of one parsing pass to the parser registered for each ADM element. The start
 * tag at depth 5 selects the child, deeper tags go to that same child, and the end tag at depth 5
 * lets it go. The two roots differ in what they register: the content root fills the document, and
 * the metadata root, which runs on a document already filled, takes the channel formats alone and
 * looks up their track UIDs there.
 */
#include "DispatchingRootParser.h"

#include "ChannelFormatParser.h"
#include "TopLevelParsers.h"

#include <xercesc/util/XMLString.hpp>

namespace sphyr_storage_adm {

namespace {

constexpr std::int32_t kAdmElementDepth = 5;

}  // namespace

DispatchingRootParser::DispatchingRootParser(AdmDocument* document) : DefaultMiniParser(document) {}

void DispatchingRootParser::addElement(const char* name, std::unique_ptr<MiniParser> parser) {
    auto scopedName = std::make_unique<ScopedXMLCh>(name);
    // Taken while scopedName still owns the name, since the next statement moves it away.
    std::uint64_t key = scopedName->hash();
    elementTable[key] = Entry{std::move(scopedName), std::move(parser)};
}

void DispatchingRootParser::startElement(const XMLCh* name, xercesc::AttributeList& attributes) {
    ++depth;
    if (depth < kAdmElementDepth) return;
    if (depth == kAdmElementDepth) {
        // Stays the choice when the name is not registered or only its hash matches.
        child = &ignored;
        auto entry = elementTable.find(xercesc::XMLString::hash(name, 997));
        if (entry != elementTable.end() && xercesc::XMLString::equals(name, entry->second.name->get()))
            child = entry->second.parser.get();
    }
    if (child) child->startElement(name, attributes);
}

void DispatchingRootParser::endElement(const XMLCh* name) {
    // The end tags of the wrapper have no child and only lower the depth.
    if (depth >= kAdmElementDepth && child) {
        child->endElement(name);
        if (depth == kAdmElementDepth) child.reset();
    }
    --depth;
}

ContentRootParser::ContentRootParser(AdmDocument* document, KeptMetadata* kept) : DispatchingRootParser(document) {
    addElement("audioProgramme", std::make_unique<ProgrammeParser>(document));
    addElement("audioContent", std::make_unique<ContentParser>(document));
    addElement("audioObject", std::make_unique<ObjectParser>(document));
    addElement("audioTrackUID", std::make_unique<TrackUIDParser>(document));
    addElement("audioPackFormat", std::make_unique<PackFormatParser>(document));
    addElement("audioTrackFormat", std::make_unique<TrackFormatParser>(document));
    // The null handler makes an Objects channel count its blocks without reading them.
    addElement("audioChannelFormat", kept ? std::make_unique<ChannelFormatParser>(document, *kept)
                                          : std::make_unique<ChannelFormatParser>(document, nullptr));
    addElement("audioStreamFormat", std::make_unique<StreamFormatParser>(document));
}

MetadataRootParser::MetadataRootParser(AdmDocument* document, ParserEventHandler* handler)
    : DispatchingRootParser(document) {
    addElement("audioChannelFormat", std::make_unique<ChannelFormatParser>(document, handler));
}

}  // namespace sphyr_storage_adm
