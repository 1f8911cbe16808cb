/* The RIFF/RF64 container: header parsing, chunk walk, chunk writing and
 * finalisation. Every size read from a file is bounded by the RIFF data and
 * by the file before it is used. */

#include "wav_bytes.h"
#include "wav_internal.h"

#include <stdlib.h>
#include <string.h>

/* Reads and writes the RIFF/RF64 container around the samples, keeping one shared state per file.
   That state tracks the end of the RIFF data, the file size, the `data` chunk and the slot for
   ds64. wav_open either walks an existing header or lays down a new one. After that, appends go to
   the end of the RIFF data and move that end forward. A chunk's header starts with size 0 and gets
   its real size only when the chunk is ended, so a chunk must be ended before the next one begins.
   wav_finalize comes last and settles whether the file is RIFF or RF64. */
static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

static uint64_t min_u64(uint64_t a, uint64_t b) {
    return a < b ? a : b;
}

/* The RIFF size field does not count its own 4 bytes or the 4-byte code before it, hence the 8. A
   riff_size of 28 means that the RIFF data ends at byte 36, which is where the next chunk header
   goes. */
static uint64_t riff_end(const wav_state_s* state) {
    return state->riff_size + 8;
}
/* Chunks start at even distances, so an odd payload is followed by one pad byte that its size does
   not count. A payload at 44 with 5 bytes gives 44 + 5 + 1 = 50. */
static uint64_t chunk_next(const wav_chunk_s* chunk) {
    return chunk->offset + chunk->size + (chunk->size & 1);
}

static int32_t wav_chunk_read_at(wav_chunk_s* chunk, uint64_t offset, void* data, uint64_t count, uint64_t* read);
static uint64_t wav_chunk_get_size(wav_chunk_s* chunk);
static void wav_chunk_set_size(wav_chunk_s* chunk, uint64_t size);

/* The fmt parser and encoder reach their chunk through this table. It keeps only the chunk's
   address, so the chunk must live at least as long as the table. */
static void bind_chunk_io(wav_chunk_io_s* io, wav_chunk_s* chunk) {
    io->chunk = chunk;
    io->end = wav_chunk_end;
    io->write_at = wav_chunk_write_at;
    io->read_at = wav_chunk_read_at;
    io->get_size = wav_chunk_get_size;
    io->set_size = wav_chunk_set_size;
}

/* The texts are string literals: the caller must not free them, and the result is never null. */
const char* wav_strerror(int32_t code) {
    switch (code) {
        case 0:
            return "No error.";
        case -1:
            return "The WAVE file could not be read or written, or is malformed.";
        case WAV_NOT_RIFF:
            return "Invalid WAV file: missing 'RIFF/RF64' chunk.";
        case WAV_NOT_WAVE:
            return "Invalid WAV file: missing 'WAVE' chunk.";
        case WAV_NO_DATA:
            return "Invalid WAV file: missing 'data' chunk.";
        case WAV_NO_FMT:
            return "Invalid WAV file: missing 'fmt' chunk.";
        default:
            return "Unknown WAVE library result.";
    }
}

/* ---- reading ---------------------------------------------------------------------------- */

static int32_t wav_read_chunk_header(wav_state_s* state, uint64_t position, wav_chunk_s* chunk) {
    /* This also guards the subtractions below, which are unsigned and would wrap for a position
       past either end. */
    if (position >= state->file_size || position >= riff_end(state)) return -1;
    uint64_t count = min_u64(8, min_u64(state->file_size - position, riff_end(state) - position));
    uint8_t header[8];
    uint64_t got = 0;
    /* A header cut off by the end of the RIFF data or of the file is refused, so on success
       chunk->offset is at most riff_end. wav_chunk_size subtracts on the strength of that. */
    if (count < 8 || state->io->read(state->io->context, position, header, 8, &got) != 0 || got < 8) return -1;
    chunk->state = state;
    chunk->id = chunk->header_id = wav_get_u32(header);
    chunk->size = chunk->header_size = wav_get_u32(header + 4);
    chunk->offset = position + 8;
    return 0;
}

