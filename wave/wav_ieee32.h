#ifndef SPHYR_WAVE_WAV_IEEE32_H
#define SPHYR_WAVE_WAV_IEEE32_H

/* The samples of float files: IEEE 754 single precision in little-endian
 * bytes, whatever the machine, to and from floats and scaled integers. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* x, saturated to the finite range, with 0 for NaN and for magnitudes below the smallest normal. */
void float_to_ieee32(uint8_t out[4], float x);
/* value * 2^-shift, rounded half to even. */
void int_to_ieee32(uint8_t out[4], int32_t value, uint32_t shift);
/* The value; +-1.0 for infinities, 0.0 for NaN and subnormals. */
float ieee32_to_float(const uint8_t in[4]);
/* The value * 2^bits, rounded half to even, within -2^bits .. 2^bits - 1; 0 for NaN and subnormals. */
int32_t ieee32_to_int(const uint8_t in[4], uint32_t bits);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif
