#include "vmet_bytes.h"
#include "vmet_codec.h"

/* Bits first..first+width-1 of word, moved down to bit 0. */
static uint32_t vmet_bits(uint32_t word, unsigned first, unsigned width) {
    /* The width must stay below 32, or the shift is undefined. For example, word 0x1C00 with first
       10 and width 3 gives 7. */
    return (word >> first) & ((1u << width) - 1u);
}

void vmet_seg1_encode(vmet_out_cursor* cursor, const vmet_program_config* programConfig) {
    unsigned i;
    vmet_begin_payload(cursor, VMET_SEG1_SIZE);
    /* Only the low byte is kept, so an index of -1 is written as 0xFF. */
    vmet_put(cursor, (uint32_t)programConfig->configuration_index);
    vmet_put(cursor, programConfig->configuration_option);
    vmet_put_zeros(cursor, 2);
    /* High byte first, unlike the little-endian segment sizes: 0x1234 becomes 12 34. */
    for (i = 0; i < 4; ++i) vmet_put_u16be(cursor, programConfig->header_values[i]);
    vmet_put_zeros(cursor, VMET_SEG1_SIZE - 12);
    vmet_put_checksum(cursor);
}

void vmet_seg3_encode(vmet_out_cursor* cursor, const vmet_program_config* programConfig, int program,
                      const uint8_t* programBlock) {
    const uint32_t* w = programConfig->programs[program].word;
    unsigned i;

    vmet_begin_payload(cursor, VMET_SEG3_SIZE);
    vmet_put(cursor, (uint32_t)program);
    /* With w[0] = 0x1481 the fields are 1, 5 and 1, which pack to 0x69. */
    vmet_put(cursor, (vmet_bits(w[0], 0, 1) << 6) | (vmet_bits(w[0], 10, 3) << 3) | vmet_bits(w[0], 7, 3));
    vmet_put(cursor, vmet_bits(w[1], 0, 5));
    vmet_put(cursor, 0);
    vmet_put(cursor, (vmet_bits(w[0], 5, 2) << 4) | (vmet_bits(w[0], 3, 2) << 2) | vmet_bits(w[0], 1, 2));
    vmet_put(cursor, (vmet_bits(w[2], 8, 1) << 7) | (vmet_bits(w[3], 1, 1) << 6) | (vmet_bits(w[3], 0, 1) << 5) |
                         vmet_bits(w[2], 9, 5));
    vmet_put(cursor, vmet_bits(w[2], 0, 8));
    vmet_put(cursor, (vmet_bits(w[3], 9, 1) << 7) | (vmet_bits(w[3], 4, 5) << 2) | vmet_bits(w[3], 2, 2));
    if (programConfig->program_mode == 1) {
        vmet_put(cursor, (vmet_bits(w[4], 14, 1) << 6) | (vmet_bits(w[4], 3, 3) << 3) | vmet_bits(w[4], 0, 3));
        vmet_put(cursor, (vmet_bits(w[4], 12, 2) << 6) | (vmet_bits(w[4], 9, 3) << 3) | vmet_bits(w[4], 6, 3));
        vmet_put(cursor, (vmet_bits(w[5], 14, 1) << 7) | (vmet_bits(w[5], 12, 2) << 5) |
                             (vmet_bits(w[5], 10, 2) << 3) | (vmet_bits(w[5], 9, 1) << 2));
    } else {
        /* Stands in for the three mode 1 bytes, so that what follows keeps its offset. */
        vmet_put_zeros(cursor, 3);
    }
    vmet_put_zeros(cursor, 3);
    /* Bit 8 overrides the low byte: 0x150 writes 1, while 0x50 writes 0x50. */
    vmet_put(cursor, vmet_bits(w[6], 8, 1) ? 1u : vmet_bits(w[6], 0, 8));
    vmet_put(cursor, w[7] != 0 ? 1u : vmet_bits(w[8], 8, 8));
    /* Sixteen bytes are out by now, so the program block starts at offset 37 and ends the 69-byte
       payload. */
    vmet_put_zeros(cursor, 21);
    /* A program without a block gets a zero block of the same size. */
    if (programBlock) {
        for (i = 0; i < VMET_PROGRAM_BLOCK_SIZE; ++i) vmet_put(cursor, programBlock[i]);
    } else {
        vmet_put_zeros(cursor, VMET_PROGRAM_BLOCK_SIZE);
    }
    vmet_put_checksum(cursor);
}
