/*
 * Tests the buffered octfile stream and the adapter that places octfile operations over a host
 * file system table. The stream tests open a MemoryStream on a MemoryFileTable, move data by
 * position, and compare the answers with the table's bytes, call counts and write log. Failure
 * flags are switched between steps to make a chosen host call fail. The adapter tests use FakeHost
 * instead, which moves no data but returns preset results and records what it was passed. In each
 * test the table or host is declared before what uses it, so that it is destroyed last.
 */
#include "MemoryFileTable.h"

#include "wave/octfile.h"

#include <sphyr_storage/FileSystem.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using sphyr_test::MemoryFileTable;
using sphyr_test::MemoryStream;

namespace {

// Byte i holds first + i, wrapping after 255, so a slice of one sequence equals another: bytes 5
// to 14 of sequence(20) are sequence(10, 6).
std::vector<std::uint8_t> sequence(std::size_t count, std::uint8_t first = 1) {
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

std::uint64_t writeAt(MemoryStream& s, std::uint64_t position, const std::vector<std::uint8_t>& data) {
    // Starts nonzero so that a call that never sets the count is not mistaken for one that moved
    // nothing.
    std::uint64_t written = 99;
    EXPECT_EQ(s.io()->write(s.io()->context, position, data.data(), data.size(), &written), 0);
    return written;
}

std::vector<std::uint8_t> readAt(MemoryStream& s, std::uint64_t position, std::uint64_t count,
                                 std::int32_t expectedResult = 0) {
    std::vector<std::uint8_t> out(count);
    std::uint64_t read = 99;
    EXPECT_EQ(s.io()->read(s.io()->context, position, out.data(), count, &read), expectedResult);
    // Cutting to the reported count lets callers check that count by comparing the size or
    // content.
    out.resize(read);
    return out;
}

TEST(OctfileStream, ModeTextsAreCheckedBeforeTheTable) {
    struct Case {
        const char* mode;
        bool reachesTable;
    };
    // The refused texts either lack the b or do not start with r, w or a. The file has to exist
    // beforehand, since the table's open creates one only for a mode containing w.
    const Case cases[] = {{"rb", true}, {"wb", true}, {"r+b", true}, {"ab", true},
                          {"r", false}, {"w", false}, {"b", false},  {"xb", false}};
    for (const Case& c : cases) {
        MemoryFileTable files;
        files.put("f", sequence(4));
        MemoryStream s(files, "f", c.mode);
        EXPECT_EQ(s.opened, c.reachesTable) << c.mode;
        EXPECT_EQ(files.calls.open, c.reachesTable ? 1 : 0) << c.mode;
    }
}

TEST(OctfileStream, ABufferOfNoBytesIsRefused) {
    // Writes through it could never make progress.
    EXPECT_EQ(octfile_create(0), nullptr);
}

TEST(OctfileStream, OpeningLearnsTheSizeAndFailuresCloseTheHandle) {
    MemoryFileTable files;
    files.put("f", sequence(10));
    {
        MemoryStream s(files, "f", "rb");
        ASSERT_TRUE(s.opened);
        EXPECT_EQ(s.io()->size(s.io()->context), 10u);
    }
    // Clears the counts left by the first stream, which was closed at the end of its scope.
    files.calls = {};
    files.failTell = true;
    // The host open succeeds and only tell fails, so the one close counted below is the stream
    // giving back the handle it had just got.
    MemoryStream failed(files, "f", "rb");
    EXPECT_FALSE(failed.opened);
    EXPECT_EQ(files.calls.close, 1);
    files.failTell = false;
    files.failOpen = true;
    MemoryStream refused(files, "f", "rb");
    EXPECT_FALSE(refused.opened);
    // Still one: a refused host open yields no handle to close.
    EXPECT_EQ(files.calls.close, 1);
}

TEST(OctfileStream, ReadsStopAtTheLogicalSize) {
    MemoryFileTable files;
    files.put("f", sequence(100));
    MemoryStream s(files, "f", "rb", 16);
    struct Case {
        std::uint64_t position, count, expected;
    };
    // With a 16-byte buffer, 15+3 crosses a multiple of the buffer size and 7+40 is longer than
    // the buffer. 90+20 is cut to the 10 bytes left, and starts at or past 100 succeed with
    // nothing.
    const Case cases[] = {{0, 0, 0}, {0, 100, 100}, {90, 20, 10}, {100, 5, 0}, {150, 5, 0}, {15, 3, 3}, {7, 40, 40}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> got = readAt(s, c.position, c.count);
        ASSERT_EQ(got.size(), c.expected) << c.position << "+" << c.count;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], static_cast<std::uint8_t>(1 + c.position + i));
    }
}

