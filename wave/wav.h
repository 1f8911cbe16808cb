#ifndef SPHYR_WAVE_WAV_H
#define SPHYR_WAVE_WAV_H

/* RIFF/RF64 WAVE files over the positional interface of a buffered stream:
 * header, chunk walk, chunk writing, finalisation and sample conversion.
 * Results are 0 on success, -1 on failure, and -2 to -5 for a header without
 * "RIFF"/"RF64", "WAVE", `data` or `fmt `. */

#include "wave/octfile.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WAV_NOT_RIFF (-2)
#define WAV_NOT_WAVE (-3)
#define WAV_NO_DATA (-4)
#define WAV_NO_FMT (-5)

/* Four-character codes as little-endian u32 values. */
#define WAV_CODE(a, b, c, d) ((uint32_t)(a) | (uint32_t)(b) << 8 | (uint32_t)(c) << 16 | (uint32_t)(d) << 24)
#define WAV_ID_RIFF WAV_CODE('R', 'I', 'F', 'F')
#define WAV_ID_RF64 WAV_CODE('R', 'F', '6', '4')
#define WAV_ID_WAVE WAV_CODE('W', 'A', 'V', 'E')
#define WAV_ID_JUNK WAV_CODE('J', 'U', 'N', 'K')
#define WAV_ID_DS64 WAV_CODE('d', 's', '6', '4')
#define WAV_ID_FMT WAV_CODE('f', 'm', 't', ' ')
#define WAV_ID_DATA WAV_CODE('d', 'a', 't', 'a')

/* The largest size a RIFF size field or a plain chunk size field can hold. */
#define WAV_MAX_RIFF_SIZE 0xFFFFFFFEull
/* Without RF64 a file never grows past this many bytes. */
#define WAV_MAX_RIFF_FILE (WAV_MAX_RIFF_SIZE + 8)
#define WAV_JUNK_SIZE 64u
#define WAV_DS64_TABLE_MAX 3u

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

struct wav_state_s;

typedef struct wav_chunk_s {
    struct wav_state_s* state;
    uint64_t size;
    uint64_t offset;
    uint32_t id;
    uint64_t header_size;
    uint32_t header_id;
} wav_chunk_s;

typedef struct wav_chunk_io_s {
    wav_chunk_s* chunk;
    int32_t (*end)(wav_chunk_s* chunk);
    int32_t (*write_at)(wav_chunk_s* chunk, uint64_t offset, const void* data, uint64_t count, uint64_t* written);
    int32_t (*read_at)(wav_chunk_s* chunk, uint64_t offset, void* data, uint64_t count, uint64_t* read);
    uint64_t (*get_size)(wav_chunk_s* chunk);
    void (*set_size)(wav_chunk_s* chunk, uint64_t size);
} wav_chunk_io_s;

typedef struct wav_ds64_entry_s {
    uint32_t id;
    uint64_t size;
} wav_ds64_entry_s;

typedef struct wav_state_s {
    octfile_positional_s* io;
    uint64_t file_size;
    uint64_t header_riff_size;
    uint64_t riff_size;
    uint32_t header_id;
    wav_chunk_s ds64;
    uint64_t ds64_riff_size;
    uint64_t ds64_data_size;
    uint64_t ds64_sample_count;
    uint32_t ds64_table_length;
    wav_ds64_entry_s ds64_table[WAV_DS64_TABLE_MAX];
    wav_chunk_s data;
    wav_chunk_io_s data_io;
    uint64_t position;
    wav_format_s format;
} wav_state_s;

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
int32_t wav_open(wav_state_s* state, octfile_positional_s* io, const wav_format_s* format);
wav_format_s* wav_get_format(wav_state_s* state);
/* The file's size as the library tracks it. */
uint64_t wav_file_size(const wav_state_s* state);
/* The `data` chunk; its state is null until `data` is found or begun. */
const wav_chunk_s* wav_data_chunk(const wav_state_s* state);
int32_t wav_finalize(wav_state_s* state);
int32_t wav_next_chunk(wav_state_s* state, const wav_chunk_s* previous, wav_chunk_s* out);
uint32_t wav_chunk_id(const wav_chunk_s* chunk);
/* The payload size the header of a chunk read from the file declares (the
 * ds64 size for a size field of 0xFFFFFFFF), before it is bounded by the RIFF
 * data and the file: above the chunk's size when the chunk is cut short. */
uint64_t wav_chunk_declared_size(const wav_chunk_s* chunk);
int32_t wav_chunk_read(wav_chunk_s* chunk, void* buffer, uint64_t count, uint64_t* read);
int32_t wav_chunk_begin(wav_state_s* state, wav_chunk_s* chunk);
int32_t wav_chunk_write(wav_chunk_s* chunk, const void* buffer, uint64_t count, uint64_t* written);
int32_t wav_chunk_close(wav_state_s* state, wav_chunk_s* chunk);

int32_t wav_read_header(wav_state_s* state);
int32_t wav_read_chunk_header(wav_state_s* state, uint64_t position, wav_chunk_s* chunk);
int32_t wav_chunk_size(wav_state_s* state, uint64_t position, wav_chunk_s* chunk);
int32_t wav_parse_fmt(wav_state_s* state, wav_chunk_io_s* io);
int32_t wav_encode_fmt(const wav_format_s* format, wav_chunk_io_s* io);
int32_t wav_write_fmt(wav_state_s* state);
int32_t wav_write_junk(wav_state_s* state);
int32_t wav_write_chunk_header(wav_state_s* state, uint32_t id, wav_chunk_s* chunk);
int32_t wav_chunk_end(wav_chunk_s* chunk);
int32_t wav_chunk_read_at(wav_chunk_s* chunk, uint64_t offset, void* data, uint64_t count, uint64_t* read);
int32_t wav_chunk_write_at(wav_chunk_s* chunk, uint64_t offset, const void* data, uint64_t count, uint64_t* written);
uint64_t wav_chunk_get_size(wav_chunk_s* chunk);
void wav_chunk_set_size(wav_chunk_s* chunk, uint64_t size);
int32_t wav_stream_write(wav_state_s* state, uint64_t position, const void* data, uint64_t count, uint64_t* written);

int32_t wav_read_frames(wav_state_s* state, const wav_frames_s* frames, uint64_t count, void* buffer, uint64_t* done);
int32_t wav_write_frames(wav_state_s* state, const wav_frames_s* frames, uint64_t count, void* buffer,
                         uint64_t* done);
void wav_set_position(wav_state_s* state, uint64_t frame);
/* 1 with *out set (null for sizes up to WAV_SMALL_BUFFER), 0 when the
 * allocation fails. */
int32_t wav_alloc_buffer(void** out, uint64_t size);
void wav_free(void* p);

void float_to_ieee32(uint8_t out[4], float x);
void int_to_ieee32(uint8_t out[4], int32_t value, uint32_t shift);
float ieee32_to_float(const uint8_t in[4]);
int32_t ieee32_to_int(const uint8_t in[4], uint32_t bits);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif
