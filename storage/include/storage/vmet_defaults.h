/*
 * Gives every part of a decoded vmet record its starting values; VmetRecord's constructor runs the
 * three segment functions, one per part. The parts of segments 7 and 9 are zeroed first and then
 * get the fields whose default is not zero, while the part of segment 10 is assigned field by
 * field. None of the functions reads what the structure held before, so it may be uninitialised.
 */
#ifndef VMET_DEFAULTS_H
#define VMET_DEFAULTS_H

/* The defaults of the three parts of a vmet chunk. Header-only, so that a
 * storage description can hold a defaulted record without linking the codec. */

#include "storage/vmet_types.h"

#include <string.h>

/* Assigns all four fields, so it does not depend on the caller's memset. Segment 9 uses it for its
   three configurations. */
static inline void vmet_sp_config_defaults(sphyr_vmet_sp_config* config) {
    config->sp_mode = SPHYR_VMET_SPATIAL_PROCESSING_MODE_NOT_INDICATED;
    config->sp_content_bucketing_mode = SPHYR_VMET_CONTENT_BUCKETING_MODE_DISABLED;
    config->sp_elements = 0;
    config->sp_output_bed_config = SPHYR_VMET_BED_CHANNEL_LFE;
}

/* The zeros left by memset are themselves choices where an enumeration starts at 0, such as bsmod
   "complete_main". A zero kep_mixlev would mean +3 dB, so the four mix levels have to be set to -3
   dB. */
static inline void vmet_seg7_defaults(kep_metadata* keplar) {
    memset(keplar, 0, sizeof(*keplar));
    keplar->lfeon = 1;
    keplar->acmod = KEP_ACMOD_3_2;
    keplar->copyrightb = 1;
    keplar->origbs = 1;
    keplar->lorocmixlev = KEP_MIXLEV_MINUS_3DB;
    keplar->lorosurmixlev = KEP_MIXLEV_MINUS_3DB;
    keplar->ltrtcmixlev = KEP_MIXLEV_MINUS_3DB;
    keplar->ltrtsurmixlev = KEP_MIXLEV_MINUS_3DB;
    keplar->compr1 = KEP_COMPR_FILM_LIGHT;
    keplar->dynrng1 = KEP_COMPR_FILM_LIGHT;
}

/* The memset also leaves content_creation_tool an empty, terminated string. "Not indicated" is not
   zero everywhere (3 for smoothing, 15 for the processing mode, 2 for bed distribution), so those
   fields need their own lines. */
static inline void vmet_seg9_defaults(sphyr_vmet_metadata* sphyr) {
    memset(sphyr, 0, sizeof(*sphyr));
    sphyr->is_sphyr = 1;
    sphyr->monitor_renderer = SPHYR_VMET_RENDERER_NOT_INDICATED;
    sphyr->source_master_file_type = SPHYR_VMET_MASTER_FILE_KVNT;
    sphyr->content_type = SPHYR_VMET_CONTENT_TYPE_HOME;
    sphyr->frames_per_second = SPHYR_VMET_FRAMES_PER_SECOND_24;
    sphyr->is_position_smoothed = SPHYR_VMET_POSITION_SMOOTHED_NOT_INDICATED;
    sphyr->monitored_sp_mode_applied = SPHYR_VMET_SPATIAL_PROCESSING_MODE_NOT_INDICATED;
    sphyr->monitored_sp_bed_configuration = SPHYR_VMET_BED_CHANNEL_LFE;
    sphyr->downmix_type_5to2 = SPHYR_VMET_DOWNMIX_TYPE_5TO2_LO_RO;
    sphyr->phaseshift_90deg_5to2 = SPHYR_VMET_PHASESHIFT_90DEG_5TO2_DISABLED;
    sphyr->downmix_type_7to5 = SPHYR_VMET_DOWNMIX_TYPE_7TO5_NOT_INDICATED;
    sphyr->bed_distribution = SPHYR_VMET_BED_DISTRIBUTION_NOT_INDICATED;
    sphyr->warp_mode = SPHYR_VMET_WARP_MODE_DOWNMIX_LORO;
    vmet_sp_config_defaults(&sphyr->int_mezz_sp_config);
    vmet_sp_config_defaults(&sphyr->emission_sp_config);
    vmet_sp_config_defaults(&sphyr->ldr_sp_config);
}

static inline void vmet_seg10_defaults(sphyr_vmet_supplemental_metadata* supplemental) {
    int i;
    supplemental->object_count = 0;
    for (i = 0; i < VMET_TRIM_CONFIG_COUNT; ++i) {
        sphyr_vmet_trim_config* trim = &supplemental->trim_config_data[i];
        trim->trim_mode = 1;
        trim->center_trim = 0.0f;
        trim->surround_trim = 0.0f;
        trim->height_trim = 0.0f;
        /* Sign -1 with magnitude 0 still gives a balance of -1 * 0 / 127 = 0. */
        trim->front_back_balance_overhead_floor_sign = -1;
        trim->front_back_balance_overhead_floor_magnitude = 0;
        trim->front_back_balance_listener_sign = -1;
        trim->front_back_balance_listener_magnitude = 0;
    }
    /* Covers all 2048 entries, though object_count is 0, because there is no memset here to give
       the unused ones a value. */
    for (i = 0; i < VMET_MAX_OBJECTS; ++i) {
        supplemental->trim_bypass_data[i] = SPHYR_VMET_TRIM_BYPASS_FALSE;
        supplemental->headphone_metadata[i].head_track_mode = SPHYR_VMET_HEAD_TRACK_MODE_NOT_INDICATED;
        supplemental->headphone_metadata[i].binaural_render_mode = SPHYR_VMET_BINAURAL_RENDER_MODE_NOT_INDICATED;
    }
}

#endif
