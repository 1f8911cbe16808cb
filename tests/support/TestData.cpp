#include "support/TestData.h"

#include <boost/filesystem.hpp>

#include <cstdlib>

namespace sphyr_test {

std::string testDataPath(const std::string& relative) {
    const char* root = std::getenv("SPHYR_TESTDATA_DIR");
    return std::string(root ? root : SPHYR_TESTDATA_DEFAULT) + "/" + relative;
}

TempDir::TempDir() {
    auto unique = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("sphyr-%%%%-%%%%-%%%%");
    boost::filesystem::create_directories(unique);
    path_ = unique.string();
}

TempDir::~TempDir() {
    boost::system::error_code ignored;
    boost::filesystem::remove_all(path_, ignored);
}

}  // namespace sphyr_test
