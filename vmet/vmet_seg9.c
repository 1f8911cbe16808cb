#include "vmet_bytes.h"
#include "vmet_codec.h"

/* Only the first five bytes of a block hold fields; the encoder fills the other 11 with zeros. */
#define VMET_SP_CONFIG_SIZE 16

static void vmet_read_version(const uint8_t* p, sphyr_vmet_version* version) {
    version->major = p[0];
    version->minor = p[1];
    version->micro = p[2];
}

static void vmet_read_distance(const uint8_t* p, sphyr_vmet_distance* distance) {
    distance->m = p[0];
    distance->cm = p[1];
}

/* Moves the cursor by one block and expects no checksum, unlike the segment decoders, so
   consecutive calls walk through adjacent blocks. */
void vmet_sp_config_decode(const uint8_t** cursor, sphyr_vmet_sp_config* config) {
    const uint8_t* p = *cursor;
    config->sp_mode = (sphyr_vmet_spatial_processing_mode)((p[0] >> 4) & 15u);
    config->sp_content_bucketing_mode = (sphyr_vmet_content_bucketing_mode)(p[0] & 15u);
    config->sp_elements = p[1];
    config->sp_output_bed_config = vmet_read_u24le(p + 2);
    *cursor = p + VMET_SP_CONFIG_SIZE;
}

vmet_result vmet_seg9_decode(const uint8_t** cursor, sphyr_vmet_metadata* sphyr) {
    const uint8_t* p = *cursor;
    /* A separate cursor for the three blocks, which start at offsets 168, 184 and 200. The
       caller's cursor goes straight past the checksum. */
    const uint8_t* config = p + 168;
    *cursor = p + VMET_SEG9_SIZE + 1;

    /* A different marker is not an error: the remaining fields are decoded all the same, and only
       this flag tells the caller. */
    sphyr->is_sphyr = memcmp(p, vmet_equipment_marker, sizeof(vmet_equipment_marker)) == 0 ? 1u : 0u;
    memcpy(sphyr->content_creation_tool, p + 32, VMET_CONTENT_CREATION_TOOL_LENGTH);
    /* The text may fill all 64 bytes with no zero among them, so the terminator goes in the extra
       element after them. */
    sphyr->content_creation_tool[VMET_CONTENT_CREATION_TOOL_LENGTH] = '\0';
    vmet_read_version(p + 96, &sphyr->content_creation_tool_version);
    sphyr->monitor_renderer = (sphyr_vmet_renderer)p[99];
    vmet_read_version(p + 100, &sphyr->monitor_renderer_version);
    sphyr->source_master_file_type = (sphyr_vmet_master_file)p[103];
    vmet_read_version(p + 104, &sphyr->source_master_file_version);
    sphyr->content_type = (sphyr_vmet_content_type)((p[111] >> 4) & 15u);
    sphyr->frames_per_second = (sphyr_vmet_frames_per_second)(p[111] & 15u);
    /* The byte is a signed 8-bit number: 0xFF becomes -1 and 200 becomes -56. Minutes, in the next
       byte, are read as unsigned. */
    sphyr->first_action_frame_hours = p[112] < 128 ? (int32_t)p[112] : (int32_t)p[112] - 256;
    sphyr->first_action_frame_minutes = p[113];
    sphyr->first_action_frame_seconds_fract = vmet_read_u32le(p + 114);
    sphyr->is_spatially_processed = (p[118] >> 2) & 1u;
    sphyr->is_position_smoothed = (sphyr_vmet_position_smoothed)(p[118] & 3u);
    sphyr->dialog_normalization = p[119] & 63u;
    vmet_read_distance(p + 120, &sphyr->room_width);
    vmet_read_distance(p + 122, &sphyr->room_length);
    vmet_read_distance(p + 124, &sphyr->room_height);
    sphyr->monitored_sp_mode_applied = (sphyr_vmet_spatial_processing_mode)((p[134] >> 4) & 15u);
    /* A 24-bit value, low byte first, so bits above 23 do not survive encoding and decoding. */
    sphyr->monitored_sp_bed_configuration = vmet_read_u24le(p + 135);
    sphyr->monitored_sp_elements = p[138];
    /* Bits 4 to 6 hold this field and bits 0 and 1 the next one; bits 2, 3 and 7 are ignored. */
    sphyr->downmix_type_5to2 = (sphyr_vmet_downmix_type_5to2)((p[139] >> 4) & 7u);
    sphyr->phaseshift_90deg_5to2 = (sphyr_vmet_phaseshift_90deg_5to2)(p[139] & 3u);
    sphyr->downmix_type_7to5 = (sphyr_vmet_downmix_type_7to5)(p[140] & 7u);
    sphyr->bed_distribution = (sphyr_vmet_bed_distribution)((p[152] >> 6) & 3u);
    sphyr->warp_mode = (sphyr_vmet_warp_mode)(p[152] & 7u);
    /* The order of these calls is the order of the blocks in the payload and must match the
       encoder's. */
    vmet_sp_config_decode(&config, &sphyr->int_mezz_sp_config);
    vmet_sp_config_decode(&config, &sphyr->emission_sp_config);
    vmet_sp_config_decode(&config, &sphyr->ldr_sp_config);

    return vmet_checksum_matches(p, VMET_SEG9_SIZE) ? VMET_SUCCESS : VMET_BAD_CHECKSUM;
}

static void vmet_put_version(vmet_out_cursor* cursor, const sphyr_vmet_version* version) {
    vmet_put(cursor, version->major);
    vmet_put(cursor, version->minor);
    vmet_put(cursor, version->micro);
}

static void vmet_put_distance(vmet_out_cursor* cursor, const sphyr_vmet_distance* distance) {
    vmet_put(cursor, distance->m);
    vmet_put(cursor, distance->cm);
}

void vmet_sp_config_encode(vmet_out_cursor* cursor, const sphyr_vmet_sp_config* config) {
    vmet_put(cursor, ((config->sp_mode & 15u) << 4) | (config->sp_content_bucketing_mode & 15u));
    vmet_put(cursor, config->sp_elements);
    vmet_put_u24le(cursor, config->sp_output_bed_config);
    vmet_put_zeros(cursor, 11);
}

void vmet_seg9_encode(vmet_out_cursor* cursor, const sphyr_vmet_metadata* sphyr) {
    unsigned length = 0;
    unsigned i;

    vmet_begin_payload(cursor, VMET_SEG9_SIZE);
    if (sphyr->is_sphyr) {
        for (i = 0; i < sizeof(vmet_equipment_marker); ++i) vmet_put(cursor, vmet_equipment_marker[i]);
    } else {
        /* The zeros keep the later offsets in place and decode back to is_sphyr 0, because they
           differ from the marker. */
        vmet_put_zeros(cursor, sizeof(vmet_equipment_marker));
    }
    /* The record's text may lack its terminator; never look past 64 characters. */
    while (length < VMET_CONTENT_CREATION_TOOL_LENGTH && sphyr->content_creation_tool[length] != '\0') ++length;
    for (i = 0; i < length; ++i) vmet_put(cursor, (uint8_t)sphyr->content_creation_tool[i]);
    /* Text and zeros together always take 64 bytes, so the tool version lands at offset 96. An
       11-character name is followed by 53 zeros. */
    vmet_put_zeros(cursor, VMET_CONTENT_CREATION_TOOL_LENGTH - length);
    vmet_put_version(cursor, &sphyr->content_creation_tool_version);
    vmet_put(cursor, sphyr->monitor_renderer);
    vmet_put_version(cursor, &sphyr->monitor_renderer_version);
    vmet_put(cursor, sphyr->source_master_file_type);
    vmet_put_version(cursor, &sphyr->source_master_file_version);
    /* Skips offsets 107 to 110; the decoder expects the next packed byte at 111. */
    vmet_put_zeros(cursor, 4);
    vmet_put(cursor, ((sphyr->content_type & 15u) << 4) | (sphyr->frames_per_second & 15u));
    /* Only the low byte is written, so -1 goes out as 0xFF and the decoder restores it. Hours
       outside -128 to 127 come back changed. */
    vmet_put(cursor, (uint32_t)sphyr->first_action_frame_hours);
    vmet_put(cursor, (uint32_t)sphyr->first_action_frame_minutes);
    vmet_put_u32le(cursor, sphyr->first_action_frame_seconds_fract);
    vmet_put(cursor, ((sphyr->is_spatially_processed & 1u) << 2) | (sphyr->is_position_smoothed & 3u));
    vmet_put(cursor, sphyr->dialog_normalization & 63u);
    vmet_put_distance(cursor, &sphyr->room_width);
    vmet_put_distance(cursor, &sphyr->room_length);
    vmet_put_distance(cursor, &sphyr->room_height);
    /* Fills offsets 126 to 133, between the room sizes and the monitored mode byte. */
    vmet_put_zeros(cursor, 8);
    vmet_put(cursor, (sphyr->monitored_sp_mode_applied & 15u) << 4);
    vmet_put_u24le(cursor, sphyr->monitored_sp_bed_configuration);
    vmet_put(cursor, sphyr->monitored_sp_elements);
    vmet_put(cursor, ((sphyr->downmix_type_5to2 & 7u) << 4) | (sphyr->phaseshift_90deg_5to2 & 3u));
    vmet_put(cursor, sphyr->downmix_type_7to5 & 7u);
    vmet_put_zeros(cursor, 11);
    vmet_put(cursor, ((sphyr->bed_distribution & 3u) << 6) | (sphyr->warp_mode & 7u));
    /* Fills offsets 153 to 167, so that the first configuration block starts at 168, where the
       decoder looks for it. */
    vmet_put_zeros(cursor, 15);
    vmet_sp_config_encode(cursor, &sphyr->int_mezz_sp_config);
    vmet_sp_config_encode(cursor, &sphyr->emission_sp_config);
    vmet_sp_config_encode(cursor, &sphyr->ldr_sp_config);
    /* The blocks end at offset 215, and 32 zeros bring the payload to 248 bytes, the size the
       checksum was started with. */
    vmet_put_zeros(cursor, 32);
    vmet_put_checksum(cursor);
}
