#include "vmet_bytes.h"
#include "vmet_codec.h"

/* The text takes 21 bytes; the 11 zero bytes after it belong to the marker too, since segment 9
   decoding compares all 32. */
const uint8_t vmet_equipment_marker[32] = "sphyr_storage_adm_bwf";

/* The largest entry is 8, at index 10, so with that index the program array and a non-null
   programBlocks must both hold eight entries. */
const uint8_t programsPerConfiguration[VMET_CONFIGURATION_COUNT] = {2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 8, 1,
                                                                    2, 3, 3, 4, 5, 6, 1, 2, 3, 4, 1, 1};

enum {
    VMET_SEGMENT_PROGRAM_CONFIG = 1,
    VMET_SEGMENT_PROGRAM = 3,
    VMET_SEGMENT_KEPLAR = 7,
    VMET_SEGMENT_SPHYR = 9,
    VMET_SEGMENT_SUPPLEMENTAL = 10,
};

/* Read as a little-endian number this is 16777222, more than VMET_MAX_BODY_SIZE, so a body written
   here can't be taken for one with a duplicate size. */
static const uint8_t vmet_version_field[4] = {0x06, 0x00, 0x00, 0x01};

const char* vmet_result_string(vmet_result result) {
    switch (result) {
        case VMET_SUCCESS:
            return "success";
        case VMET_UNRECOGNIZED_SEGMENT:
            return "unrecognized segment";
        case VMET_BAD_SIZE:
            return "bad size";
        case VMET_BAD_CHECKSUM:
            return "bad checksum";
        case VMET_DUPLICATE_SIZE:
            return "duplicate size";
        case VMET_NOT_ENOUGH_STORAGE:
            return "not enough storage to decode segment";
        default:
            return "unknown";
    }
}

vmet_result vmet_chunk_decode(const uint8_t* data, uint64_t size, kep_metadata* keplar, sphyr_vmet_metadata* sphyr,
                              sphyr_vmet_supplemental_metadata* supplemental, uint32_t* found) {
    uint64_t p;
    int64_t leading;
    int64_t budget;

    *found = 0;
    if (data == NULL || size < 5 || size > VMET_MAX_BODY_SIZE) return VMET_BAD_SIZE;

    /* A body that starts with the count of the bytes after it was handed over
     * with its chunk size field. */
    leading = (int64_t)vmet_read_u32le(data);
    if (leading >= 0x80000000ll) leading -= 0x100000000ll;
    /* A 100-byte body that starts with 60 00 00 00 (96) is refused here. A negative count can't
       match, because size is at least 5. */
    if (leading == (int64_t)size - 4) return VMET_DUPLICATE_SIZE;

    p = 4;
    /* Counts three header bytes per segment but not the checksum bytes, so a
     * trailing segment a little larger than what is left ends decoding quietly. */
    budget = (int64_t)size - 4;
    /* Each pass starts with p below size, so reading the id is in bounds; the check at the end of
       the loop keeps it so. */
    for (;;) {
        const uint8_t id = data[p];
        uint32_t segmentSize;
        const uint8_t* cursor;
        vmet_result result;

        if (id == 0) return VMET_SUCCESS;
        if (p + 2 >= size) return VMET_BAD_SIZE;
        segmentSize = vmet_read_u16le(data + p + 1);
        budget -= 3;
        if (budget < (int64_t)segmentSize) return VMET_SUCCESS;
        cursor = data + p + 3;
        /* With size 20, the first segment leaves a budget of 13: a payload size of 14 has already
           ended decoding with success, 13 fails here, and 12 fits exactly but then fails below for
           want of a terminator. */
        if (p + 3 + segmentSize + 1 > size) return VMET_BAD_SIZE;

        switch (id) {
            case VMET_SEGMENT_KEPLAR:
                /* The decoder reads fixed offsets and takes no size, so the exact size must be
                   settled before the call. */
                if (segmentSize != VMET_SEG7_SIZE) return VMET_BAD_SIZE;
                result = vmet_seg7_decode(&cursor, keplar);
                if (result != VMET_SUCCESS) return result;
                *found |= VMET_FOUND_SEG7;
                break;
            case VMET_SEGMENT_SPHYR:
                if (segmentSize != VMET_SEG9_SIZE) return VMET_BAD_SIZE;
                result = vmet_seg9_decode(&cursor, sphyr);
                if (result != VMET_SUCCESS) return result;
                *found |= VMET_FOUND_SEG9;
                break;
            case VMET_SEGMENT_SUPPLEMENTAL:
                result = vmet_seg10_decode(&cursor, (uint16_t)segmentSize, supplemental);
                if (result != VMET_SUCCESS) return result;
                *found |= VMET_FOUND_SEG10;
                break;
            /* Other ids, 1 and 3 among them, are stepped over without testing their checksum. */
            default:
                cursor += segmentSize + 1;
                break;
        }

        /* Relies on every segment decoder moving the cursor past the checksum byte, the + 1 in the
           skip above. */
        p = (uint64_t)(cursor - data);
        if (p >= size) return VMET_BAD_SIZE;
        budget -= segmentSize;
    }
}

