/*
 * Tests the File and FileSys wrappers against a fake host whose answers are plain fields.
 * ScriptedHost::table fills a FileSys with callbacks that reach the host through the context
 * pointer and read its fields when called, so a test can change the answers between calls.
 * expectFailure then checks the place and code carried by the exception.
 */
#include <sphyr_storage/FileSystem.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace FileSystem;

namespace {

// A scripted host table: every operation returns `result` and reports `moved`
// bytes; calls are counted.
struct ScriptedHost {
    // Zero means success; the tests use 5 as a failure code that must reach the exception
    // unchanged.
    std::uint8_t result = 0;
    // Answers both the exists and the end-of-file callbacks.
    std::uint32_t existsAnswer = 1;
    std::uint64_t moved = 0;
    std::uint64_t position = 0;
    int calls = 0;
    std::string lastPath;
    // 99 is neither of the origins the seek test expects, so a seek that never reached the host
    // would be noticed.
    std::uint8_t lastOrigin = 99;

    static ScriptedHost& of(void* context) { return *static_cast<ScriptedHost*>(context); }

    // The table keeps a pointer to this host, so the host must outlive it and stay at the same
    // address.
    FileSys table() {
        FileSys fs;
        fs.context = this;
        fs.existsOp = [](void* c, const char* path) {
            of(c).lastPath = path;
            ++of(c).calls;
            return of(c).existsAnswer;
        };
        fs.openOp = [](void* c, const char* path, std::uint32_t, Handle* out) {
            of(c).lastPath = path;
            ++of(c).calls;
            *out = 42;
            return of(c).result;
        };
        fs.closeOp = [](void* c, Handle) {
            ++of(c).calls;
            return of(c).result;
        };
        // The requested size is ignored and moved is reported instead, which lets a test play a
        // short transfer or one longer than the request. The buffer is left untouched.
        fs.readOp = [](void* c, Handle, void*, std::uint64_t, std::uint64_t* done) {
            ++of(c).calls;
            *done = of(c).moved;
            return of(c).result;
        };
        fs.writeOp = [](void* c, Handle, const void*, std::uint64_t, std::uint64_t* done) {
            ++of(c).calls;
            *done = of(c).moved;
            return of(c).result;
        };
        fs.flushOp = [](void* c, Handle) {
            ++of(c).calls;
            return of(c).result;
        };
        fs.seekOp = [](void* c, Handle, std::int64_t, std::uint8_t origin) {
            ++of(c).calls;
            of(c).lastOrigin = origin;
            return of(c).result;
        };
        fs.tellOp = [](void* c, Handle, std::uint64_t* position) {
            ++of(c).calls;
            *position = of(c).position;
            return of(c).result;
        };
        fs.fileSizeOp = [](void* c, const char*, std::uint64_t* size) {
            ++of(c).calls;
            *size = 1234;
            return of(c).result;
        };
        fs.eofOp = [](void* c, Handle) {
            ++of(c).calls;
            return of(c).existsAnswer;
        };
        return fs;
    }
};

// The operation must throw FileSystemException; an exception of another type is not caught here
// and leaves the helper.
void expectFailure(const std::function<void()>& operation, const std::string& where, std::uint8_t code) {
    try {
        operation();
        ADD_FAILURE() << where << " did not throw";
    } catch (const FileSystemException& e) {
        EXPECT_EQ(e.where, where);
        EXPECT_EQ(e.code, code) << where;
        // Copying the exception must keep its place text.
        FileSystemException copy(e);
        EXPECT_EQ(copy.where, where);
    }
}

TEST(FileSystemWrappers, ShortTransfersAreReportedNotThrown) {
    ScriptedHost host;
    FileSys fs = host.table();
    File file(&fs, 42);
    char buffer[10];
    std::uint64_t done = 99;
    host.moved = 4;
    file.read(buffer, 10, &done);
    EXPECT_EQ(done, 4u);
    file.write(buffer, 10, &done);
    EXPECT_EQ(done, 4u);
    file.read(buffer, 10, nullptr);  // nothing stored, no exception
    // 11 bytes for a request of 10 is impossible, so the wrapper throws by itself. The code is 0
    // because the host reported success.
    host.moved = 11;
    expectFailure([&] { file.read(buffer, 10, &done); }, "File::read", 0);
    expectFailure([&] { file.write(buffer, 10, &done); }, "File::write", 0);
}

TEST(FileSystemWrappers, HostFailuresCarryWhereAndCode) {
    ScriptedHost host;
    FileSys fs = host.table();
    File file(&fs, 42);
    host.result = 5;
    char buffer[4];
    std::uint64_t value = 0;
    // The delete matters only if open wrongly returns: the File is then freed before the missing
    // exception is reported.
    expectFailure([&] { delete fs.open(Path("x.wav"), kOpenRead); }, "FileSys::open", 5);
    expectFailure([&] { fs.fileSize(Path("x.wav"), &value); }, "FileSys::fileSize", 5);
    expectFailure([&] { file.read(buffer, 4, &value); }, "File::read", 5);
    expectFailure([&] { file.write(buffer, 4, &value); }, "File::write", 5);
    expectFailure([&] { file.seek(3, kSeekSet); }, "File::seek", 5);
    expectFailure([&] { file.tell(&value); }, "File::tell", 5);
    expectFailure([&] { file.flush(); }, "File::flush", 5);
    expectFailure([&] { file.close(); }, "File::close", 5);
}

TEST(FileSystemWrappers, BadArgumentsNeverReachTheHost) {
    ScriptedHost host;
    FileSys fs = host.table();
    File file(&fs, 42);
    expectFailure([&] { file.seek(-1, kSeekSet); }, "File::seek", kBadArgumentCode);
    expectFailure([&] { file.tell(nullptr); }, "File::tell", kBadArgumentCode);
    expectFailure([&] { fs.fileSize(Path("x"), nullptr); }, "FileSys::fileSize", kBadArgumentCode);
    // A count of zero shows that the wrappers refused the arguments before calling any callback.
    EXPECT_EQ(host.calls, 0);

    // A negative offset is refused only from the start of the file; from the current position or
    // the end it is passed on, with origins 1 and 2.
    file.seek(-1, kSeekCurrent);
    EXPECT_EQ(host.lastOrigin, 1);
    file.seek(-1, kSeekEnd);
    EXPECT_EQ(host.lastOrigin, 2);
    EXPECT_EQ(host.calls, 2);
}

TEST(FileSystemWrappers, OpenExistsAndEof) {
    ScriptedHost host;
    FileSys fs = host.table();
    // The caller owns the File that open returns. The path has non-ASCII letters to check that its
    // bytes reach the host unchanged.
    std::unique_ptr<File> file(fs.open(Path("dir/ünï.wav"), kOpenRead));
    EXPECT_EQ(host.lastPath, "dir/ünï.wav");
    EXPECT_EQ(file->handle(), 42u);
    EXPECT_EQ(file->fileSys(), &fs);

    EXPECT_TRUE(fs.exists(Path("a")));
    EXPECT_TRUE(file->eof());
    host.existsAnswer = 2;  // only 1 means yes
    EXPECT_FALSE(fs.exists(Path("a")));
    EXPECT_FALSE(file->eof());

    std::uint64_t size = 0, position = 0;
    host.position = 77;
    fs.fileSize(Path("a"), &size);
    file->tell(&position);
    EXPECT_EQ(size, 1234u);
    EXPECT_EQ(position, 77u);
}

}  // namespace
