#pragma once

#include "CommandLine.h"
#include "PluginHost.h"

#include <string>

namespace sphyr_tool {

// The three commands, each with its files and options from the line; each
// returns the exit status (0 success, 1 failure) and throws ToolError or the
// storages' exceptions when it cannot go on.
// With requireNoFinding, a master that opens with a validation finding is a failure too.
int runInfo(PluginHost& host, const CommandLine& line, bool requireNoFinding = false);
int runCopy(PluginHost& host, const CommandLine& line);
int runDemo(PluginHost& host, const CommandLine& line);

}  // namespace sphyr_tool
