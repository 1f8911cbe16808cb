/* The buffered positional stream. One buffer holds either bytes read from the
 * file (clean) or a run of bytes written through the stream (dirty, without
 * holes); the handle position is tracked so that seeks are made only when a
 * transfer does not start where the handle stands. */

#include "octfile.h"

#include <stdlib.h>
#include <string.h>

/* The host seek takes a signed 64-bit offset, so a larger position could not be passed on
   unchanged. */
#define OCTFILE_MAX_SEEK ((uint64_t)INT64_MAX)

static uint64_t min_u64(uint64_t a, uint64_t b) {
    return a < b ? a : b;
}

/* Skips the host call when the handle already stands at the position. A failed seek leaves the
   position unknown, which forces a real seek next time instead of trusting a stale value. */
static int32_t seek_handle(octfile_buffered_s* b, uint64_t position) {
    if (b->handle_position_known && b->handle_position == position) return 0;
    if (position > OCTFILE_MAX_SEEK) return -1;
    if (b->io.seek(b->io.context, b->handle, (int64_t)position, 0) != 0) {
        b->handle_position_known = 0;
        return -1;
    }
    b->handle_position = position;
    b->handle_position_known = 1;
    return 0;
}

/* The stream comes back zeroed, so the caller has to fill in the host table in buffered.io before
   octfile_open, which calls through it. */
sphyr_storage_vlt_octfile_s* octfile_create(uint32_t buffer_size) {
    if (buffer_size == 0) return NULL;
    sphyr_storage_vlt_octfile_s* stream = (sphyr_storage_vlt_octfile_s*)calloc(1, sizeof(*stream));
    if (!stream) return NULL;
    stream->own_buffer = (uint8_t*)malloc(buffer_size);
    if (!stream->own_buffer) {
        free(stream);
        return NULL;
    }
    stream->own_buffer_size = buffer_size;
    return stream;
}

sphyr_storage_vlt_octfile_s* octfile_open(sphyr_storage_vlt_octfile_s* stream, const char* path, const char* mode) {
    if (!stream) return NULL;
    if (octfile_open_buffered(&stream->buffered, &stream->positional, stream->own_buffer, stream->own_buffer_size,
                              path, mode) != 0)
        return NULL;
    return stream;
}

/* Pending bytes go to the host before its own flush; if they can't be written in full, the host
   flush is not attempted. */
int32_t octfile_flush(sphyr_storage_vlt_octfile_s* stream) {
    octfile_buffered_s* b = &stream->buffered;
    if (octfile_buffer_writeback(b) != 0) return -1;
    return b->io.flush(b->io.context, b->handle) == 0 ? 0 : -1;
}

int32_t octfile_close(sphyr_storage_vlt_octfile_s* stream) {
    return stream->positional.close(stream->positional.context);
}

/* Frees memory only: it neither writes pending bytes nor closes the handle, so octfile_close has
   to come first on an opened stream. */
void octfile_destroy(sphyr_storage_vlt_octfile_s* stream) {
    if (!stream) return;
    free(stream->own_buffer);
    free(stream);
}

/* Needs the binary flag plus at least one access letter: "rb" passes, while "r" and "b" alone are
   refused. */
static int mode_is_valid(const char* mode) {
    if (!mode || !strchr(mode, 'b')) return 0;
    return strchr(mode, 'w') || strchr(mode, 'r') || strchr(mode, '+') || strchr(mode, 'a');
}

int32_t octfile_open_buffered(octfile_buffered_s* b, octfile_positional_s* positional, uint8_t* buffer,
                              uint64_t capacity, const char* path, const char* mode) {
    if (!mode_is_valid(mode)) return -1;
    positional->context = b;
    positional->close = octfile_buffer_close;
    positional->write = octfile_buffer_write;
    positional->read = octfile_buffer_read;
    positional->size = octfile_buffer_size;
    positional->truncate = octfile_buffer_truncate;

    if (b->io.open(b->io.context, path, mode, &b->handle) != 0) return -1;

    uint64_t position = 0;
    uint64_t size = 0;
    /* The size is found by seeking to the end, then the starting position is restored, so that
       handle_position below matches the handle. A failure here closes the handle again, leaving
       nothing open for the caller. */
    if (b->io.tell(b->io.context, b->handle, &position) != 0 || b->io.seek(b->io.context, b->handle, 0, 2) != 0 ||
        b->io.tell(b->io.context, b->handle, &size) != 0 || position > OCTFILE_MAX_SEEK ||
        b->io.seek(b->io.context, b->handle, (int64_t)position, 0) != 0) {
        b->io.close(b->io.context, b->handle);
        b->handle = NULL;
        return -1;
    }
    b->buffer = buffer;
    b->capacity = capacity;
    b->disk_size = size;
    b->logical_size = size;
    b->handle_position = position;
    b->handle_position_known = 1;
    b->start = 0;
    b->valid = 0;
    b->dirty = 0;
    memset(buffer, 0, capacity);
    return 0;
}

/* The dirty mark and the run stay as they are after success, so later writes can extend the run;
   the next writeback then writes it again from its start. Callers that reuse the buffer reset
   start and valid themselves. */
int32_t octfile_buffer_writeback(octfile_buffered_s* b) {
    if (!b->dirty || b->valid == 0) return 0;
    uint64_t written = 0;
    if (seek_handle(b, b->start) == 0) {
        if (b->io.write(b->io.context, b->handle, b->buffer, b->valid, &written) != 0) {
            b->handle_position_known = 0;
            return -1;
        }
        b->handle_position += written;
        if (b->handle_position > b->disk_size) b->disk_size = b->handle_position;
    }
    /* A failed seek leaves written at 0, so it is reported here just like a short write. */
    return written < b->valid ? -1 : 0;
}