static void vmet_put_segment_header(vmet_out_cursor* cursor, uint32_t id, uint32_t size) {
    vmet_put(cursor, id);
    vmet_put_u16le(cursor, size);
}

uint64_t vmet_chunk_encode(uint8_t* out, const vmet_program_config* programConfig,
                           const uint8_t* const* programBlocks, const kep_metadata* keplar,
                           const sphyr_vmet_metadata* sphyr, const sphyr_vmet_supplemental_metadata* supplemental) {
    vmet_out_cursor cursor;
    unsigned i;

    cursor.out = out;
    cursor.position = 0;
    cursor.sum = 0;
    for (i = 0; i < sizeof(vmet_version_field); ++i) vmet_put(&cursor, vmet_version_field[i]);

    if (programConfig) {
        vmet_put_segment_header(&cursor, VMET_SEGMENT_PROGRAM_CONFIG, VMET_SEG1_SIZE);
        vmet_seg1_encode(&cursor, programConfig);
        /* An index outside the table has no programs to write. */
        if (programConfig->program_mode != 0 && programConfig->configuration_index >= 0 &&
            programConfig->configuration_index < VMET_CONFIGURATION_COUNT) {
            const int programs = programsPerConfiguration[programConfig->configuration_index];
            int program;
            for (program = 0; program < programs; ++program) {
                vmet_put_segment_header(&cursor, VMET_SEGMENT_PROGRAM, VMET_SEG3_SIZE);
                vmet_seg3_encode(&cursor, programConfig, program, programBlocks ? programBlocks[program] : NULL);
            }
        }
    }
    if (keplar) {
        vmet_put_segment_header(&cursor, VMET_SEGMENT_KEPLAR, VMET_SEG7_SIZE);
        vmet_seg7_encode(&cursor, keplar);
    }
    if (sphyr) {
        vmet_put_segment_header(&cursor, VMET_SEGMENT_SPHYR, VMET_SEG9_SIZE);
        vmet_seg9_encode(&cursor, sphyr);
    }
    if (supplemental) {
        uint64_t sizePosition;
        uint16_t payloadSize;
        vmet_put(&cursor, VMET_SEGMENT_SUPPLEMENTAL);
        sizePosition = cursor.position;
        /* The payload size depends on the object count, so two bytes are reserved and filled in
           afterwards. The checksum is not disturbed, because the segment encoder restarts the sum
           after them. */
        vmet_put_zeros(&cursor, 2);
        payloadSize = vmet_seg10_encode(&cursor, supplemental);
        if (out) {
            out[sizePosition] = (uint8_t)(payloadSize & 0xFFu);
            out[sizePosition + 1] = (uint8_t)(payloadSize >> 8);
        }
    }
    vmet_put(&cursor, 0);
    /* With only segment 7 the body is 4 + 100 + 1 = 105 bytes, so one more zero makes it 106. */
    if (cursor.position % 2 != 0) vmet_put(&cursor, 0);
    return cursor.position;
}
