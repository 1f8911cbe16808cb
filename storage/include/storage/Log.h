#pragma once

#include <sphyr_storage/Host.h>

#include <cstdint>
#include <ios>
#include <locale>
#include <sstream>
#include <string>

namespace sphyr_storage {

// Composes a message in a string stream (classic locale) and sends it to the
// host. A stream failure while composing is logged instead, at level 2, and the
// caller goes on along its path.
template <typename Compose>
void logMessage(const Logger& logger, std::uint8_t level, Compose compose) {
    std::string text;
    try {
        std::ostringstream stream;
        stream.imbue(std::locale::classic());
        stream.exceptions(std::ios::badbit | std::ios::failbit);
        compose(stream);
        text = stream.str();
    } catch (const std::ios_base::failure& failure) {
        text = failure.what();
        level = kLogError;
    }
    sphyr_storage_log_event(logger.getSys(), logger.getName(), text.c_str(), level);
}

// Sends a text that is ready as it is.
inline void logMessage(const Logger& logger, std::uint8_t level, const char* text) {
    sphyr_storage_log_event(logger.getSys(), logger.getName(), text, level);
}

inline void logMessage(const Logger& logger, std::uint8_t level, const std::string& text) {
    logMessage(logger, level, text.c_str());
}

}  // namespace sphyr_storage
