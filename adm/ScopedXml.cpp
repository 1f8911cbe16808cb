#include "adm/ScopedXml.h"

#include <xercesc/util/XMLString.hpp>

#include <cstring>

namespace sphyr_storage_adm {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
        return;
    }
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Decodes one sequence at text[i] and advances i past it. A malformed
// sequence gives U+FFFD and advances past its longest well-formed prefix
// (at least one byte), so the next sequence is read from the first byte that
// cannot continue it.
char32_t decodeUtf8(const unsigned char* text, std::size_t length, std::size_t& i) {
    unsigned char lead = text[i++];
    if (lead < 0x80) return lead;
    std::size_t continuation = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation = 2;
        if (lead == 0xE0) secondLow = 0xA0;   // overlong
        if (lead == 0xED) secondHigh = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation = 3;
        if (lead == 0xF0) secondLow = 0x90;   // overlong
        if (lead == 0xF4) secondHigh = 0x8F;  // past U+10FFFF
    } else {
        return kReplacement;
    }
    char32_t code = lead & (0x3F >> continuation);
    for (std::size_t k = 0; k < continuation; ++k) {
        unsigned char low = k == 0 ? secondLow : 0x80;
        unsigned char high = k == 0 ? secondHigh : 0xBF;
        if (i >= length || text[i] < low || text[i] > high) return kReplacement;
        code = (code << 6) | (text[i++] & 0x3F);
    }
    return code;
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
    // ADM text is nearly always ASCII: copy the leading ASCII run directly.
    out.resize(length);
    char* ascii = out.data();
    std::size_t done = 0;
    while (done < length && text[done] < 0x80) {
        ascii[done] = static_cast<char>(text[done]);
        ++done;
    }
    out.resize(done);
    if (done == length) return;
    out.reserve(length + (length - done) * 2);
    for (std::size_t i = done; i < length; ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacement);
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
