#pragma once

#include <cstddef>
#include <string>

// UTF-8 sequences one code point at a time, for texts that must be well formed
// before they leave the system.
namespace sphyr_storage {

constexpr char32_t kUtf8Replacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t code);

// Decodes one sequence at text[i] and advances i past it. A malformed
// sequence gives U+FFFD and advances past its longest well-formed prefix
// (at least one byte), so the next sequence is read from the first byte that
// cannot continue it.
char32_t decodeUtf8(const unsigned char* text, std::size_t length, std::size_t& i);

}  // namespace sphyr_storage
