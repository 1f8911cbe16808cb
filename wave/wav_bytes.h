/*
 * Loads and stores 16-, 32- and 64-bit little-endian values at addresses of any alignment; the
 * 64-bit helpers work through the 32-bit ones.
 */
#ifndef SPHYR_WAVE_WAV_BYTES_H
#define SPHYR_WAVE_WAV_BYTES_H

/* Little-endian numbers in byte arrays, whatever the machine's byte order. */

#include <stdint.h>
#include <string.h>

static inline uint16_t wav_get_u16(const uint8_t* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

static inline uint32_t wav_get_u32(const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t v;
    /* Copied rather than read through a cast pointer, because p may be unaligned. */
    memcpy(&v, p, 4);
    return v;
#else
    /* Each byte is widened first: a promoted int shifted left by 24 would overflow for bytes from
       0x80 up. */
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
#endif
}

static inline uint64_t wav_get_u64(const uint8_t* p) {
    return (uint64_t)wav_get_u32(p) | (uint64_t)wav_get_u32(p + 4) << 32;
}

static inline void wav_put_u16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static inline void wav_put_u32(uint8_t* p, uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    memcpy(p, &v, 4);
#else
    wav_put_u16(p, v);
    wav_put_u16(p + 2, v >> 16);
#endif
}

static inline void wav_put_u64(uint8_t* p, uint64_t v) {
    wav_put_u32(p, (uint32_t)v);
    wav_put_u32(p + 4, (uint32_t)(v >> 32));
}

#endif