/* The size the header of a chunk read from the file declares, the ds64 size
 * standing for a size field of 0xFFFFFFFF; -1 when ds64 holds none for it. */
static int32_t declared_size(const wav_state_s* state, const wav_chunk_s* chunk, uint64_t* size) {
    *size = chunk->header_size;
    /* Without a ds64 chunk, 0xFFFFFFFF is taken as an ordinary size. wav_chunk_size then cuts it
       down to what the RIFF data holds. */
    if (state->ds64.id != WAV_ID_DS64 || chunk->header_size != 0xFFFFFFFFu) return 0;
    /* The size of `data` has a fixed field in ds64, so it is never looked up in the table. */
    if (chunk->header_id == WAV_ID_DATA) {
        *size = state->ds64_data_size;
        return 0;
    }
    for (uint32_t i = 0; i < state->ds64_table_length; ++i) {
        if (state->ds64_table[i].id == chunk->header_id) {
            *size = state->ds64_table[i].size;
            return 0;
        }
    }
    return -1;
}

/* Keeps two sizes apart: chunk->size is cut to the RIFF data, while header_size stays as read.
   With the RIFF data ending at 100, a header at 36 that declares 1000 bytes gives offset 44 and
   size 56. */
static int32_t wav_chunk_size(wav_state_s* state, uint64_t position, wav_chunk_s* chunk) {
    uint64_t declared = 0;
    if (wav_read_chunk_header(state, position, chunk) != 0 || declared_size(state, chunk, &declared) != 0) return -1;
    chunk->size = min_u64(declared, riff_end(state) - chunk->offset);
    return 0;
}

/* Cannot report failure, so a chunk without a state, or one whose large size has no ds64 entry,
   yields its current size instead. */
uint64_t wav_chunk_declared_size(const wav_chunk_s* chunk) {
    uint64_t declared = chunk->size;
    if (chunk->state && declared_size(chunk->state, chunk, &declared) != 0) declared = chunk->size;
    return declared;
}

static int32_t wav_parse_fmt(wav_state_s* state, wav_chunk_io_s* io) {
    uint8_t b[40];
    uint64_t got = 0;
    wav_format_s* f = &state->format;
    /* wav_chunk_read_at reports success even when it delivers fewer bytes, so the count has to be
       checked as well as the result. */
    if (io->read_at(io->chunk, 0, b, 16, &got) != 0 || got < 16) return -1;
    uint32_t tag = wav_get_u16(b);
    uint32_t bits = wav_get_u16(b + 14);
    f->channels = wav_get_u16(b + 2);
    f->sample_rate = wav_get_u32(b + 4);
    /* Rounds up to whole bytes: 12 bits take 2 bytes and 24 bits take 3. In a plain header the bit
       count also serves as the valid bits. */
    f->bytes_per_sample = (bits + 7) / 8;
    f->valid_bits = bits;
    f->extensible = tag == 0xFFFE;
    f->channel_mask = 0;
    /* In the extensible form the first 16 bytes only announce the extension. The real tag sits at
       byte 24, and it replaces 0xFFFE before the checks below look at it. */
    if (f->extensible) {
        if (io->read_at(io->chunk, 16, b + 16, 24, &got) != 0 || got < 24) return -1;
        /* The tag at byte 24 opens a 16-byte GUID whose other 14 bytes must equal kGuidTail.
           Without that match the two bytes would not be a format tag at all. */
        if (wav_get_u16(b + 16) < 22 || memcmp(b + 26, kGuidTail, sizeof kGuidTail) != 0) return -1;
        f->valid_bits = wav_get_u16(b + 18);
        f->channel_mask = wav_get_u32(b + 20);
        tag = wav_get_u16(b + 24);
    }
    f->is_float = tag == 3;
    /* Float samples are accepted only at 4 bytes each, so a file of 64-bit floats fails to open. */
    if (f->is_float && f->bytes_per_sample != 4) return -1;
    if (tag != 1 && tag != 3) return -1;
    return 0;
}

