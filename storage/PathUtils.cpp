/*
 * Turns paths into UTF-8 text and back. The functions that make a path absolute, take its parent
 * or create directories first pass through genericPathString, so both kinds of slash separate
 * elements for them.
 */
#include "storage/PathUtils.h"

#include <boost/filesystem.hpp>

#include <algorithm>

namespace FileSystem {

std::string pathString(const Path& path) { return path.string(); }

std::string genericPathString(const Path& path) {
    std::string text = path.string();
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string absolutePathString(const Path& path) {
    return boost::filesystem::absolute(boost::filesystem::path(genericPathString(path))).generic_string();
}

std::string parentPathString(const Path& path) {
    return boost::filesystem::path(genericPathString(path)).parent_path().generic_string();
}

bool createDirectories(const Path& path) {
    boost::system::error_code error;
    boost::filesystem::create_directories(boost::filesystem::path(absolutePathString(path)), error);
    // create_directories returns false for a directory that already exists, so success is read
    // from the error code.
    return !error;
}

void replaceExtension(Path& path, const std::string& extension) {
    std::string text = path.string();
    std::size_t elementStart = text.find_last_of("/\\");
    elementStart = elementStart == std::string::npos ? 0 : elementStart + 1;
    // Searching only the last element keeps dots in directories: "v1.2/take" with "wav" becomes
    // "v1.2/take.wav".
    const std::string element = text.substr(elementStart);
    if (element != "." && element != "..") {
        std::size_t dot = element.rfind('.');
        if (dot != std::string::npos) text.erase(elementStart + dot);
    }
    if (!extension.empty()) {
        if (extension[0] != '.') text += '.';
        text += extension;
    }
    path = Path(text);
}

}  // namespace FileSystem
