#pragma once

#include <sphyr_storage/FileSystem.h>
#include <sphyr_storage/Host.h>

#include <cstdint>

// Locating a chunk in a RIFF or RF64 file reached through the host's file
// table, and putting a shared file's position back.
namespace sphyr_storage_adm {

// The offset of the header of the first top-level chunk with the four-
// character code, with its payload size (from ds64 for an RF64 chunk whose
// 32-bit size is 0xFFFFFFFF); -1 when the file is no RIFF/RF64 file, has no
// such chunk, or cannot be read. Moves the file position.
std::int64_t findRiffChunk(const char* code, FileSystem::File* file, std::uint64_t& size);

// Seeks the file to position; a failure is only a notice on logger.
void restorePosition(FileSystem::File* file, std::uint64_t position, const Logger& logger);

// Seeks to an absolute position, refusing one beyond the host's signed range.
void seekTo(FileSystem::File* file, std::uint64_t position);

}  // namespace sphyr_storage_adm
