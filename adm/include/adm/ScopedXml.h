#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstdint>
#include <string>

// RAII holders for transcoded XML text. The conversions never depend on the
// process locale; a malformed sequence becomes U+FFFD and never throws.
namespace sphyr_storage_adm {

// UTF-8 -> UTF-16 and back, replacing every malformed sequence by U+FFFD.
std::u16string utf8ToUtf16(const char* text, std::size_t length);
std::string utf16ToUtf8(const XMLCh* text, std::size_t length);
// The same into out, replacing its contents and reusing its storage.
void utf16ToUtf8(const XMLCh* text, std::size_t length, std::string& out);

// Owns one NUL-terminated UTF-16 text; a null input gives a null text.
class ScopedXMLCh {
public:
    explicit ScopedXMLCh(const char* utf8);
    explicit ScopedXMLCh(const XMLCh* text);
    virtual ~ScopedXMLCh();
    ScopedXMLCh(const ScopedXMLCh&) = delete;
    ScopedXMLCh& operator=(const ScopedXMLCh&) = delete;

    const XMLCh* get() const { return text_; }
    // XMLString::hash with modulus 997: the key of the root parsers' tables.
    std::uint64_t hash() const;

private:
    XMLCh* text_ = nullptr;
};

// Owns one NUL-terminated UTF-8 text; a null input gives a null text.
class ScopedXMLString {
public:
    explicit ScopedXMLString(const XMLCh* text);
    virtual ~ScopedXMLString();
    ScopedXMLString(const ScopedXMLString&) = delete;
    ScopedXMLString& operator=(const ScopedXMLString&) = delete;

    const char* get() const { return text_; }
    // A copy; "" when the text is null.
    std::string toString() const { return text_ ? std::string(text_) : std::string(); }

private:
    char* text_ = nullptr;
};

}  // namespace sphyr_storage_adm
