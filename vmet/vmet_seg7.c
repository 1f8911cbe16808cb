#include "vmet_bytes.h"
#include "vmet_codec.h"

vmet_result vmet_seg7_decode(const uint8_t** cursor, kep_metadata* keplar) {
    const uint8_t* p = *cursor;
    *cursor = p + VMET_SEG7_SIZE + 1;

    /* These three fields are stored before the checksum test, so they change even when it fails;
       the remaining ones are touched only after it passes. */
    keplar->program_id = p[0];
    keplar->langcod = p[6];
    keplar->datarate = vmet_read_u16le(p + 25);
    if (!vmet_checksum_matches(p, VMET_SEG7_SIZE)) return VMET_BAD_CHECKSUM;

    /* A byte of 0x47 gives lfeon 1, bsmod 0 and acmod 7. */
    keplar->lfeon = (p[1] >> 6) & 1u;
    keplar->bsmod = (kep_bsmod)((p[1] >> 3) & 7u);
    keplar->acmod = (kep_acmod)(p[1] & 7u);
    keplar->cmixlev = (kep_cmixlev)((p[4] >> 4) & 3u);
    keplar->surmixlev = (kep_surmixlev)((p[4] >> 2) & 3u);
    keplar->dsurmod = (kep_dsurmod)(p[4] & 3u);
    keplar->langcode = (p[5] >> 7) & 1u;
    keplar->copyrightb = (p[5] >> 6) & 1u;
    keplar->origbs = (p[5] >> 5) & 1u;
    keplar->dialnorm = p[5] & 31u;
    keplar->audprodie = (p[7] >> 7) & 1u;
    keplar->mixlevel = (p[7] >> 2) & 31u;
    keplar->roomtyp = (kep_roomtyp)(p[7] & 3u);
    keplar->lorocmixlev = (kep_mixlev)((p[8] >> 3) & 7u);
    keplar->lorosurmixlev = (kep_mixlev)(p[8] & 7u);
    keplar->dmixmod = (kep_dmixmod)((p[9] >> 6) & 3u);
    keplar->ltrtcmixlev = (kep_mixlev)((p[9] >> 3) & 7u);
    keplar->ltrtsurmixlev = (kep_mixlev)(p[9] & 7u);
    keplar->dsurexmod = (kep_dsurexmod)((p[10] >> 5) & 3u);
    keplar->dheadphonmod = (kep_dheadphonmod)((p[10] >> 3) & 3u);
    keplar->adconvtyp = (kep_adconvtyp)((p[10] >> 2) & 1u);
    /* Takes the whole byte, so values outside the enum's named constants can end up in the record. */
    keplar->compr1 = (kep_compr)p[14];
    keplar->dynrng1 = (kep_compr)p[15];
    keplar->stream_type = (kep_stream_type)((p[19] >> 2) & 3u);
    return VMET_SUCCESS;
}

void vmet_seg7_encode(vmet_out_cursor* cursor, const kep_metadata* keplar) {
    vmet_begin_payload(cursor, VMET_SEG7_SIZE);
    vmet_put(cursor, keplar->program_id);
    /* The masks keep an oversized value out of its neighbours' bits; it is cut, not rejected. In
       the same way a dialnorm of 33 is written as 1. */
    vmet_put(cursor, ((keplar->lfeon & 1u) << 6) | ((keplar->bsmod & 7u) << 3) | (keplar->acmod & 7u));
    vmet_put_zeros(cursor, 2);
    vmet_put(cursor, ((keplar->cmixlev & 3u) << 4) | ((keplar->surmixlev & 3u) << 2) | (keplar->dsurmod & 3u));
    vmet_put(cursor, ((keplar->langcode & 1u) << 7) | ((keplar->copyrightb & 1u) << 6) |
                         ((keplar->origbs & 1u) << 5) | (keplar->dialnorm & 31u));
    vmet_put(cursor, keplar->langcod);
    vmet_put(cursor, ((keplar->audprodie & 1u) << 7) | ((keplar->mixlevel & 31u) << 2) | (keplar->roomtyp & 3u));
    vmet_put(cursor, ((keplar->lorocmixlev & 7u) << 3) | (keplar->lorosurmixlev & 7u));
    vmet_put(cursor,
             ((keplar->dmixmod & 3u) << 6) | ((keplar->ltrtcmixlev & 7u) << 3) | (keplar->ltrtsurmixlev & 7u));
    vmet_put(cursor,
             ((keplar->dsurexmod & 3u) << 5) | ((keplar->dheadphonmod & 3u) << 3) | ((keplar->adconvtyp & 1u) << 2));
    /* Fills offsets 11 to 13. The zero runs carry the layout, so changing one count shifts every
       later field. */
    vmet_put_zeros(cursor, 3);
    vmet_put(cursor, keplar->compr1);
    vmet_put(cursor, keplar->dynrng1);
    vmet_put_zeros(cursor, 3);
    vmet_put(cursor, (keplar->stream_type & 3u) << 2);
    vmet_put_zeros(cursor, 5);
    vmet_put_u16le(cursor, keplar->datarate);
    /* Offsets 0 to 26 are written by now, and 69 more bytes complete the 96. */
    vmet_put_zeros(cursor, 69);
    vmet_put_checksum(cursor);
}
