/* The batch kernels of multichannel files: 24-bit and 16-bit samples against
 * per-channel arrays of 32-bit integers and floats, reading and writing side
 * by side. With SSSE3 they go in groups of four channels (eight when reading
 * 16-bit files) by four frames; a transpose turns channel runs into frames
 * and back. Every kernel gives
 * exactly the bytes and samples of the per-sample rules. */

#include "wav_kernels.h"
#include "wav_samples.h"

#include <stddef.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <tmmintrin.h>
#define WAV_SSSE3_KERNELS 1
#endif

/* Frames per tile: a tile's bytes stay in the cache while every group of
 * channels takes or leaves its samples there. Writing takes longer runs of
 * each channel's array, which the prefetcher follows better. */
#define READ_TILE_FRAMES 16
#define WRITE_TILE_FRAMES 64

int wav_vector_kernels_available(void) {
#if defined(WAV_SSSE3_KERNELS)
    return __builtin_cpu_supports("ssse3") ? 1 : 0;
#else
    return 0;
#endif
}

#if defined(__SSE2__)
/* Rows of four 32-bit lanes become columns. */
static inline void transpose4(__m128i r[4]) {
    __m128i low01 = _mm_unpacklo_epi32(r[0], r[1]), low23 = _mm_unpacklo_epi32(r[2], r[3]);
    __m128i high01 = _mm_unpackhi_epi32(r[0], r[1]), high23 = _mm_unpackhi_epi32(r[2], r[3]);
    r[0] = _mm_unpacklo_epi64(low01, low23);
    r[1] = _mm_unpackhi_epi64(low01, low23);
    r[2] = _mm_unpacklo_epi64(high01, high23);
    r[3] = _mm_unpackhi_epi64(high01, high23);
}

/* scale_float for four samples with one exception: a NaN gives 0x80000000,
 * whose low 24 bits are 0 (a NaN passes through both limits; the maximum and
 * minimum return their second operand when one is a NaN). */
static inline __m128i scale_float4_nan_high(__m128 v, float scale, float upper) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 y = _mm_mul_ps(v, _mm_set1_ps(scale));
    y = _mm_add_ps(y, _mm_or_ps(_mm_and_ps(y, sign), _mm_set1_ps(0.5f)));
    y = _mm_min_ps(_mm_set1_ps(upper), _mm_max_ps(_mm_set1_ps(-scale), y));
    return _mm_cvttps_epi32(y);
}

/* scale_float for four samples: the same rounding, saturation and NaN rule. */
static inline __m128i scale_float4(__m128 v, float scale, float upper) {
    return _mm_and_si128(scale_float4_nan_high(v, scale, upper), _mm_castps_si128(_mm_cmpord_ps(v, v)));
}

/* narrow for four samples, dropping n bits: the kept part plus the carry of
 * the dropped part, computed apart so that nothing overflows; the one value
 * past the maximum (2^(31 - n)) is taken back by one. */
static inline __m128i narrow4(__m128i v, int n) {
    const __m128i one = _mm_set1_epi32(1);
    __m128i kept = _mm_srai_epi32(v, n);
    __m128i dropped = _mm_and_si128(v, _mm_set1_epi32((1 << n) - 1));
    __m128i rounded =
        _mm_add_epi32(_mm_add_epi32(dropped, _mm_set1_epi32((1 << (n - 1)) - 1)), _mm_and_si128(kept, one));
    kept = _mm_add_epi32(kept, _mm_srli_epi32(rounded, n));
    return _mm_add_epi32(kept, _mm_cmpeq_epi32(kept, _mm_set1_epi32(1 << (31 - n))));
}
#endif

#if defined(WAV_SSSE3_KERNELS)
/* Stores four samples of one channel's run, given as the sample in the high
 * bits of each 32-bit lane (24-bit samples times 2^8, 16-bit ones times
 * 2^16): as they are, or as floats. The float is the rule's exactly: the
 * integer converts without rounding and the power-of-two scaling is exact,
 * so (s * 2^16) * 2^-31 is s * 2^-15. */
