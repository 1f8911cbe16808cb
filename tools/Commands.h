#pragma once

#include "tools/CommandLine.h"
#include "tools/PluginHost.h"

#include <string>

namespace sphyr_tool {

// The three commands; each returns the exit status (0 success, 1 failure) and
// throws ToolError or the storages' exceptions when it cannot go on.
// With requireNoFinding, a master that opens with a validation finding is a failure too.
int runInfo(PluginHost& host, const std::string& path, bool json, bool events, bool requireNoFinding = false);
int runCopy(PluginHost& host, const std::string& in, const std::string& out);
int runDemo(PluginHost& host, const std::string& out, double seconds, std::uint32_t objects);

}  // namespace sphyr_tool
