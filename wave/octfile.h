#ifndef SPHYR_WAVE_OCTFILE_H
#define SPHYR_WAVE_OCTFILE_H

/* A buffered byte stream with positional reads and writes over a table of
 * sequential file operations. Results are 0 on success and -1 on failure. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sequential file operations; every entry gets `context` first. */
typedef struct octfile_io_s {
    void* context;
    int32_t (*open)(void* context, const char* path, const char* mode, void** handle);
    int32_t (*close)(void* context, void* handle);
    int32_t (*read)(void* context, void* handle, void* buffer, uint64_t count, uint64_t* done);
    int32_t (*write)(void* context, void* handle, const void* buffer, uint64_t count, uint64_t* done);
    int32_t (*flush)(void* context, void* handle);
    int32_t (*seek)(void* context, void* handle, int64_t offset, int32_t origin);
    int32_t (*tell)(void* context, void* handle, uint64_t* position);
    int32_t (*eof)(void* context, void* handle);
} octfile_io_s;

/* The positional interface the WAVE library works through. */
typedef struct octfile_positional_s {
    void* context;
    int32_t (*close)(void* context);
    int32_t (*write)(void* context, uint64_t position, const void* data, uint64_t count, uint64_t* written);
    int32_t (*read)(void* context, uint64_t position, void* data, uint64_t count, uint64_t* read);
    uint64_t (*size)(void* context);
    void (*truncate)(void* context, uint64_t size);
} octfile_positional_s;

typedef struct octfile_buffered_s {
    void* handle;
    octfile_io_s io;
    uint8_t* buffer;
    uint64_t capacity;
    uint32_t dirty;
    uint64_t valid;
    uint64_t start;
    uint64_t disk_size;
    uint64_t handle_position;
    uint64_t logical_size;
    /* Cleared after a failed host call: the handle may stand anywhere. */
    uint32_t handle_position_known;
} octfile_buffered_s;

typedef struct sphyr_storage_vlt_octfile_s {
    octfile_positional_s positional;
    octfile_buffered_s buffered;
    uint8_t* own_buffer;
    uint32_t own_buffer_size;
} sphyr_storage_vlt_octfile_s;

/* A zeroed stream with a buffer of `buffer_size` bytes (at least 1); null when
 * an allocation fails or the size is 0. */
sphyr_storage_vlt_octfile_s* octfile_create(uint32_t buffer_size);
/* Opens through the stream's table (filled by the caller); null on failure,
 * the stream itself is not freed then. */
sphyr_storage_vlt_octfile_s* octfile_open(sphyr_storage_vlt_octfile_s* stream, const char* path, const char* mode);
int32_t octfile_flush(sphyr_storage_vlt_octfile_s* stream);
int32_t octfile_close(sphyr_storage_vlt_octfile_s* stream);
/* Frees the stream's memory; does not close the file. */
void octfile_destroy(sphyr_storage_vlt_octfile_s* stream);

int32_t octfile_open_buffered(octfile_buffered_s* buffered, octfile_positional_s* positional, uint8_t* buffer,
                              uint64_t capacity, const char* path, const char* mode);
int32_t octfile_buffer_writeback(octfile_buffered_s* buffered);
int32_t octfile_buffer_read(void* context, uint64_t position, void* data, uint64_t count, uint64_t* read);
int32_t octfile_buffer_write(void* context, uint64_t position, const void* data, uint64_t count, uint64_t* written);
uint64_t octfile_buffer_size(void* context);
void octfile_buffer_truncate(void* context, uint64_t size);
int32_t octfile_buffer_close(void* context);

#ifdef __cplusplus
}  // extern "C"

namespace FileSystem {
struct FileSys;
class File;
}  // namespace FileSystem

/* Fills `table` with the adapter over the host's file table `fileSys`, which
 * must outlive every file opened through it. Returns `table`. */
octfile_io_s* octfile_io_table(octfile_io_s* table, const FileSystem::FileSys* fileSys);
/* The host open-mode code of an open-mode text, or 0 when it is refused. */
uint32_t octfile_parse_mode(const char* mode);
/* The host file behind a handle that the adapter's open returned. */
FileSystem::File* octfile_io_file(void* handle);
#endif

#endif
