/* Frame transfer between the `data` chunk and the caller's sample memory, with
 * exact, byte-order independent conversions between the file's sample format
 * and the memory format. */

#include "wav_ieee32.h"
#include "wav_internal.h"
#include "wav_kernels.h"
#include "wav_samples.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

/* Moves sample frames between the `data` chunk and the caller's arrays, converting on the way.
   Reading and writing share transfer, which picks a route by frame size: transfer_buffered
   converts batches that fit the conversion buffer, transfer_direct goes sample by sample. Both
   describe the memory side in a wav_layout_s and hand it to convert_read or convert_write, which
   pick a function by memory format; that function picks a loop by file_kind. state->position,
   counted in frames, carries over from one call to the next and advances by whole frames only. */
enum file_kind { FILE_NONE, FILE_U8, FILE_S16, FILE_S24, FILE_S32, FILE_F32 };

/* ---- batch loops -------------------------------------------------------------------------- */

/* The loops go through the batch in tiles of frames: a tile's bytes stay in
 * the cache while every channel takes its samples from them, and each
 * channel's array is written in runs. */
#define WAV_TILE_FRAMES 16
/* The last tile takes what is left, so the batch need not be a multiple of this: 300 frames are
   written in tiles of 128, 128 and 44. */
#define WAV_WRITE_TILE_FRAMES 128

/* Runs BODY for every sample of the batch of COUNT frames in BUF laid out as
 * LAYOUT says; BODY sees p, the sample's bytes in the buffer, and s, the
 * sample in memory. */
#define TILED_LOOP(LAYOUT, BUF, COUNT, T, TILE, BUFFER_CONST, MEMORY_CONST, BODY)                         \
    do {                                                                                                  \
        const wav_layout_s* const layout_ = (LAYOUT);                                                     \
        BUFFER_CONST uint8_t* const buf_ = (BUF);                                                         \
        const uint64_t count_ = (COUNT);                                                                  \
        const uint64_t align_ = layout_->block_align, stride_ = layout_->stride, first_ = layout_->first; \
        const uint32_t channels_ = layout_->channel_count, bps_ = layout_->bytes_per_sample;              \
        void* const* pointers_ = layout_->channels;                                                       \
        for (uint64_t j0_ = 0; j0_ < count_; j0_ += (TILE)) {                                             \
            const uint64_t tile_ = count_ - j0_ < (TILE) ? count_ - j0_ : (TILE);                         \
            for (uint32_t c_ = 0; c_ < channels_; ++c_) {                                                 \
                BUFFER_CONST uint8_t* p = buf_ + j0_ * align_ + (size_t)c_ * bps_;                        \
                MEMORY_CONST T* m_ = (MEMORY_CONST T*)pointers_[c_] + (first_ + j0_) * stride_;           \
                if (stride_ == 1) {                                                                       \
                    for (uint64_t j_ = 0; j_ < tile_; ++j_, p += align_) {                                \
                        MEMORY_CONST T* s = m_ + j_;                                                      \
                        BODY;                                                                             \
                    }                                                                                     \
                } else {                                                                                  \
                    for (uint64_t j_ = 0; j_ < tile_; ++j_, p += align_) {                                \
                        MEMORY_CONST T* s = m_ + j_ * stride_;                                            \
                        BODY;                                                                             \
                    }                                                                                     \
                }                                                                                         \
            }                                                                                             \
        }                                                                                                 \
    } while (0)

/* Stores EXPR, computed from the file sample at p, as each memory sample. */
#define READ_LOOP(LAYOUT, BUF, COUNT, T, EXPR) \
    TILED_LOOP(LAYOUT, BUF, COUNT, T, WAV_TILE_FRAMES, const, , *s = (T)(EXPR))
/* Runs STORE, which writes the memory sample v at p, for each sample. */
#define WRITE_LOOP(LAYOUT, BUF, COUNT, T, STORE)                        \
    TILED_LOOP(LAYOUT, BUF, COUNT, T, WAV_WRITE_TILE_FRAMES, , const, { \
        T v = *s;                                                       \
        STORE;                                                          \
    })

/* There is no shortcut through the planar kernels here, because they store 32-bit elements; int16
   memory takes the tiled loops at every stride. */
static void read_int16(enum file_kind kind, const wav_layout_s* L, const uint8_t* buf, uint64_t n) {
    switch (kind) {
        case FILE_U8:
            /* Scaled by multiplication, since C leaves a left shift of a negative int undefined.
               The lowest value, -128, lands exactly on -32768. */
            READ_LOOP(L, buf, n, int16_t, s8_of(p) * 256);
            return;
        case FILE_S16:
            READ_LOOP(L, buf, n, int16_t, s16_of(p));
            return;
        case FILE_S24:
            /* s24_high gives the sample in the top 24 bits, so >> 8 brings back its own value
               before the low 8 bits are rounded off. The limit matters at the top: 8388607 / 256
               is about 32767.996 and would round to 32768, which int16_t cannot hold. */
            READ_LOOP(L, buf, n, int16_t, narrow(s24_high(p) >> 8, 8, 32767));
            return;
        case FILE_S32:
            READ_LOOP(L, buf, n, int16_t, narrow(s32_of(p), 16, 32767));
            return;
        case FILE_F32:
            /* Full scale is 2^15 here: 0.5 becomes 16384, while 1.0 and anything above it stop at
               32767. */
            READ_LOOP(L, buf, n, int16_t, ieee32_to_int(p, 15));
            return;
        default:
            return;
    }
}

static void read_int32(enum file_kind kind, const wav_layout_s* L, const uint8_t* buf, uint64_t n) {
    /* The planar kernels index each channel's array without a stride, so they are right for stride
       1 only; other strides fall through to the loops below. Both routes follow the same
       per-sample rules, so the stride never changes the values. The last argument selects int32
       elements (0) or floats (1). */
    if (kind == FILE_S24 && L->stride == 1) {
        wav_read_s24_planar(L, buf, n, 0);
        return;
    }
    if (kind == FILE_S16 && L->stride == 1) {
        wav_read_s16_planar(L, buf, n, 0);
        return;
    }
    switch (kind) {
        case FILE_U8:
            READ_LOOP(L, buf, n, int32_t, s8_of(p) * 16777216);
            return;
        case FILE_S16:
            READ_LOOP(L, buf, n, int32_t, int32_of_s16(p));
            return;
        case FILE_S24:
            READ_LOOP(L, buf, n, int32_t, s24_high(p));
            return;
        case FILE_S32:
            READ_LOOP(L, buf, n, int32_t, s32_of(p));
            return;
        case FILE_F32:
            READ_LOOP(L, buf, n, int32_t, ieee32_to_int(p, 31));
            return;
        default:
            return;
    }
}

static void read_float(enum file_kind kind, const wav_layout_s* L, const uint8_t* buf, uint64_t n) {
    if (kind == FILE_S24 && L->stride == 1) {
        wav_read_s24_planar(L, buf, n, 1);
        return;
    }
    if (kind == FILE_S16 && L->stride == 1) {
        wav_read_s16_planar(L, buf, n, 1);
        return;
    }
    switch (kind) {
        case FILE_U8:
            /* s * 256 * 2^-15 is s / 128, which a float holds exactly: 64 gives 0.5. */
            READ_LOOP(L, buf, n, float, (float)(s8_of(p) * 256) * TWO_M15);
            return;
        case FILE_S16:
            READ_LOOP(L, buf, n, float, float_of_s16(p));
            return;
        case FILE_S24:
            READ_LOOP(L, buf, n, float, float_of_s24(p));
            return;
        case FILE_S32:
            /* A float has 24 significant bits, so the conversion to float may round. 2147483647
               becomes 2^31 and reads as exactly 1.0, although the file's sample lies just below
               full scale. */
            READ_LOOP(L, buf, n, float, (float)s32_of(p) * TWO_M31);
            return;
        case FILE_F32:
            READ_LOOP(L, buf, n, float, ieee32_to_float(p));
            return;
        default:
            return;
    }
}

/* Integer samples arrive without rounding, since a double's 53 significant bits hold 32-bit values
   whole. Float samples go through ieee32_to_float first, so infinities and NaN are replaced here
   just as they are for float memory. */
static void read_double(enum file_kind kind, const wav_layout_s* L, const uint8_t* buf, uint64_t n) {
    switch (kind) {
        case FILE_U8:
            READ_LOOP(L, buf, n, double, (double)(s8_of(p) * 256) * TWO_M15D);
            return;
        case FILE_S16:
            READ_LOOP(L, buf, n, double, (double)s16_of(p) * TWO_M15D);
            return;
        case FILE_S24:
            READ_LOOP(L, buf, n, double, (double)s24_high(p) * TWO_M31D);
            return;
        case FILE_S32:
            READ_LOOP(L, buf, n, double, (double)s32_of(p) * TWO_M31D);
            return;
        case FILE_F32:
            READ_LOOP(L, buf, n, double, (double)ieee32_to_float(p));
            return;
        default:
            return;
    }
}

