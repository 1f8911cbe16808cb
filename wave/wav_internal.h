#ifndef SPHYR_WAVE_WAV_INTERNAL_H
#define SPHYR_WAVE_WAV_INTERNAL_H

/* Inside the WAVE library: the layout of its state and the container
 * operations that its other files and the tests that look into a state call.
 * Callers use wave/wav.h. */

#include "wav.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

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

/* A chunk's operations, through which the `fmt ` codec and the frame
 * transfers reach a payload. */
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

struct wav_state_s {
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
};

/* Writes the header of a chunk of code `id` and size 0 at the end of the file
 * and makes `chunk` its record; 0 or -1. */
int32_t wav_write_chunk_header(wav_state_s* state, uint32_t id, wav_chunk_s* chunk);
/* Writes at `offset` into the payload, growing a chunk that is last in the
 * file; fewer bytes at the RIFF size limit; 0 or -1. */
int32_t wav_chunk_write_at(wav_chunk_s* chunk, uint64_t offset, const void* data, uint64_t count, uint64_t* written);
/* Writes the pad byte of an odd last chunk and the header's size field (a ds64
 * entry above 4 GiB) where they changed; 0 or -1. */
int32_t wav_chunk_end(wav_chunk_s* chunk);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif
