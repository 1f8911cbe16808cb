#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace sphyr_tool {

// What the host library and the plug-in log during a run. Errors and warnings
// are printed, the first 20 of them, and the rest counted; quiet leaves the
// warnings out. Of a failed operation the messages keep why it failed: the
// host's account, the validation code that account names, and the system's
// reason or else the plug-in's last error.
class HostMessages {
public:
    explicit HostMessages(bool quiet, std::FILE* out = stderr);

    // The host library's log sink over a HostMessages.
    static void sink(void* messages, const char* loggerName, std::uint8_t level, const char* text);
    void receive(const std::string& loggerName, std::uint8_t level, const std::string& text);

    struct Failure {
        std::string reason;                   // empty when nothing was said
        std::optional<std::uint8_t> refused;  // the validation code that refused the operation
    };
    // The failure that the messages since the last call told of; it is forgotten once taken.
    Failure takeFailure();

    // "cannot write PATH: No space left on device": the first failed system call
    // of the host's file table since the last takeFailure; empty when none failed.
    const std::string& systemError() const { return firstSystemError; }

    // From now on the messages name the file at path as shownPath: a temporary
    // file goes by the name of the file it is to become.
    void nameFileAs(const std::string& path, const std::string& shownPath);
    // text with that file named as it is shown.
    std::string shown(const std::string& text) const;

    // "(3 more errors and warnings not shown)" when some were held back.
    void reportSuppressed() const;

private:
    bool quiet;
    std::FILE* out;
    int printed = 0;
    int suppressed = 0;
    std::string hostFailure;  // the host's account of the last failure it logged
    std::optional<std::uint8_t> refused;
    std::string pluginError;  // the last error message of the plug-in
    std::string firstSystemError;
    std::string hiddenPath;
    std::string shownPath;
};

}  // namespace sphyr_tool