static void write_int16(enum file_kind kind, const wav_layout_s* L, uint8_t* buf, uint64_t n) {
    switch (kind) {
        case FILE_U8:
            /* The limit catches the top of the range: 32767 / 256 is about 127.996, which would
               round to 128, one more than a signed 8-bit value can be. */
            WRITE_LOOP(L, buf, n, int16_t, put8(p, narrow(v, 8, 127)));
            return;
        case FILE_S16:
            WRITE_LOOP(L, buf, n, int16_t, put16(p, v));
            return;
        case FILE_S24:
            WRITE_LOOP(L, buf, n, int16_t, put24(p, v * 256));
            return;
        case FILE_S32:
            /* v is promoted to int before the product, and both ends fit in 32 bits: -32768 gives
               -2^31 and 32767 gives 2147418112. */
            WRITE_LOOP(L, buf, n, int16_t, put32(p, v * 65536));
            return;
        case FILE_F32:
            /* A 16-bit value fits the 24-bit significand, so nothing is rounded: 16384 with shift
               15 is stored as 0.5. */
            WRITE_LOOP(L, buf, n, int16_t, int_to_ieee32(p, v, 15));
            return;
        default:
            return;
    }
}

static void write_int32(enum file_kind kind, const wav_layout_s* L, uint8_t* buf, uint64_t n) {
    /* As in reading, the kernels take each channel as one unbroken run of 32-bit elements, so the
       stride must be 1. The loops below use the same s24_of_int32 and s16_of_int32 rules as the
       kernels' sample-by-sample parts; a change to one rule must keep the vector paths in step. */
    if (kind == FILE_S24 && L->stride == 1) {
        wav_write_s24_planar(L, buf, n, 0);
        return;
    }
    if (kind == FILE_S16 && L->stride == 1) {
        wav_write_s16_planar(L, buf, n, 0);
        return;
    }
    switch (kind) {
        case FILE_U8:
            WRITE_LOOP(L, buf, n, int32_t, put8(p, narrow(v, 24, 127)));
            return;
        case FILE_S16:
            WRITE_LOOP(L, buf, n, int32_t, put16(p, s16_of_int32(v)));
            return;
        case FILE_S24:
            WRITE_LOOP(L, buf, n, int32_t, put24(p, s24_of_int32(v)));
            return;
        case FILE_S32:
            WRITE_LOOP(L, buf, n, int32_t, put32(p, v));
            return;
        case FILE_F32:
            WRITE_LOOP(L, buf, n, int32_t, int_to_ieee32(p, v, 31));
            return;
        default:
            return;
    }
}

static void write_float(enum file_kind kind, const wav_layout_s* L, uint8_t* buf, uint64_t n) {
    if (kind == FILE_S24 && L->stride == 1) {
        wav_write_s24_planar(L, buf, n, 1);
        return;
    }
    if (kind == FILE_S16 && L->stride == 1) {
        wav_write_s16_planar(L, buf, n, 1);
        return;
    }
    switch (kind) {
        case FILE_U8:
            WRITE_LOOP(L, buf, n, float, put8(p, scale_float(v, 128.0f, 127.0f, -128, 127)));
            return;
        case FILE_S16:
            WRITE_LOOP(L, buf, n, float, put16(p, s16_of_float(v)));
            return;
        case FILE_S24:
            WRITE_LOOP(L, buf, n, float, put24(p, s24_of_float(v)));
            return;
        case FILE_S32:
            /* 2147483647 has no float of its own and would become 2^31, so the float limit is
               written as 2147483648.0f and the exact integer limits are passed beside it. */
            WRITE_LOOP(L, buf, n, float,
                       put32(p, scale_float(v, 2147483648.0f, 2147483648.0f, INT32_MIN, INT32_MAX)));
            return;
        case FILE_F32:
            WRITE_LOOP(L, buf, n, float, float_to_ieee32(p, v));
            return;
        default:
            return;
    }
}

/* Integer targets are scaled in double precision straight from v. Going through float first would
   round twice and lose the low bits of 32-bit samples. */
