#include "vmet_bytes.h"
#include "vmet_codec.h"

/* One mode byte, three 4-byte floats and two balance bytes. After 7 leading bytes, the fixed size
   of 142 has room for nine such entries. */
#define VMET_TRIM_ENTRY_SIZE 15
#define VMET_SEG10_TAG 0xF8726FBDu
#define VMET_BALANCE_POSITIVE 0x80u

/* The top bit is the sign and the low seven the magnitude: 0x85 gives 1 and 5, 0x05 gives -1 and
   5. */
static void vmet_read_balance(uint8_t byte, int32_t* sign, uint32_t* magnitude) {
    *sign = (byte & VMET_BALANCE_POSITIVE) ? 1 : -1;
    *magnitude = byte & 0x7Fu;
}

/* An entry with trim_mode 1 carries no values: the record's keep theirs. */
static void vmet_trim_config_decode(const uint8_t* p, sphyr_vmet_trim_config* trim) {
    trim->trim_mode = p[0] & 1u;
    if (trim->trim_mode != 0) return;
    trim->center_trim = vmet_read_float(p + 1);
    trim->surround_trim = vmet_read_float(p + 5);
    trim->height_trim = vmet_read_float(p + 9);
    vmet_read_balance(p[13], &trim->front_back_balance_overhead_floor_sign,
                      &trim->front_back_balance_overhead_floor_magnitude);
    vmet_read_balance(p[14], &trim->front_back_balance_listener_sign, &trim->front_back_balance_listener_magnitude);
}

vmet_result vmet_seg10_decode(const uint8_t** cursor, uint16_t size, sphyr_vmet_supplemental_metadata* supplemental) {
    const uint8_t* p = *cursor;
    uint32_t count;
    uint32_t i;
    *cursor = p + size + 1;

    if (size < VMET_SEG10_FIXED_SIZE) return VMET_BAD_SIZE;
    if (vmet_read_u32le(p) != VMET_SEG10_TAG) return VMET_UNRECOGNIZED_SEGMENT;
    count = vmet_read_u16le(p + 4);
    /* Keeps the loops below inside the record's per-object arrays. */
    if (count > VMET_MAX_OBJECTS) return VMET_NOT_ENOUGH_STORAGE;
    /* Each object takes two bytes, so a count of 10 needs a size of at least 162. Bytes beyond
       that are covered by the checksum but not interpreted. */
    if (VMET_SEG10_FIXED_SIZE + 2u * count > size) return VMET_BAD_SIZE;

    supplemental->object_count = count;
    for (i = 0; i < VMET_TRIM_CONFIG_COUNT; ++i)
        vmet_trim_config_decode(p + 7 + i * VMET_TRIM_ENTRY_SIZE, &supplemental->trim_config_data[i]);
    /* The two per-object tables follow one another and are not interleaved: with three objects,
       bypass bytes sit at 142 to 144 and headphone bytes at 145 to 147. A headphone byte of 0x42
       gives head track mode 1 and binaural mode 2. */
    for (i = 0; i < count; ++i) {
        const uint8_t bypass = p[VMET_SEG10_FIXED_SIZE + i];
        const uint8_t headphone = p[VMET_SEG10_FIXED_SIZE + count + i];
        supplemental->trim_bypass_data[i] = (sphyr_vmet_trim_bypass)(bypass & 3u);
        supplemental->headphone_metadata[i].head_track_mode = (sphyr_vmet_head_track_mode)((headphone >> 6) & 3u);
        supplemental->headphone_metadata[i].binaural_render_mode = (sphyr_vmet_binaural_render_mode)(headphone & 7u);
    }
    /* On a mismatch the record has already been overwritten, so the caller must not treat it as
       unchanged. */
    return vmet_checksum_matches(p, size) ? VMET_SUCCESS : VMET_BAD_CHECKSUM;
}

static void vmet_put_balance(vmet_out_cursor* cursor, int32_t sign, uint32_t magnitude) {
    /* Any sign other than -1 counts as positive, 0 included. */
    vmet_put(cursor, (sign != -1 ? VMET_BALANCE_POSITIVE : 0u) | (magnitude & 0x7Fu));
}

static void vmet_trim_config_encode(vmet_out_cursor* cursor, const sphyr_vmet_trim_config* trim) {
    vmet_put(cursor, trim->trim_mode & 1u);
    if (trim->trim_mode != 0) {
        /* Fills the entry up to its 15 bytes, so the entries after it stay at the offsets the
           decoder computes. */
        vmet_put_zeros(cursor, VMET_TRIM_ENTRY_SIZE - 1);
        return;
    }
    vmet_put_float(cursor, trim->center_trim);
    vmet_put_float(cursor, trim->surround_trim);
    vmet_put_float(cursor, trim->height_trim);
    vmet_put_balance(cursor, trim->front_back_balance_overhead_floor_sign,
                     trim->front_back_balance_overhead_floor_magnitude);
    vmet_put_balance(cursor, trim->front_back_balance_listener_sign, trim->front_back_balance_listener_magnitude);
}

uint16_t vmet_seg10_encode(vmet_out_cursor* cursor, const sphyr_vmet_supplemental_metadata* supplemental) {
    const uint32_t count =
        supplemental->object_count < VMET_MAX_OBJECTS ? supplemental->object_count : VMET_MAX_OBJECTS;
    const uint32_t length = VMET_SEG10_FIXED_SIZE + 2u * count;
    const uint32_t paddedLength = length + (length % 2u);
    uint32_t i;

    /* Must be given the same length that is returned, since the reader starts its sum from the
       size in the header. */
    vmet_begin_payload(cursor, paddedLength);
    vmet_put_u32le(cursor, VMET_SEG10_TAG);
    vmet_put_u16le(cursor, count);
    vmet_put(cursor, 0);
    for (i = 0; i < VMET_TRIM_CONFIG_COUNT; ++i) vmet_trim_config_encode(cursor, &supplemental->trim_config_data[i]);
    for (i = 0; i < count; ++i) vmet_put(cursor, supplemental->trim_bypass_data[i] & 3u);
    for (i = 0; i < count; ++i) {
        const sphyr_vmet_headphone_metadata* headphone = &supplemental->headphone_metadata[i];
        vmet_put(cursor, ((headphone->head_track_mode & 3u) << 6) | (headphone->binaural_render_mode & 7u));
    }
    if (paddedLength != length) vmet_put(cursor, 0);
    vmet_put_checksum(cursor);
    return (uint16_t)paddedLength;
}