static int32_t read_ds64(wav_state_s* state) {
    wav_chunk_s* ds64 = &state->ds64;
    /* ds64 must be the first chunk, directly after the 12-byte file header. 24 bytes is the least
       that holds its three 64-bit values: RIFF size, data size and sample count. */
    if (wav_read_chunk_header(state, 12, ds64) != 0 || ds64->id != WAV_ID_DS64 || ds64->size < 24) return -1;
    /* Only the first 64 bytes carry anything: 28 bytes and up to three entries. */
    uint8_t payload[28 + 12 * WAV_DS64_TABLE_MAX];
    memset(payload, 0, sizeof payload);
    uint64_t wanted = min_u64(ds64->size, sizeof payload);
    uint64_t got = 0;
    if (wav_chunk_read_at(ds64, 0, payload, wanted, &got) != 0 || got < wanted) return -1;
    state->ds64_riff_size = wav_get_u64(payload);
    state->ds64_data_size = wav_get_u64(payload + 8);
    state->ds64_sample_count = wav_get_u64(payload + 16);
    /* This value comes straight from the file. wav_read_header bounds it by the file size before
       the chunk walk relies on it. */
    if (state->header_riff_size == 0xFFFFFFFFu) state->riff_size = state->ds64_riff_size;
    state->data.size = state->ds64_data_size;
    uint32_t length = ds64->size >= 28 ? wav_get_u32(payload + 24) : 0;
    /* The table must fit both the state's array and the chunk: two entries need 28 + 2 * 12 = 52
       bytes. A table length without room for its entries makes the whole open fail. */
    if (length > WAV_DS64_TABLE_MAX || (length > 0 && ds64->size < 28 + 12 * (uint64_t)length)) return -1;
    state->ds64_table_length = length;
    /* An entry is 12 bytes, a 4-byte code and then an 8-byte size, so entry 1 has its code at 40
       and its size at 44. */
    for (uint32_t i = 0; i < length; ++i) {
        state->ds64_table[i].id = wav_get_u32(payload + 28 + 12 * i);
        state->ds64_table[i].size = wav_get_u64(payload + 32 + 12 * i);
    }
    return 0;
}

static int32_t wav_read_header(wav_state_s* state) {
    uint8_t header[12];
    uint64_t got = 0;
    state->riff_size = state->file_size;
    if (state->io->read(state->io->context, 0, header, 12, &got) != 0 || got < 12) return -1;
    state->header_id = wav_get_u32(header);
    int rf64 = state->header_id == WAV_ID_RF64;
    if (state->header_id != WAV_ID_RIFF && !rf64) return WAV_NOT_RIFF;
    state->riff_size = state->header_riff_size = wav_get_u32(header + 4);
    if (wav_get_u32(header + 8) != WAV_ID_WAVE) return WAV_NOT_WAVE;

    if (rf64) {
        /* The ds64 chunk is read against the file's own bounds first. */
        uint64_t declared = state->riff_size;
        /* The size field of an RF64 file may be just the 0xFFFFFFFF marker, and the true size is
           inside the chunk about to be read. The file's length is the only usable bound until
           then. */
        state->riff_size = state->file_size - 8;
        if (read_ds64(state) != 0) return -1;
        /* A size field that is not the marker wins over the ds64 value, so the value saved above
           is put back. */
        if (state->header_riff_size != 0xFFFFFFFFu) state->riff_size = declared;
        state->format.rf64_allowed = 1;
    } else {
        /* Clears what an earlier open of the same state may have left. A stale ds64 id would make
           declared_size consult the wrong file's sizes. */
        memset(&state->ds64, 0, sizeof state->ds64);
        state->ds64_riff_size = state->ds64_data_size = state->ds64_sample_count = 0;
        state->ds64_table_length = 0;
    }
    /* From here on the RIFF data never reaches past the file, so a truncated recording still opens
       with its chunks cut to what is there. */
    if (state->riff_size > state->file_size - 8) state->riff_size = state->file_size - 8;

    uint64_t start;
    if (rf64) {
        start = chunk_next(&state->ds64);
        if (start >= riff_end(state)) return -1;
    } else {
        wav_chunk_s first;
        if (wav_chunk_size(state, 12, &first) != 0) return -1;
        start = 12;
        /* A leading JUNK chunk of at least 24 bytes can be turned into ds64 in place, so it is
           kept as that slot and the file may later grow into RF64. A smaller one is walked over
           like any other chunk. */
        if (first.id == WAV_ID_JUNK && first.size >= 24) {
            state->ds64 = first;
            state->format.rf64_allowed = 1;
            start = chunk_next(&first);
            if (start >= riff_end(state)) return -1;
        }
    }

    int found_data = 0;
    int found_fmt = 0;
    wav_chunk_s chunk;
    if (wav_chunk_size(state, start, &chunk) != 0) return -1;
    for (;;) {
        if (chunk.id == WAV_ID_DATA) {
            /* A second `data` or `fmt ` met before the walk ends makes the file malformed, since
               there would be no telling which one counts. */
            if (found_data) return -1;
            state->data = chunk;
            found_data = 1;
        } else if (chunk.id == WAV_ID_FMT) {
            if (found_fmt) return -1;
            wav_chunk_io_s io;
            bind_chunk_io(&io, &chunk);
            if (wav_parse_fmt(state, &io) != 0) return -1;
            found_fmt = 1;
        }
        /* The walk stops as soon as both are known, in either order. Chunks after that point are
           left to wav_next_chunk. */
        if (found_data && found_fmt) return 0;
        start = chunk_next(&chunk);
        /* Reaching the end and meeting an unreadable header both stop the walk. The result then
           names the missing chunk, with `data` reported first when both are absent. */
        if (start >= riff_end(state) || wav_chunk_size(state, start, &chunk) != 0) break;
    }
    if (!found_data) {
        memset(&state->data, 0, sizeof state->data);
        return WAV_NO_DATA;
    }
    return WAV_NO_FMT;
}

