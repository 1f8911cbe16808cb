/*
 * Exercises the file operation table of a system context on real files, most of them in a
 * temporary directory. Operations are called through function pointers that take the table's
 * context first; open yields a handle that the later calls share, together with its file position,
 * until it is closed. Operations return 0 on success and deliver values through out parameters,
 * except the eof and exists checks, which return their answer.
 */
#include "support/HostFixture.h"
#include "support/TestData.h"

#include <sphyr_storage/FileSystem.h>
#include <sphyr_storage/Host.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using sphyr_test::HostTest;
using sphyr_test::TempDir;

namespace {

class PosixFileTable : public HostTest {
protected:
    const FileSystem::FileSys& table() { return *sphyr_storage_get_filesys(sys); }

    // A failed open is only recorded, so the test goes on with handle 0.
    FileSystem::Handle openOrFail(const std::string& path, std::uint32_t mode) {
        FileSystem::Handle handle = 0;
        EXPECT_EQ(table().openOp(table().context, path.c_str(), mode, &handle), 0);
        return handle;
    }

    TempDir dir;
};

TEST_F(PosixFileTable, WritesReadsSeeksAndReportsEndOfFile) {
    const std::string path = dir.file("data.bin");
    const auto& t = table();
    FileSystem::Handle handle = openOrFail(path, FileSystem::kOpenReadWriteNew);
    std::uint64_t done = 0;
    ASSERT_EQ(t.writeOp(t.context, handle, "0123456789", 10, &done), 0);
    EXPECT_EQ(done, 10u);

    std::uint64_t position = 0;
    ASSERT_EQ(t.tellOp(t.context, handle, &position), 0);
    EXPECT_EQ(position, 10u);
    // The end is reported as soon as the position reaches the size, 10, without a read having to
    // fall short first.
    EXPECT_EQ(t.eofOp(t.context, handle), 1u);

    // Origin 2 counts from the end, so -4 leads to 10 - 4 = 6 and the read gets only four bytes of
    // the sixteen asked for.
    ASSERT_EQ(t.seekOp(t.context, handle, -4, 2), 0);
    char buffer[16] = {};
    ASSERT_EQ(t.readOp(t.context, handle, buffer, sizeof buffer, &done), 0);
    EXPECT_EQ(done, 4u);  // short only at the end of the file
    EXPECT_EQ(std::string(buffer, 4), "6789");

    // Origin 0 counts from the start and 1 from the current position: 2, then 2 + 1 = 3. Reading
    // two bytes leaves 5, short of the end, so eof is 0.
    ASSERT_EQ(t.seekOp(t.context, handle, 2, 0), 0);
    ASSERT_EQ(t.seekOp(t.context, handle, 1, 1), 0);
    ASSERT_EQ(t.readOp(t.context, handle, buffer, 2, &done), 0);
    EXPECT_EQ(std::string(buffer, 2), "34");
    EXPECT_EQ(t.eofOp(t.context, handle), 0u);
    EXPECT_EQ(t.flushOp(t.context, handle), 0);
    EXPECT_EQ(t.closeOp(t.context, handle), 0);

    std::uint64_t size = 0;
    EXPECT_EQ(t.fileSizeOp(t.context, path.c_str(), &size), 0);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(t.existsOp(t.context, path.c_str()), 1u);
}

TEST_F(PosixFileTable, ModesCreateTruncateOrRefuse) {
    const std::string path = dir.file("modes.bin");
    const auto& t = table();
    FileSystem::Handle handle = 0;
    EXPECT_NE(t.openOp(t.context, path.c_str(), FileSystem::kOpenRead, &handle), 0) << "read does not create";
    EXPECT_NE(t.openOp(t.context, path.c_str(), FileSystem::kOpenReadWrite, &handle), 0) << "5 does not create";

    handle = openOrFail(path, FileSystem::kOpenWrite);
    std::uint64_t done = 0;
    ASSERT_EQ(t.writeOp(t.context, handle, "abc", 3, &done), 0);
    char byte;
    EXPECT_NE(t.readOp(t.context, handle, &byte, 1, &done), 0) << "write-only handle cannot read";
    t.closeOp(t.context, handle);

    handle = openOrFail(path, FileSystem::kOpenRead);
    EXPECT_NE(t.writeOp(t.context, handle, "x", 1, &done), 0) << "read-only handle cannot write";
    t.closeOp(t.context, handle);

    handle = openOrFail(path, FileSystem::kOpenReadWriteNew);  // truncates
    // Starts non-zero, so the 0 below must come from fileSizeOp.
    std::uint64_t size = 99;
    t.closeOp(t.context, handle);
    ASSERT_EQ(t.fileSizeOp(t.context, path.c_str(), &size), 0);
    EXPECT_EQ(size, 0u);

    // The file exists by now, so the refusal comes from the mode value alone.
    for (std::uint32_t mode : {0u, 3u, 4u, 7u, 255u})
        EXPECT_NE(t.openOp(t.context, path.c_str(), mode, &handle), 0) << "mode " << mode;
}

TEST_F(PosixFileTable, FailuresUseOwnCodesNeverTheWrappersArgumentCode) {
    const auto& t = table();
    const std::string missing = dir.file("missing/file.bin");
    FileSystem::Handle handle = 0;
    std::uint64_t size = 0;
    // The write open fails too because the parent directory is missing. The directory is a case of
    // its own: POSIX open accepts one for reading, so the table has to refuse it itself.
    std::uint8_t codes[] = {
        t.openOp(t.context, missing.c_str(), FileSystem::kOpenRead, &handle),
        t.openOp(t.context, missing.c_str(), FileSystem::kOpenWrite, &handle),
        t.openOp(t.context, dir.path().c_str(), FileSystem::kOpenRead, &handle),
        t.openOp(t.context, missing.c_str(), 9, &handle),
        t.fileSizeOp(t.context, missing.c_str(), &size),
        t.closeOp(t.context, 100000),
        t.seekOp(t.context, 100000, 0, 0),
    };
    for (std::uint8_t code : codes) {
        EXPECT_NE(code, 0);
        EXPECT_NE(code, FileSystem::kBadArgumentCode);
        EXPECT_LE(code, 5);
    }
    EXPECT_EQ(t.existsOp(t.context, missing.c_str()), 0u);
}

TEST_F(PosixFileTable, ReadsTheSharedTestFiles) {
    const std::string path = sphyr_test::testDataPath("wave/rect_16bit.wav");
    const auto& t = table();
    FileSystem::Handle handle = openOrFail(path, FileSystem::kOpenRead);
    char magic[4];
    std::uint64_t done = 0;
    ASSERT_EQ(t.readOp(t.context, handle, magic, 4, &done), 0);
    EXPECT_EQ(std::memcmp(magic, "RIFF", 4), 0);
    t.closeOp(t.context, handle);
}

}  // namespace
