/*
 * Gives each test its own system context and collects what it logs. The constructor registers a
 * sink that appends to the fixture's message list, which the query methods then search.
 */
#include "support/HostFixture.h"

namespace sphyr_test {

namespace {

void captureMessage(void* context, const char* logger, std::uint8_t level, const char* text) {
    // Null pointers become empty strings, since std::string can't be built from null.
    static_cast<std::vector<LoggedMessage>*>(context)->push_back({logger ? logger : "", level, text ? text : ""});
}

}  // namespace

HostTest::HostTest() : sys(sphyr_storage_sys_create()) { sphyr_storage_set_log_sink(sys, captureMessage, &messages); }

// Runs before the members are destroyed, so the message list still exists while the context shuts
// down.
HostTest::~HostTest() { sphyr_storage_sys_destroy(sys); }

bool HostTest::logged(const std::string& text, const std::string& logger, int level) const {
    for (const LoggedMessage& message : messages) {
        if (message.text != text) continue;
        // An empty logger matches every logger here, but textsOf compares it literally.
        if (!logger.empty() && message.logger != logger) continue;
        if (level >= 0 && message.level != level) continue;
        return true;
    }
    return false;
}

std::vector<std::string> HostTest::textsOf(const std::string& logger) const {
    std::vector<std::string> texts;
    for (const LoggedMessage& message : messages)
        if (message.logger == logger) texts.push_back(message.text);
    return texts;
}

}  // namespace sphyr_test
