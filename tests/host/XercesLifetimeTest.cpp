/*
 * Checks that Xerces-C still works through a second system context after the first is destroyed;
 * transcode needs the library initialised, and its string is released before the last context
 * goes.
 */
#include <sphyr_storage/Host.h>

#include <xercesc/util/XMLString.hpp>

#include <gtest/gtest.h>

namespace {

// Xerces-C stays initialised while any system context lives.
TEST(XercesLifetime, FollowsTheSystemContexts) {
    sphyr_storage_sys_s* first = sphyr_storage_sys_create();
    sphyr_storage_sys_s* second = sphyr_storage_sys_create();
    sphyr_storage_sys_destroy(first);

    XMLCh* text = xercesc::XMLString::transcode("audioObject");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(xercesc::XMLString::stringLen(text), 11u);
    xercesc::XMLString::release(&text);

    sphyr_storage_sys_destroy(second);
}

}  // namespace