__attribute__((target("ssse3"), always_inline)) static inline void store_run4(char* at, __m128i high, int to_float) {
    if (to_float)
        _mm_storeu_ps((float*)at, _mm_mul_ps(_mm_cvtepi32_ps(high), _mm_set1_ps(TWO_M31)));
    else
        _mm_storeu_si128((__m128i*)at, high);
}
#endif

/* The per-sample reading rule of 24-bit or 16-bit files (BYTES 3 or 2) for
 * the channels from c on, over a tile of frames that starts at frame (within
 * the batch) and whose first frame is at row. */
static inline void read_rest_by_rule(const wav_layout_s* L, const uint8_t* row, uint64_t frame, uint64_t tile,
                                     uint32_t c, int bytes, int to_float) {
    const uint64_t align = L->block_align;
    for (; c < L->channel_count; ++c) {
        const uint8_t* p = row + (size_t)bytes * c;
        float* f = (float*)L->channels[c] + L->first + frame;
        int32_t* i = (int32_t*)L->channels[c] + L->first + frame;
        for (uint64_t j = 0; j < tile; ++j, p += align) {
            if (to_float)
                f[j] = bytes == 3 ? float_of_s24(p) : float_of_s16(p);
            else
                i[j] = bytes == 3 ? s24_high(p) : int32_of_s16(p);
        }
    }
}

/* ---- 24-bit files into per-channel arrays ------------------------------------------------- */

/* One 4-byte load per sample wherever a byte follows it in the batch. */
#define S24_WIDE(p) ((int32_t)(wav_get_u32(p) << 8))

#if defined(WAV_SSSE3_KERNELS)
/* One shuffle widens the four 3-byte samples of a frame, the transpose turns
 * frames into channel runs. Loads of 16 bytes are made only where 16 bytes of
 * the batch remain; the rest goes sample by sample. */
__attribute__((target("ssse3"))) static uint64_t read_s24_ssse3(const wav_layout_s* L, const uint8_t* buf, uint64_t n,
                                                                int to_float) {
    const uint64_t align = L->block_align, first = L->first;
    const uint32_t channels = L->channel_count;
    const uint8_t* const end = buf + n * align;
    const __m128i widen = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const uint64_t whole = n - n % 4;
    for (uint64_t j0 = 0; j0 < whole; j0 += READ_TILE_FRAMES) {
        const uint64_t tile = whole - j0 < READ_TILE_FRAMES ? whole - j0 : READ_TILE_FRAMES;
        const uint8_t* row = buf + j0 * align;
        uint32_t c = 0;
        for (; c + 4 <= channels && row + (tile - 1) * align + 3 * (size_t)c + 16 <= end; c += 4) {
            /* Held in locals: the vector stores may alias anything in memory. */
            char* out[4];
            for (int k = 0; k < 4; ++k) out[k] = (char*)L->channels[c + k] + (first + j0) * 4;
            for (uint64_t j = 0; j < tile; j += 4) {
                const uint8_t* q = row + j * align + 3 * (size_t)c;
                __m128i run[4];
                for (int k = 0; k < 4; ++k)
                    run[k] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(q + k * align)), widen);
                transpose4(run);
                for (int k = 0; k < 4; ++k) store_run4(out[k] + j * 4, run[k], to_float);
            }
        }
        read_rest_by_rule(L, row, j0, tile, c, 3, to_float);
    }
    return whole;
}
#endif

uint64_t wav_read_s24_vector(const wav_layout_s* L, const uint8_t* buf, uint64_t n, int to_float) {
#if defined(WAV_SSSE3_KERNELS)
    if (wav_vector_kernels_available()) return read_s24_ssse3(L, buf, n, to_float);
#endif
    return 0;
}

