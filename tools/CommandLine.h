#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sphyr_tool {

// A call of sphyr-adm-bwf: the command, its file names and its options, which
// may stand before or after the file names.
struct CommandLine {
    std::string command;  // "info", "copy" or "demo"; empty with --help or --version
    std::vector<std::string> files;
    bool help = false;
    bool version = false;
    bool json = false;
    bool events = false;
    bool quiet = false;
    std::string plugin;  // empty: find the plug-in library
    double seconds = 10.0;
    std::uint32_t objects = 4;
};

// A call that does not fit the usage; its text says what is wrong.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The most objects a demo master holds beside its six bed channels (128 channels in all).
constexpr std::uint32_t kMaxDemoObjects = 122;

// Parses the arguments after the program name; throws UsageError, also for
// any other argument that starts with "-" and is not an option of the
// command. "-h" is "--help", "-q" "--quiet"; "-" alone is a file name, and
// after "--" every argument is a file name or the command.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The usage text, ending in a newline.
std::string usageText();

}  // namespace sphyr_tool
