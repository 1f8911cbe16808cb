/*
 * Gives Xerces its input from an open file that is either plain XML or a RIFF/RF64 container with
 * the XML in an 'axml' chunk. The factory looks at the first four bytes, finds the chunk if its
 * place is not yet known, and builds the matching source; the source's makeStream then opens a
 * window on the file. The sources and streams share one file handle, so each step that moves its
 * position also puts it back. A stream borrows its source's progress, so the source has to outlive
 * it.
 */
#include "adm/XmlInputSources.h"

#include "RiffChunkSearch.h"
#include "XmlInputStreams.h"

#include <cstring>

namespace sphyr_storage_adm {

namespace {

// A window stream wrapped for progress and cancellation, allocated through
// the source's memory manager because Xerces deletes it; null when the window
// cannot be opened.
xercesc::BinInputStream* makeWindowStream(xercesc::MemoryManager* manager, sphyr_storage_sys_s* sys,
                                          const FileSystem::FileSys* fileSys, const std::string& path,
                                          FileSystem::File* file, std::uint64_t offset, std::uint64_t size,
                                          sphyr_storage::CounterProgress* progress) {
    // Owns the window until the wrapper exists, so the window is deleted if creating the wrapper
    // throws.
    std::unique_ptr<xercesc::BinInputStream> window;
    try {
        window.reset(new (manager) OffsetFileInputStream(sys, fileSys, path, file, offset, size));
    } catch (const FileSystem::FileSystemException&) {
        return nullptr;
    }
    auto* stream = new (manager) InterruptibleInputStream(window.get(), progress);
    // The wrapper deletes its inner stream itself, so ownership is given up here; otherwise the
    // window would be deleted twice.
    window.release();
    return stream;
}

}  // namespace

CancellableInputSource::CancellableInputSource(std::unique_ptr<sphyr_storage::CounterProgress> progress)
    : progress(std::move(progress)) {}

CancellableInputSource::~CancellableInputSource() = default;

CancellableFileInputSource::CancellableFileInputSource(const std::string& path,
                                                       sphyr_storage::ProgressCallback callback, void* context)
    : CancellableInputSource(
          std::make_unique<sphyr_storage::CounterProgress>(callback, context, 0, kProgressReports)),
      xercesc::InputSource(xercesc::XMLPlatformUtils::fgMemoryManager),
      path(path),
      systemId(path.c_str()) {
    // The path serves as the system ID, the name under which Xerces reports the document's errors.
    setSystemId(systemId.get());
}

RiffFileInputSource::RiffFileInputSource(sphyr_storage_sys_s* sys, const FileSystem::FileSys* fileSys,
                                         const std::string& path, FileSystem::File* file, std::uint64_t offset,
                                         std::uint64_t size, sphyr_storage::ProgressCallback callback, void* context)
    : CancellableFileInputSource(path, callback, context),
      sys(sys),
      fileSys(fileSys),
      file(file),
      logger(sphyr_storage_get_logger(sys, "RiffFileInputSource")),
      offset(offset),
      size(size) {
    // Taken before the chunk search below moves the file, so that the destructor can return to
    // where the caller left it.
    file->tell(&savedPosition);
    // Size 0 means the chunk's place is not known yet. If the search finds nothing, the size stays
    // 0 and makeStream has no stream to give.
    if (this->size == 0) {
        std::uint64_t chunkSize = 0;
        std::int64_t header = findRiffChunk("axml", file, chunkSize);
        if (header >= 0) {
            this->size = chunkSize;
            // Skips the chunk's four-byte ID and four-byte size: a header found at 100 puts the
            // XML at 108.
            this->offset = static_cast<std::uint64_t>(header) + 8;
        }
    }
    // The progress was built with a total of 0, because the size is settled only here.
    progress->setTotal(this->size);
}

RiffFileInputSource::~RiffFileInputSource() {
    // A stream puts back the position it found when it was opened, which may be the one the search
    // left behind. This restore therefore has to come after the stream's own.
    restorePosition(file, savedPosition, logger);
}

xercesc::BinInputStream* RiffFileInputSource::makeStream() const {
    // A window size of 0 would mean the whole file, and Xerces would be fed the RIFF container
    // instead of its XML.
    if (size == 0) return nullptr;
    return makeWindowStream(getMemoryManager(), sys, fileSys, path, file, offset, size, progress.get());
}

SimpleFileInputSource::SimpleFileInputSource(sphyr_storage_sys_s* sys, const FileSystem::FileSys* fileSys,
                                             const std::string& path, FileSystem::File* file,
                                             sphyr_storage::ProgressCallback callback, void* context)
    : CancellableFileInputSource(path, callback, context), sys(sys), file(file), fileSys(fileSys) {}

xercesc::BinInputStream* SimpleFileInputSource::makeStream() const {
    // Offset 0 and size 0 select the whole file.
    return makeWindowStream(getMemoryManager(), sys, fileSys, path, file, 0, 0, progress.get());
}

FileInputSourceFactory::FileInputSourceFactory(sphyr_storage_sys_s* sys, const FileSystem::FileSys* fileSys,
                                               std::string path, FileSystem::File* file, std::uint64_t axmlOffset,
                                               std::uint64_t axmlSize)
    : sys(sys),
      path(std::move(path)),
      file(file),
      fileSys(fileSys),
      logger(sphyr_storage_get_logger(sys, "FileInputSourceFactory")),
      axmlOffset(axmlOffset),
      axmlSize(axmlSize) {}

std::unique_ptr<CancellableInputSource> FileInputSourceFactory::makeInputSource(
    sphyr_storage::ProgressCallback callback, void* context) {
    // Has to run before the source is built, because it may fill in axmlOffset and axmlSize, which
    // are passed on here.
    if (isRiffFile())
        return std::make_unique<RiffFileInputSource>(sys, fileSys, path, file, axmlOffset, axmlSize, callback,
                                                     context);
    return std::make_unique<SimpleFileInputSource>(sys, fileSys, path, file, callback, context);
}

bool FileInputSourceFactory::isRiffFile() {
    std::uint64_t saved = 0;
    file->tell(&saved);
    file->seek(0, FileSystem::kSeekSet);
    char magic[4] = {};
    std::uint64_t done = 0;
    try {
        file->read(magic, sizeof magic, &done);
    } catch (const FileSystem::FileSystemException&) {
        // A file whose first bytes cannot be read counts as not RIFF and is handed on as plain
        // XML.
        restorePosition(file, saved, logger);
        return false;
    }
    // The byte count is checked too, so a file shorter than four bytes is not RIFF.
    bool riff = done == sizeof magic && (std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "RF64", 4) == 0);
    // The result is kept in the factory, so once the chunk has been found, later calls do not
    // search again. RF64 files go through the same search.
    if (riff && axmlSize == 0) {
        std::uint64_t chunkSize = 0;
        std::int64_t header = findRiffChunk("axml", file, chunkSize);
        if (header >= 0) {
            axmlSize = chunkSize;
            axmlOffset = static_cast<std::uint64_t>(header) + 8;
        }
    }
    // Undoes both the read of the first bytes and the chunk search.
    seekTo(file, saved);
    return riff;
}

}  // namespace sphyr_storage_adm
