/*
 * Feeds Xerces the bytes of a file window through a wrapper that reports progress and can cut the
 * input short. Both cancelling and a failed read look like an ordinary end of input to the parser,
 * so the caller has to tell them apart from a complete document by other means.
 */
#include "XmlInputStreams.h"

#include "RiffChunkSearch.h"

#include <algorithm>

namespace sphyr_storage_adm {

namespace {

std::uint64_t windowSize(const FileSystem::FileSys* fileSys, const std::string& path, std::uint64_t size) {
    if (size != 0) return size;
    std::uint64_t fileSize = 0;
    fileSys->fileSize(path, &fileSize);
    return fileSize;
}

}  // namespace

OffsetFileInputStream::OffsetFileInputStream(sphyr_storage_sys_s* sys, const FileSystem::FileSys* fileSys,
                                             const std::string& path, FileSystem::File* file, std::uint64_t offset,
                                             std::uint64_t size)
    : fileSys(fileSys),
      file(file),
      logger(sphyr_storage_get_logger(sys, "OffsetFileInputStream")),
      size(windowSize(fileSys, path, size)) {
    if (!file) return;
    file->tell(&savedPosition);
    seekTo(file, offset);
}

OffsetFileInputStream::~OffsetFileInputStream() {
    restorePosition(file, savedPosition, logger);
}

XMLFilePos OffsetFileInputStream::curPos() const {
    return file ? position : 0;
}

XMLSize_t OffsetFileInputStream::readBytes(XMLByte* const buffer, const XMLSize_t maximum) {
    // The position counts from the window's start, not the file's. There is no seek before a read,
    // so nothing else may move the shared file while the window is being read.
    if (!file || position >= size) return 0;
    // Never ask for bytes past the window's end.
    std::uint64_t wanted = std::min<std::uint64_t>(maximum, size - position);
    // May come out smaller than wanted; only the bytes really read move the position. With size
    // 100, position 90 and maximum 48, 10 bytes are asked for.
    std::uint64_t done = 0;
    try {
        file->read(buffer, wanted, &done);
    } catch (const FileSystem::FileSystemException&) {
        return 0;
    }
    position += done;
    return static_cast<XMLSize_t>(done);
}

InterruptibleInputStream::InterruptibleInputStream(xercesc::BinInputStream* inner,
                                                   sphyr_storage::CounterProgress* progress)
    : inner(inner), progress(progress) {}

InterruptibleInputStream::~InterruptibleInputStream() {
    delete inner;
}

XMLSize_t InterruptibleInputStream::readBytes(XMLByte* const buffer, const XMLSize_t maximum) {
    if (progress->isCancelled()) return 0;
    XMLSize_t count = inner->readBytes(buffer, maximum);
    progress->update(inner->curPos());
    // Asked again, so a cancel that arrives during the read or the report drops the bytes just
    // read.
    return progress->isCancelled() ? 0 : count;
}

}  // namespace sphyr_storage_adm
