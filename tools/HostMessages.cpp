/*
 * Takes the log lines that arrive through sink, prints the serious ones to out and keeps the
 * pieces that explain a failure. Each line passes through receive, which renames the hidden path,
 * stores what it tells of a failure, and only then applies the print limit. takeFailure joins the
 * stored pieces into one reason and empties the store, so it belongs after each operation whose
 * failure is to be told apart from the next.
 */
#include "HostMessages.h"

#include "ProgressBar.h"

#include <sphyr_storage/Host.h>

#include <cstring>

namespace sphyr_tool {

namespace {

// Beyond this many errors and warnings the messages are only counted.
constexpr int kMaxPrintedMessages = 20;
constexpr const char* kHostLogger = "sphyr_storage";
constexpr const char* kHostFailureMark = " failed: ";
constexpr const char* kValidationCodeMark = ", validation code ";
constexpr const char* kFileTableLogger = "PosixFileTable";

std::string replacedEverywhere(std::string text, const std::string& from, const std::string& to) {
    // An empty search text matches at every position, so the loop would never end; this is also
    // the state before nameFileAs is called.
    if (from.empty()) return text;
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The host's account of a failure that carried a validation code ends in
// ", validation code N (meaning)": the code is taken out of the words.
std::optional<std::uint8_t> takeValidationCode(std::string& account) {
    // "bad chunk, validation code 12 (size)" gives 12 and leaves "bad chunk"; with 999, or without
    // the closing bracket, the account stays whole and there is no code.
    const std::size_t mark = account.rfind(kValidationCodeMark);
    if (mark == std::string::npos) return std::nullopt;
    const std::size_t digits = mark + std::strlen(kValidationCodeMark);
    std::size_t end = digits;
    unsigned code = 0;
    while (end < account.size() && end - digits < 3 && account[end] >= '0' && account[end] <= '9')
        code = code * 10 + static_cast<unsigned>(account[end++] - '0');
    if (end == digits || code > 255 || account.compare(end, 2, " (") != 0 || account.back() != ')')
        return std::nullopt;
    account.erase(mark);
    return static_cast<std::uint8_t>(code);
}

}  // namespace

HostMessages::HostMessages(bool quiet, std::FILE* out) : quiet(quiet), out(out) {}

void HostMessages::sink(void* messages, const char* loggerName, std::uint8_t level, const char* text) {
    static_cast<HostMessages*>(messages)->receive(loggerName, level, text);
}

void HostMessages::receive(const std::string& loggerName, std::uint8_t level, const std::string& text) {
    const std::string message = shown(text);
    // Stored before the level check, so a system error counts even when its line is too minor to
    // print. The first one is kept, later ones are ignored.
    if (loggerName == kFileTableLogger && firstSystemError.empty()) firstSystemError = message;
    if (level > (quiet ? kLogError : kLogWarning)) return;
    if (level == kLogError) {
        // The host's own failure lines read "<operation> failed: <what failed>".
        const std::size_t failed = message.find(kHostFailureMark);
        if (loggerName == kHostLogger && failed != std::string::npos) {
            hostFailure = message.substr(failed + std::strlen(kHostFailureMark));
            // A host failure without a code resets refused, so a code never outlives the account
            // it came with.
            refused = takeValidationCode(hostFailure);
        } else {
            pluginError = message;
        }
    }
    if (printed == kMaxPrintedMessages) {
        ++suppressed;
        return;
    }
    ++printed;
    ProgressBar::breakLine();
    std::fprintf(out, "[%s] %s: %s\n", loggerName.c_str(), level == kLogError ? "error" : "warning", message.c_str());
}

HostMessages::Failure HostMessages::takeFailure() {
    Failure failure{hostFailure, refused};
    // A reference into the members, so they may be cleared only after the reason is built.
    const std::string& detail = firstSystemError.empty() ? pluginError : firstSystemError;
    if (!detail.empty()) failure.reason += (failure.reason.empty() ? "" : ": ") + detail;
    hostFailure.clear();
    refused.reset();
    pluginError.clear();
    firstSystemError.clear();
    return failure;
}

void HostMessages::nameFileAs(const std::string& path, const std::string& shown) {
    hiddenPath = path;
    shownPath = shown;
}

std::string HostMessages::shown(const std::string& text) const {
    return replacedEverywhere(text, hiddenPath, shownPath);
}

void HostMessages::reportSuppressed() const {
    if (suppressed)
        std::fprintf(out, "(%d more %s not shown)\n", suppressed, quiet ? "errors" : "errors and warnings");
}

}  // namespace sphyr_tool
