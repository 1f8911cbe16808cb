/* Frame transfer between the `data` chunk and the caller's sample memory, with
 * exact, byte-order independent conversions between the file's sample format
 * and the memory format. */

#include "wave/wav.h"
#include "wave/wav_bytes.h"

#include <float.h>
#include <math.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <tmmintrin.h>
#define WAV_SSSE3_KERNELS 1
#endif

enum file_kind { FILE_NONE, FILE_U8, FILE_S16, FILE_S24, FILE_S32, FILE_F32 };

/* ---- per-sample rules --------------------------------------------------------------------- */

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

/* ---- batch kernels ------------------------------------------------------------------------ */

typedef struct layout_s {
    void** channels;
    uint32_t channel_count;
    uint64_t stride;
    uint64_t first; /* frame index of the batch within the call */
    uint32_t bytes_per_sample;
    uint64_t block_align;
} layout_s;

/* The loops go through the batch in tiles of frames: a tile's bytes stay in
 * the cache while every channel takes its samples from them, and each
 * channel's array is written in runs. */
#define WAV_TILE_FRAMES 16
#define WAV_WRITE_TILE_FRAMES 128

#define TILED_LOOP(T, TILE, BUFFER_CONST, MEMORY_CONST, BODY)                                \
    {                                                                                        \
        const uint64_t align_ = L->block_align, stride_ = L->stride, first_ = L->first;      \
        const uint32_t channels_ = L->channel_count, bps_ = L->bytes_per_sample;             \
        void* const* pointers_ = L->channels;                                                \
        for (uint64_t j0 = 0; j0 < n; j0 += (TILE)) {                                        \
            const uint64_t tile = n - j0 < (TILE) ? n - j0 : (TILE);                         \
            for (uint32_t c = 0; c < channels_; ++c) {                                       \
                BUFFER_CONST uint8_t* p = buf + j0 * align_ + (size_t)c * bps_;              \
                MEMORY_CONST T* m = (MEMORY_CONST T*)pointers_[c] + (first_ + j0) * stride_; \
                if (stride_ == 1) {                                                          \
                    for (uint64_t j = 0; j < tile; ++j, p += align_) {                       \
                        MEMORY_CONST T* s = m + j;                                           \
                        BODY;                                                                \
                    }                                                                        \
                } else {                                                                     \
                    for (uint64_t j = 0; j < tile; ++j, p += align_) {                       \
                        MEMORY_CONST T* s = m + j * stride_;                                 \
                        BODY;                                                                \
                    }                                                                        \
                }                                                                            \
            }                                                                                \
        }                                                                                    \
    }                                                                                        \
    return

#define READ_LOOP(T, EXPR) TILED_LOOP(T, WAV_TILE_FRAMES, const, , *s = (T)(EXPR))
#define WRITE_LOOP(T, STORE)                        \
    TILED_LOOP(T, WAV_WRITE_TILE_FRAMES, , const, { \
        T v = *s;                                   \
        STORE;                                      \
    })

/* 24-bit samples into per-channel arrays, the hot path of multichannel
 * files: one 4-byte load per sample wherever a byte follows it in the batch. */
#define S24_WIDE(p) ((int32_t)(wav_get_u32(p) << 8))

#if defined(WAV_SSSE3_KERNELS)
/* With SSSE3, four frames of four channels at a time: one shuffle widens the
 * four 3-byte samples of a frame, a 4x4 transpose turns frames into channel
 * runs. Loads of 16 bytes are made only where 16 bytes of the batch remain;
 * the rest goes sample by sample. Returns the frames done (a multiple of 4). */
__attribute__((target("ssse3"))) static uint64_t read_s24_planar_ssse3(const layout_s* L, const uint8_t* buf,
                                                                       uint64_t n, int to_float) {
    const uint64_t align = L->block_align, first = L->first;
    const uint32_t channels = L->channel_count;
    const uint8_t* const end = buf + n * align;
    const __m128i widen = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m128 scale = _mm_set1_ps(TWO_M31);
    const uint64_t whole = n - n % 4;
    for (uint64_t j0 = 0; j0 < whole; j0 += WAV_TILE_FRAMES) {
        const uint64_t tile = whole - j0 < WAV_TILE_FRAMES ? whole - j0 : WAV_TILE_FRAMES;
        const uint8_t* row = buf + j0 * align;
        uint32_t c = 0;
        for (; c + 4 <= channels && row + (tile - 1) * align + 3 * (size_t)c + 16 <= end; c += 4) {
            /* Held in locals: the vector stores may alias anything in memory. */
            char* out[4];
            for (int k = 0; k < 4; ++k) out[k] = (char*)L->channels[c + k] + (first + j0) * 4;
            for (uint64_t j = 0; j < tile; j += 4) {
                const uint8_t* q = row + j * align + 3 * (size_t)c;
                __m128i f0 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)q), widen);
                __m128i f1 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(q + align)), widen);
                __m128i f2 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(q + 2 * align)), widen);
                __m128i f3 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(q + 3 * align)), widen);
                __m128i low01 = _mm_unpacklo_epi32(f0, f1), low23 = _mm_unpacklo_epi32(f2, f3);
                __m128i high01 = _mm_unpackhi_epi32(f0, f1), high23 = _mm_unpackhi_epi32(f2, f3);
                __m128i run[4] = {_mm_unpacklo_epi64(low01, low23), _mm_unpackhi_epi64(low01, low23),
                                  _mm_unpacklo_epi64(high01, high23), _mm_unpackhi_epi64(high01, high23)};
                for (int k = 0; k < 4; ++k) {
                    if (to_float)
                        _mm_storeu_ps((float*)(out[k] + j * 4), _mm_mul_ps(_mm_cvtepi32_ps(run[k]), scale));
                    else
                        _mm_storeu_si128((__m128i*)(out[k] + j * 4), run[k]);
                }
            }
        }
        for (; c < channels; ++c) {
            const uint8_t* p = row + 3 * (size_t)c;
            for (uint64_t j = 0; j < tile; ++j) {
                int32_t v = s24_high(p + j * align);
                if (to_float)
                    ((float*)L->channels[c])[first + j0 + j] = (float)v * TWO_M31;
                else
                    ((int32_t*)L->channels[c])[first + j0 + j] = v;
            }
        }
    }
    return whole;
}
#endif

static void read_s24_planar(const layout_s* L, const uint8_t* buf, uint64_t n, int to_float) {
    const uint64_t align = L->block_align, first = L->first;
    const uint32_t channels = L->channel_count;
    const uint8_t* const end = buf + n * align;
    for (uint64_t j0 = 0; j0 < n; j0 += WAV_TILE_FRAMES) {
        const uint64_t tile = n - j0 < WAV_TILE_FRAMES ? n - j0 : WAV_TILE_FRAMES;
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

static void read_s24_dispatch(const layout_s* L, const uint8_t* buf, uint64_t n, int to_float) {
#if defined(WAV_SSSE3_KERNELS)
    if (__builtin_cpu_supports("ssse3")) {
        uint64_t done = read_s24_planar_ssse3(L, buf, n, to_float);
        if (done == n) return;
        layout_s rest = *L;
        rest.first += done;
        read_s24_planar(&rest, buf + done * L->block_align, n - done, to_float);
        return;
    }
#endif
    read_s24_planar(L, buf, n, to_float);
}

/* Per-channel arrays into 24-bit samples: frame after frame, each sample
 * stored as 4 bytes whose last byte the next sample overwrites; only the
 * batch's very last sample is stored as 3 bytes. */
#if defined(__SSE2__)
/* scale_float for four samples: the same rounding, saturation and NaN rule. */
static inline __m128i scale_float4(__m128 v, float scale, float upper) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 y = _mm_mul_ps(v, _mm_set1_ps(scale));
    y = _mm_add_ps(y, _mm_or_ps(_mm_and_ps(y, sign), _mm_set1_ps(0.5f)));
    y = _mm_min_ps(_mm_max_ps(y, _mm_set1_ps(-scale)), _mm_set1_ps(upper));
    return _mm_and_si128(_mm_cvttps_epi32(y), _mm_castps_si128(_mm_cmpord_ps(v, v)));
}
#endif

static void write_s24_planar(const layout_s* L, uint8_t* buf, uint64_t n, int from_float) {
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
            int32_t v = from_float ? scale_float(((const float*)pointers[c])[first + j], 8388608.0f, 8388607.0f,
                                                 -8388608, 8388607)
                                   : narrow(((const int32_t*)pointers[c])[first + j], 8, 8388607);
            if (j + 1 < n || c + 1 < channels) {
                wav_put_u32(p, (uint32_t)v);
            } else {
                put24(p, v);
            }
        }
    }
}

static void read_int16(enum file_kind kind, const layout_s* L, const uint8_t* buf, uint64_t n) {
    switch (kind) {
        case FILE_U8:
            READ_LOOP(int16_t, s8_of(p) * 256);
        case FILE_S16:
            READ_LOOP(int16_t, s16_of(p));
        case FILE_S24:
            READ_LOOP(int16_t, narrow(s24_high(p) >> 8, 8, 32767));
        case FILE_S32:
            READ_LOOP(int16_t, narrow(s32_of(p), 16, 32767));
        case FILE_F32:
            READ_LOOP(int16_t, ieee32_to_int(p, 15));
        default:
            return;
    }
}

static void read_int32(enum file_kind kind, const layout_s* L, const uint8_t* buf, uint64_t n) {
    if (kind == FILE_S24 && L->stride == 1) {
        read_s24_dispatch(L, buf, n, 0);
        return;
    }
    switch (kind) {
        case FILE_U8:
            READ_LOOP(int32_t, s8_of(p) * 16777216);
        case FILE_S16:
            READ_LOOP(int32_t, s16_of(p) * 65536);
        case FILE_S24:
            READ_LOOP(int32_t, s24_high(p));
        case FILE_S32:
            READ_LOOP(int32_t, s32_of(p));
        case FILE_F32:
            READ_LOOP(int32_t, ieee32_to_int(p, 31));
        default:
            return;
    }
}

static void read_float(enum file_kind kind, const layout_s* L, const uint8_t* buf, uint64_t n) {
    if (kind == FILE_S24 && L->stride == 1) {
        read_s24_dispatch(L, buf, n, 1);
        return;
    }
    switch (kind) {
        case FILE_U8:
            READ_LOOP(float, (float)(s8_of(p) * 256) * TWO_M15);
        case FILE_S16:
            READ_LOOP(float, (float)s16_of(p) * TWO_M15);
        case FILE_S24:
            READ_LOOP(float, (float)s24_high(p) * TWO_M31);
        case FILE_S32:
            READ_LOOP(float, (float)s32_of(p) * TWO_M31);
        case FILE_F32:
            READ_LOOP(float, ieee32_to_float(p));
        default:
            return;
    }
}

static void read_double(enum file_kind kind, const layout_s* L, const uint8_t* buf, uint64_t n) {
    switch (kind) {
        case FILE_U8:
            READ_LOOP(double, (double)(s8_of(p) * 256) * TWO_M15D);
        case FILE_S16:
            READ_LOOP(double, (double)s16_of(p) * TWO_M15D);
        case FILE_S24:
            READ_LOOP(double, (double)s24_high(p) * TWO_M31D);
        case FILE_S32:
            READ_LOOP(double, (double)s32_of(p) * TWO_M31D);
        case FILE_F32:
            READ_LOOP(double, (double)ieee32_to_float(p));
        default:
            return;
    }
}

static void write_int16(enum file_kind kind, const layout_s* L, uint8_t* buf, uint64_t n) {
    switch (kind) {
        case FILE_U8:
            WRITE_LOOP(int16_t, put8(p, narrow(v, 8, 127)));
        case FILE_S16:
            WRITE_LOOP(int16_t, put16(p, v));
        case FILE_S24:
            WRITE_LOOP(int16_t, put24(p, v * 256));
        case FILE_S32:
            WRITE_LOOP(int16_t, put32(p, v * 65536));
        case FILE_F32:
            WRITE_LOOP(int16_t, int_to_ieee32(p, v, 15));
        default:
            return;
    }
}

static void write_int32(enum file_kind kind, const layout_s* L, uint8_t* buf, uint64_t n) {
    if (kind == FILE_S24 && L->stride == 1) {
        write_s24_planar(L, buf, n, 0);
        return;
    }
    switch (kind) {
        case FILE_U8:
            WRITE_LOOP(int32_t, put8(p, narrow(v, 24, 127)));
        case FILE_S16:
            WRITE_LOOP(int32_t, put16(p, narrow(v, 16, 32767)));
        case FILE_S24:
            WRITE_LOOP(int32_t, put24(p, narrow(v, 8, 8388607)));
        case FILE_S32:
            WRITE_LOOP(int32_t, put32(p, v));
        case FILE_F32:
            WRITE_LOOP(int32_t, int_to_ieee32(p, v, 31));
        default:
            return;
    }
}

static void write_float(enum file_kind kind, const layout_s* L, uint8_t* buf, uint64_t n) {
    if (kind == FILE_S24 && L->stride == 1) {
        write_s24_planar(L, buf, n, 1);
        return;
    }
    switch (kind) {
        case FILE_U8:
            WRITE_LOOP(float, put8(p, scale_float(v, 128.0f, 127.0f, -128, 127)));
        case FILE_S16:
            WRITE_LOOP(float, put16(p, scale_float(v, 32768.0f, 32767.0f, -32768, 32767)));
        case FILE_S24:
            WRITE_LOOP(float, put24(p, scale_float(v, 8388608.0f, 8388607.0f, -8388608, 8388607)));
        case FILE_S32:
            WRITE_LOOP(float, put32(p, scale_float(v, 2147483648.0f, 2147483648.0f, INT32_MIN, INT32_MAX)));
        case FILE_F32:
            WRITE_LOOP(float, float_to_ieee32(p, v));
        default:
            return;
    }
}

static void write_double(enum file_kind kind, const layout_s* L, uint8_t* buf, uint64_t n) {
    switch (kind) {
        case FILE_U8:
            WRITE_LOOP(double, put8(p, scale_double(v, 128.0, -128, 127)));
        case FILE_S16:
            WRITE_LOOP(double, put16(p, scale_double(v, 32768.0, -32768, 32767)));
        case FILE_S24:
            WRITE_LOOP(double, put24(p, scale_double(v, 8388608.0, -8388608, 8388607)));
        case FILE_S32:
            WRITE_LOOP(double, put32(p, scale_double(v, 2147483648.0, INT32_MIN, INT32_MAX)));
        case FILE_F32:
            WRITE_LOOP(double, float_to_ieee32(p, nearest_float(v)));
        default:
            return;
    }
}

static void convert_read(uint32_t memory, enum file_kind kind, const layout_s* L, const uint8_t* buf, uint64_t n) {
    switch (memory) {
        case WAV_MEM_INT16:
            read_int16(kind, L, buf, n);
            break;
        case WAV_MEM_INT32:
        case WAV_MEM_INT32_ALT:
            read_int32(kind, L, buf, n);
            break;
        case WAV_MEM_FLOAT:
            read_float(kind, L, buf, n);
            break;
        case WAV_MEM_DOUBLE:
            read_double(kind, L, buf, n);
            break;
        default:
            break;
    }
}

static void convert_write(uint32_t memory, enum file_kind kind, const layout_s* L, uint8_t* buf, uint64_t n) {
    switch (memory) {
        case WAV_MEM_INT16:
            write_int16(kind, L, buf, n);
            break;
        case WAV_MEM_INT32:
        case WAV_MEM_INT32_ALT:
            write_int32(kind, L, buf, n);
            break;
        case WAV_MEM_FLOAT:
            write_float(kind, L, buf, n);
            break;
        case WAV_MEM_DOUBLE:
            write_double(kind, L, buf, n);
            break;
        default:
            break;
    }
}

/* ---- transfers ---------------------------------------------------------------------------- */

static enum file_kind file_kind_of(const wav_format_s* f) {
    if (f->is_float) return f->bytes_per_sample == 4 ? FILE_F32 : FILE_NONE;
    switch (f->bytes_per_sample) {
        case 1:
            return FILE_U8;
        case 2:
            return FILE_S16;
        case 3:
            return FILE_S24;
        case 4:
            return FILE_S32;
        default:
            return FILE_NONE;
    }
}

static int memory_supported(uint32_t memory) {
    return memory >= WAV_MEM_INT16 && memory <= WAV_MEM_DOUBLE;
}

/* One sample at a time through the `data` chunk, for frames larger than the
 * conversion buffer. */
static int32_t transfer_direct(wav_state_s* state, const wav_frames_s* frames, enum file_kind kind, uint64_t count,
                               uint64_t offset, int writing, uint64_t* moved) {
    const wav_format_s* f = &state->format;
    wav_chunk_io_s* io = &state->data_io;
    uint8_t sample[4];
    for (uint64_t j = 0; j < count; ++j) {
        for (uint32_t c = 0; c < f->channels; ++c) {
            layout_s one = {&frames->channels[c], 1, frames->stride, j, f->bytes_per_sample, f->bytes_per_sample};
            uint64_t n = 0;
            if (offset > UINT64_MAX - f->bytes_per_sample) return -1;
            if (writing) {
                convert_write(frames->format, kind, &one, sample, 1);
                if (io->write_at(io->chunk, offset, sample, f->bytes_per_sample, &n) != 0) return -1;
            } else {
                if (io->read_at(io->chunk, offset, sample, f->bytes_per_sample, &n) != 0) return -1;
                if (n == f->bytes_per_sample) convert_read(frames->format, kind, &one, sample, 1);
            }
            if (n != f->bytes_per_sample) return -1;
            offset += f->bytes_per_sample;
        }
        ++*moved;
    }
    return 0;
}

static int32_t transfer_buffered(wav_state_s* state, const wav_frames_s* frames, enum file_kind kind, uint64_t count,
                                 uint64_t offset, uint8_t* buf, int writing, uint64_t* moved) {
    const wav_format_s* f = &state->format;
    wav_chunk_io_s* io = &state->data_io;
    uint64_t align = (uint64_t)f->channels * f->bytes_per_sample;
    uint64_t per_batch = f->buffer_size / align;
    layout_s L = {frames->channels, f->channels, frames->stride, 0, f->bytes_per_sample, align};
    while (*moved < count) {
        uint64_t want = count - *moved < per_batch ? count - *moved : per_batch;
        uint64_t bytes = want * align;
        uint64_t got = 0;
        L.first = *moved;
        if (writing) {
            convert_write(frames->format, kind, &L, buf, want);
            if (io->write_at(io->chunk, offset, buf, bytes, &got) != 0) return -1;
        } else {
            if (io->read_at(io->chunk, offset, buf, bytes, &got) != 0) return -1;
            convert_read(frames->format, kind, &L, buf, got / align);
        }
        *moved += got / align;
        offset += got;
        if (got / align < want) break;
    }
    return 0;
}

static int32_t transfer(wav_state_s* state, const wav_frames_s* frames, uint64_t count, void* buffer, uint64_t* done,
                        int writing) {
    const wav_format_s* f = &state->format;
    if (frames->channel_count < f->channels) return -1;
    if (!state->data.state && wav_write_chunk_header(state, WAV_ID_DATA, &state->data) != 0) return -1;

    uint64_t moved = 0;
    int32_t result = 0;
    uint64_t align = (uint64_t)f->channels * f->bytes_per_sample;
    enum file_kind kind = file_kind_of(f);
    if (align != 0 && kind != FILE_NONE && memory_supported(frames->format) && count != 0) {
        if (state->position > UINT64_MAX / align) {
            result = -1;
        } else if (align > f->buffer_size) {
            result = transfer_direct(state, frames, kind, count, align * state->position, writing, &moved);
        } else {
            uint8_t small[WAV_SMALL_BUFFER];
            uint8_t* buf = f->buffer_size <= WAV_SMALL_BUFFER ? small : (uint8_t*)buffer;
            if (!buf)
                result = -1;
            else
                result = transfer_buffered(state, frames, kind, count, align * state->position, buf, writing, &moved);
        }
    }
    *done += moved;
    state->position += moved;
    return result;
}

int32_t wav_read_frames(wav_state_s* state, const wav_frames_s* frames, uint64_t count, void* buffer,
                        uint64_t* done) {
    return transfer(state, frames, count, buffer, done, 0);
}

int32_t wav_write_frames(wav_state_s* state, const wav_frames_s* frames, uint64_t count, void* buffer,
                         uint64_t* done) {
    return transfer(state, frames, count, buffer, done, 1);
}

void wav_set_position(wav_state_s* state, uint64_t frame) {
    state->position = frame;
}

int32_t wav_alloc_buffer(void** out, uint64_t size) {
    *out = NULL;
    if (size <= WAV_SMALL_BUFFER) return 1;
    if (size > SIZE_MAX) return 0;
    *out = malloc((size_t)size);
    return *out ? 1 : 0;
}

void wav_free(void* p) {
    if (p) free(p);
}