/* The start is worked out before `out` is touched, so the same chunk may be passed as `previous`
   and `out` to step through the file. On failure `out` may already hold a partly read or skipped
   chunk. */
int32_t wav_next_chunk(wav_state_s* state, const wav_chunk_s* previous, wav_chunk_s* out) {
    uint64_t start;
    if (previous)
        start = chunk_next(previous);
    else if (state->format.rf64_allowed && state->ds64.state)
        start = chunk_next(&state->ds64);
    else
        start = 12;
    for (;;) {
        if (start >= riff_end(state) || wav_chunk_size(state, start, out) != 0) return -1;
        if (out->id != WAV_ID_DATA && out->id != WAV_ID_FMT) return 0;
        start = chunk_next(out);
    }
}

/* ---- writing ---------------------------------------------------------------------------- */

static int32_t wav_stream_write(wav_state_s* state, uint64_t position, const void* data, uint64_t count,
                                uint64_t* written) {
    *written = 0;
    /* Without RF64 the write is shortened at the size limit and still succeeds. If 4 bytes remain
       below the limit, a count of 10 writes 4 and returns 0, so callers must compare the written
       count. */
    if (!state->format.rf64_allowed) {
        if (position >= WAV_MAX_RIFF_FILE)
            count = 0;
        else if (count > WAV_MAX_RIFF_FILE - position)
            count = WAV_MAX_RIFF_FILE - position;
    }
    if (position > UINT64_MAX - count) return -1;
    if (count == 0) return 0;
    uint64_t done = 0;
    if (state->io->write(state->io->context, position, data, count, &done) != 0) return -1;
    *written = done;
    uint64_t end = position + done;
    /* Only a write past the RIFF end moves it. The first 12 bytes of a new file, written while
       riff_size is 0, end at 12, beyond 8, and set riff_size to 4. Bytes that lay behind the old
       RIFF data are cut off rather than left after the new end. */
    if (end > riff_end(state)) {
        state->riff_size = end - 8;
        if (end < state->file_size) state->io->truncate(state->io->context, end);
        state->file_size = end;
    }
    return 0;
}

/* For structures that are useless in part, such as headers and pad bytes: a write shortened at the
   RIFF limit counts as a failure here. */
static int32_t write_exact(wav_state_s* state, uint64_t position, const void* data, uint64_t count) {
    uint64_t written = 0;
    if (wav_stream_write(state, position, data, count, &written) != 0 || written != count) return -1;
    return 0;
}

/* Appends at the RIFF end without padding, so the chunk before must already have been ended. The
   size on disk stays 0 until wav_chunk_end, and header_size records that, so an empty chunk needs
   no second write. */
int32_t wav_write_chunk_header(wav_state_s* state, uint32_t id, wav_chunk_s* chunk) {
    uint8_t header[8];
    uint64_t position = riff_end(state);
    wav_put_u32(header, id);
    wav_put_u32(header + 4, 0);
    if (write_exact(state, position, header, 8) != 0) return -1;
    chunk->state = state;
    chunk->size = 0;
    chunk->offset = position + 8;
    chunk->id = chunk->header_id = id;
    chunk->header_size = 0;
    return 0;
}

static uint64_t wav_chunk_get_size(wav_chunk_s* chunk) {
    return chunk->size;
}
static void wav_chunk_set_size(wav_chunk_s* chunk, uint64_t size) {
    chunk->size = size;
}
uint32_t wav_chunk_id(const wav_chunk_s* chunk) {
    return chunk->id;
}

/* A chunk may grow only when nothing follows it in the file. */
static int chunk_is_last(const wav_chunk_s* chunk) {
    /* The pad byte counts as part of the chunk, so an odd chunk that was already ended can still
       grow: its next byte simply overwrites the pad. */
    return chunk_next(chunk) >= riff_end(chunk->state);
}

/* Overwriting inside the payload is possible at any time, which is how the JUNK slot becomes ds64.
   Going beyond chunk->size is refused once another chunk follows, as it would overwrite that
   chunk's header. */
int32_t wav_chunk_write_at(wav_chunk_s* chunk, uint64_t offset, const void* data, uint64_t count, uint64_t* written) {
    wav_state_s* state = chunk->state;
    *written = 0;
    if (!state) return -1;
    if (!state->format.rf64_allowed) {
        if (offset >= WAV_MAX_RIFF_SIZE)
            count = 0;
        else if (count > WAV_MAX_RIFF_SIZE - offset)
            count = WAV_MAX_RIFF_SIZE - offset;
    }
    /* Both sums are checked by subtraction, so that the additions further down cannot wrap. */
    if (offset > UINT64_MAX - count || chunk->offset > UINT64_MAX - offset - count) return -1;
    if (offset + count > chunk->size && !chunk_is_last(chunk)) return -1;
    uint64_t done = 0;
    if (wav_stream_write(state, chunk->offset + offset, data, count, &done) != 0) return -1;
    *written = done;
    /* wav_stream_write does not notice growth that only replaces a pad byte. With a payload at 44
       of 5 bytes and its pad, the RIFF data ends at 50; one more byte makes the size 6 and the end
       is still 50. Size, file end and RIFF end are therefore set from the chunk itself. */
    if (offset + done > chunk->size) {
        chunk->size = offset + done;
        uint64_t end = chunk->offset + chunk->size;
        if (end < state->file_size) state->io->truncate(state->io->context, end);
        state->file_size = end;
        state->riff_size = end - 8;
    }
    return 0;
}

int32_t wav_chunk_write(wav_chunk_s* chunk, const void* buffer, uint64_t count, uint64_t* written) {
    return wav_chunk_write_at(chunk, chunk->size, buffer, count, written);
}

static int32_t wav_chunk_read_at(wav_chunk_s* chunk, uint64_t offset, void* data, uint64_t count, uint64_t* read) {
    wav_state_s* state = chunk->state;
    *read = 0;
    /* Reading at or past the end, or from a chunk without a state, is a success with 0 bytes, not
       an error. */
    if (!state || offset >= chunk->size || chunk->offset > UINT64_MAX - offset) return 0;
    uint64_t position = chunk->offset + offset;
    if (position >= riff_end(state) || position >= state->file_size) return 0;
    /* The payload, the RIFF data and the file each set a limit, and the smallest wins. The last
       two are at least 1 here because of the position check above. */
    count = min_u64(count, chunk->size - offset);
    count = min_u64(count, riff_end(state) - position);
    count = min_u64(count, state->file_size - position);
    if (count == 0) return 0;
    return state->io->read(state->io->context, position, data, count, read) == 0 ? 0 : -1;
}

