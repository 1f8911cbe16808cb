/*
 * Checks the walk over a wave file's top-level chunks, using byte strings built in memory, sample
 * files on disk and a file table whose reads and seeks can be made to fail. Built bytes are
 * written to a temporary file, opened through the host's file system and searched, and the offset
 * and size come back as a pair. A found chunk is reported at its header, not at its payload. A
 * negative offset means not found, and the table-driven tests then leave the size uncompared.
 */
#include "adm/RiffChunkSearch.h"

#include "FileTableProbe.h"
#include "RiffTestFiles.h"
#include "support/HostFixture.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <memory>

namespace sphyr_storage_adm {
namespace {

using sphyr_test::le32;
using sphyr_test::le64;
using sphyr_test::riffBytes;
using sphyr_test::TestChunk;

class RiffChunkSearch : public sphyr_test::HostTest {
protected:
    const FileSystem::FileSys* fileSys() { return sphyr_storage_get_filesys(sys); }

    // The caller owns the returned file and also closes it explicitly before letting it go.
    std::unique_ptr<FileSystem::File> open(const std::string& path) {
        return std::unique_ptr<FileSystem::File>(fileSys()->open(path, FileSystem::kOpenRead));
    }

    // Offset and size of the first chunk with the code in a file of these bytes.
    std::pair<std::int64_t, std::uint64_t> find(const std::string& bytes, const char* code) {
        std::string path = dir.file("walk.wav");
        // Each call rewrites the same file from the start, so nothing of an earlier, longer case
        // is left behind the new bytes.
        sphyr_test::writeFile(path, bytes);
        auto file = open(path);
        // A nonzero start value makes the empty-chunk case meaningful: the search has to store 0
        // itself to pass.
        std::uint64_t size = 12345;
        std::int64_t offset = findRiffChunk(code, file.get(), size);
        file->close();
        return {offset, offset < 0 ? 12345 : size};
    }

