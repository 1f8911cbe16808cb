#pragma once

#include <string>

// Text of host-given names made safe for an XML attribute value.
namespace sphyr_storage_adm {

// Appends text with & < > ' " written as entities and LF, CR as "&#xA;" and
// "&#xD;". Characters XML does not allow (C0 controls other than tab, LF and
// CR, U+FFFE, U+FFFF) and malformed UTF-8 become U+FFFD, so the result always
// parses; all other bytes are copied unchanged.
void appendEscapedXml(std::string& out, const std::string& text);
std::string escapeXml(const std::string& text);

}  // namespace sphyr_storage_adm
