#include "adm/ScopedXml.h"

#include "storage/Utf8.h"

#include <xercesc/util/XMLString.hpp>

#include <cstring>

namespace sphyr_storage_adm {

namespace {

using sphyr_storage::appendUtf8;
using sphyr_storage::decodeUtf8;

void appendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
        return;
    }
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
}

// The length of the leading run of ASCII units, four at a time while it lasts.
std::size_t asciiPrefix(const XMLCh* text, std::size_t length) {
    std::size_t done = 0;
    for (std::uint64_t four = 0; done + 4 <= length; done += 4) {
        std::memcpy(&four, text + done, sizeof four);
        if (four & 0xFF80FF80FF80FF80ull) break;
    }
    while (done < length && text[done] < 0x80) ++done;
    return done;
}

}  // namespace

std::u16string utf8ToUtf16(const char* text, std::size_t length) {
    std::u16string out;
    out.reserve(length);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < length) appendUtf16(out, decodeUtf8(bytes, length, i));
    return out;
}

std::string utf16ToUtf8(const XMLCh* text, std::size_t length) {
    std::string out;
    utf16ToUtf8(text, length, out);
    return out;
}

void utf16ToUtf8(const XMLCh* text, std::size_t length, std::string& out) {
    // ADM text is nearly always ASCII: its leading ASCII run is narrowed
    // directly. A buffer reused for a text of the same length, as a parser's
    // for the same attribute of every block, is overwritten where it stands.
    const std::size_t ascii = asciiPrefix(text, length);
    if (out.size() != ascii) out.resize(ascii);
    char* narrow = out.data();
    for (std::size_t i = 0; i < ascii; ++i) narrow[i] = static_cast<char>(text[i]);
    if (ascii == length) return;
    out.reserve(length + (length - ascii) * 2);
    for (std::size_t i = ascii; i < length; ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, sphyr_storage::kUtf8Replacement);
        } else {
            appendUtf8(out, unit);
        }
    }
}

ScopedXMLCh::ScopedXMLCh(const char* utf8) {
    if (!utf8) return;
    std::u16string wide = utf8ToUtf16(utf8, std::strlen(utf8));
    text_ = new XMLCh[wide.size() + 1];
    std::memcpy(text_, wide.c_str(), (wide.size() + 1) * sizeof(XMLCh));
}

ScopedXMLCh::ScopedXMLCh(const XMLCh* text) {
    if (!text) return;
    std::size_t length = std::char_traits<char16_t>::length(text);
    text_ = new XMLCh[length + 1];
    std::memcpy(text_, text, (length + 1) * sizeof(XMLCh));
}

ScopedXMLCh::~ScopedXMLCh() {
    delete[] text_;
}

std::uint64_t ScopedXMLCh::hash() const {
    return xercesc::XMLString::hash(text_, 997);
}

ScopedXMLString::ScopedXMLString(const XMLCh* text) {
    if (!text) return;
    std::string narrow = utf16ToUtf8(text, std::char_traits<char16_t>::length(text));
    text_ = new char[narrow.size() + 1];
    std::memcpy(text_, narrow.c_str(), narrow.size() + 1);
}

ScopedXMLString::~ScopedXMLString() {
    delete[] text_;
}

}  // namespace sphyr_storage_adm