TEST(OctfileStream, WrittenBytesAreReadFromTheBufferBeforeAnyHostWrite) {
    MemoryFileTable files;
    MemoryStream s(files, "f", "wb", 32);
    EXPECT_EQ(writeAt(s, 0, sequence(20)), 20u);
    EXPECT_EQ(readAt(s, 5, 10), sequence(10, 6));
    // 20 bytes fit in the 32-byte buffer, so the read above must have been served from there.
    EXPECT_EQ(files.calls.write, 0);
    EXPECT_EQ(s.io()->size(s.io()->context), 20u);
    EXPECT_EQ(s.close(), 0);
    EXPECT_EQ(files.contents("f"), sequence(20));
}

TEST(OctfileStream, AWriteElsewhereWritesTheBufferBackFirst) {
    MemoryFileTable files;
    MemoryStream s(files, "f", "wb", 32);
    writeAt(s, 0, sequence(8));
    writeAt(s, 100, sequence(4, 50));
    // Position 100 does not continue the buffered bytes 0 to 7, so those went out first. The 4 new
    // bytes stay buffered until close.
    ASSERT_EQ(files.writes.size(), 1u);
    EXPECT_EQ(files.writes[0], std::make_pair(std::uint64_t{0}, std::uint64_t{8}));
    EXPECT_EQ(s.close(), 0);
    ASSERT_EQ(files.writes.size(), 2u);
    EXPECT_EQ(files.writes[1], std::make_pair(std::uint64_t{100}, std::uint64_t{4}));
    EXPECT_EQ(files.size("f"), 104u);
    EXPECT_EQ(files.bytes("f", 100, 4), sequence(4, 50));
}

TEST(OctfileStream, AFailedWriteBackGivesAShortCount) {
    MemoryFileTable files;
    MemoryStream s(files, "f", "wb", 8);
    files.failWrite = true;
    // The first 8 bytes fill the buffer and count as written. Going on needs a host write to make
    // room, which fails, so 8 of 20 are reported while the call still returns 0.
    EXPECT_EQ(writeAt(s, 0, sequence(20)), 8u);
}

TEST(OctfileStream, FlushingTwiceWritesTheBufferTwice) {
    MemoryFileTable files;
    MemoryStream s(files, "f", "wb", 32);
    writeAt(s, 0, sequence(6));
    EXPECT_EQ(octfile_flush(s.stream), 0);
    EXPECT_EQ(octfile_flush(s.stream), 0);
    ASSERT_EQ(files.writes.size(), 2u);
    // A flush does not make the stream forget the buffered bytes: both entries are position 0,
    // count 6.
    EXPECT_EQ(files.writes[0], files.writes[1]);
    EXPECT_EQ(files.calls.flush, 2);
    EXPECT_EQ(s.close(), 0);
}

TEST(OctfileStream, WriteErrorsSeenLaterAreReportedByFlushAndClose) {
    struct Case {
        bool failWrite, failFlush, failClose;
        std::int32_t flushResult, closeResult;
    };
    // A failing write shows in both calls because the flag stays set through close. A failing host
    // flush shows only in the flush, and a failing host close only in the close.
    const Case cases[] = {{false, false, false, 0, 0},
                          {true, false, false, -1, -1},
                          {false, true, false, -1, 0},
                          {false, false, true, 0, -1}};
    for (const Case& c : cases) {
        MemoryFileTable files;
        MemoryStream s(files, "f", "wb", 32);
        // Succeeds in each case: 6 bytes fit in the buffer and the failure flags are not set yet.
        EXPECT_EQ(writeAt(s, 0, sequence(6)), 6u);
        files.failWrite = c.failWrite;
        files.failFlush = c.failFlush;
        files.failClose = c.failClose;
        EXPECT_EQ(octfile_flush(s.stream), c.flushResult);
        EXPECT_EQ(s.close(), c.closeResult);
    }
}

