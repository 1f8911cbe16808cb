/*
 * Encodes and decodes UTF-8 one code point at a time. A caller can repair a text by looping
 * decodeUtf8 until i reaches the length and passing each result to appendUtf8, which does not
 * check its input.
 */
#include "storage/Utf8.h"

namespace sphyr_storage {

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

// Needs i < length on entry, since the lead byte is read without a check.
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
        return kUtf8Replacement;
    }
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes. E2 82 AC goes 0x2, 0x82, 0x20AC.
    char32_t code = lead & (0x3F >> continuation);
    for (std::size_t k = 0; k < continuation; ++k) {
        unsigned char low = k == 0 ? secondLow : 0x80;
        unsigned char high = k == 0 ? secondHigh : 0xBF;
        // The rejected byte is not consumed: E2 41 gives the replacement, then 'A'.
        if (i >= length || text[i] < low || text[i] > high) return kUtf8Replacement;
        code = (code << 6) | (text[i++] & 0x3F);
    }
    return code;
}

}  // namespace sphyr_storage
