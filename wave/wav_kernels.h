#ifndef SPHYR_WAVE_WAV_KERNELS_H
#define SPHYR_WAVE_WAV_KERNELS_H

/* The batch kernels of the hot paths: 24-bit and 16-bit files against
 * per-channel arrays (stride 1) of 32-bit integers or floats. A batch is n
 * interleaved frames in the conversion buffer and the samples first ..
 * first + n - 1 of each channel's array. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Where a batch's samples lie in the caller's memory and in the buffer. */
typedef struct wav_layout_s {
    void** channels;
    uint32_t channel_count;
    uint64_t stride;
    uint64_t first; /* frame index of the batch within the call */
    uint32_t bytes_per_sample;
    uint64_t block_align;
} wav_layout_s;

/* 1 when the processor runs the vector kernels (SSSE3), else 0. */
int wav_vector_kernels_available(void);

/* Whole batches: the vector kernel for the leading frames where the
 * processor has one, the portable loop for the rest. */
void wav_read_s24_planar(const wav_layout_s* L, const uint8_t* buf, uint64_t n, int to_float);
void wav_read_s16_planar(const wav_layout_s* L, const uint8_t* buf, uint64_t n, int to_float);
void wav_write_s24_planar(const wav_layout_s* L, uint8_t* buf, uint64_t n, int from_float);
void wav_write_s16_planar(const wav_layout_s* L, uint8_t* buf, uint64_t n, int from_float);

/* The vector kernels alone: they convert the batch's leading frames, a
 * multiple of four, and return how many (0 without SSSE3). Nothing outside
 * those frames' bytes is written. */
uint64_t wav_read_s24_vector(const wav_layout_s* L, const uint8_t* buf, uint64_t n, int to_float);
uint64_t wav_read_s16_vector(const wav_layout_s* L, const uint8_t* buf, uint64_t n, int to_float);
uint64_t wav_write_s24_vector(const wav_layout_s* L, uint8_t* buf, uint64_t n, int from_float);
uint64_t wav_write_s16_vector(const wav_layout_s* L, uint8_t* buf, uint64_t n, int from_float);

/* The portable loops alone, for any frame count. */
void wav_read_s24_portable(const wav_layout_s* L, const uint8_t* buf, uint64_t n, int to_float);
void wav_read_s16_portable(const wav_layout_s* L, const uint8_t* buf, uint64_t n, int to_float);
void wav_write_s24_portable(const wav_layout_s* L, uint8_t* buf, uint64_t n, int from_float);
void wav_write_s16_portable(const wav_layout_s* L, uint8_t* buf, uint64_t n, int from_float);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif
