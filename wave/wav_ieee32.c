/* The portable IEEE 754 single-precision routines for float files: values
 * are built from and into little-endian bytes, never copied as raw memory of
 * another byte order. */

#include "wav_ieee32.h"

#include "wav_bytes.h"

#include <float.h>
#include <math.h>

#if FLT_MANT_DIG != 24 || FLT_MAX_EXP != 128
#error "float must be IEEE 754 single precision"
#endif

/* Converts single samples of float files to and from floats and scaled integers, each call on its
   own without shared state. The integer routines work on sign, exponent and 24-bit significand
   directly, so their rounding does not depend on the floating-point rounding mode. The argument of
   highest_bit must not be 0, for which __builtin_clz is undefined; int_to_ieee32 returns early in
   that case. */
static int highest_bit(uint32_t a) {
#if defined(__GNUC__)
    return 31 - __builtin_clz(a);
#else
    int k = 0;
    while (a >>= 1) ++k;
    return k;
#endif
}

void float_to_ieee32(uint8_t out[4], float x) {
    uint32_t bits;
    if (x != x) x = 0.0f;
    if (x > FLT_MAX)
        x = FLT_MAX;
    else if (x < -FLT_MAX)
        x = -FLT_MAX;
    if (fabsf(x) < FLT_MIN) {
        wav_put_u32(out, 0);
        return;
    }
    memcpy(&bits, &x, 4);
    wav_put_u32(out, bits);
}

void int_to_ieee32(uint8_t out[4], int32_t value, uint32_t shift) {
    if (value == 0) {
        wav_put_u32(out, 0);
        return;
    }
    /* Negating as unsigned gives INT32_MIN its magnitude 2^31, which int32_t cannot hold. */
    uint32_t a = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    int k = highest_bit(a);
    uint32_t m;
    if (k > 23) {
        unsigned drop = (unsigned)k - 23;
        uint32_t d = a & ((1u << drop) - 1);
        uint32_t half = 1u << (drop - 1);
        m = a >> drop;
        if (d > half || (d == half && (m & 1))) ++m;
        /* Rounding up can carry into a 25th bit: 2147483647 drops 7 bits and rounds to 2^24, so it
           becomes 2^23 with k = 31, which shift 31 stores as 1.0. */
        if (m == 1u << 24) {
            m = 1u << 23;
            ++k;
        }
    } else {
        m = a << (23 - k);
    }
    uint32_t bits = (value < 0 ? 0x80000000u : 0u) | (uint32_t)(k - (int)shift + 127) << 23 | (m & 0x7FFFFFu);
    wav_put_u32(out, bits);
}

float ieee32_to_float(const uint8_t in[4]) {
    uint32_t bits = wav_get_u32(in);
    uint32_t e = (bits >> 23) & 0xFF;
    if (e == 255) return (bits & 0x7FFFFF) ? 0.0f : (bits >> 31) ? -1.0f : 1.0f;
    if (e == 0) return 0.0f;
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

int32_t ieee32_to_int(const uint8_t in[4], uint32_t bits) {
    uint32_t word = wav_get_u32(in);
    uint32_t e = (word >> 23) & 0xFF;
    int negative = (int)(word >> 31);
    uint32_t m = (word & 0x7FFFFFu) | 0x800000u;
    uint32_t top = (uint32_t)((1ull << bits) - 1);
    if (e == 0) return 0;
    if (e == 255 && (word & 0x7FFFFFu)) return 0;
    if (e >= 127) return negative ? (int32_t)(-(int64_t)top - 1) : (int32_t)top;
    /* The value is m * 2^(e - 150), so s is the shift that scales m by 2^bits. For 0.5 and 15
       bits, e is 126 and s is -9, and 2^23 >> 9 gives 16384. */
    int s = (int)bits + (int)e - 150;
    uint32_t magnitude;
    if (s >= 0) {
        magnitude = m << s;
    } else if (s >= -24) {
        unsigned drop = (unsigned)-s;
        uint32_t d = m & ((1u << drop) - 1);
        uint32_t half = 1u << (drop - 1);
        magnitude = m >> drop;
        if (magnitude != top && (d > half || (d == half && (magnitude & 1)))) ++magnitude;
    } else {
        magnitude = 0;
    }
    return negative ? -(int32_t)magnitude : (int32_t)magnitude;
}
