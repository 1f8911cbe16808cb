#ifndef VMET_CODEC_H
#define VMET_CODEC_H

/* Decoder and encoder of the body of a vmet chunk: a 4-byte version field, then
 * segments (id, u16 payload size, payload, checksum), a zero terminator and a
 * pad byte to an even length. Segment 7 carries kep_metadata, 9
 * sphyr_vmet_metadata, 10 sphyr_vmet_supplemental_metadata; 1 and 3 carry a
 * program configuration and are only written. No state, no allocation: the
 * caller measures with a null buffer, allocates and encodes. */

#include "storage/vmet_types.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int vmet_result;

enum {
    VMET_SUCCESS = 0,
    VMET_UNRECOGNIZED_SEGMENT = 1,
    VMET_BAD_SIZE = 2,
    VMET_BAD_CHECKSUM = 3,
    VMET_DUPLICATE_SIZE = 4,
    VMET_NOT_ENOUGH_STORAGE = 5,
};

/* Bits of the found mask of vmet_chunk_decode. */
enum {
    VMET_FOUND_SEG7 = 1,
    VMET_FOUND_SEG9 = 2,
    VMET_FOUND_SEG10 = 4,
};

/* A body larger than this is not decoded (bad size) and not read. */
#define VMET_MAX_BODY_SIZE (16ull * 1024ull * 1024ull)

#define VMET_SEG7_SIZE 96
#define VMET_SEG9_SIZE 248
#define VMET_SEG1_SIZE 118
#define VMET_SEG3_SIZE 69
#define VMET_SEG10_FIXED_SIZE 142
#define VMET_PROGRAM_BLOCK_SIZE 32
#define VMET_CONFIGURATION_COUNT 24

/* The 32 bytes that open every segment 9 this system writes; a segment 9 that
 * starts otherwise decodes with is_sphyr 0. */
extern const uint8_t vmet_equipment_marker[32];

/* Segments 3 written per configuration index 0 to 23. */
extern const uint8_t programsPerConfiguration[VMET_CONFIGURATION_COUNT];

/* Decodes a chunk body into the parts as its segments are met; *found gets a
 * VMET_FOUND_* bit per segment decoded. After a non-zero result the parts may
 * hold partial data. */
vmet_result vmet_chunk_decode(const uint8_t* data, uint64_t size, kep_metadata* keplar, sphyr_vmet_metadata* sphyr,
                              sphyr_vmet_supplemental_metadata* supplemental, uint32_t* found);

/* Encodes the given parts (each may be null) and returns the body length; with
 * a null out only the length is computed. programBlocks holds one pointer to a
 * 32-byte block per program and is read only with a programConfig. */
uint64_t vmet_chunk_encode(uint8_t* out, const vmet_program_config* programConfig,
                           const uint8_t* const* programBlocks, const kep_metadata* keplar,
                           const sphyr_vmet_metadata* sphyr, const sphyr_vmet_supplemental_metadata* supplemental);

/* The text of a result code; static, never freed. */
const char* vmet_result_string(vmet_result result);

/* Segment decoders: the cursor points at the payload, which the caller has
 * checked to lie in the body with its checksum byte; it is advanced past the
 * checksum. */
vmet_result vmet_seg7_decode(const uint8_t** cursor, kep_metadata* keplar);
vmet_result vmet_seg9_decode(const uint8_t** cursor, sphyr_vmet_metadata* sphyr);
/* Reads nothing beyond the declared payload size. */
vmet_result vmet_seg10_decode(const uint8_t** cursor, uint16_t size, sphyr_vmet_supplemental_metadata* supplemental);
void vmet_sp_config_decode(const uint8_t** cursor, sphyr_vmet_sp_config* config);

/* Output position of the encoders; with a null out bytes are counted, not written. */
typedef struct vmet_out_cursor {
    uint8_t* out;
    uint64_t position;
    uint8_t sum; /* running 8-bit sum of the current segment */
} vmet_out_cursor;

/* Segment encoders write the payload and its checksum; the caller writes id and size. */
void vmet_seg1_encode(vmet_out_cursor* cursor, const vmet_program_config* programConfig);
void vmet_seg3_encode(vmet_out_cursor* cursor, const vmet_program_config* programConfig, int program,
                      const uint8_t* programBlock);
void vmet_seg7_encode(vmet_out_cursor* cursor, const kep_metadata* keplar);
void vmet_seg9_encode(vmet_out_cursor* cursor, const sphyr_vmet_metadata* sphyr);
/* Returns the payload length, pad byte included; at most VMET_MAX_OBJECTS objects are written. */
uint16_t vmet_seg10_encode(vmet_out_cursor* cursor, const sphyr_vmet_supplemental_metadata* supplemental);
void vmet_sp_config_encode(vmet_out_cursor* cursor, const sphyr_vmet_sp_config* config);

#ifdef __cplusplus
}
#endif

#endif
