#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace sphyr_tool {

// Removes a master file that was begun but not finished, so that an
// incomplete master never passes for a finished one. Declare it before the
// master, so that the master has closed the file when the guard acts.
class OutputGuard {
public:
    explicit OutputGuard(std::string path) : path(std::move(path)) {}
    ~OutputGuard() {
        std::error_code error;
        if (begun && !finished) std::filesystem::remove(path, error);
    }
    OutputGuard(const OutputGuard&) = delete;
    OutputGuard& operator=(const OutputGuard&) = delete;

    // From now on the file at the path is this program's.
    void begin() { begun = true; }
    void finish() { finished = true; }

private:
    std::string path;
    bool begun = false;
    bool finished = false;
};

}  // namespace sphyr_tool