void wav_read_s24_portable(const wav_layout_s* L, const uint8_t* buf, uint64_t n, int to_float) {
    const uint64_t align = L->block_align, first = L->first;
    const uint32_t channels = L->channel_count;
    const uint8_t* const end = buf + n * align;
    for (uint64_t j0 = 0; j0 < n; j0 += READ_TILE_FRAMES) {
        const uint64_t tile = n - j0 < READ_TILE_FRAMES ? n - j0 : READ_TILE_FRAMES;
        const uint8_t* row = buf + j0 * align;
        for (uint32_t c = 0; c < channels; ++c) {
            const uint8_t* p = row + (size_t)c * 3;
            /* The batch's very last sample has no byte after it. */
            const uint64_t wide = p + (tile - 1) * align + 4 <= end ? tile : tile - 1;
            uint64_t j = 0;
            if (to_float) {
                float* d = (float*)L->channels[c] + first + j0;
                for (; j + 4 <= wide; j += 4) {
                    const uint8_t* q = p + j * align;
#if defined(__SSE2__)
                    __m128i v = _mm_set_epi32(S24_WIDE(q + 3 * align), S24_WIDE(q + 2 * align), S24_WIDE(q + align),
                                              S24_WIDE(q));
                    _mm_storeu_ps(d + j, _mm_mul_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(TWO_M31)));
#else
                    float a = (float)S24_WIDE(q), b = (float)S24_WIDE(q + align);
                    float e = (float)S24_WIDE(q + 2 * align), f = (float)S24_WIDE(q + 3 * align);
                    d[j] = a * TWO_M31;
                    d[j + 1] = b * TWO_M31;
                    d[j + 2] = e * TWO_M31;
                    d[j + 3] = f * TWO_M31;
#endif
                }
                for (; j < wide; ++j) d[j] = (float)S24_WIDE(p + j * align) * TWO_M31;
                for (; j < tile; ++j) d[j] = (float)s24_high(p + j * align) * TWO_M31;
            } else {
                int32_t* d = (int32_t*)L->channels[c] + first + j0;
                for (; j + 4 <= wide; j += 4) {
                    const uint8_t* q = p + j * align;
#if defined(__SSE2__)
                    _mm_storeu_si128((__m128i*)(d + j),
                                     _mm_set_epi32(S24_WIDE(q + 3 * align), S24_WIDE(q + 2 * align),
                                                   S24_WIDE(q + align), S24_WIDE(q)));
#else
                    int32_t a = S24_WIDE(q), b = S24_WIDE(q + align);
                    int32_t e = S24_WIDE(q + 2 * align), f = S24_WIDE(q + 3 * align);
                    d[j] = a;
                    d[j + 1] = b;
                    d[j + 2] = e;
                    d[j + 3] = f;
#endif
                }
                for (; j < wide; ++j) d[j] = S24_WIDE(p + j * align);
                for (; j < tile; ++j) d[j] = s24_high(p + j * align);
            }
        }
    }
}

/* The frames a vector kernel did not take, for the portable loop. */
static wav_layout_s after_frames(const wav_layout_s* L, uint64_t done) {
    wav_layout_s rest = *L;
    rest.first += done;
    return rest;
}

void wav_read_s24_planar(const wav_layout_s* L, const uint8_t* buf, uint64_t n, int to_float) {
    uint64_t done = wav_read_s24_vector(L, buf, n, to_float);
    if (done == n) return;
    wav_layout_s rest = after_frames(L, done);
    wav_read_s24_portable(&rest, buf + done * L->block_align, n - done, to_float);
}

/* ---- 16-bit files into per-channel arrays ------------------------------------------------- */

#if defined(WAV_SSSE3_KERNELS)
/* Four frames of GROUP channels (8 or 4) from c on: four loads of 16 or 8
 * bytes, all inside their frames; interleaving the 16-bit lanes of two
 * frames and then of the two pairs gives channel runs, and interleaving a
 * run with zeros puts each sample in the high half of a 32-bit lane. */
