#ifndef SPHYR_WAVE_WAV_H
#define SPHYR_WAVE_WAV_H

/* RIFF/RF64 WAVE files over the positional interface of a buffered stream:
 * header, chunk walk, chunk writing, finalisation and sample conversion, on
 * one opaque state per file that the library allocates and frees.
 * Results are 0 on success, -1 on failure, and -2 to -5 for a header without
 * "RIFF"/"RF64", "WAVE", `data` or `fmt `. */

#include "octfile.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WAV_NOT_RIFF (-2)
#define WAV_NOT_WAVE (-3)
#define WAV_NO_DATA (-4)
#define WAV_NO_FMT (-5)

/* A sentence for a result of the library's functions; one for any unknown code too. */
const char* wav_strerror(int32_t code);

/* Four-character codes as little-endian u32 values. */
#define WAV_CODE(a, b, c, d) ((uint32_t)(a) | (uint32_t)(b) << 8 | (uint32_t)(c) << 16 | (uint32_t)(d) << 24)

/* The format of a file: what a read-mode open found, or what a write-mode
 * open writes. The conversion buffer size is the caller's, never the file's. */
typedef struct wav_format_s {
    uint32_t sample_rate;
    uint32_t channels;
    uint32_t bytes_per_sample;
    uint32_t valid_bits;
    uint32_t channel_mask;
    uint32_t extensible;
    uint32_t is_float;
    uint32_t rf64_allowed;
    uint32_t buffer_size;
} wav_format_s;

/* One file's state; opaque. */
typedef struct wav_state_s wav_state_s;

/* One chunk of a file: its payload's offset and size, its code, and its
 * header as it stands on disk, so that ending it rewrites only what changed. */
typedef struct wav_chunk_s {
    wav_state_s* state;
    uint64_t size;
    uint64_t offset;
    uint32_t id;
    uint64_t header_size;
    uint32_t header_id;
} wav_chunk_s;

/* Memory formats of a frame transfer. */
#define WAV_MEM_INT16 4u
#define WAV_MEM_INT32 5u
#define WAV_MEM_INT32_ALT 6u
#define WAV_MEM_FLOAT 7u
#define WAV_MEM_DOUBLE 8u

/* The caller's sample memory: the sample of channel c for the j-th frame of a
 * call is element j * stride of channels[c]. */
typedef struct wav_frames_s {
    uint32_t channel_count;
    uint64_t stride;
    uint32_t format;
    void** channels;
} wav_frames_s;

/* Conversion buffers of at most this size are the library's own. */
#define WAV_SMALL_BUFFER 256u

/* A new, zeroed state for wav_open; null when the allocation fails. */
wav_state_s* wav_create(void);
/* Frees a state that wav_create gave (null is ignored); the stream is left as it is. */
void wav_destroy(wav_state_s* state);
/* Reads the header of the file behind `io` (format null: 0, -1 or -2 to -5) or
 * starts a new file of `format` there (0 or -1). */
int32_t wav_open(wav_state_s* state, octfile_positional_s* io, const wav_format_s* format);
/* The state's format record; set its buffer size before a read-mode open. */
wav_format_s* wav_get_format(wav_state_s* state);
/* The `data` chunk; its state is null until `data` is found or begun. */
const wav_chunk_s* wav_data_chunk(const wav_state_s* state);
/* Completes the header of a written file (RF64 once it outgrows RIFF); any number of times, 0 or -1. */
int32_t wav_finalize(wav_state_s* state);

/* The first (previous null) or next chunk that is neither `fmt ` nor `data`; -1 at the end. */
int32_t wav_next_chunk(wav_state_s* state, const wav_chunk_s* previous, wav_chunk_s* out);
/* The chunk's code. */
uint32_t wav_chunk_id(const wav_chunk_s* chunk);
/* The payload size the header of a chunk read from the file declares (the
 * ds64 size for a size field of 0xFFFFFFFF), before it is bounded by the RIFF
 * data and the file: above the chunk's size when the chunk is cut short. */
uint64_t wav_chunk_declared_size(const wav_chunk_s* chunk);
/* Reads up to `count` bytes from the start of the payload, fewer where it or the file ends; 0 or -1. */
int32_t wav_chunk_read(wav_chunk_s* chunk, void* buffer, uint64_t count, uint64_t* read);
/* Completes `data` and starts a chunk of the code the caller put in `chunk` at the end of the file; 0 or -1. */
int32_t wav_chunk_begin(wav_state_s* state, wav_chunk_s* chunk);
/* Appends at the chunk's size; fewer bytes at the RIFF size limit; 0 or -1. */
int32_t wav_chunk_write(wav_chunk_s* chunk, const void* buffer, uint64_t count, uint64_t* written);
/* Binds the chunk to the state and ends it: pad byte, size field, ds64 entry above 4 GiB; 0 or -1. */
int32_t wav_chunk_close(wav_state_s* state, wav_chunk_s* chunk);

/* Reads up to `count` frames at the frame position into the caller's memory
 * through `buffer` (from wav_alloc_buffer), fewer at the end of `data`; adds
 * the frames moved to *done and to the position; 0 or -1. */
int32_t wav_read_frames(wav_state_s* state, const wav_frames_s* frames, uint64_t count, void* buffer, uint64_t* done);
/* Writes `count` frames from the caller's memory in the same way, fewer at the RIFF size limit. */
int32_t wav_write_frames(wav_state_s* state, const wav_frames_s* frames, uint64_t count, void* buffer,
                         uint64_t* done);
/* Sets the frame at which the next transfer starts, unchecked. */
void wav_set_position(wav_state_s* state, uint64_t frame);
/* 1 with *out set (null for sizes up to WAV_SMALL_BUFFER), 0 when the
 * allocation fails. */
int32_t wav_alloc_buffer(void** out, uint64_t size);
/* Frees a buffer of wav_alloc_buffer (null is ignored). */
void wav_free(void* p);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif
