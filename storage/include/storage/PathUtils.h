#pragma once

#include <sphyr_storage/FileSystem.h>

#include <string>

// Path utilities over Boost.Filesystem. Every narrow text is UTF-8, which is
// also the native path encoding here, so no text is ever re-encoded.
namespace FileSystem {

std::string pathString(const Path& path);
// The path with every '\' replaced by '/'.
std::string genericPathString(const Path& path);
// The generic form made absolute against the current directory.
std::string absolutePathString(const Path& path);
// The parent directory of the generic form; empty for a bare file name.
std::string parentPathString(const Path& path);
// Creates every missing directory of the path; true also when it existed.
bool createDirectories(const Path& path);
// Replaces the extension of the last element (from its last '.'; "." and ".."
// have none); a non-empty extension gets a leading '.' when it has none.
void replaceExtension(Path& path, const std::string& extension);

}  // namespace FileSystem