__attribute__((target("ssse3"), always_inline)) static inline void read_s16_group(const wav_layout_s* L,
                                                                                  const uint8_t* row, uint64_t frame,
                                                                                  uint64_t tile, uint32_t c,
                                                                                  int group, int to_float) {
    const uint64_t align = L->block_align;
    const __m128i zero = _mm_setzero_si128();
    /* Held in locals: the vector stores may alias anything in memory. */
    char* out[8];
    for (int k = 0; k < group; ++k) out[k] = (char*)L->channels[c + k] + (L->first + frame) * 4;
    for (uint64_t j = 0; j < tile; j += 4) {
        const uint8_t* q = row + j * align + 2 * (size_t)c;
        __m128i f[4];
        for (int k = 0; k < 4; ++k)
            f[k] = group == 8 ? _mm_loadu_si128((const __m128i*)(q + k * align))
                              : _mm_loadl_epi64((const __m128i*)(q + k * align));
        __m128i low01 = _mm_unpacklo_epi16(f[0], f[1]), low23 = _mm_unpacklo_epi16(f[2], f[3]);
        __m128i high01 = _mm_unpackhi_epi16(f[0], f[1]), high23 = _mm_unpackhi_epi16(f[2], f[3]);
        /* Two channels' runs each: channels 0 and 1, 2 and 3, 4 and 5, 6 and 7. */
        __m128i runs[4] = {_mm_unpacklo_epi32(low01, low23), _mm_unpackhi_epi32(low01, low23),
                           _mm_unpacklo_epi32(high01, high23), _mm_unpackhi_epi32(high01, high23)};
        for (int k = 0; k < group; k += 2) {
            store_run4(out[k] + j * 4, _mm_unpacklo_epi16(zero, runs[k / 2]), to_float);
            store_run4(out[k + 1] + j * 4, _mm_unpackhi_epi16(zero, runs[k / 2]), to_float);
        }
    }
}

__attribute__((target("ssse3"))) static uint64_t read_s16_ssse3(const wav_layout_s* L, const uint8_t* buf, uint64_t n,
                                                                int to_float) {
    const uint64_t align = L->block_align;
    const uint32_t channels = L->channel_count;
    const uint64_t whole = n - n % 4;
    for (uint64_t j0 = 0; j0 < whole; j0 += READ_TILE_FRAMES) {
        const uint64_t tile = whole - j0 < READ_TILE_FRAMES ? whole - j0 : READ_TILE_FRAMES;
        const uint8_t* row = buf + j0 * align;
        uint32_t c = 0;
        for (; c + 8 <= channels; c += 8) read_s16_group(L, row, j0, tile, c, 8, to_float);
        if (c + 4 <= channels) {
            read_s16_group(L, row, j0, tile, c, 4, to_float);
            c += 4;
        }
        read_rest_by_rule(L, row, j0, tile, c, 2, to_float);
    }
    return whole;
}
#endif

uint64_t wav_read_s16_vector(const wav_layout_s* L, const uint8_t* buf, uint64_t n, int to_float) {
#if defined(WAV_SSSE3_KERNELS)
    if (wav_vector_kernels_available()) return read_s16_ssse3(L, buf, n, to_float);
#endif
    return 0;
}

void wav_read_s16_portable(const wav_layout_s* L, const uint8_t* buf, uint64_t n, int to_float) {
    for (uint64_t j0 = 0; j0 < n; j0 += READ_TILE_FRAMES) {
        const uint64_t tile = n - j0 < READ_TILE_FRAMES ? n - j0 : READ_TILE_FRAMES;
        read_rest_by_rule(L, buf + j0 * L->block_align, j0, tile, 0, 2, to_float);
    }
}

void wav_read_s16_planar(const wav_layout_s* L, const uint8_t* buf, uint64_t n, int to_float) {
    uint64_t done = wav_read_s16_vector(L, buf, n, to_float);
    if (done == n) return;
    wav_layout_s rest = after_frames(L, done);
    wav_read_s16_portable(&rest, buf + done * L->block_align, n - done, to_float);
}

/* ---- per-channel arrays into 24-bit and 16-bit files -------------------------------------- */

#if defined(WAV_SSSE3_KERNELS)
/* Four samples of one channel's run as 24-bit or 16-bit values in 32-bit lanes. */
__attribute__((target("ssse3"), always_inline)) static inline __m128i converted4(const char* at, int from_float,
                                                                                 int bytes) {
    /* Only the low 24 bits of a 24-bit value are stored: a NaN needs no mask. */
    if (from_float)
        return bytes == 3 ? scale_float4_nan_high(_mm_loadu_ps((const float*)at), 8388608.0f, 8388607.0f)
                          : scale_float4(_mm_loadu_ps((const float*)at), 32768.0f, 32767.0f);
    return narrow4(_mm_loadu_si128((const __m128i*)at), bytes == 3 ? 8 : 16);
}

