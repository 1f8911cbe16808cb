#pragma once

#include <sphyr_storage/Host.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sphyr_test {

struct LoggedMessage {
    std::string logger;
    std::uint8_t level;
    std::string text;
};

// A system context for one test, with every log message captured.
class HostTest : public ::testing::Test {
protected:
    HostTest();
    ~HostTest() override;

    // True when a message with exactly this text was logged (on this logger and level, when given).
    bool logged(const std::string& text, const std::string& logger = "", int level = -1) const;
    // The texts logged on one logger, in order.
    std::vector<std::string> textsOf(const std::string& logger) const;

    sphyr_storage_sys_s* sys;
    std::vector<LoggedMessage> messages;
};

}  // namespace sphyr_test
