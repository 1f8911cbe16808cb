#ifndef SPHYR_WAVE_WAV_SAMPLES_H
#define SPHYR_WAVE_WAV_SAMPLES_H

/* The per-sample rules between file samples and memory samples: every batch
 * loop and every vector kernel gives exactly what these give one sample at a
 * time. */

#include "wav_bytes.h"

#include <float.h>
#include <math.h>
#include <stdint.h>

/* Drops the low n bits with round half to even; the target maximum is never
 * rounded up. */
static inline int32_t narrow(int32_t v, unsigned n, int32_t max) {
    /* Adding half - 1 plus the kept part's low bit carries exactly when the
     * dropped part rounds up; a carry past the maximum is taken back. */
    int64_t k = ((int64_t)v + ((1 << (n - 1)) - 1) + ((v >> n) & 1)) >> n;
    return k > max ? max : (int32_t)k;
}

/* Round half away from zero, then saturate; NaN gives 0. */
static inline int32_t scale_float(float v, float scale, float upper, int32_t low, int32_t high) {
    if (v != v) return 0;
    float y = v * scale;
    /* Half away from zero; -0.0 gives -0.5, which truncates to 0 all the same. */
    y += copysignf(0.5f, y);
    if (y <= -scale) return low;
    if (y >= upper) return high;
    return (int32_t)y;
}

static inline int32_t scale_double(double v, double scale, int32_t low, int32_t high) {
    if (v != v) return 0;
    double y = v * scale;
    y += copysign(0.5, y);
    if (y <= -scale) return low;
    if (y >= scale - 1) return high;
    return (int32_t)y;
}

static inline float nearest_float(double v) {
    if (v != v) return 0.0f;
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return (float)v;
}

static inline int32_t s8_of(const uint8_t* p) {
    return (int32_t)p[0] - 128;
}
static inline int32_t s16_of(const uint8_t* p) {
    return (int32_t)((uint32_t)p[0] << 16 | (uint32_t)p[1] << 24) >> 16;
}
/* The 24-bit sample times 2^8. */
static inline int32_t s24_high(const uint8_t* p) {
    return (int32_t)((uint32_t)p[0] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 24);
}
static inline int32_t s32_of(const uint8_t* p) {
    return (int32_t)wav_get_u32(p);
}

static inline void put8(uint8_t* p, int32_t v) {
    p[0] = (uint8_t)((uint32_t)v ^ 0x80u);
}
static inline void put16(uint8_t* p, int32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)((uint32_t)v >> 8);
}
static inline void put24(uint8_t* p, int32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)((uint32_t)v >> 8);
    p[2] = (uint8_t)((uint32_t)v >> 16);
}
static inline void put32(uint8_t* p, int32_t v) {
    wav_put_u32(p, (uint32_t)v);
}

#define TWO_M15 (1.0f / 32768.0f)
#define TWO_M31 (1.0f / 2147483648.0f)
#define TWO_M15D (1.0 / 32768.0)
#define TWO_M31D (1.0 / 2147483648.0)

/* The reading rules of the two hot paths: 24-bit and 16-bit samples into
 * 32-bit integers (a 24-bit sample's is s24_high) and floats. */
static inline int32_t int32_of_s16(const uint8_t* p) {
    return s16_of(p) * 65536;
}
static inline float float_of_s16(const uint8_t* p) {
    return (float)s16_of(p) * TWO_M15;
}
static inline float float_of_s24(const uint8_t* p) {
    return (float)s24_high(p) * TWO_M31;
}

/* The writing rules of the two hot paths: 32-bit integers and floats into
 * 24-bit and 16-bit samples. */
static inline int32_t s24_of_int32(int32_t v) {
    return narrow(v, 8, 8388607);
}
static inline int32_t s24_of_float(float v) {
    return scale_float(v, 8388608.0f, 8388607.0f, -8388608, 8388607);
}
static inline int32_t s16_of_int32(int32_t v) {
    return narrow(v, 16, 32767);
}
static inline int32_t s16_of_float(float v) {
    return scale_float(v, 32768.0f, 32767.0f, -32768, 32767);
}

#endif
