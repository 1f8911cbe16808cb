#ifndef VMET_BYTES_H
#define VMET_BYTES_H

/* Byte access shared by the segment codecs (internal to the codec). */

#include "vmet_codec.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

static inline uint32_t vmet_read_u16le(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8);
}

static inline uint32_t vmet_read_u24le(const uint8_t* p) {
    return vmet_read_u16le(p) | ((uint32_t)p[2] << 16);
}

static inline uint32_t vmet_read_u32le(const uint8_t* p) {
    return vmet_read_u24le(p) | ((uint32_t)p[3] << 24);
}

static inline float vmet_read_float(const uint8_t* p) {
    uint32_t word = vmet_read_u32le(p);
    float value;
    memcpy(&value, &word, sizeof(value));
    return value;
}

/* True when the low size byte, the payload and the checksum byte after it sum to 0 (mod 256). */
static inline int vmet_checksum_matches(const uint8_t* payload, size_t size) {
    uint32_t sum = (uint32_t)(size & 0xFFu);
    size_t i;
    for (i = 0; i <= size; ++i) sum += payload[i];
    return (sum & 0xFFu) == 0;
}

static inline void vmet_put(vmet_out_cursor* cursor, uint32_t byte) {
    uint8_t value = (uint8_t)(byte & 0xFFu);
    if (cursor->out) cursor->out[cursor->position] = value;
    ++cursor->position;
    cursor->sum = (uint8_t)(cursor->sum + value);
}

static inline void vmet_put_zeros(vmet_out_cursor* cursor, unsigned count) {
    if (cursor->out) memset(cursor->out + cursor->position, 0, count);
    cursor->position += count;
}

static inline void vmet_put_u16le(vmet_out_cursor* cursor, uint32_t value) {
    vmet_put(cursor, value);
    vmet_put(cursor, value >> 8);
}

static inline void vmet_put_u16be(vmet_out_cursor* cursor, uint32_t value) {
    vmet_put(cursor, value >> 8);
    vmet_put(cursor, value);
}

static inline void vmet_put_u24le(vmet_out_cursor* cursor, uint32_t value) {
    vmet_put_u16le(cursor, value);
    vmet_put(cursor, value >> 16);
}

static inline void vmet_put_u32le(vmet_out_cursor* cursor, uint32_t value) {
    vmet_put_u24le(cursor, value);
    vmet_put(cursor, value >> 24);
}

static inline void vmet_put_float(vmet_out_cursor* cursor, float value) {
    uint32_t word;
    memcpy(&word, &value, sizeof(word));
    vmet_put_u32le(cursor, word);
}

/* Starts the checksum of a segment whose payload size is size. */
static inline void vmet_begin_payload(vmet_out_cursor* cursor, uint32_t size) {
    cursor->sum = (uint8_t)(size & 0xFFu);
}

/* Writes the byte that brings the segment's sum to 0 (mod 256). */
static inline void vmet_put_checksum(vmet_out_cursor* cursor) {
    vmet_put(cursor, (uint8_t)(0x100u - cursor->sum));
}

#endif