int32_t wav_chunk_read(wav_chunk_s* chunk, void* buffer, uint64_t count, uint64_t* read) {
    return wav_chunk_read_at(chunk, 0, buffer, count, read);
}

int32_t wav_chunk_end(wav_chunk_s* chunk) {
    wav_state_s* state = chunk->state;
    if (!state) return -1;
    /* The pad is written only while the payload ends exactly at the RIFF end. Writing it moves
       that end by one, so ending the chunk again adds no second pad. */
    if ((chunk->size & 1) && chunk->offset + chunk->size == riff_end(state)) {
        static const uint8_t pad = 0;
        if (write_exact(state, chunk->offset + chunk->size, &pad, 1) != 0) return -1;
    }
    uint64_t field = chunk->size;
    if (chunk->size > WAV_MAX_RIFF_SIZE) {
        /* ds64 has its own field for the `data` size, filled by write_ds64. Any other chunk this
           large needs a table entry. */
        if (chunk->id != WAV_ID_DATA) {
            uint32_t i = state->ds64_table_length;
            /* A chunk ended again updates the entry it already has. */
            if (chunk->header_size == 0xFFFFFFFFu && chunk->header_id == chunk->id) {
                /* A header that already carries the marker under this code means that an entry
                   exists. The search runs backwards and so updates the newest entry with that
                   code. */
                for (uint32_t k = state->ds64_table_length; k > 0; --k) {
                    if (state->ds64_table[k - 1].id == chunk->id) {
                        i = k - 1;
                        break;
                    }
                }
            }
            if (i == state->ds64_table_length) {
                /* With the table full the function fails before the header is rewritten, so no
                   marker reaches the disk without a size to back it. */
                if (i >= WAV_DS64_TABLE_MAX) return -1;
                state->ds64_table_length = i + 1;
            }
            state->ds64_table[i].id = chunk->id;
            state->ds64_table[i].size = chunk->size;
        }
        field = 0xFFFFFFFFu;
    }
    /* Skips the write when the disk already agrees. The code is compared too, because wav_finalize
       turns JUNK into ds64 and back by changing the id alone. */
    if (field == chunk->header_size && chunk->id == chunk->header_id) return 0;
    uint8_t header[8];
    wav_put_u32(header, chunk->id);
    wav_put_u32(header + 4, (uint32_t)field);
    if (write_exact(state, chunk->offset - 8, header, 8) != 0) return -1;
    chunk->header_size = field;
    chunk->header_id = chunk->id;
    return 0;
}

static int32_t wav_encode_fmt(const wav_format_s* f, wav_chunk_io_s* io) {
    uint8_t b[40];
    uint64_t block_align = (uint64_t)f->channels * f->bytes_per_sample;
    uint64_t byte_rate = block_align * f->sample_rate;
    uint64_t bits = (uint64_t)f->bytes_per_sample * 8;
    /* The products are formed in 64 bits so that values too large for their header fields are
       refused instead of cut. Two channels of 3 bytes at 48000 Hz give a block of 6 and a byte
       rate of 288000. */
    if (f->channels > 0xFFFF || block_align > 0xFFFF || bits > 0xFFFF || byte_rate > 0xFFFFFFFFu) return -1;
    uint32_t tag = f->extensible ? 0xFFFE : f->is_float ? 3 : 1;
    wav_put_u16(b, tag);
    wav_put_u16(b + 2, f->channels);
    wav_put_u32(b + 4, f->sample_rate);
    wav_put_u32(b + 8, (uint32_t)byte_rate);
    wav_put_u16(b + 12, (uint32_t)block_align);
    wav_put_u16(b + 14, (uint32_t)bits);
    uint64_t size = 16;
    if (f->extensible) {
        /* 22 is the number of bytes after this field: 40 - 18. Only the extensible form stores
           valid_bits; the plain form gives the full container width, so 20 bits in 3 bytes read
           back as 24. */
        wav_put_u16(b + 16, 22);
        wav_put_u16(b + 18, f->valid_bits);
        wav_put_u32(b + 20, f->channel_mask);
        wav_put_u16(b + 24, f->is_float ? 3 : 1);
        memcpy(b + 26, kGuidTail, sizeof kGuidTail);
        size = 40;
    }
    uint64_t written = 0;
    if (io->write_at(io->chunk, 0, b, size, &written) != 0 || written != size) return -1;
    return 0;
}