TEST(OctfileStream, AfterAFailedHostCallTheNextWriteBackSeeks) {
    MemoryFileTable files;
    MemoryStream s(files, "f", "wb", 32);
    writeAt(s, 0, sequence(6));
    EXPECT_EQ(octfile_flush(s.stream), 0);
    files.failWrite = true;
    EXPECT_EQ(octfile_flush(s.stream), -1);
    files.failWrite = false;
    // After a failed write the host position is uncertain, so the retry has to seek once more
    // instead of relying on where earlier calls left it.
    int seeks = files.calls.seek;
    EXPECT_EQ(octfile_flush(s.stream), 0);
    EXPECT_EQ(files.calls.seek, seeks + 1);
    EXPECT_EQ(s.close(), 0);
    EXPECT_EQ(files.contents("f"), sequence(6));
}

TEST(OctfileStream, TruncationIsLogicalOnly) {
    {
        // Below the bytes on disk: the file keeps its length and close reports it.
        MemoryFileTable files;
        MemoryStream s(files, "f", "wb", 8);
        // Two full buffers, 16 bytes, reach the table during this write, and the last 4 stay
        // buffered.
        writeAt(s, 0, sequence(20));
        s.io()->truncate(s.io()->context, 4);
        EXPECT_EQ(s.io()->size(s.io()->context), 4u);
        EXPECT_EQ(readAt(s, 0, 10), sequence(4));
        EXPECT_EQ(s.close(), -1);
        // Truncating dropped the 4 buffered bytes but cannot shorten the 16 already written.
        EXPECT_EQ(files.size("f"), 16u);
    }
    {
        // Inside the buffered bytes that never reached the disk: close succeeds.
        MemoryFileTable files;
        MemoryStream s(files, "f", "wb", 32);
        writeAt(s, 0, sequence(20));
        // All 20 bytes are still buffered, so cutting to 12 only shortens what close will write.
        s.io()->truncate(s.io()->context, 12);
        EXPECT_EQ(s.close(), 0);
        EXPECT_EQ(files.contents("f"), sequence(12));
    }
}

TEST(OctfileStream, AFailedHostReadFailsTheRead) {
    MemoryFileTable files;
    files.put("f", sequence(10));
    MemoryStream s(files, "f", "rb", 8);
    files.failRead = true;
    // The file does hold these 4 bytes, so the expected -1 can only come from the failing host
    // read.
    readAt(s, 0, 4, -1);
}

// Random reads and writes against a plain byte vector, with a buffer much
// smaller than the file so that every path of the buffer is taken.
TEST(OctfileStream, MatchesAPlainByteArrayUnderRandomTransfers) {
    // A 1-byte buffer is replaced at nearly each step, while 64 bytes can hold a whole transfer,
    // as counts stay below 40.
    for (std::uint32_t bufferSize : {1u, 7u, 16u, 64u}) {
        MemoryFileTable files;
        files.put("f", sequence(150));
        std::vector<std::uint8_t> model = sequence(150);
        MemoryStream s(files, "f", "r+b", bufferSize);
        // Seeding with the buffer size makes each run repeat the same steps, so a failing step
        // number can be reproduced.
        std::mt19937 random(bufferSize);
        for (int step = 0; step < 400; ++step) {
            // Positions go up to 299, beyond the initial 150 bytes, so that reads also start past
            // the end and writes also extend the file.
            std::uint64_t position = random() % 300;
            std::uint64_t count = random() % 40;
            if (random() % 2) {
                std::vector<std::uint8_t> data(count);
                for (auto& b : data) b = static_cast<std::uint8_t>(random());
                if (position > model.size()) {
                    // The stream's writes never leave holes before the logical size.
                    position = model.size();
                }
                ASSERT_EQ(writeAt(s, position, data), count);
                // The model only grows: a write that ends inside it must leave the bytes after it
                // alone.
                if (model.size() < position + count) model.resize(position + count);
                std::copy(data.begin(), data.end(), model.begin() + position);
            } else {
                std::vector<std::uint8_t> expected;
                // A read from the end or beyond expects no bytes, and the guard keeps the
                // iterators below within the model.
                if (position < model.size())
                    expected.assign(model.begin() + position,
                                    model.begin() + std::min<std::uint64_t>(model.size(), position + count));
                ASSERT_EQ(readAt(s, position, count), expected) << "step " << step;
            }
        }
        EXPECT_EQ(s.close(), 0);
        // Compared only after close, since the last bytes written may until then exist only in the
        // stream's buffer.
        EXPECT_EQ(files.contents("f"), model);
    }
}