/* Returns -1 only when a host read fails. The end of the file, a failed seek or a failed writeback
   gives 0 with a short count, so callers must check *read as well. */
int32_t octfile_buffer_read(void* context, uint64_t position, void* data, uint64_t count, uint64_t* read) {
    octfile_buffered_s* b = (octfile_buffered_s*)context;
    uint8_t* out = (uint8_t*)data;
    uint64_t copied = 0;
    uint64_t current = position;
    if (count == 0) {
        *read = 0;
        return 0;
    }
    for (;;) {
        /* Buffered bytes are served first, dirty ones included, so a read sees data that has not
           reached the file yet. */
        if (current >= b->start && current < b->start + b->valid) {
            uint64_t n = min_u64(b->start + b->valid - current, count - copied);
            memcpy(out + copied, b->buffer + (current - b->start), n);
            copied += n;
            current += n;
        }
        if (copied == count) break;
        if (current >= b->logical_size) break;
        /* The steps below read from the file or replace the buffer, so pending bytes must be on
           disk first. */
        if (octfile_buffer_writeback(b) != 0) break;

        /* With a capacity of 4096, 2049 remaining bytes go direct and 2048 go through the buffer. */
        if (count - copied >= b->capacity / 2 + 1) {
            /* A transfer of more than half a buffer goes straight to the
             * caller's memory; the buffer keeps what it holds. */
            uint64_t want = min_u64(count - copied, b->logical_size - current);
            uint64_t got = 0;
            if (seek_handle(b, current) != 0) break;
            if (b->io.read(b->io.context, b->handle, out + copied, want, &got) != 0) {
                b->handle_position_known = 0;
                *read = copied;
                return -1;
            }
            b->handle_position += got;
            copied += got;
            current += got;
            /* Stopping on a short read keeps the loop from repeating forever when the host
               delivers nothing. */
            if (got < want || copied == count) break;
            continue;
        }
        b->dirty = 0;
        b->start = current;
        b->valid = 0;
        if (seek_handle(b, current) != 0) break;
        uint64_t got = 0;
        if (b->io.read(b->io.context, b->handle, b->buffer, b->capacity, &got) != 0) {
            b->handle_position_known = 0;
            *read = copied;
            return -1;
        }
        /* The handle moves by what the host read, even if fewer bytes are kept: with a logical
           size of 100, a read at 96 that gets 64 bytes keeps 4. */
        b->handle_position += got;
        /* Bytes past a lowered logical size are not part of the file. */
        b->valid = min_u64(got, b->logical_size - current);
        if (b->valid == 0) break;
    }
    *read = copied;
    return 0;
}

int32_t octfile_buffer_write(void* context, uint64_t position, const void* data, uint64_t count, uint64_t* written) {
    octfile_buffered_s* b = (octfile_buffered_s*)context;
    const uint8_t* in = (const uint8_t*)data;
    uint64_t copied = 0;
    uint64_t current = position;
    for (;;) {
        if (copied == count) break;
        /* A write may overlap the run or start right at its end, but not beyond, which keeps the
           run without holes. With capacity 8, writing 10 bytes at 100 fills a run at 100 with 8,
           writes it back, then leaves 2 pending in a run at 108. */
        if (b->dirty && current >= b->start && current <= b->start + b->valid && current - b->start < b->capacity) {
            uint64_t offset = current - b->start;
            uint64_t n = min_u64(b->capacity - offset, count - copied);
            memcpy(b->buffer + offset, in + copied, n);
            copied += n;
            current += n;
            /* Overwriting inside the run must not shorten it: with 6 valid bytes, 3 written at
               offset 2 leave 6. */
            if (offset + n > b->valid) b->valid = offset + n;
            if (current > b->logical_size) b->logical_size = current;
            continue;
        }
        /* On failure the old run stays buffered and dirty, and the caller sees only a short count.
           A clean buffer passes straight through and its read bytes are dropped. */
        if (octfile_buffer_writeback(b) != 0) break;
        b->dirty = 1;
        b->start = current;
        b->valid = 0;
    }
    *written = copied;
    return 0;
}

uint64_t octfile_buffer_size(void* context) {
    return ((octfile_buffered_s*)context)->logical_size;
}

/* Changes only the logical size and the buffer, dropping pending bytes past the new end; the host
   file is not touched. */
void octfile_buffer_truncate(void* context, uint64_t size) {
    octfile_buffered_s* b = (octfile_buffered_s*)context;
    if (size <= b->start) {
        b->logical_size = size;
        b->start = 0;
        b->valid = 0;
        b->dirty = 0;
        return;
    }
    b->logical_size = size;
    if (size < b->start + b->valid) b->valid = size - b->start;
}

int32_t octfile_buffer_close(void* context) {
    octfile_buffered_s* b = (octfile_buffered_s*)context;
    uint64_t logical = b->logical_size;
    int32_t written = octfile_buffer_writeback(b);
    /* The handle is closed even when the writeback failed, and the failure is still returned
       below. */
    int32_t closed = b->io.close(b->io.context, b->handle);
    b->handle = NULL;
    b->dirty = 0;
    b->valid = 0;
    if (written != 0 || closed != 0 || b->disk_size != logical) return -1;
    return 0;
}