static int32_t wav_write_fmt(wav_state_s* state) {
    wav_chunk_s chunk;
    wav_chunk_io_s io;
    if (wav_write_chunk_header(state, WAV_ID_FMT, &chunk) != 0) return -1;
    bind_chunk_io(&io, &chunk);
    if (wav_encode_fmt(&state->format, &io) != 0) return -1;
    return wav_chunk_end(&chunk);
}

/* Reserves room for ds64 at byte 12, the only place where read_ds64 looks. The space has to be set
   aside now, because nothing can be inserted once `fmt ` and `data` follow. */
static int32_t wav_write_junk(wav_state_s* state) {
    static const uint8_t zeros[WAV_JUNK_SIZE] = {0};
    uint64_t written = 0;
    if (wav_write_chunk_header(state, WAV_ID_JUNK, &state->ds64) != 0) return -1;
    if (wav_chunk_write_at(&state->ds64, 0, zeros, WAV_JUNK_SIZE, &written) != 0 || written != WAV_JUNK_SIZE)
        return -1;
    return wav_chunk_end(&state->ds64);
}

static int32_t write_new_file(wav_state_s* state, const wav_format_s* format) {
    uint8_t header[12];
    if (state->file_size != 0) state->io->truncate(state->io->context, 0);
    state->file_size = 0;
    state->format = *format;
    wav_put_u32(header, WAV_ID_RIFF);
    wav_put_u32(header + 4, 4);
    wav_put_u32(header + 8, WAV_ID_WAVE);
    if (write_exact(state, 0, header, 12) != 0) return -1;
    state->header_riff_size = 4;
    /* No RIFF code equals 0, so wav_finalize finds a difference and writes the file header at
       least once. */
    state->header_id = 0;
    memset(&state->data, 0, sizeof state->data);
    memset(&state->ds64, 0, sizeof state->ds64);
    if (state->format.rf64_allowed && wav_write_junk(state) != 0) return -1;
    return wav_write_fmt(state);
}

wav_state_s* wav_create(void) {
    return (wav_state_s*)calloc(1, sizeof(wav_state_s));
}

void wav_destroy(wav_state_s* state) {
    free(state);
}

/* The state keeps the `io` pointer, so the stream must outlive its use. The file size is asked for
   once here and then tracked by the writes; changing the file behind the state's back would make
   the bounds wrong. */
int32_t wav_open(wav_state_s* state, octfile_positional_s* io, const wav_format_s* format) {
    state->io = io;
    state->file_size = io->size(io->context);
    /* The RIFF end becomes 8, low enough for the 12-byte header of a new file to move it. A
       read-mode open replaces the value from the file. */
    state->riff_size = 0;
    state->position = 0;
    state->ds64_table_length = 0;
    bind_chunk_io(&state->data_io, &state->data);
    if (format) return write_new_file(state, format);
    return wav_read_header(state);
}

wav_format_s* wav_get_format(wav_state_s* state) {
    return &state->format;
}

const wav_chunk_s* wav_data_chunk(const wav_state_s* state) {
    return &state->data;
}

/* A set data.state marks `data` as present, whether found on opening or begun here, so repeated
   calls add no second one. The header goes at the RIFF end. */
static int32_t begin_data(wav_state_s* state) {
    if (state->data.state) return 0;
    return wav_write_chunk_header(state, WAV_ID_DATA, &state->data);
}

/* Once the new header stands behind it, `data` can no longer grow, so all samples have to be
   written first. A chunk begun earlier must have been closed, or its pad byte would be missing
   before this header. */
