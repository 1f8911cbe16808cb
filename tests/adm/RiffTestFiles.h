#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sphyr_test {

struct TestChunk {
    std::string id;
    std::string payload;
    // The size written in the header; the payload's length when negative.
    std::int64_t headerSize = -1;
};

// The bytes of a RIFF/RF64 file: form code, a 32-bit size, "WAVE", then each
// chunk with its header and, after an odd payload, a pad byte.
std::string riffBytes(const std::string& form, const std::vector<TestChunk>& chunks);
std::string le32(std::uint32_t value);
std::string le64(std::uint64_t value);
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);

}  // namespace sphyr_test
