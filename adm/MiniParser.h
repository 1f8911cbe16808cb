#pragma once

#include "adm/AdmDocument.h"
#include "adm/ScopedXml.h"

#include <xercesc/sax/AttributeList.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The protocol of the per-element SAX handlers. Every mini-parser counts
// depth relative to its own element: its startElement first adds one, so
// depth 1 is its own element, 2 a direct child. A parser hands the events of
// a child element it knows to a child parser, which sees that element as its
// own depth 1; the subtree of a child it does not know is ignored.
namespace sphyr_storage_adm {

class MiniParser;

// The child parser now open, not owned: a parser owns the child parsers it
// hands elements to (or keeps them alive otherwise) and reuses them, so that
// opening a child costs no allocation and no reference count.
class ChildParser {
public:
    ChildParser& operator=(MiniParser* open) {
        parser = open;
        return *this;
    }
    template <typename Parser>
    ChildParser& operator=(const std::shared_ptr<Parser>& open) {
        parser = open.get();
        return *this;
    }

    explicit operator bool() const { return parser != nullptr; }
    MiniParser* operator->() const { return parser; }
    MiniParser* get() const { return parser; }
    void reset() { parser = nullptr; }

private:
    MiniParser* parser = nullptr;
};

class MiniParser {
public:
    explicit MiniParser(AdmDocument* document) : document(document) {}
    virtual ~MiniParser() = default;
    MiniParser(const MiniParser&) = delete;
    MiniParser& operator=(const MiniParser&) = delete;

    virtual void startElement(const XMLCh* name, xercesc::AttributeList& attributes) = 0;
    virtual void endElement(const XMLCh* name) = 0;
    virtual void characters(const XMLCh* chars, std::uint64_t length) = 0;

protected:
    AdmDocument* document;
    ChildParser child;
    std::int32_t depth = 0;
};

// Hands ends and text to the child while one is open and releases the child
// when its element ends; text directly inside the element is dropped.
class DefaultMiniParser : public MiniParser {
public:
    using MiniParser::MiniParser;

    void endElement(const XMLCh* name) override;
    void characters(const XMLCh* chars, std::uint64_t length) override;
};

// The longest element text or attribute value a document may hold. An ID, a
// label, a name or a number is a few dozen characters: a longer value is
// refused, so a hostile document cannot make one value hold the host's memory.
constexpr std::uint64_t kMaxValueLength = 1024 * 1024;

// The text of one element, gathered over every characters call inside it, so
// that the XML parser's splitting (at comments, character references and
// buffer ends) never cuts a value in two.
class CollectedText {
public:
    // Throws InvalidDocumentFormat when the element's text would pass kMaxValueLength.
    void append(const XMLCh* chars, std::uint64_t length);
    bool empty() const { return text.empty(); }
    // The text as UTF-8, leaving the collection empty; valid until the next take.
    const std::string& take();

private:
    std::u16string text;
    std::string utf8;
};

// A leaf element: its attributes go to attributeHandler at its start tag, in
// order, and all text inside it to textHandler once at its end tag, unless
// there is none. Given onlyAttribute, only the attribute of that name reaches
// attributeHandler, and no other is transcoded. It can be reused for the next
// element once one has ended.
class IDRefMiniParser : public DefaultMiniParser {
public:
    using TextHandler = std::function<void(const std::string&)>;
    using AttributeHandler = std::function<void(const std::string& name, const std::string& value)>;

    IDRefMiniParser(AdmDocument* document, TextHandler textHandler, AttributeHandler attributeHandler = {},
                    const char* onlyAttribute = nullptr);

    void startElement(const XMLCh* name, xercesc::AttributeList& attributes) override;
    void endElement(const XMLCh* name) override;
    void characters(const XMLCh* chars, std::uint64_t length) override;

private:
    TextHandler textHandler;
    AttributeHandler attributeHandler;
    std::unique_ptr<ScopedXMLCh> onlyAttribute;
    std::string onlyAttributeName;
    CollectedText text;
    std::string attributeName;
    std::string attributeValue;
};

// Swallows an element and everything in it.
class NullMiniParser : public MiniParser {
public:
    NullMiniParser() : MiniParser(nullptr) {}

    void startElement(const XMLCh* name, xercesc::AttributeList& attributes) override {}
    void endElement(const XMLCh* name) override {}
    void characters(const XMLCh* chars, std::uint64_t length) override {}
};

}  // namespace sphyr_storage_adm