int32_t wav_chunk_begin(wav_state_s* state, wav_chunk_s* chunk) {
    if (begin_data(state) != 0) return -1;
    (void)wav_chunk_end(&state->data);
    return wav_write_chunk_header(state, chunk->id, chunk);
}

int32_t wav_chunk_close(wav_state_s* state, wav_chunk_s* chunk) {
    chunk->state = state;
    return wav_chunk_end(chunk);
}

static int32_t write_ds64(wav_state_s* state, uint64_t sample_count) {
    uint8_t payload[28 + 12 * WAV_DS64_TABLE_MAX];
    /* The table and its length field are written only when entries exist: 24 bytes without any, 28
       + 12 = 40 with one. A reserved chunk too small for the table makes the write fail, since
       other chunks follow it. */
    uint64_t size = 24;
    wav_put_u64(payload, state->riff_size);
    wav_put_u64(payload + 8, state->data.size);
    wav_put_u64(payload + 16, sample_count);
    if (state->ds64_table_length > 0) {
        wav_put_u32(payload + 24, state->ds64_table_length);
        for (uint32_t i = 0; i < state->ds64_table_length; ++i) {
            wav_put_u32(payload + 28 + 12 * i, state->ds64_table[i].id);
            wav_put_u64(payload + 32 + 12 * i, state->ds64_table[i].size);
        }
        size = 28 + 12 * (uint64_t)state->ds64_table_length;
    }
    uint64_t written = 0;
    if (wav_chunk_write_at(&state->ds64, 0, payload, size, &written) != 0 || written != size) return -1;
    /* The caller has set the id to ds64, and this call is what replaces the JUNK code on disk. */
    return wav_chunk_end(&state->ds64);
}

int32_t wav_finalize(wav_state_s* state) {
    if (begin_data(state) != 0) return -1;
    (void)wav_chunk_end(&state->data);

    uint32_t id = WAV_ID_RIFF;
    /* Taken only after `data` has been begun and ended, as both steps can move the RIFF end. */
    uint64_t size = state->riff_size;
    if (state->format.rf64_allowed && state->ds64.state) {
        if (state->riff_size <= WAV_MAX_RIFF_SIZE) {
            state->ds64.id = WAV_ID_JUNK;
            /* A slot that holds ds64 on disk is renamed to JUNK when the file fits plain RIFF. One
               that is already JUNK needs no write. */
            if (state->ds64.header_id != WAV_ID_JUNK && wav_chunk_end(&state->ds64) != 0) return -1;
        } else {
            id = WAV_ID_RF64;
            state->ds64.id = WAV_ID_DS64;
            uint64_t frame_bytes = (uint64_t)state->format.channels * state->format.bytes_per_sample;
            /* Counts frames, not single samples: 4,800,000,000 bytes at 4 bytes per frame give
               1,200,000,000. The test keeps an empty format from dividing by zero. */
            uint64_t samples = frame_bytes ? state->data.size / frame_bytes : 0;
            int unchanged = state->ds64_riff_size == state->riff_size && state->ds64_data_size == state->data.size &&
                            state->ds64_sample_count == samples && state->ds64.header_id == WAV_ID_DS64;
            /* ds64 is written before the file header below, so the RF64 code appears only after
               the sizes it points to have been written. */
            if (!unchanged) {
                if (write_ds64(state, samples) != 0) return -1;
                state->ds64_riff_size = state->riff_size;
                state->ds64_data_size = state->data.size;
                state->ds64_sample_count = samples;
            }
            /* In RF64 the 32-bit field holds just this marker; the real size is in ds64. */
            size = 0xFFFFFFFFu;
        }
    }
    /* Finalising again without changes writes nothing. After more samples, the size or the code
       differs and the first 8 bytes are rewritten in place. */
    if (state->header_riff_size == size && state->header_id == id) return 0;
    uint8_t header[8];
    wav_put_u32(header, id);
    wav_put_u32(header + 4, (uint32_t)size);
    if (write_exact(state, 0, header, 8) != 0) return -1;
    state->header_riff_size = size;
    state->header_id = id;
    return 0;
}
