/*
 * Turns the argument list into a checked CommandLine, or throws UsageError with a text for the
 * user. One pass over the arguments separates names from options, refuses options that no command
 * knows and converts the values. Only then is the command looked up, since it may stand after its
 * options, and its row in kCommands decides the file count and the options allowed. A call with
 * --help or --version returns before that second stage and so needs no command.
 */
#include "CommandLine.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace sphyr_tool {

namespace {

struct CommandRule {
    const char* name;
    std::size_t fileCount;
    std::set<std::string> options;  // besides the common ones
};

// A new option needs more than its entry here: a branch in parseCommandLine and, if it has a
// value, a place in takesValue.
const CommandRule kCommands[] = {
    {"info", 1, {"--json", "--events"}},
    {"copy", 2, {}},
    {"demo", 1, {"--seconds", "--objects"}},
};

// Options of every command; --help and --version stand for no command.
const std::set<std::string> kCommonOptions = {"--plugin", "--quiet"};

// Tells whether some command knows the option, not whether the one given does: "copy a b --json"
// gets past this test and fails in the last loop of parseCommandLine.
bool isKnownOption(const std::string& option) {
    if (option == "--help" || option == "--version" || kCommonOptions.count(option)) return true;
    for (const CommandRule& rule : kCommands)
        if (rule.options.count(option)) return true;
    return false;
}

const CommandRule* findCommand(const std::string& name) {
    for (const CommandRule& rule : kCommands)
        if (name == rule.name) return &rule;
    return nullptr;
}

// Decides whether parseCommandLine consumes the next argument; an option missing here would leave
// its value among the file names.
bool takesValue(const std::string& option) {
    return option == "--plugin" || option == "--seconds" || option == "--objects";
}

double parseSeconds(const std::string& text) {
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "10s" leaves end on the "s" and is
    // refused. It also accepts "inf" and "nan", hence the isfinite test. Empty text is tested by
    // itself because end would then point at the terminator, as after a full parse.
    double value = std::strtod(text.c_str(), &end);
    // A programme runs for less than 24 hours: its length must be a timecode.
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0.0 || value >= 86400.0)
        throw UsageError("--seconds needs a number of seconds above 0 and below 86400, not \"" + text + "\"");
    return value;
}

std::uint32_t parseObjects(const std::string& text) {
    char* end = nullptr;
    // strtoul accepts a minus sign and wraps the value round, so a leading "-" is refused
    // separately. A number too large for it comes back as ULONG_MAX, which is above the limit.
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || *end != '\0' || value > kMaxDemoObjects)
        throw UsageError("--objects needs a whole number from 0 to " + std::to_string(kMaxDemoObjects) + ", not \"" +
                         text + "\"");
    return static_cast<std::uint32_t>(value);
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::vector<std::string> positional;
    // Keeps the long names without values, because the rules can be applied only once the command
    // is known.
    std::vector<std::string> optionsSeen;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        if (!optionsEnded && option == "--") {
            optionsEnded = true;
            continue;
        }
        // "-" alone is a name, as it is for most programs.
        if (optionsEnded || option.size() < 2 || option[0] != '-') {
            positional.push_back(option);
            continue;
        }
        if (option == "-h") option = "--help";
        if (option == "-q") option = "--quiet";
        // At least two characters are left after the test above, so option[1] exists. Joined short
        // options such as "-hq" end here.
        if (option[1] != '-') throw UsageError("unknown option " + option);
        std::string value;
        // Only the first "=" splits, so "--plugin=a=b" gives the value "a=b".
        const std::size_t equals = option.find('=');
        const bool inlineValue = equals != std::string::npos;
        if (inlineValue) {
            value = option.substr(equals + 1);
            option.erase(equals);
        }
        if (!isKnownOption(option)) throw UsageError("unknown option " + option);
        if (takesValue(option)) {
            if (!inlineValue) {
                if (i + 1 == arguments.size()) throw UsageError(option + " needs a value");
                // Taken as it stands, even with a leading "-": "--seconds -5" reaches parseSeconds
                // and is refused there.
                value = arguments[++i];
            }
        } else if (inlineValue) {
            throw UsageError(option + " takes no value");
        }

        if (option == "--help") {
            line.help = true;
        } else if (option == "--version") {
            line.version = true;
        } else if (option == "--json") {
            line.json = true;
        } else if (option == "--events") {
            line.events = true;
        } else if (option == "--quiet") {
            line.quiet = true;
        } else if (option == "--plugin") {
            // An empty plugin field already means that the library is to be searched for, so an
            // empty path cannot be let through.
            if (value.empty()) throw UsageError("--plugin needs a path");
            line.plugin = value;
        } else if (option == "--seconds") {
            line.seconds = parseSeconds(value);
        } else if (option == "--objects") {
            line.objects = parseObjects(value);
        }
        optionsSeen.push_back(option);
    }
    // Reached only after the whole loop, so a bad option beside --help still throws.
    if (line.help || line.version) return line;

    if (positional.empty()) throw UsageError("no command given");
    line.command = positional.front();
    const CommandRule* rule = findCommand(line.command);
    if (!rule) throw UsageError("unknown command \"" + line.command + "\"");
    line.files.assign(positional.begin() + 1, positional.end());
    if (line.files.size() != rule->fileCount)
        throw UsageError(line.command + " takes " + std::to_string(rule->fileCount) +
                         (rule->fileCount == 1 ? " file" : " files") + ", not " + std::to_string(line.files.size()));
    for (const std::string& option : optionsSeen)
        if (!kCommonOptions.count(option) && !rule->options.count(option))
            throw UsageError(line.command + " takes no option " + option);
    return line;
}

// Repeats defaults and limits from CommandLine.h as plain text (10 seconds, 4 objects, at most
// 122), so both have to change together.
std::string usageText() {
    return "Usage:\n"
           "  sphyr-adm-bwf info FILE [--json] [--events]\n"
           "      Opens FILE with validation and prints its format, length, times, beds,\n"
           "      objects, vendor metadata and validation code. --events also counts\n"
           "      each object's control events; --json prints one JSON object.\n"
           "  sphyr-adm-bwf copy IN OUT\n"
           "      Writes OUT as a new master with IN's description, samples, control\n"
           "      events, trims and vendor metadata. Missing folders of OUT are created;\n"
           "      an existing OUT is replaced only once the new master is complete.\n"
           "  sphyr-adm-bwf demo OUT [--seconds N] [--objects N]\n"
           "      Writes a demo master (default 10 seconds at 48 kHz, 24-bit: a 5.1 bed\n"
           "      of tones and 4 objects moving on circles, at most 122) and prints its\n"
           "      info.\n"
           "\n"
           "Options may stand before or after the file names; after -- every argument\n"
           "is a file name.\n"
           "  --plugin PATH  the plug-in library to load (default: the one built beside\n"
           "                 this program, or the installed one)\n"
           "  -q, --quiet    no progress bars, and of the plug-in's messages only errors\n"
           "  -h, --help     print this text\n"
           "  --version      print the version of this program and of the plug-in\n"
           "\n"
           "Exit status: 0 on success, 1 when the operation failed, 2 for a wrong call,\n"
           "130 or 143 when SIGINT or SIGTERM stopped it (an incomplete output is\n"
           "removed, and OUT is left as it was; once demo has written OUT whole, it\n"
           "stays).\n";
}

}  // namespace sphyr_tool