/* Per group of four channels and four frames: four loads of channel runs,
 * the conversion, the transpose into frames and one store per frame. A
 * 24-bit frame's 12 bytes go in one 16-byte store while the 4 bytes past
 * them stay inside the frame (a later group or the remaining channels
 * overwrite them), else in 8 and 4. */
__attribute__((target("ssse3"), always_inline)) static inline uint64_t write_ssse3(const wav_layout_s* L,
                                                                                   uint8_t* buf, uint64_t n,
                                                                                   int from_float, int bytes) {
    const uint64_t align = L->block_align, first = L->first;
    const uint32_t channels = L->channel_count;
    const __m128i pack24 = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const uint64_t whole = n - n % 4;
    for (uint64_t j0 = 0; j0 < whole; j0 += WRITE_TILE_FRAMES) {
        const uint64_t tile = whole - j0 < WRITE_TILE_FRAMES ? whole - j0 : WRITE_TILE_FRAMES;
        uint8_t* const row = buf + j0 * align;
        uint32_t c = 0;
        for (; c + 4 <= channels; c += 4) {
            /* Held in locals: the vector stores may alias anything in memory. */
            const char* in[4];
            for (int k = 0; k < 4; ++k) in[k] = (const char*)L->channels[c + k] + (first + j0) * 4;
            const int spill = (size_t)bytes * c + 16 <= align;
            uint8_t* q = row + (size_t)bytes * c;
            for (uint64_t j = 0; j < tile; j += 4, q += 4 * align) {
                __m128i run[4];
                for (int k = 0; k < 4; ++k) run[k] = converted4(in[k] + j * 4, from_float, bytes);
                if (bytes == 3) {
                    transpose4(run);
                    for (int k = 0; k < 4; ++k) {
                        __m128i frame = _mm_shuffle_epi8(run[k], pack24);
                        uint8_t* at = q + k * align;
                        if (spill) {
                            _mm_storeu_si128((__m128i*)at, frame);
                        } else {
                            _mm_storel_epi64((__m128i*)at, frame);
                            wav_put_u32(at + 8, (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(frame, 8)));
                        }
                    }
                } else {
                    /* Narrowed to 16 bits (nothing saturates: the values fit), then interleaved. */
                    __m128i runs01 = _mm_packs_epi32(run[0], run[1]), runs23 = _mm_packs_epi32(run[2], run[3]);
                    __m128i even = _mm_unpacklo_epi16(runs01, runs23), odd = _mm_unpackhi_epi16(runs01, runs23);
                    __m128i frames01 = _mm_unpacklo_epi16(even, odd), frames23 = _mm_unpackhi_epi16(even, odd);
                    _mm_storel_epi64((__m128i*)q, frames01);
                    _mm_storel_epi64((__m128i*)(q + align), _mm_srli_si128(frames01, 8));
                    _mm_storel_epi64((__m128i*)(q + 2 * align), frames23);
                    _mm_storel_epi64((__m128i*)(q + 3 * align), _mm_srli_si128(frames23, 8));
                }
            }
        }
        for (; c < channels; ++c) {
            uint8_t* p = row + (size_t)bytes * c;
            const float* f = (const float*)L->channels[c] + first + j0;
            const int32_t* i = (const int32_t*)L->channels[c] + first + j0;
            for (uint64_t j = 0; j < tile; ++j, p += align) {
                if (bytes == 3)
                    put24(p, from_float ? s24_of_float(f[j]) : s24_of_int32(i[j]));
                else
                    put16(p, from_float ? s16_of_float(f[j]) : s16_of_int32(i[j]));
            }
        }
    }
    return whole;
}

__attribute__((target("ssse3"))) static uint64_t write_s24_ssse3(const wav_layout_s* L, uint8_t* buf, uint64_t n,
                                                                 int from_float) {
    return from_float ? write_ssse3(L, buf, n, 1, 3) : write_ssse3(L, buf, n, 0, 3);
}

