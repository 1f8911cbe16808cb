#pragma once

#include "support/HostFixture.h"

#include <sphyr_storage/Host.h>
#include <sphyr_storage/Master.h>
#include <sphyr_storage/MasterDesc.h>
#include <sphyr_storage/PrintmasterStorage.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <memory>

namespace sphyr_test {

// The host's access modes, as the exports take them: one byte.
constexpr std::uint8_t kReadOnly = sphyr_storage::PrintmasterStorage::kReadOnly;
constexpr std::uint8_t kWriteOnly = sphyr_storage::PrintmasterStorage::kWriteOnly;
// A validation byte that the export leaves alone keeps this value.
constexpr std::uint8_t kNotWritten = 0xEE;

struct MasterDeleter {
    void operator()(sphyr_storage_master_i* master) const { sphyr_storage_delete_master(master); }
};
using Master = std::unique_ptr<sphyr_storage_master_i, MasterDeleter>;

using OpenWithValidation = std::uint8_t (*)(sphyr_storage_sys_s*, const char*, std::uint8_t,
                                            sphyr_storage::ProgressCallback, void*, sphyr_storage_master_i**,
                                            const sphyr_storage_master_desc**, std::uint8_t*);

// The real plug-in library loaded into a host system context the way a host
// loads it: registration through the host, the validating open from the
// library itself.
class LoadedPluginTest : public HostTest {
protected:
    void SetUp() override {
        ASSERT_EQ(sphyr_storage_load_plugin(sys, SPHYR_PLUGIN_PATH, "sphyr_storage_adm_bwf_sys_reg"), 0);
        handle = dlopen(SPHYR_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr) << dlerror();
        open = sphyr_storage_find_open(sys, sphyr_storage::kAdmBwfFormatId);
        create = sphyr_storage_find_create(sys, sphyr_storage::kAdmBwfFormatId);
        openWithValidation =
            reinterpret_cast<OpenWithValidation>(dlsym(handle, "sphyr_storage_adm_bwf_open_with_validation"));
        ASSERT_NE(open, nullptr);
        ASSERT_NE(create, nullptr);
        ASSERT_NE(openWithValidation, nullptr);
    }
    void TearDown() override {
        if (handle) dlclose(handle);
    }

    void* handle = nullptr;
    sphyr_storage_open_fn open = nullptr;
    sphyr_storage_create_fn create = nullptr;
    OpenWithValidation openWithValidation = nullptr;
};

}  // namespace sphyr_test
