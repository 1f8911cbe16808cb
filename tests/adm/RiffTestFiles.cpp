/*
 * Builds small RIFF and RF64 files as byte strings and moves whole files between memory and disk
 * in binary mode, throwing when a file cannot be written or opened.
 */
#include "RiffTestFiles.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sphyr_test {

std::string le32(std::uint32_t value) {
    std::string bytes(4, '\0');
    // Shifting takes the lowest byte first on any host: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

std::string le64(std::uint64_t value) {
    return le32(static_cast<std::uint32_t>(value)) + le32(static_cast<std::uint32_t>(value >> 32));
}

std::string riffBytes(const std::string& form, const std::vector<TestChunk>& chunks) {
    std::string body = "WAVE";
    for (const TestChunk& chunk : chunks) {
        // A given headerSize changes only the number in the header; the padding and form size
        // follow the real payload, so broken files can be built.
        auto size = chunk.headerSize < 0 ? chunk.payload.size() : static_cast<std::uint64_t>(chunk.headerSize);
        body += chunk.id + le32(static_cast<std::uint32_t>(size)) + chunk.payload;
        if (chunk.payload.size() % 2 == 1) body += '\0';
    }
    return form + le32(static_cast<std::uint32_t>(body.size())) + body;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace sphyr_test
