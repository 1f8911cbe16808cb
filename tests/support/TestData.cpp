/*
 * Locates the shared test data and provides temporary folders that live as long as their TempDir
 * object.
 */
#include "support/TestData.h"

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <stdexcept>

namespace sphyr_test {

std::string testDataPath(const std::string& relative) {
    const char* variable = std::getenv("SPHYR_TESTDATA_DIR");
    // The environment variable takes precedence over the built-in default.
    const std::string root = variable ? variable : SPHYR_TESTDATA_DEFAULT;
    boost::system::error_code error;
    // One clear line instead of the assertions of every test that reads a missing file.
    if (!boost::filesystem::is_directory(root, error))
        throw std::runtime_error("the shared test data is missing: no folder " + root +
                                 " (set SPHYR_TESTDATA_DIR to the folder of the shared test data, "
                                 "or configure with -DSPHYR_TESTDATA_DIR=FOLDER for ctest)");
    // Only the root folder was checked; the file itself may still be missing.
    return root + "/" + relative;
}

TempDir::TempDir() {
    // Each % becomes a random hex digit, which keeps parallel test runs apart.
    auto unique = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("sphyr-%%%%-%%%%-%%%%");
    boost::filesystem::create_directories(unique);
    path_ = unique.string();
}

TempDir::~TempDir() {
    boost::system::error_code ignored;
    // The error code overload reports failures without throwing, as an exception leaving a
    // destructor would terminate the program.
    boost::filesystem::remove_all(path_, ignored);
}

}  // namespace sphyr_test
