/*
 * Formats numbers into ADM IDs and scans such IDs back into numbers. The ID makers all go through
 * makeAdmId and differ only in prefix, width and how the value is put together: short IDs force
 * bit 12 on, while typed IDs carry a type code in the upper 16 bits. The scans report a failure
 * through their outputs or result and do not throw on malformed text.
 */
#include "adm/AdmIds.h"

#include <cstdio>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>

namespace sphyr_storage_adm {

namespace {

std::uint32_t typeCodeOf(ChannelKind kind) {
    switch (kind) {
        case ChannelKind::Objects:
            return 0x0003;
        case ChannelKind::DirectSpeakers:
            return 0x0001;
    }
    return 0x0000;
}

// The shift binds tighter than the OR: Objects with index 0x1001 gives 0x0003 << 16 | 0x1001 =
// 0x00031001.
std::uint32_t typedValue(ChannelKind kind, std::uint16_t index) {
    return typeCodeOf(kind) << 16 | index;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Fill and base stay set on the returned stream, but a width lasts for one output only, so callers
// repeat setw before each number. The classic locale keeps digit grouping out of the IDs.
std::ostringstream hexStream() {
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << std::setfill('0') << std::hex;
    return stream;
}

}  // namespace

std::string makeAdmId(std::string prefix, std::uint32_t value, std::uint32_t width, std::uint32_t value2,
                      std::uint32_t width2) {
    std::ostringstream stream = hexStream();
    // The width is set after the prefix and underscore, or it would pad the prefix. With "AT",
    // 0x00031001, 8, 1, 2 the result is AT_00031001_01.
    stream << prefix << '_' << std::setw(static_cast<int>(width)) << value;
    if (width2 != 0) stream << '_' << std::setw(static_cast<int>(width2)) << value2;
    return stream.str();
}

// The OR lifts small indexes into the range from 0x1000 and leaves an index that already has the
// bit unchanged: 1 and 0x1001 both give APR_1001.
std::string makeAudioProgrammeId(std::uint16_t index) {
    return makeAdmId("APR", index | 0x1000u, 4, 0, 0);
}

std::string makeAudioContentId(std::uint16_t index) {
    return makeAdmId("ACO", index | 0x1000u, 4, 0, 0);
}

std::string makeAudioObjectId(std::uint16_t index) {
    return makeAdmId("AO", index | 0x1000u, 4, 0, 0);
}

// The index goes in as it is, without the OR of the short IDs, so the caller supplies one that
// already starts at 0x1001.
std::string makeAudioPackFormatId(ChannelKind kind, std::uint16_t index) {
    return makeAdmId("AP", typedValue(kind, index), 8, 0, 0);
}

std::string makeAudioChannelFormatId(ChannelKind kind, std::uint16_t index) {
    return makeAdmId("AC", typedValue(kind, index), 8, 0, 0);
}

std::string makeAudioStreamFormatId(ChannelKind kind, std::uint16_t index) {
    return makeAdmId("AS", typedValue(kind, index), 8, 0, 0);
}

std::string makeAudioTrackFormatId(ChannelKind kind, std::uint16_t index, std::uint32_t n) {
    return makeAdmId("AT", typedValue(kind, index), 8, n, 2);
}

std::string makeAudioTrackUid(std::uint32_t index) {
    return makeAdmId("ATU", index, 8, 0, 0);
}

std::string typeLabelForKind(ChannelKind kind) {
    switch (kind) {
        case ChannelKind::Objects:
            return "0003";
        case ChannelKind::DirectSpeakers:
            return "0001";
    }
    return {};
}

std::string makeIndexedName(std::string prefix, std::uint32_t n) {
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    // The cast makes values from 0x80000000 up come out negative: 0xFFFFFFFF is written as -1.
    stream << prefix << static_cast<std::int32_t>(n);
    return stream.str();
}

std::string composeBlockFormatId(std::string prefix, std::uint32_t typeCode, std::uint32_t index,
                                 std::uint32_t counter) {
    std::ostringstream stream = hexStream();
    stream << prefix << std::setw(4) << typeCode << index << '_' << std::setw(8) << counter;
    return stream.str();
}

void splitAdmId(std::string id, std::string& prefix, std::uint32_t& typeCode, std::uint32_t& index,
                std::uint32_t& counter) {
    char letters[2] = {0, 0};
    unsigned int fields[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // The scan stops at the first mismatch and returns the number of fields stored. AC_00031001
    // gives 3, so type code 3 and index 0x1001 are set and the counter stays 0xFFFFFFFF.
    // ATU_00000001 gives 1, because the U is not the expected underscore.
    int matched = std::sscanf(id.c_str(), "%2c_%04X%04X_%08X", letters, &fields[0], &fields[1], &fields[2]);
    typeCode = index = counter = 0xFFFFFFFFu;
    // The C library also counts a single character as a match of %2c; the
    // prefix field matches only two.
    if (std::strlen(id.c_str()) < 2) matched = 0;
    // %2c writes no terminating zero, hence the explicit length of 2.
    if (matched >= 1) prefix.assign(letters, 2);
    if (matched >= 2) typeCode = fields[0];
    if (matched >= 3) index = fields[1];
    if (matched >= 4) counter = fields[2];
}

bool decodeAudioObjectIndex(std::string id, std::uint32_t& index) {
    // The scan would also take a sign or blanks before the digits, and "-1"
    // would give an index near 2^32.
    if (id.size() < 4 || !isHexDigit(id[3])) return false;
    unsigned int value = 0;
    // A wrong prefix is not EOF: the scan returns 0 matches and value stays 0, which the range
    // test below rejects. AO_1001 gives index 0 and AO_100a gives 9.
    if (std::sscanf(id.c_str(), "AO_%04X", &value) == EOF) return false;
    if (value < 0x1001u) return false;
    index = value - 0x1001u;
    return true;
}

}  // namespace sphyr_storage_adm
