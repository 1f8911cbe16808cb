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
        // Only a plain file can be a master this program began: a device or a
        // link at the path is left alone.
        if (begun && !finished && std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)))
            std::filesystem::remove(path, error);
    }
    OutputGuard(const OutputGuard&) = delete;
    OutputGuard& operator=(const OutputGuard&) = delete;

    // Call once this program has created the file: from then on it is its own.
    void begin() { begun = true; }
    void finish() { finished = true; }

private:
    std::string path;
    bool begun = false;
    bool finished = false;
};

}  // namespace sphyr_tool
