#include "adm/ScopedXml.h"

#include "storage/Utf8.h"

#include <xercesc/util/XMLString.hpp>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sphyr_storage_adm {

namespace {

using sphyr_storage::appendUtf8;
using sphyr_storage::decodeUtf8;

void appendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
        return;
    }
    // Splits the code into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits give 0xD83D
    // and lower ten bits 0xDE00.
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
}

// Narrows the leading run of ASCII units of text into out, which has room
// for length characters; the length of the run. Eight units at a time where
// the processor has the vector instructions for it, the last eight of a text
// of eight or more overlapping the ones before.
std::size_t narrowAsciiPrefix(const XMLCh* text, std::size_t length, char* out) {
    std::size_t done = 0;
#if defined(__SSE2__)
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const auto allAscii = [&](std::size_t at, __m128i& units) {
        units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, nonAscii), _mm_setzero_si128())) == 0xFFFF;
    };
    __m128i units;
    for (; done + 8 <= length && allAscii(done, units); done += 8)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + done), _mm_packus_epi16(units, units));
    if (done < length && done + 8 > length && length >= 8 && allAscii(length - 8, units)) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + length - 8), _mm_packus_epi16(units, units));
        return length;
    }
#endif
    for (; done < length && text[done] < 0x80; ++done) out[done] = static_cast<char>(text[done]);
    return done;
}

}  // namespace

std::u16string utf8ToUtf16(const char* text, std::size_t length) {
    std::u16string out;
    // Well-formed UTF-8 never needs more UTF-16 units than it has bytes, so this reservation is
    // enough for it.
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
    if (out.size() != length) out.resize(length);
    const std::size_t ascii = narrowAsciiPrefix(text, length, out.data());
    if (ascii == length) return;
    out.resize(ascii);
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

// The result lies in 0 to 996, so equal hashes do not prove equal texts.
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