// --- the adapter over the host's file table ---------------------------------------------------

struct FakeHost {
    // Returned by each operation except eof, which answers with eofAnswer. Zero means success.
    std::uint8_t result = 0;
    // Reported by read and write as their byte count whatever was asked for, so a test can play a
    // short transfer or an impossible one.
    std::uint64_t moved = 0;
    std::uint32_t eofAnswer = 0;
    std::uint32_t lastMode = 0;
    // Starts outside the valid origins 0 to 2, so a seek that never arrives cannot match.
    std::uint8_t lastOrigin = 99;
    int calls = 0;

    static FakeHost& of(void* c) { return *static_cast<FakeHost*>(c); }

    // The callbacks capture nothing and find the host through the context pointer, so the FakeHost
    // must outlive the tables made here and their copies.
    FileSystem::FileSys table() {
        FileSystem::FileSys fs;
        fs.context = this;
        // The handle is set to 7 even when result reports failure, which lets a test see that the
        // adapter does not pass it on.
        fs.openOp = [](void* c, const char*, std::uint32_t mode, FileSystem::Handle* out) {
            ++of(c).calls;
            of(c).lastMode = mode;
            *out = 7;
            return of(c).result;
        };
        fs.closeOp = [](void* c, FileSystem::Handle) {
            ++of(c).calls;
            return of(c).result;
        };
        fs.readOp = [](void* c, FileSystem::Handle, void*, std::uint64_t, std::uint64_t* done) {
            ++of(c).calls;
            *done = of(c).moved;
            return of(c).result;
        };
        fs.writeOp = [](void* c, FileSystem::Handle, const void*, std::uint64_t, std::uint64_t* done) {
            ++of(c).calls;
            *done = of(c).moved;
            return of(c).result;
        };
        fs.flushOp = [](void* c, FileSystem::Handle) {
            ++of(c).calls;
            return of(c).result;
        };
        fs.seekOp = [](void* c, FileSystem::Handle, std::int64_t, std::uint8_t origin) {
            ++of(c).calls;
            of(c).lastOrigin = origin;
            return of(c).result;
        };
        fs.tellOp = [](void* c, FileSystem::Handle, std::uint64_t* position) {
            ++of(c).calls;
            *position = 1234;
            return of(c).result;
        };
        fs.eofOp = [](void* c, FileSystem::Handle) {
            ++of(c).calls;
            return of(c).eofAnswer;
        };
        return fs;
    }
};

