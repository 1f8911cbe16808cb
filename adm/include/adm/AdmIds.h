#pragma once

#include <cstdint>
#include <string>

// Making ADM IDs from numbers and taking them apart. Generated hexadecimal
// digits are lower case and zero-filled to their width; a wider value is
// written in full. The scans accept either case.
namespace sphyr_storage_adm {

// Any value other than the two named ones is a kind without type code.
enum class ChannelKind : std::uint8_t { Objects = 0, DirectSpeakers = 1 };

// prefix "_" value [ "_" value2 ]; the second field only when width2 is not 0.
std::string makeAdmId(std::string prefix, std::uint32_t value, std::uint32_t width, std::uint32_t value2,
                      std::uint32_t width2);

std::string makeAudioProgrammeId(std::uint16_t index);
std::string makeAudioContentId(std::uint16_t index);
std::string makeAudioObjectId(std::uint16_t index);
std::string makeAudioPackFormatId(ChannelKind kind, std::uint16_t index);
std::string makeAudioChannelFormatId(ChannelKind kind, std::uint16_t index);
std::string makeAudioStreamFormatId(ChannelKind kind, std::uint16_t index);
std::string makeAudioTrackFormatId(ChannelKind kind, std::uint16_t index, std::uint32_t n);
std::string makeAudioTrackUid(std::uint32_t index);

// "0003", "0001" or "".
std::string typeLabelForKind(ChannelKind kind);
// prefix followed by n in decimal, read as a signed 32-bit value.
std::string makeIndexedName(std::string prefix, std::uint32_t n);
// prefix (with its underscore), typeCode in 4 hex digits, index in hex with no
// fill, "_", counter in 8 hex digits: AB_00031001_00000001.
std::string composeBlockFormatId(std::string prefix, std::uint32_t typeCode, std::uint32_t index,
                                 std::uint32_t counter);

// Scans "%2c_%04X%04X_%08X". The numbers start at 0xFFFFFFFF; each matched
// field is stored, prefix only when at least the two characters matched.
void splitAdmId(std::string id, std::string& prefix, std::uint32_t& typeCode, std::uint32_t& index,
                std::uint32_t& counter);

// "AO_" and up to four hex digits of at least 0x1001: index = value - 0x1001
// and true. Otherwise false, index unchanged.
bool decodeAudioObjectIndex(std::string id, std::uint32_t& index);

}  // namespace sphyr_storage_adm
