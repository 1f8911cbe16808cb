#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vmet_test {

using Bytes = std::vector<std::uint8_t>;

// The byte that makes low size byte + payload + checksum sum to 0 (mod 256).
inline std::uint8_t checksumOf(const Bytes& payload, std::size_t declaredSize) {
    unsigned sum = static_cast<unsigned>(declaredSize & 0xFF);
    for (std::uint8_t byte : payload) sum += byte;
    return static_cast<std::uint8_t>((0x100 - (sum & 0xFF)) & 0xFF);
}

// Grows the vector and copies into it: GCC 12 at -O3 mistakes an insert into a
// vector of a few bytes for an overflow.
inline void append(Bytes& out, const Bytes& part) {
    const std::size_t at = out.size();
    out.resize(at + part.size());
    if (!part.empty()) std::memcpy(out.data() + at, part.data(), part.size());
}

// id, u16 size, payload and its checksum.
inline Bytes segment(std::uint8_t id, const Bytes& payload) {
    Bytes out = {id, static_cast<std::uint8_t>(payload.size() & 0xFF),
                 static_cast<std::uint8_t>(payload.size() >> 8)};
    append(out, payload);
    out.push_back(checksumOf(payload, payload.size()));
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) append(out, part);
    return out;
}

// Version field, the segments, the terminator and a pad byte to an even length.
inline Bytes body(std::initializer_list<Bytes> segments) {
    Bytes out = {0x06, 0x00, 0x00, 0x01};
    for (const Bytes& part : segments) append(out, part);
    out.push_back(0);
    if (out.size() % 2 != 0) out.push_back(0);
    return out;
}

// A segment 10 payload of count objects with the given per-object bytes (all
// trim entries without values).
inline Bytes supplementalPayload(std::uint16_t count, std::uint8_t bypass = 0, std::uint8_t headphone = 0x84) {
    Bytes out = {
        0xBD, 0x6F, 0x72, 0xF8, static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8), 0};
    for (int i = 0; i < 9; ++i) {
        out.push_back(1);
        out.insert(out.end(), 14, 0);
    }
    out.insert(out.end(), count, bypass);
    out.insert(out.end(), count, headphone);
    return out;
}

// An exact heap copy of the first length bytes, so that any read past them is caught.
inline std::unique_ptr<std::uint8_t[]> exactCopy(const Bytes& bytes, std::size_t length) {
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[length > 0 ? length : 1]);
    for (std::size_t i = 0; i < length; ++i) copy[i] = bytes[i];
    return copy;
}

}  // namespace vmet_test

namespace vmet_test {

// The segment 7 payload of the default kep_metadata.
inline Bytes defaultKeplarPayload() {
    Bytes out(96, 0);
    out[1] = 0x47;  // lfeon 1, bsmod 0, acmod 7
    out[5] = 0x60;  // copyrightb 1, origbs 1
    out[8] = 0x24;  // lorocmixlev 4, lorosurmixlev 4
    out[9] = 0x24;  // ltrtcmixlev 4, ltrtsurmixlev 4
    out[14] = 2;    // compr1
    out[15] = 2;    // dynrng1
    return out;
}

// The segment 9 payload of the default sphyr_vmet_metadata, opened by marker.
inline Bytes defaultSphyrPayload(const std::uint8_t* marker) {
    Bytes out(248, 0);
    for (int i = 0; i < 32; ++i) out[i] = marker[i];
    out[103] = 3;     // source master file "kvnt"
    out[111] = 0x22;  // content type "home", 24 frames per second
    out[118] = 0x03;  // position smoothing "not_indicated"
    out[134] = 0xF0;  // monitored mode "not_indicated"
    out[135] = 0x08;  // monitored bed: LFE
    out[139] = 0x10;  // 5-to-2 downmix "lo_ro", phase shift disabled
    out[152] = 0x83;  // bed distribution "not_indicated", warp "downmix_loro"
    for (int config : {168, 184, 200}) {
        out[config] = 0xF0;   // mode "not_indicated", bucketing disabled
        out[config + 2] = 8;  // output bed: LFE
    }
    return out;
}

}  // namespace vmet_test
