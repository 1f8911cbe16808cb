/*
 * Escapes text for XML by decoding it one UTF-8 character at a time, so that special characters,
 * disallowed ones and malformed bytes are each handled as a unit. escapeXml is the same work on a
 * fresh string.
 */
#include "XmlEscape.h"

#include "storage/Utf8.h"

namespace sphyr_storage_adm {

namespace {

bool isXmlChar(char32_t code) {
    if (code < 0x20) return code == '\t' || code == '\n' || code == '\r';
    return code != 0xFFFE && code != 0xFFFF;
}

}  // namespace

void appendEscapedXml(std::string& out, const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t begin = i;
        // Moves i past the bytes it consumed, so [begin, i) is the source of this character. The
        // default case copies that range instead of encoding the character again.
        const char32_t code = sphyr_storage::decodeUtf8(bytes, text.size(), i);
        switch (code) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '"':
                out += "&quot;";
                break;
            // A literal line break in an attribute value is normalised to a space by XML parsers;
            // a character reference survives.
            case '\n':
                out += "&#xA;";
                break;
            case '\r':
                out += "&#xD;";
                break;
            default:
                // A malformed sequence decodes as U+FFFD too, so its bytes are
                // never copied.
                if (code == sphyr_storage::kUtf8Replacement || !isXmlChar(code))
                    sphyr_storage::appendUtf8(out, sphyr_storage::kUtf8Replacement);
                else
                    out.append(text, begin, i - begin);
        }
    }
}

std::string escapeXml(const std::string& text) {
    std::string out;
    // Only a starting size: escapes make the result longer, as "A&B" grows from 3 bytes to 7.
    out.reserve(text.size());
    appendEscapedXml(out, text);
    return out;
}

}  // namespace sphyr_storage_adm