static void write_double(enum file_kind kind, const wav_layout_s* L, uint8_t* buf, uint64_t n) {
    switch (kind) {
        case FILE_U8:
            WRITE_LOOP(L, buf, n, double, put8(p, scale_double(v, 128.0, -128, 127)));
            return;
        case FILE_S16:
            WRITE_LOOP(L, buf, n, double, put16(p, scale_double(v, 32768.0, -32768, 32767)));
            return;
        case FILE_S24:
            WRITE_LOOP(L, buf, n, double, put24(p, scale_double(v, 8388608.0, -8388608, 8388607)));
            return;
        case FILE_S32:
            WRITE_LOOP(L, buf, n, double, put32(p, scale_double(v, 2147483648.0, INT32_MIN, INT32_MAX)));
            return;
        case FILE_F32:
            /* v is brought to single precision first; float_to_ieee32 then applies its own rules
               for NaN, the finite range and magnitudes below the smallest normal. */
            WRITE_LOOP(L, buf, n, double, float_to_ieee32(p, nearest_float(v)));
            return;
        default:
            return;
    }
}

static void convert_read(uint32_t memory, enum file_kind kind, const wav_layout_s* L, const uint8_t* buf,
                         uint64_t n) {
    /* Both int32 codes share one element type and one function. An unknown code leaves the
       caller's memory as it was; transfer rejects such codes with memory_supported before any
       batch gets here. */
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

static void convert_write(uint32_t memory, enum file_kind kind, const wav_layout_s* L, uint8_t* buf, uint64_t n) {
    /* This must accept the same codes as convert_read and memory_supported. A code that passed the
       check but had no case here would send the buffer to the file without filling it. */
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
    /* Only 4-byte floats have a conversion. A float format of 8 bytes per sample gives FILE_NONE,
       and transfer then moves no frames. */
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
    /* A range test, which relies on the memory codes being ordered with int16 lowest and double
       highest. A new code inside the range also needs a case in convert_read and convert_write. */
    return memory >= WAV_MEM_INT16 && memory <= WAV_MEM_DOUBLE;
}

/* One sample at a time through the `data` chunk, for frames larger than the
 * conversion buffer. */
static int32_t transfer_direct(wav_state_s* state, const wav_frames_s* frames, enum file_kind kind, uint64_t count,
                               uint64_t offset, int writing, uint64_t* moved) {
    const wav_format_s* f = &state->format;
    wav_chunk_io_s* io = &state->data_io;
    /* Four bytes are enough, because file_kind_of yields a usable kind only for samples of 1 to 4
       bytes. */
    uint8_t sample[4];
    for (uint64_t j = 0; j < count; ++j) {
        for (uint32_t c = 0; c < f->channels; ++c) {
            /* A layout of one channel and one frame: it points at entry c of the channel array,
               and first = j selects the frame in memory. The block align equals the sample size,
               as the buffer holds a single sample. */
            wav_layout_s one = {&frames->channels[c], 1, frames->stride, j, f->bytes_per_sample, f->bytes_per_sample};
            uint64_t n = 0;
            /* Checked before each sample, so that the addition below cannot wrap and send the
               transfer back to the start of the chunk. */
            if (offset > UINT64_MAX - f->bytes_per_sample) return -1;
            if (writing) {
                convert_write(frames->format, kind, &one, sample, 1);
                if (io->write_at(io->chunk, offset, sample, f->bytes_per_sample, &n) != 0) return -1;
            } else {
                if (io->read_at(io->chunk, offset, sample, f->bytes_per_sample, &n) != 0) return -1;
                /* Converted only when the sample came in whole, so the caller's memory never
                   receives leftover bytes of the previous sample. */
                if (n == f->bytes_per_sample) convert_read(frames->format, kind, &one, sample, 1);
            }
            if (n != f->bytes_per_sample) return -1;
            offset += f->bytes_per_sample;
        }
        /* Counted once all channels are through. When a call fails in the middle of a frame, the
           frames before it still count and the partial one does not. */
        ++*moved;
    }
    return 0;
}

static int32_t transfer_buffered(wav_state_s* state, const wav_frames_s* frames, enum file_kind kind, uint64_t count,
                                 uint64_t offset, uint8_t* buf, int writing, uint64_t* moved) {
    const wav_format_s* f = &state->format;
    wav_chunk_io_s* io = &state->data_io;
    uint64_t align = (uint64_t)f->channels * f->bytes_per_sample;
    /* At least 1, because transfer sends frames larger than the buffer to transfer_direct; with 0
       the loop below would never advance. For 6 channels of 3 bytes and a 4096-byte buffer, align
       is 18 and a batch holds 227 frames. */
    uint64_t per_batch = f->buffer_size / align;
    wav_layout_s L = {frames->channels, f->channels, frames->stride, 0, f->bytes_per_sample, align};
    while (*moved < count) {
        uint64_t want = count - *moved < per_batch ? count - *moved : per_batch;
        uint64_t bytes = want * align;
        uint64_t got = 0;
        /* Each batch starts at the beginning of buf, while the memory side continues after the
           frames already moved. */
        L.first = *moved;
        if (writing) {
            convert_write(frames->format, kind, &L, buf, want);
            if (io->write_at(io->chunk, offset, buf, bytes, &got) != 0) return -1;
        } else {
            if (io->read_at(io->chunk, offset, buf, bytes, &got) != 0) return -1;
            /* Only whole frames are converted: 250 bytes of 4-byte frames give 62 frames, and the
               last 2 bytes are ignored. */
            convert_read(frames->format, kind, &L, buf, got / align);
        }
        *moved += got / align;
        offset += got;
        /* A short batch ends the transfer without an error, for example at the end of the data or
           at the size limit of the file. The result stays 0, so the caller learns of it from the
           frame count. */
        if (got / align < want) break;
    }
    return 0;
}

static int32_t transfer(wav_state_s* state, const wav_frames_s* frames, uint64_t count, void* buffer, uint64_t* done,
                        int writing) {
    const wav_format_s* f = &state->format;
    /* More channel arrays than the file has channels are accepted and the extra ones stay
       untouched; fewer would leave file channels without memory. */
    if (frames->channel_count < f->channels) return -1;
    /* This comes before the count is looked at, so writing 0 frames still leaves the file with a
       `data` chunk header. */
    if (!state->data.state && wav_write_chunk_header(state, WAV_ID_DATA, &state->data) != 0) return -1;

    uint64_t moved = 0;
    int32_t result = 0;
    uint64_t align = (uint64_t)f->channels * f->bytes_per_sample;
    enum file_kind kind = file_kind_of(f);
    /* When one of these fails, the call returns 0 with nothing moved. The first test also protects
       the divisions by align below and in transfer_buffered. */
    if (align != 0 && kind != FILE_NONE && memory_supported(frames->format) && count != 0) {
        /* Keeps align * position within 64 bits. With 4-byte frames, position 2^62 would give 2^64
           and wrap to offset 0. */
        if (state->position > UINT64_MAX / align) {
            result = -1;
        } else if (align > f->buffer_size) {
            result = transfer_direct(state, frames, kind, count, align * state->position, writing, &moved);
        } else {
            uint8_t small[WAV_SMALL_BUFFER];
            /* Follows the same threshold as wav_alloc_buffer, which allocates nothing for small
               sizes. The buffer argument is ignored then and may be NULL; above the threshold a
               NULL buffer makes the call fail. */
            uint8_t* buf = f->buffer_size <= WAV_SMALL_BUFFER ? small : (uint8_t*)buffer;
            if (!buf)
                result = -1;
            else
                result = transfer_buffered(state, frames, kind, count, align * state->position, buf, writing, &moved);
        }
    }
    *done += moved;
    /* Also done after a failure, so the next call resumes behind the last whole frame. *done is
       added to rather than set, so it must hold a valid count before the call. */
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

/* The frame is stored unchecked; a position whose byte offset would overflow is refused by the
   next transfer. */
void wav_set_position(wav_state_s* state, uint64_t frame) {
    state->position = frame;
}

/* Returns 1 with *out NULL when the size needs no allocation, so success has to be judged by the
   result and not by the pointer. 0 means that the memory could not be had. */
int32_t wav_alloc_buffer(void** out, uint64_t size) {
    *out = NULL;
    if (size <= WAV_SMALL_BUFFER) return 1;
    /* Matters where size_t is narrower than 64 bits: the cast below would cut the size and
       allocate too little. */
    if (size > SIZE_MAX) return 0;
    *out = malloc((size_t)size);
    return *out ? 1 : 0;
}

/* Accepts the NULL that wav_alloc_buffer gives for small sizes, so callers can release without a
   test. */
void wav_free(void* p) {
    if (p) free(p);
}
