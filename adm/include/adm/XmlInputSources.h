#pragma once

#include "adm/ScopedXml.h"
#include "storage/CounterProgress.h"

#include <sphyr_storage/FileSystem.h>
#include <sphyr_storage/Host.h>

#include <xercesc/sax/InputSource.hpp>

#include <cstdint>
#include <memory>
#include <string>

// Input sources that let Xerces read an ADM document out of an open file:
// the payload of the axml chunk of a RIFF/RF64 file, or a whole XML file.
// Each parse takes a fresh source from a factory; the source counts the bytes
// read against its progress, which also records a cancellation by the host.
namespace sphyr_storage_adm {

// The progress reports of one pass over a document.
constexpr std::uint64_t kProgressReports = 100;

class CancellableInputSource {
public:
    explicit CancellableInputSource(std::unique_ptr<sphyr_storage::CounterProgress> progress);
    virtual ~CancellableInputSource();
    CancellableInputSource(const CancellableInputSource&) = delete;
    CancellableInputSource& operator=(const CancellableInputSource&) = delete;

    // The Xerces input source to parse.
    virtual xercesc::InputSource& getInputSource() = 0;

    sphyr_storage::CounterProgress& getProgress() { return *progress; }
    bool isCancelled() const { return progress->isCancelled(); }

protected:
    std::unique_ptr<sphyr_storage::CounterProgress> progress;
};

class CancellableInputSourceFactory {
public:
    virtual ~CancellableInputSourceFactory() = default;
    virtual std::unique_ptr<CancellableInputSource> makeInputSource(sphyr_storage::ProgressCallback callback,
                                                                    void* context) = 0;
};

// A source named by a file path (its system id, used in Xerces' messages),
// with a progress of 100 reports over a total set by the subclass.
class CancellableFileInputSource : public CancellableInputSource, public xercesc::InputSource {
public:
    CancellableFileInputSource(const std::string& path, sphyr_storage::ProgressCallback callback, void* context);

    xercesc::InputSource& getInputSource() override { return *this; }

protected:
    std::string path;
    ScopedXMLCh systemId;
};

// The payload window of the axml chunk (found by a walk over the chunks when
// size is 0). Puts the file's position back when destroyed.
class RiffFileInputSource : public CancellableFileInputSource {
public:
    RiffFileInputSource(sphyr_storage_sys_s* sys, const FileSystem::FileSys* fileSys, const std::string& path,
                        FileSystem::File* file, std::uint64_t offset, std::uint64_t size,
                        sphyr_storage::ProgressCallback callback, void* context);
    ~RiffFileInputSource() override;

    // Null when there is no payload or the window cannot be opened.
    xercesc::BinInputStream* makeStream() const override;

    std::uint64_t getOffset() const { return offset; }
    std::uint64_t getSize() const { return size; }

private:
    sphyr_storage_sys_s* sys;
    const FileSystem::FileSys* fileSys;
    FileSystem::File* file;
    Logger logger;
    std::uint64_t offset;
    std::uint64_t size;
    std::uint64_t savedPosition = 0;
};

// The whole file, with no progress reports.
class SimpleFileInputSource : public CancellableFileInputSource {
public:
    SimpleFileInputSource(sphyr_storage_sys_s* sys, const FileSystem::FileSys* fileSys, const std::string& path,
                          FileSystem::File* file, sphyr_storage::ProgressCallback callback, void* context);

    // Null when the file cannot be opened as a stream.
    xercesc::BinInputStream* makeStream() const override;

private:
    sphyr_storage_sys_s* sys;
    FileSystem::File* file;
    const FileSystem::FileSys* fileSys;
};

// Makes sources over an open file it does not own: a RiffFileInputSource for
// a RIFF/RF64 file, else a SimpleFileInputSource. An axml size of 0 has the
// chunk looked up in the file.
class FileInputSourceFactory : public CancellableInputSourceFactory {
public:
    FileInputSourceFactory(sphyr_storage_sys_s* sys, const FileSystem::FileSys* fileSys, std::string path,
                           FileSystem::File* file, std::uint64_t axmlOffset, std::uint64_t axmlSize);

    std::unique_ptr<CancellableInputSource> makeInputSource(sphyr_storage::ProgressCallback callback,
                                                            void* context) override;

private:
    // Whether the file starts with "RIFF" or "RF64"; also finds the axml
    // chunk when no size was given. The file's position is left unchanged.
    bool isRiffFile();

    sphyr_storage_sys_s* sys;
    std::string path;
    FileSystem::File* file;
    const FileSystem::FileSys* fileSys;
    Logger logger;
    std::uint64_t axmlOffset;
    std::uint64_t axmlSize;
};

}  // namespace sphyr_storage_adm
