/*
 * Feeds log messages to HostMessages through receive() and checks both of its results: the text it
 * prints, and what it keeps for later, which is the failure handed out by takeFailure() and the
 * number of lines held back. HostMessages gathers state from message to message, so each case
 * builds a new one together with its own memory stream. The stream is declared first and therefore
 * outlives the object that prints to it.
 */
#include "tools/HostMessages.h"

#include <sphyr_storage/Host.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using sphyr_tool::HostMessages;

namespace {

// What HostMessages prints, read back from a memory stream.
class PrintedText {
public:
    PrintedText() : stream(open_memstream(&buffer, &size)) {}
    ~PrintedText() {
        // Closing flushes once more and may still update the buffer, so it has to come before the
        // free, which open_memstream leaves to its caller.
        std::fclose(stream);
        std::free(buffer);
    }
    std::FILE* file() const { return stream; }
    std::string text() {
        // The buffer and its size are only valid after a flush and until the next write, hence the
        // flush here and the copy returned.
        std::fflush(stream);
        return std::string(buffer, size);
    }

private:
    // Members are initialised in this order, so buffer and size must stay ahead of the stream:
    // their initialisers would otherwise run after open_memstream had been given their addresses.
    // The stream keeps those addresses, so the object must not be moved.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream;
};

// The host's account of a failure names the validation code that refused the
// file at its end; the reason keeps the words without it.
TEST(HostMessages, TheRefusingCodeIsTakenFromTheHostsAccount) {
    struct Case {
        const char* account;
        const char* reason;
        int refused;  // -1: none
    };
    // The reason is the account without its opening words and without the last validation code,
    // followed by the plug-in's own error. In the second row only code 35 is cut off, and code 7
    // stays in the words. A number of 256, no number, or a missing closing bracket yields no code,
    // and the text is then kept whole.
    const Case cases[] = {
        {"Opening a master failed: not a valid ADM BWF master, validation code 20 (the ADM sample rate differs)",
         "not a valid ADM BWF master: the plug-in's error", 20},
        {"Opening a master failed: not a valid ADM BWF master: odd, validation code 7 (x), validation code 35 (y)",
         "not a valid ADM BWF master: odd, validation code 7 (x): the plug-in's error", 35},
        {"Opening a master failed: not a valid ADM BWF master", "not a valid ADM BWF master: the plug-in's error",
         -1},
        {"Opening a master failed: x, validation code 256 (too large)",
         "x, validation code 256 (too large): the "
         "plug-in's error",
         -1},
        {"Opening a master failed: x, validation code (none)", "x, validation code (none): the plug-in's error", -1},
        {"Opening a master failed: x, validation code 3 (unclosed",
         "x, validation code 3 (unclosed: the plug-in's "
         "error",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        PrintedText printed;
        HostMessages messages(false, printed.file());
        // The plug-in's error arrives before the host's account, and its text ends up at the end
        // of the reason.
        messages.receive("AdmFileStorageDesc", kLogError, "the plug-in's error");
        messages.receive("sphyr_storage", kLogError, c.account);
        const HostMessages::Failure failure = messages.takeFailure();
        EXPECT_EQ(failure.reason, c.reason);
        EXPECT_EQ(failure.refused ? int(*failure.refused) : -1, c.refused);
        // Printed as it came; taken once.
        EXPECT_EQ(printed.text(), "[AdmFileStorageDesc] error: the plug-in's error\n[sphyr_storage] error: " +
                                      std::string(c.account) + "\n");
        EXPECT_EQ(messages.takeFailure().refused, std::nullopt);
    }
}

// Errors and warnings are printed up to 20 and then counted; quiet leaves out
// the warnings, printed and counted, and never the errors.
TEST(HostMessages, QuietPrintsOnlyTheErrors) {
    struct Case {
        bool quiet;
        const char* firstLines;
        const char* count;
    };
    // The loop below sends w1, e1 to e21 and w2. Not quiet, that makes 23 messages: 20 are printed
    // and 3 counted. Quiet, only the 21 errors remain: 20 are printed and 1 counted. With the
    // count line, both cases end at 21 lines.
    const Case cases[] = {
        {false, "[a] warning: w1\n[a] error: e1\n", "(3 more errors and warnings not shown)\n"},
        {true, "[a] error: e1\n[a] error: e2\n", "(1 more errors not shown)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quiet ? "quiet" : "not quiet");
        PrintedText printed;
        HostMessages messages(c.quiet, printed.file());
        messages.receive("a", kLogWarning, "w1");
        // The notice is neither printed nor counted in either case; it would upset the totals if
        // it were.
        messages.receive("a", kLogNotice, "a notice");
        for (int e = 1; e <= 21; ++e) messages.receive("a", kLogError, "e" + std::to_string(e));
        messages.receive("a", kLogWarning, "w2");
        // Writes the count line, so it must follow the last message and precede the reading of the
        // text.
        messages.reportSuppressed();
        const std::string text = printed.text();
        EXPECT_EQ(text.substr(0, std::strlen(c.firstLines)), c.firstLines) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21) << text;
        EXPECT_EQ(text.substr(text.size() - std::strlen(c.count)), c.count) << text;
    }
}

}  // namespace