    sphyr_test::TempDir dir;
};

// Builds a ds64 payload: three 64-bit sizes, of which only the middle one (the data size) is set,
// then a 32-bit table count. That is 8 + 8 + 8 + 4 = 28 bytes; one table entry adds a 4-byte code
// and a 64-bit size, giving 40. An empty tableCode means no entry.
std::string ds64(std::uint64_t dataSize, const std::string& tableCode, std::uint64_t tableSize) {
    std::string payload = le64(0) + le64(dataSize) + le64(0) + le32(tableCode.empty() ? 0 : 1);
    if (!tableCode.empty()) payload += tableCode + le64(tableSize);
    return payload;
}

TEST_F(RiffChunkSearch, WalksTheTopLevelChunks) {
    const std::string fmt(16, 'f');
    struct Case {
        const char* name;
        std::string bytes;
        const char* code;
        std::int64_t offset;
        std::uint64_t size;
    };
    // The offsets are sums of whole chunks after the 12-byte file header. JUNK takes 8 + 28 = 36
    // and fmt 8 + 16 = 24, so axml starts at 72. A three-byte bext takes 8 + 3 + 1 pad = 12, yet
    // its reported size stays 3. In RF64, a header size of 0xFFFFFFFF means the real size is in
    // ds64; without it the walk cannot step on and gives -1.
    const Case cases[] = {
        {"after junk and fmt", riffBytes("RIFF", {{"JUNK", std::string(28, 0)}, {"fmt ", fmt}, {"axml", "<a/>"}}),
         "axml", 12 + 36 + 24, 4},
        {"after an odd chunk and its pad byte", riffBytes("RIFF", {{"bext", "abc"}, {"axml", "<a/>"}}), "axml",
         12 + 12, 4},
        {"odd chunk itself", riffBytes("RIFF", {{"bext", "abc"}, {"axml", "<a/>"}}), "bext", 12, 3},
        {"a LIST is stepped over whole", riffBytes("RIFF", {{"LIST", "INFOaxml" + le32(0)}, {"axml", "<b/>"}}),
         "axml", 12 + 20, 4},
        {"empty chunks still advance", riffBytes("RIFF", {{"JUNK", ""}, {"JUNK", ""}, {"axml", ""}}), "axml", 12 + 16,
         0},
        {"first of two", riffBytes("RIFF", {{"axml", "<a/>"}, {"axml", "<b/>"}}), "axml", 12, 4},
        {"missing", riffBytes("RIFF", {{"fmt ", fmt}, {"data", "1234"}}), "axml", -1, 0},
        {"chunk running past the end", riffBytes("RIFF", {{"data", "12", 1000}, {"axml", "<a/>"}}), "axml", -1, 0},
        {"huge size", riffBytes("RIFF", {{"data", "12", 0xFFFFFFF0}, {"axml", "<a/>"}}), "axml", -1, 0},
        {"truncated header at the end", riffBytes("RIFF", {{"fmt ", fmt}}) + "axm", "axml", -1, 0},
        {"RF64 sizes from ds64",
         riffBytes("RF64",
                   {{"ds64", ds64(6, "axml", 4)}, {"data", "123456", 0xFFFFFFFF}, {"axml", "<a/>", 0xFFFFFFFF}}),
         "axml", 12 + 8 + 40 + 8 + 6, 4},
        {"RF64 data size from ds64", riffBytes("RF64", {{"ds64", ds64(6, "", 0)}, {"data", "123456", 0xFFFFFFFF}}),
         "data", 12 + 8 + 28, 6},
        {"RF64 ds64 of the three sizes only",
         riffBytes("RF64",
                   {{"ds64", ds64(6, "", 0).substr(0, 24)}, {"data", "123456", 0xFFFFFFFF}, {"axml", "<a/>"}}),
         "axml", 12 + 8 + 24 + 8 + 6, 4},
        {"RF64 without ds64 stops at an unknown size",
         riffBytes("RF64", {{"data", "123456", 0xFFFFFFFF}, {"axml", "<a/>"}}), "axml", -1, 0},
        {"neither RIFF nor RF64", "RIFX" + riffBytes("RIFF", {{"axml", "<a/>"}}).substr(4), "axml", -1, 0},
        {"short magic", "RI", "axml", -1, 0},
        {"empty file", "", "axml", -1, 0},
    };
    for (const Case& c : cases) {
        auto [offset, size] = find(c.bytes, c.code);
        EXPECT_EQ(offset, c.offset) << c.name;
        if (c.offset >= 0) {
            EXPECT_EQ(size, c.size) << c.name;
        }
    }
}

TEST_F(RiffChunkSearch, FindsTheChunksOfRealFiles) {
    struct Case {
        const char* file;
        const char* code;
        std::int64_t offset;
        std::uint64_t size;
    };
    // The chunks of test_bwf.wav follow each other, which confirms the numbers: chna at 72 ends at
    // 72 + 8 + 204 = 284, where axml starts, and 284 + 8 + 9590 = 9882 is where data starts.
    const Case cases[] = {
        {"adm-bwf/test_bwf.wav", "axml", 284, 9590},    {"adm-bwf/test_bwf.wav", "chna", 72, 204},
        {"adm-bwf/test_bwf.wav", "data", 9882, 144000}, {"wave/rect_24bit_rf64.wav", "data", 72, 132300},
        {"wave/rect_24bit_bext.wav", "axml", -1, 0},    {"wave/rect_24bit_noriff.wav", "data", -1, 0},
    };
    for (const Case& c : cases) {
        auto file = open(sphyr_test::testDataPath(c.file));
        std::uint64_t size = 0;
        EXPECT_EQ(findRiffChunk(c.code, file.get(), size), c.offset) << c.file << " " << c.code;
        if (c.offset >= 0) {
            EXPECT_EQ(size, c.size) << c.file << " " << c.code;
        }
        file->close();
    }
}

TEST_F(RiffChunkSearch, ReadFailureEndsTheWalk) {
    sphyr_test::FileTableProbe probe(fileSys());
    std::unique_ptr<FileSystem::File> file(
        probe.table()->open(sphyr_test::testDataPath("adm-bwf/test_bwf.wav"), FileSystem::kOpenRead));
    // Reads fail only from here on, after the open has gone through. The file does hold an axml
    // chunk, so -1 can only come from the failure, and the caller's size must keep its 7.
    probe.failReads = true;
    std::uint64_t size = 7;
    EXPECT_EQ(findRiffChunk("axml", file.get(), size), -1);
    EXPECT_EQ(size, 7u);
    file->close();
}

TEST_F(RiffChunkSearch, RestorePositionPutsTheFileBackOrLogsANotice) {
    sphyr_test::FileTableProbe probe(fileSys());
    std::unique_ptr<FileSystem::File> file(
        probe.table()->open(sphyr_test::testDataPath("adm-bwf/test_bwf.wav"), FileSystem::kOpenRead));
    Logger logger = sphyr_storage_get_logger(sys, "OffsetFileInputStream");
    restorePosition(file.get(), 1234, logger);
    std::uint64_t position = 0;
    file->tell(&position);
    EXPECT_EQ(position, 1234u);
    EXPECT_TRUE(messages.empty());

    probe.failSeeks = true;
    restorePosition(file.get(), 10, logger);
    EXPECT_TRUE(
        logged("seek call failed to set origin to the start of the file.", "OffsetFileInputStream", kLogNotice));
    // The largest unsigned offset does not fit a signed 64-bit one. It must add exactly one more
    // message to the notice logged above.
    restorePosition(file.get(), 0xFFFFFFFFFFFFFFFFull, logger);
    EXPECT_EQ(messages.size(), 2u);
    probe.failSeeks = false;
    file->close();
}

}  // namespace
}  // namespace sphyr_storage_adm
