#ifndef VMET_TYPES_H
#define VMET_TYPES_H

/* The decoded parts of a vmet chunk: plain structures and enumerations shared by
 * the codec, the storage and the YAML rendering. Every field is 32 bits wide; an
 * enumeration field may hold a value outside its table, which passes unchanged
 * through the record and the chunk. The texts beside the values are their names. */

#include <stdint.h>

/* Enumerations are 32-bit; in C++ the underlying type is fixed so that any
 * value read from a chunk is a valid value of the type. */
#ifdef __cplusplus
#define VMET_ENUM(name) typedef enum name : uint32_t
#else
#define VMET_ENUM(name) typedef enum name
#endif

#define VMET_MAX_OBJECTS 2048
#define VMET_TRIM_CONFIG_COUNT 9
#define VMET_CONTENT_CREATION_TOOL_LENGTH 64
#define VMET_MAX_PROGRAMS 8

#ifdef __cplusplus
extern "C" {
#endif

VMET_ENUM(kep_acmod){
    KEP_ACMOD_1_0 = 1, /* "1/0" */
    KEP_ACMOD_2_0 = 2, /* "2/0" */
    KEP_ACMOD_3_0 = 3, /* "3/0" */
    KEP_ACMOD_2_1 = 4, /* "2/1" */
    KEP_ACMOD_3_1 = 5, /* "3/1" */
    KEP_ACMOD_2_2 = 6, /* "2/2" */
    KEP_ACMOD_3_2 = 7, /* "3/2" */
} kep_acmod;

VMET_ENUM(kep_adconvtyp){
    KEP_ADCONVTYP_STANDARD = 0, /* "standard" */
    KEP_ADCONVTYP_HDCD = 1,     /* "hdcd" */
} kep_adconvtyp;

VMET_ENUM(kep_bsmod){
    KEP_BSMOD_COMPLETE_MAIN = 0,         /* "complete_main" */
    KEP_BSMOD_MUSIC_AND_EFFECTS = 1,     /* "music_and_effects" */
    KEP_BSMOD_VISUALLY_IMPAIRED = 2,     /* "visually_impaired" */
    KEP_BSMOD_HEARING_IMPAIRED = 3,      /* "hearing_impaired" */
    KEP_BSMOD_DIALOGUE = 4,              /* "dialogue" */
    KEP_BSMOD_COMMENTARY = 5,            /* "commentary" */
    KEP_BSMOD_EMERGENCY = 6,             /* "emergency" */
    KEP_BSMOD_VOICE_OVER_OR_KARAOKE = 7, /* "voice_over_or_karaoke" */
} kep_bsmod;

VMET_ENUM(kep_cmixlev){
    KEP_CMIXLEV_MINUS_3DB = 0,   /* "-3dB" */
    KEP_CMIXLEV_MINUS_4_5DB = 1, /* "-4.5dB" */
    KEP_CMIXLEV_MINUS_6DB = 2,   /* "-6dB" */
} kep_cmixlev;

VMET_ENUM(kep_compr){
    KEP_COMPR_NONE = 0,           /* "none" */
    KEP_COMPR_FILM_STANDARD = 1,  /* "film_standard" */
    KEP_COMPR_FILM_LIGHT = 2,     /* "film_light" */
    KEP_COMPR_MUSIC_STANDARD = 3, /* "music_standard" */
    KEP_COMPR_MUSIC_LIGHT = 4,    /* "music_light" */
    KEP_COMPR_SPEECH = 5,         /* "speech" */
} kep_compr;

VMET_ENUM(kep_dheadphonmod){
    KEP_DHEADPHONMOD_NOT_INDICATED = 0,         /* "not_indicated" */
    KEP_DHEADPHONMOD_NOT_HEADPHONE_ENCODED = 1, /* "not_headphone_encoded" */
    KEP_DHEADPHONMOD_HEADPHONE_ENCODED = 2,     /* "headphone_encoded" */
} kep_dheadphonmod;

VMET_ENUM(kep_dmixmod){
    KEP_DMIXMOD_NOT_INDICATED = 0, /* "not_indicated" */
    KEP_DMIXMOD_VECTRIM = 1,       /* "vectrim" */
    KEP_DMIXMOD_STEREO = 2,        /* "stereo" */
    KEP_DMIXMOD_VECTRIM_II = 3,    /* "vectrim_ii" */
} kep_dmixmod;

VMET_ENUM(kep_dsurexmod){
    KEP_DSUREXMOD_NOT_INDICATED = 0,  /* "not_indicated" */
    KEP_DSUREXMOD_NOT_UX_ENCODED = 1, /* "not_ux_encoded" */
    KEP_DSUREXMOD_UX_ENCODED = 2,     /* "ux_encoded" */
} kep_dsurexmod;

VMET_ENUM(kep_dsurmod){
    KEP_DSURMOD_NOT_INDICATED = 0,        /* "not_indicated" */
    KEP_DSURMOD_NOT_SURROUND_ENCODED = 1, /* "not_surround_encoded" */
    KEP_DSURMOD_SURROUND_ENCODED = 2,     /* "surround_encoded" */
} kep_dsurmod;

VMET_ENUM(kep_mixlev){
    KEP_MIXLEV_PLUS_3DB = 0,    /* "3dB" */
    KEP_MIXLEV_PLUS_1_5DB = 1,  /* "1.5dB" */
    KEP_MIXLEV_0DB = 2,         /* "0dB" */
    KEP_MIXLEV_MINUS_1_5DB = 3, /* "-1.5dB" */
    KEP_MIXLEV_MINUS_3DB = 4,   /* "-3dB" */
    KEP_MIXLEV_MINUS_4_5DB = 5, /* "-4.5dB" */
    KEP_MIXLEV_MINUS_6DB = 6,   /* "-6dB" */
    KEP_MIXLEV_MINUS_INFDB = 7, /* "-infdB" */
} kep_mixlev;

VMET_ENUM(kep_roomtyp){
    KEP_ROOMTYP_NOT_INDICATED = 0, /* "not_indicated" */
    KEP_ROOMTYP_LARGE_ROOM = 1,    /* "large_room" */
    KEP_ROOMTYP_SMALL_ROOM = 2,    /* "small_room" */
} kep_roomtyp;

VMET_ENUM(kep_stream_type){
    KEP_STREAM_TYPE_INDEPENDENT = 0,    /* "independent" */
    KEP_STREAM_TYPE_DEPENDENT = 1,      /* "dependent" */
    KEP_STREAM_TYPE_INDEPENDENT_KE = 2, /* "independent_ke" */
} kep_stream_type;

VMET_ENUM(kep_surmixlev){
    KEP_SURMIXLEV_MINUS_3DB = 0, /* "-3dB" */
    KEP_SURMIXLEV_MINUS_6DB = 1, /* "-6dB" */
    KEP_SURMIXLEV_0DB = 2,       /* "0dB" */
} kep_surmixlev;

/* Bit values of a bed channel mask. */
VMET_ENUM(sphyr_vmet_bed_channel_bits){
    SPHYR_VMET_BED_CHANNEL_L = 1,        /* "L" */
    SPHYR_VMET_BED_CHANNEL_R = 2,        /* "R" */
    SPHYR_VMET_BED_CHANNEL_C = 4,        /* "C" */
    SPHYR_VMET_BED_CHANNEL_LFE = 8,      /* "LFE" */
    SPHYR_VMET_BED_CHANNEL_LS = 16,      /* "Ls" */
    SPHYR_VMET_BED_CHANNEL_RS = 32,      /* "Rs" */
    SPHYR_VMET_BED_CHANNEL_LRS = 64,     /* "Lrs" */
    SPHYR_VMET_BED_CHANNEL_RRS = 128,    /* "Rrs" */
    SPHYR_VMET_BED_CHANNEL_LFH = 256,    /* "Lfh" */
    SPHYR_VMET_BED_CHANNEL_RFH = 512,    /* "Rfh" */
    SPHYR_VMET_BED_CHANNEL_LTM = 1024,   /* "Ltm" */
    SPHYR_VMET_BED_CHANNEL_RTM = 2048,   /* "Rtm" */
    SPHYR_VMET_BED_CHANNEL_LRH = 4096,   /* "Lrh" */
    SPHYR_VMET_BED_CHANNEL_RRH = 8192,   /* "Rrh" */
    SPHYR_VMET_BED_CHANNEL_LW = 16384,   /* "Lw" */
    SPHYR_VMET_BED_CHANNEL_RW = 32768,   /* "Rw" */
    SPHYR_VMET_BED_CHANNEL_LFE2 = 65536, /* "LFE2" */
} sphyr_vmet_bed_channel_bits;

VMET_ENUM(sphyr_vmet_bed_distribution){
    SPHYR_VMET_BED_DISTRIBUTION_DISABLED = 0,      /* "disabled" */
    SPHYR_VMET_BED_DISTRIBUTION_ENABLED = 1,       /* "enabled" */
    SPHYR_VMET_BED_DISTRIBUTION_NOT_INDICATED = 2, /* "not_indicated" */
} sphyr_vmet_bed_distribution;

VMET_ENUM(sphyr_vmet_binaural_render_mode){
    SPHYR_VMET_BINAURAL_RENDER_MODE_OFF = 0,           /* "off" */
    SPHYR_VMET_BINAURAL_RENDER_MODE_NEAR = 1,          /* "near" */
    SPHYR_VMET_BINAURAL_RENDER_MODE_FAR = 2,           /* "far" */
    SPHYR_VMET_BINAURAL_RENDER_MODE_MIDDLE = 3,        /* "middle" */
    SPHYR_VMET_BINAURAL_RENDER_MODE_NOT_INDICATED = 4, /* "not_indicated" */
} sphyr_vmet_binaural_render_mode;

VMET_ENUM(sphyr_vmet_content_bucketing_mode){
    SPHYR_VMET_CONTENT_BUCKETING_MODE_DISABLED = 0,  /* "disabled" */
    SPHYR_VMET_CONTENT_BUCKETING_MODE_SEPARATED = 2, /* "separated" */
} sphyr_vmet_content_bucketing_mode;

VMET_ENUM(sphyr_vmet_content_type){
    SPHYR_VMET_CONTENT_TYPE_NOT_INDICATED = 0, /* "not_indicated" */
    SPHYR_VMET_CONTENT_TYPE_CINEMA = 1,        /* "cinema" */
    SPHYR_VMET_CONTENT_TYPE_HOME = 2,          /* "home" */
} sphyr_vmet_content_type;

VMET_ENUM(sphyr_vmet_downmix_type_5to2){
    SPHYR_VMET_DOWNMIX_TYPE_5TO2_NOT_INDICATED = 0, /* "not_indicated" */
    SPHYR_VMET_DOWNMIX_TYPE_5TO2_LO_RO = 1,         /* "lo_ro" */
    SPHYR_VMET_DOWNMIX_TYPE_5TO2_LT_RT_VT = 2,      /* "lt_rt_vt" */
    SPHYR_VMET_DOWNMIX_TYPE_5TO2_LT_RT_VT2 = 3,     /* "lt_rt_vt2" */
    SPHYR_VMET_DOWNMIX_TYPE_5TO2_DIRECT_STEREO = 4, /* "direct_stereo" */
} sphyr_vmet_downmix_type_5to2;

VMET_ENUM(sphyr_vmet_downmix_type_7to5){
    SPHYR_VMET_DOWNMIX_TYPE_7TO5_NOT_INDICATED = 0, /* "not_indicated" */
    SPHYR_VMET_DOWNMIX_TYPE_7TO5_LO_RO = 1,         /* "lo_ro" */
    SPHYR_VMET_DOWNMIX_TYPE_7TO5_LT_RT = 2,         /* "lt_rt" */
    SPHYR_VMET_DOWNMIX_TYPE_7TO5_DIRECT_5_1 = 3,    /* "direct_5_1" */
} sphyr_vmet_downmix_type_7to5;

VMET_ENUM(sphyr_vmet_frames_per_second){
    SPHYR_VMET_FRAMES_PER_SECOND_NOT_INDICATED = 0,   /* "not_indicated" */
    SPHYR_VMET_FRAMES_PER_SECOND_24_PULL_DOWN = 1,    /* "24_pull_down" */
    SPHYR_VMET_FRAMES_PER_SECOND_24 = 2,              /* "24" */
    SPHYR_VMET_FRAMES_PER_SECOND_25 = 3,              /* "25" */
    SPHYR_VMET_FRAMES_PER_SECOND_30_PULL_DOWN_DF = 4, /* "30_pull_down_df" */
    SPHYR_VMET_FRAMES_PER_SECOND_30_PULL_DOWN = 5,    /* "30_pull_down" */
    SPHYR_VMET_FRAMES_PER_SECOND_30 = 6,              /* "30" */
} sphyr_vmet_frames_per_second;

VMET_ENUM(sphyr_vmet_head_track_mode){
    SPHYR_VMET_HEAD_TRACK_MODE_HEAD_RELATIVE = 0,  /* "head relative" */
    SPHYR_VMET_HEAD_TRACK_MODE_SCENE_RELATIVE = 1, /* "scene relative" */
    SPHYR_VMET_HEAD_TRACK_MODE_NOT_INDICATED = 2,  /* "not_indicated" */
} sphyr_vmet_head_track_mode;

VMET_ENUM(sphyr_vmet_master_file){
    SPHYR_VMET_MASTER_FILE_NOT_INDICATED = 0, /* "not_indicated" */
    SPHYR_VMET_MASTER_FILE_TESK = 1,          /* "tesk" */
    SPHYR_VMET_MASTER_FILE_KVNT = 3,          /* "kvnt" */
    SPHYR_VMET_MASTER_FILE_MOXA = 5,          /* "moxa" */
    SPHYR_VMET_MASTER_FILE_STITCHED = 7,      /* "stitched" */
} sphyr_vmet_master_file;

VMET_ENUM(sphyr_vmet_phaseshift_90deg_5to2){
    SPHYR_VMET_PHASESHIFT_90DEG_5TO2_DISABLED = 0,      /* "disabled" */
    SPHYR_VMET_PHASESHIFT_90DEG_5TO2_ENABLED = 1,       /* "enabled" */
    SPHYR_VMET_PHASESHIFT_90DEG_5TO2_NOT_INDICATED = 3, /* "not_indicated" */
} sphyr_vmet_phaseshift_90deg_5to2;

VMET_ENUM(sphyr_vmet_position_smoothed){
    SPHYR_VMET_POSITION_SMOOTHED_FALSE = 0,         /* "false" */
    SPHYR_VMET_POSITION_SMOOTHED_TRUE = 1,          /* "true" */
    SPHYR_VMET_POSITION_SMOOTHED_NOT_INDICATED = 3, /* "not_indicated" */
} sphyr_vmet_position_smoothed;

VMET_ENUM(sphyr_vmet_renderer){
    SPHYR_VMET_RENDERER_NOT_INDICATED = 0, /* "not_indicated" */
    SPHYR_VMET_RENDERER_CINEMA_KOLT = 1,   /* "cinema_kolt" */
    SPHYR_VMET_RENDERER_HT_KOLT = 3,       /* "ht_kolt" */
    SPHYR_VMET_RENDERER_VR_SONDAKIT = 5,   /* "vr_sondakit" */
} sphyr_vmet_renderer;

VMET_ENUM(sphyr_vmet_spatial_processing_mode){
    SPHYR_VMET_SPATIAL_PROCESSING_MODE_CHANNEL_OPTIMIZED = 0,        /* "channel_optimized" */
    SPHYR_VMET_SPATIAL_PROCESSING_MODE_FREE_RANGE = 1,               /* "free_range" */
    SPHYR_VMET_SPATIAL_PROCESSING_MODE_NOT_SPATIALLY_PROCESSED = 14, /* "not_spatially_processed" */
    SPHYR_VMET_SPATIAL_PROCESSING_MODE_NOT_INDICATED = 15,           /* "not_indicated" */
} sphyr_vmet_spatial_processing_mode;

VMET_ENUM(sphyr_vmet_trim_bypass){
    SPHYR_VMET_TRIM_BYPASS_FALSE = 0,         /* "false" */
    SPHYR_VMET_TRIM_BYPASS_TRUE = 1,          /* "true" */
    SPHYR_VMET_TRIM_BYPASS_NOT_INDICATED = 2, /* "not_indicated" */
} sphyr_vmet_trim_bypass;

VMET_ENUM(sphyr_vmet_warp_mode){
    SPHYR_VMET_WARP_MODE_NORMAL = 0,        /* "normal" */
    SPHYR_VMET_WARP_MODE_WARPING = 1,       /* "warping" */
    SPHYR_VMET_WARP_MODE_DOWNMIX_VT2X = 2,  /* "downmix_vt2x" */
    SPHYR_VMET_WARP_MODE_DOWNMIX_LORO = 3,  /* "downmix_loro" */
    SPHYR_VMET_WARP_MODE_NOT_INDICATED = 4, /* "not_indicated" */
} sphyr_vmet_warp_mode;

/* A version of three numbers, each 0 to 255 in the chunk. */
typedef struct sphyr_vmet_version {
    uint32_t major;
    uint32_t minor;
    uint32_t micro;
} sphyr_vmet_version;

/* A room dimension in metres and centimetres, each 0 to 255 in the chunk. */
typedef struct sphyr_vmet_distance {
    uint32_t m;
    uint32_t cm;
} sphyr_vmet_distance;

typedef struct sphyr_vmet_sp_config {
    sphyr_vmet_spatial_processing_mode sp_mode;
    sphyr_vmet_content_bucketing_mode sp_content_bucketing_mode;
    uint32_t sp_elements;
    uint32_t sp_output_bed_config; /* mask of sphyr_vmet_bed_channel_bits, 24 bits carried */
} sphyr_vmet_sp_config;

/* Segment 9: how the master was made and monitored. */
typedef struct sphyr_vmet_metadata {
    uint32_t is_sphyr; /* 1 when the chunk carried the equipment marker */
    char content_creation_tool[VMET_CONTENT_CREATION_TOOL_LENGTH + 1];
    sphyr_vmet_version content_creation_tool_version;
    sphyr_vmet_renderer monitor_renderer;
    sphyr_vmet_version monitor_renderer_version;
    sphyr_vmet_master_file source_master_file_type;
    sphyr_vmet_version source_master_file_version;
    sphyr_vmet_content_type content_type;
    sphyr_vmet_frames_per_second frames_per_second;
    uint32_t is_spatially_processed;
    int32_t first_action_frame_hours; /* -1: no first-action time */
    int32_t first_action_frame_minutes;
    uint32_t first_action_frame_seconds_fract; /* seconds within the minute, units of 1/100000 s */
    sphyr_vmet_position_smoothed is_position_smoothed;
    uint32_t dialog_normalization; /* magnitude 0 to 63 */
    sphyr_vmet_distance room_width;
    sphyr_vmet_distance room_length;
    sphyr_vmet_distance room_height;
    sphyr_vmet_spatial_processing_mode monitored_sp_mode_applied;
    uint32_t monitored_sp_bed_configuration; /* mask of sphyr_vmet_bed_channel_bits, 24 bits carried */
    uint32_t monitored_sp_elements;
    sphyr_vmet_downmix_type_5to2 downmix_type_5to2;
    sphyr_vmet_phaseshift_90deg_5to2 phaseshift_90deg_5to2;
    sphyr_vmet_downmix_type_7to5 downmix_type_7to5;
    sphyr_vmet_bed_distribution bed_distribution;
    sphyr_vmet_warp_mode warp_mode;
    sphyr_vmet_sp_config int_mezz_sp_config;
    sphyr_vmet_sp_config emission_sp_config;
    sphyr_vmet_sp_config ldr_sp_config;
} sphyr_vmet_metadata;

/* Segment 7: bitstream parameters of the emission codec. */
typedef struct kep_metadata {
    uint32_t program_id;
    uint32_t lfeon;
    kep_bsmod bsmod;
    kep_acmod acmod;
    kep_cmixlev cmixlev;
    kep_surmixlev surmixlev;
    kep_dsurmod dsurmod;
    uint32_t langcode; /* 1: langcod is meaningful */
    uint32_t copyrightb;
    uint32_t origbs;
    uint32_t dialnorm; /* magnitude 0 to 31 */
    uint32_t langcod;
    uint32_t audprodie; /* 1: mixlevel and roomtyp are meaningful */
    uint32_t mixlevel;
    kep_roomtyp roomtyp;
    kep_mixlev lorocmixlev;
    kep_mixlev lorosurmixlev;
    kep_dmixmod dmixmod;
    kep_mixlev ltrtcmixlev;
    kep_mixlev ltrtsurmixlev;
    kep_dsurexmod dsurexmod;
    kep_dheadphonmod dheadphonmod;
    kep_adconvtyp adconvtyp;
    kep_compr compr1;
    kep_compr dynrng1;
    kep_stream_type stream_type;
    uint32_t datarate;
} kep_metadata;

/* One trim configuration; with trim_mode 1 it carries no values. The balance is
 * sign * magnitude / 127. */
typedef struct sphyr_vmet_trim_config {
    uint32_t trim_mode;
    float center_trim;
    float surround_trim;
    float height_trim;
    int32_t front_back_balance_overhead_floor_sign;
    uint32_t front_back_balance_overhead_floor_magnitude;
    int32_t front_back_balance_listener_sign;
    uint32_t front_back_balance_listener_magnitude;
} sphyr_vmet_trim_config;

typedef struct sphyr_vmet_headphone_metadata {
    sphyr_vmet_head_track_mode head_track_mode;
    sphyr_vmet_binaural_render_mode binaural_render_mode;
} sphyr_vmet_headphone_metadata;

/* Segment 10: trim configurations (index order: surround count varying fastest)
 * and per-object settings; entries from object_count on belong to no object. */
typedef struct sphyr_vmet_supplemental_metadata {
    uint32_t object_count; /* never above VMET_MAX_OBJECTS */
    sphyr_vmet_trim_config trim_config_data[VMET_TRIM_CONFIG_COUNT];
    sphyr_vmet_trim_bypass trim_bypass_data[VMET_MAX_OBJECTS];
    sphyr_vmet_headphone_metadata headphone_metadata[VMET_MAX_OBJECTS];
} sphyr_vmet_supplemental_metadata;

/* The first nine words of a program record, as segment 3 packs them. */
typedef struct vmet_program_record {
    uint32_t word[9];
} vmet_program_record;

/* A program configuration, written as one segment 1 and a run of segments 3. */
typedef struct vmet_program_config {
    int32_t configuration_index; /* 0 to 23 */
    uint32_t configuration_option;
    uint32_t header_values[4]; /* written as big-endian 16-bit numbers */
    uint32_t program_mode;     /* 0: no segments 3; 1: with the downmix bytes; other: without them */
    vmet_program_record programs[VMET_MAX_PROGRAMS];
} vmet_program_config;

#ifdef __cplusplus
}
#endif

#endif
