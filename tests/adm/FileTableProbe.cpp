/*
 * Wraps a host file table in one whose operations pass each call on with the host's context in
 * place of the probe's. Reads are counted, and reads and seeks can be made to fail without the
 * host being called, which lets a test break I/O at a chosen point. The switches are looked at on
 * each call, so they can be flipped while a file is open.
 */
#include "FileTableProbe.h"

namespace sphyr_test {

namespace {

constexpr std::uint8_t kFailure = 5;

}  // namespace

// table_ starts as a copy of the host's, so a member not replaced below keeps the host's value.
FileTableProbe::FileTableProbe(const FileSystem::FileSys* host) : host_(host), table_(*host) {
    // The operations find the probe through this pointer, so the probe must outlive the files
    // opened through the table.
    table_.context = this;
    table_.existsOp = [](void* context, const char* path) {
        auto& self = *static_cast<FileTableProbe*>(context);
        return self.host_->existsOp(self.host_->context, path);
    };
    table_.openOp = [](void* context, const char* path, std::uint32_t mode, FileSystem::Handle* out) {
        auto& self = *static_cast<FileTableProbe*>(context);
        return self.host_->openOp(self.host_->context, path, mode, out);
    };
    table_.closeOp = [](void* context, FileSystem::Handle handle) {
        auto& self = *static_cast<FileTableProbe*>(context);
        return self.host_->closeOp(self.host_->context, handle);
    };
    table_.readOp = [](void* context, FileSystem::Handle handle, void* buffer, std::uint64_t count,
                       std::uint64_t* done) {
        auto& self = *static_cast<FileTableProbe*>(context);
        // Counted before the switch is checked, so failed reads count too.
        ++self.reads;
        if (self.failReads) return kFailure;
        return self.host_->readOp(self.host_->context, handle, buffer, count, done);
    };
    table_.seekOp = [](void* context, FileSystem::Handle handle, std::int64_t offset, std::uint8_t origin) {
        auto& self = *static_cast<FileTableProbe*>(context);
        // With seeksLeft at 2, two seeks go through and the third fails; -1 matches neither test
        // on it and so never runs out.
        if (self.failSeeks || self.seeksLeft == 0) return kFailure;
        if (self.seeksLeft > 0) --self.seeksLeft;
        return self.host_->seekOp(self.host_->context, handle, offset, origin);
    };
    table_.tellOp = [](void* context, FileSystem::Handle handle, std::uint64_t* position) {
        auto& self = *static_cast<FileTableProbe*>(context);
        return self.host_->tellOp(self.host_->context, handle, position);
    };
    table_.fileSizeOp = [](void* context, const char* path, std::uint64_t* size) {
        auto& self = *static_cast<FileTableProbe*>(context);
        return self.host_->fileSizeOp(self.host_->context, path, size);
    };
    table_.writeOp = [](void* context, FileSystem::Handle handle, const void* buffer, std::uint64_t count,
                        std::uint64_t* done) {
        auto& self = *static_cast<FileTableProbe*>(context);
        return self.host_->writeOp(self.host_->context, handle, buffer, count, done);
    };
    table_.flushOp = [](void* context, FileSystem::Handle handle) {
        auto& self = *static_cast<FileTableProbe*>(context);
        return self.host_->flushOp(self.host_->context, handle);
    };
    table_.eofOp = [](void* context, FileSystem::Handle handle) {
        auto& self = *static_cast<FileTableProbe*>(context);
        return self.host_->eofOp(self.host_->context, handle);
    };
}

}  // namespace sphyr_test
