#pragma once

#include <string>

namespace sphyr_test {

// A file of the shared test data (WAVE, RF64, ADM files from other projects);
// throws std::runtime_error naming the folder looked in when there is none.
std::string testDataPath(const std::string& relative);

// A fresh temporary directory, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace sphyr_test