TEST(OctfileAdapter, ModeTextsBecomeHostModes) {
    struct Case {
        const char* mode;
        std::uint32_t code;
    };
    // The codes add up from r as 1, w as 2, a plus as 4 and a missing b as 8: w+ is 2 + 4 + 8 =
    // 14. Zero means refused. The plus may stand before or after the b, and ab is refused here
    // although octfile_open lets it through to its table.
    const Case cases[] = {{"rb", 1},  {"wb", 2}, {"r+b", 5}, {"w+b", 6}, {"rb+", 5}, {"r", 9},
                          {"w+", 14}, {"ab", 0}, {"rbe", 0}, {"wbx", 0}, {"b", 0},   {"+b", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(octfile_parse_mode(c.mode), c.code) << c.mode;
        FakeHost host;
        FileSystem::FileSys fs = host.table();
        octfile_io_s io;
        octfile_io_table(&io, &fs);
        void* handle = nullptr;
        EXPECT_EQ(io.open(io.context, "p", c.mode, &handle), c.code ? 0 : -1) << c.mode;
        // A refused text must be turned away before the host is called.
        EXPECT_EQ(host.calls, c.code ? 1 : 0) << c.mode;
        if (handle) {
            EXPECT_EQ(host.lastMode, c.code);
            EXPECT_EQ(io.close(io.context, handle), 0);
        }
    }
}

TEST(OctfileAdapter, OperationsPassThroughAndFailuresBecomeMinusOne) {
    FakeHost host;
    // Held by pointer so that the table can be destroyed while the file is still open.
    auto fs = std::make_unique<FileSystem::FileSys>(host.table());
    octfile_io_s io;
    octfile_io_table(&io, fs.get());
    void* handle = nullptr;
    ASSERT_EQ(io.open(io.context, "p", "rb", &handle), 0);
    // The open file keeps its own copy of the table.
    fs.reset();
    ASSERT_NE(octfile_io_file(handle), nullptr);

    char buffer[8];
    std::uint64_t done = 99;
    // 5 of 8 bytes is a short read, which counts as success with the true count.
    host.moved = 5;
    EXPECT_EQ(io.read(io.context, handle, buffer, 8, &done), 0);
    EXPECT_EQ(done, 5u);
    host.moved = 9;  // more than asked: no success, no silent end of file
    EXPECT_EQ(io.read(io.context, handle, buffer, 8, &done), -1);
    EXPECT_EQ(done, 0u);
    // moved is still 9, so the write is refused for claiming more than the 8 bytes asked.
    EXPECT_EQ(io.write(io.context, handle, buffer, 8, &done), -1);
    host.moved = 8;
    EXPECT_EQ(io.write(io.context, handle, buffer, 8, &done), 0);
    EXPECT_EQ(done, 8u);

    for (int origin : {0, 1, 2}) {
        EXPECT_EQ(io.seek(io.context, handle, 3, origin), 0);
        EXPECT_EQ(host.lastOrigin, origin);
    }
    // An unknown origin and a negative offset from the start are both refused by the adapter
    // itself, so the host's call count must not change.
    int calls = host.calls;
    EXPECT_EQ(io.seek(io.context, handle, 3, 3), -1);
    EXPECT_EQ(io.seek(io.context, handle, -1, 0), -1);
    EXPECT_EQ(host.calls, calls);

    std::uint64_t position = 0;
    EXPECT_EQ(io.tell(io.context, handle, &position), 0);
    EXPECT_EQ(position, 1234u);
    EXPECT_EQ(io.flush(io.context, handle), 0);
    EXPECT_EQ(io.eof(io.context, handle), 0);
    // The host's nonzero answer at the end of the file becomes -1, the value MemoryFileTable's eof
    // gives there as well.
    host.eofAnswer = 1;
    EXPECT_EQ(io.eof(io.context, handle), -1);

    // From here on each host operation fails with 4, and the adapter has to turn that into -1.
    // Close comes last because the handle is not used after it.
    host.result = 4;
    EXPECT_EQ(io.read(io.context, handle, buffer, 8, &done), -1);
    EXPECT_EQ(io.write(io.context, handle, buffer, 8, &done), -1);
    EXPECT_EQ(io.flush(io.context, handle), -1);
    EXPECT_EQ(io.seek(io.context, handle, 0, 0), -1);
    EXPECT_EQ(io.tell(io.context, handle, &position), -1);
    EXPECT_EQ(io.close(io.context, handle), -1);
    void* refused = nullptr;
    // A new table is needed because the first was destroyed above. host.result is still 4, so this
    // open fails and the caller's handle must stay null.
    FileSystem::FileSys again = host.table();
    octfile_io_table(&io, &again);
    EXPECT_EQ(io.open(io.context, "p", "rb", &refused), -1);
    EXPECT_EQ(refused, nullptr);
}

}  // namespace
