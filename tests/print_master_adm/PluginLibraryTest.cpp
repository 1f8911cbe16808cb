#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>

namespace {

struct PluginVersion {
    std::uint32_t major, minor, patch, reserved;
    const char* build;
    const char* text;
};

class PluginLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        handle = dlopen(SPHYR_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
    }
    void TearDown() override {
        if (handle) dlclose(handle);
    }
    void* handle = nullptr;
};

TEST_F(PluginLibrary, ExportsItsVersionRecord) {
    using GetVersion = const void* (*)();
    auto getVersion = reinterpret_cast<GetVersion>(dlsym(handle, "sphyr_storage_adm_bwf_get_version"));
    ASSERT_NE(getVersion, nullptr);
    auto* version = static_cast<const PluginVersion*>(getVersion());
    EXPECT_EQ(version, getVersion());
    EXPECT_EQ(version->major, 2u);
    EXPECT_EQ(version->minor, 0u);
    EXPECT_EQ(version->patch, 0u);
    EXPECT_EQ(version->reserved, 0u);
    EXPECT_STREQ(version->build, "5935457");
    EXPECT_STREQ(version->text, "2.0.0_5935457");
}

}  // namespace
