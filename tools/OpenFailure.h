#pragma once

#include "PluginHost.h"

#include <nlohmann/json.hpp>

#include <string>

namespace sphyr_tool {

// How the tool tells of a failed open, in text and in JSON: the reason, the
// validation code that refused the file and, where it differs, the first
// finding, each named.

// "cannot open PATH: REASON", then "  refused: code N (meaning)" when a
// validation code refused the file and "  first finding: code M (meaning)"
// when validation found another code first; no newline at the end.
std::string openFailureText(const std::string& path, const OpenResult& opened);

// The value of the key "refused": {"code", "meaning", "reason"}, the code and
// its meaning null when no validation code refused the file.
nlohmann::ordered_json refusalJson(const OpenResult& opened);

}  // namespace sphyr_tool
