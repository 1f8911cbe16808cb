#pragma once

#include "storage/CounterProgress.h"

#include <sphyr_storage/FileSystem.h>
#include <sphyr_storage/Host.h>

#include <xercesc/util/BinInputStream.hpp>

#include <cstdint>
#include <string>

// The byte streams Xerces reads an ADM document from: a window of a shared
// open file, and a wrapper that reports progress and ends the input once the
// host has asked to cancel.
namespace sphyr_storage_adm {

// Bytes [offset, offset + size) of an open file; size 0 means the whole file
// at path. Seeks to the window on construction and puts the file's position
// back on destruction. A read failure ends the input.
class OffsetFileInputStream : public xercesc::BinInputStream {
public:
    // Failures of the file size query, tell and seek pass to the caller.
    OffsetFileInputStream(sphyr_storage_sys_s* sys, const FileSystem::FileSys* fileSys, const std::string& path,
                          FileSystem::File* file, std::uint64_t offset, std::uint64_t size);
    ~OffsetFileInputStream() override;

    XMLFilePos curPos() const override;
    XMLSize_t readBytes(XMLByte* const buffer, const XMLSize_t maximum) override;
    const XMLCh* getContentType() const override { return nullptr; }

private:
    const FileSystem::FileSys* fileSys;
    FileSystem::File* file;
    Logger logger;
    std::uint64_t position = 0;
    std::uint64_t size;
    std::uint64_t savedPosition = 0;
};

// Owns its inner stream; reports the bytes consumed to the progress and
// answers end of input once the progress is cancelled.
class InterruptibleInputStream : public xercesc::BinInputStream {
public:
    InterruptibleInputStream(xercesc::BinInputStream* inner, sphyr_storage::CounterProgress* progress);
    ~InterruptibleInputStream() override;

    XMLFilePos curPos() const override { return inner->curPos(); }
    XMLSize_t readBytes(XMLByte* const buffer, const XMLSize_t maximum) override;
    const XMLCh* getContentType() const override { return inner->getContentType(); }

private:
    xercesc::BinInputStream* inner;
    sphyr_storage::CounterProgress* progress;
};

}  // namespace sphyr_storage_adm
