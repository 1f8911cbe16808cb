/*
 * Calls parseCommandLine directly with argument lists that leave out the program name. Accepted
 * calls are compared field by field with the expected CommandLine, help and version are shown to
 * override other errors, and wrong calls must throw UsageError. No file is opened, so the names in
 * the lists need not exist.
 */
#include "tools/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sphyr_tool::CommandLine;
using sphyr_tool::parseCommandLine;
using sphyr_tool::UsageError;

namespace {

TEST(CommandLine, OptionsStandBeforeOrAfterTheFileNames) {
    // What a call must yield in full. Options that are not given still have a value, so rows
    // without them expect 10.0 seconds and 4 objects, for info and copy as well.
    struct Case {
        std::vector<std::string> arguments;
        std::string command;
        std::vector<std::string> files;
        bool json, events, quiet;
        std::string plugin;
        double seconds;
        std::uint32_t objects;
    };
    // A value may follow its option as the next argument or after an equals sign. A lone "-" is a
    // file name. The first "--" is dropped and ends the options: in the last row copy is still
    // taken as the command, while "-h" and the second "--" become its files.
    const Case cases[] = {
        {{"info", "a.wav"}, "info", {"a.wav"}, false, false, false, "", 10.0, 4},
        {{"info", "a.wav", "-q"}, "info", {"a.wav"}, false, false, true, "", 10.0, 4},
        {{"--quiet", "copy", "-", "b.wav"}, "copy", {"-", "b.wav"}, false, false, true, "", 10.0, 4},
        {{"--json", "info", "a.wav", "--events"}, "info", {"a.wav"}, true, true, false, "", 10.0, 4},
        {{"info", "--plugin", "/p.so", "a.wav"}, "info", {"a.wav"}, false, false, false, "/p.so", 10.0, 4},
        {{"copy", "in.wav", "--plugin=/p.so", "out.wav"},
         "copy",
         {"in.wav", "out.wav"},
         false,
         false,
         false,
         "/p.so",
         10.0,
         4},
        {{"demo", "--seconds", "2.5", "out.wav", "--objects=122"},
         "demo",
         {"out.wav"},
         false,
         false,
         false,
         "",
         2.5,
         122},
        {{"--objects", "0", "demo", "out.wav"}, "demo", {"out.wav"}, false, false, false, "", 10.0, 0},
        {{"info", "--json", "--", "-q"}, "info", {"-q"}, true, false, false, "", 10.0, 4},
        {{"--", "copy", "-h", "--"}, "copy", {"-h", "--"}, false, false, false, "", 10.0, 4},
    };
    for (const Case& c : cases) {
        // front() and back() need at least one argument, so the empty call is tested among the
        // refusals instead.
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_FALSE(line.help);
        EXPECT_EQ(line.command, c.command);
        EXPECT_EQ(line.files, c.files);
        EXPECT_EQ(line.json, c.json);
        EXPECT_EQ(line.events, c.events);
        EXPECT_EQ(line.quiet, c.quiet);
        EXPECT_EQ(line.plugin, c.plugin);
        // 2.5 and 10.0 are exact in binary, so plain equality is enough.
        EXPECT_EQ(line.seconds, c.seconds);
        EXPECT_EQ(line.objects, c.objects);
    }
}

TEST(CommandLine, HelpAndVersionWinOverEverythingElse) {
    EXPECT_TRUE(parseCommandLine({"--help"}).help);
    EXPECT_TRUE(parseCommandLine({"-h"}).help);
    // Without --help this call would be refused for its missing files, and the next one for its
    // unknown command.
    EXPECT_TRUE(parseCommandLine({"copy", "--help"}).help);
    EXPECT_TRUE(parseCommandLine({"bogus", "--json", "-h"}).help);
    EXPECT_TRUE(parseCommandLine({"--version"}).version);
    EXPECT_TRUE(parseCommandLine({"info", "--version", "--plugin", "/p.so"}).version);
    // Behind "--" the same text is a file name, so it asks for no help.
    EXPECT_FALSE(parseCommandLine({"info", "--", "-h"}).help);
}

TEST(CommandLine, RefusesWrongCalls) {
    // The limits are tested from both sides: 0 and 122 objects pass above, -1 and 123 fail here.
    // Seconds must lie above 0 and below 86400, so both ends are refused; "nan" is listed because
    // it compares false with either limit. Short options do not combine, so "-qh" is an error and
    // not a request for help. With "--" before it, "--json" counts as a second file, which info
    // does not take.
    const std::vector<std::vector<std::string>> calls = {
        {},
        {"info"},
        {"info", "a.wav", "b.wav"},
        {"copy", "in.wav"},
        {"convert", "a.wav"},
        {"info", "a.wav", "--verbose"},
        {"info", "a.wav", "-x"},
        {"-v", "info", "a.wav"},
        {"info", "-qh", "a.wav"},
        {"info", "a.wav", "--quiet=1"},
        {"info", "a.wav", "--seconds", "3"},
        {"copy", "in.wav", "out.wav", "--json"},
        {"demo", "out.wav", "--events"},
        {"demo", "out.wav", "--seconds"},
        {"demo", "out.wav", "--seconds", "0"},
        {"demo", "out.wav", "--seconds", "-1"},
        {"demo", "out.wav", "--seconds", "nan"},
        {"demo", "out.wav", "--seconds", "2s"},
        {"demo", "out.wav", "--seconds", "86400"},
        {"demo", "out.wav", "--objects", "123"},
        {"demo", "out.wav", "--objects", "-1"},
        {"demo", "out.wav", "--objects", "1.5"},
        {"info", "a.wav", "--json=yes"},
        {"info", "a.wav", "--plugin="},
        {"info", "a.wav", "--", "--json"},
        {"info", "a.wav", "--version=2"},
    };
    for (const auto& call : calls) {
        std::string text;
        for (const std::string& argument : call) text += argument + " ";
        // Another exception type fails as well as none at all. The loop goes on after a failure,
        // and the joined arguments tell which call it was.
        EXPECT_THROW(parseCommandLine(call), UsageError) << text;
    }
}

}  // namespace