__attribute__((target("ssse3"))) static uint64_t write_s16_ssse3(const wav_layout_s* L, uint8_t* buf, uint64_t n,
                                                                 int from_float) {
    return from_float ? write_ssse3(L, buf, n, 1, 2) : write_ssse3(L, buf, n, 0, 2);
}
#endif

uint64_t wav_write_s24_vector(const wav_layout_s* L, uint8_t* buf, uint64_t n, int from_float) {
#if defined(WAV_SSSE3_KERNELS)
    if (wav_vector_kernels_available()) return write_s24_ssse3(L, buf, n, from_float);
#endif
    return 0;
}

uint64_t wav_write_s16_vector(const wav_layout_s* L, uint8_t* buf, uint64_t n, int from_float) {
#if defined(WAV_SSSE3_KERNELS)
    if (wav_vector_kernels_available()) return write_s16_ssse3(L, buf, n, from_float);
#endif
    return 0;
}

/* Frame after frame, each sample stored as 4 bytes whose last byte the next
 * sample overwrites; only the batch's very last sample is stored as 3 bytes. */
void wav_write_s24_portable(const wav_layout_s* L, uint8_t* buf, uint64_t n, int from_float) {
    const uint64_t align = L->block_align, first = L->first;
    const uint32_t channels = L->channel_count;
    void* const* pointers = L->channels;
    for (uint64_t j = 0; j < n; ++j) {
        uint8_t* p = buf + j * align;
        uint32_t c = 0;
#if defined(__SSE2__)
        /* Four channels at a time, short of the batch's very last sample. */
        if (from_float) {
            const uint32_t grouped = j + 1 < n ? channels : (channels > 0 ? channels - 1 : 0);
            for (; c + 4 <= grouped; c += 4, p += 12) {
                const float* const* f = (const float* const*)(pointers + c);
                __m128i v =
                    scale_float4(_mm_set_ps(f[3][first + j], f[2][first + j], f[1][first + j], f[0][first + j]),
                                 8388608.0f, 8388607.0f);
                wav_put_u32(p, (uint32_t)_mm_cvtsi128_si32(v));
                wav_put_u32(p + 3, (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(v, 4)));
                wav_put_u32(p + 6, (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
                wav_put_u32(p + 9, (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(v, 12)));
            }
        }
#endif
        for (; c < channels; ++c, p += 3) {
            int32_t v = from_float ? s24_of_float(((const float*)pointers[c])[first + j])
                                   : s24_of_int32(((const int32_t*)pointers[c])[first + j]);
            if (j + 1 < n || c + 1 < channels) {
                wav_put_u32(p, (uint32_t)v);
            } else {
                put24(p, v);
            }
        }
    }
}

void wav_write_s16_portable(const wav_layout_s* L, uint8_t* buf, uint64_t n, int from_float) {
    const uint64_t align = L->block_align, first = L->first;
    for (uint32_t c = 0; c < L->channel_count; ++c) {
        uint8_t* p = buf + (size_t)c * 2;
        const float* f = (const float*)L->channels[c] + first;
        const int32_t* i = (const int32_t*)L->channels[c] + first;
        for (uint64_t j = 0; j < n; ++j, p += align) put16(p, from_float ? s16_of_float(f[j]) : s16_of_int32(i[j]));
    }
}

void wav_write_s24_planar(const wav_layout_s* L, uint8_t* buf, uint64_t n, int from_float) {
    uint64_t done = wav_write_s24_vector(L, buf, n, from_float);
    if (done == n) return;
    wav_layout_s rest = after_frames(L, done);
    wav_write_s24_portable(&rest, buf + done * L->block_align, n - done, from_float);
}

void wav_write_s16_planar(const wav_layout_s* L, uint8_t* buf, uint64_t n, int from_float) {
    uint64_t done = wav_write_s16_vector(L, buf, n, from_float);
    if (done == n) return;
    wav_layout_s rest = after_frames(L, done);
    wav_write_s16_portable(&rest, buf + done * L->block_align, n - done, from_float);
}
