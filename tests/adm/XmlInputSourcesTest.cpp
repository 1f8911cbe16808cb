/*
 * Checks how XML reaches the Xerces parser through a file handle that the caller keeps open. The
 * factory reads the magic at the start of the file and makes a RIFF source, limited to the axml
 * window, or a simple source for the whole file. The source gives the parser a stream, and the
 * host's progress callback can cut that stream short. Objects that move the handle's position put
 * it back when done, so several tests end an object's scope before they look at the position.
 */
#include "adm/XmlInputSources.h"

#include "FileTableProbe.h"
#include "RiffTestFiles.h"
#include "adm/ScopedXml.h"
#include "adm/XmlInputStreams.h"
#include "support/HostFixture.h"
#include "support/TestData.h"

#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace sphyr_storage_adm {
namespace {

struct ParseResult {
    std::map<std::string, int> elements;
    int fatalErrors = 0;
};

// Counts the elements of a document by name and records fatal errors
// instead of throwing them.
class CountingHandler : public xercesc::HandlerBase {
public:
    void startElement(const XMLCh* const name, xercesc::AttributeList&) override {
        ++result.elements[ScopedXMLString(name).toString()];
    }
    // Returning normally lets parse() hand back the elements counted before the error, which the
    // cancellation test needs.
    void fatalError(const xercesc::SAXParseException&) override { ++result.fatalErrors; }

    ParseResult result;
};

// The progress values the host was handed; answers "stop" from report number stopAt on.
struct ProgressRecorder {
    // Static, so that it converts to a plain function pointer; the recorder itself comes in as the
    // context.
    static bool callback(float progress, void* context) {
        auto* self = static_cast<ProgressRecorder*>(context);
        self->reports.push_back(progress);
        // The report is stored before the count is compared, so report number stopAt already gets
        // false: with stopAt 1, the first report yields 1 < 1.
        return static_cast<int>(self->reports.size()) < self->stopAt;
    }
    std::vector<float> reports;
    int stopAt = 1 << 30;
};

ParseResult parse(CancellableInputSource& source) {
    CountingHandler handler;
    xercesc::SAXParser parser;
    // One handler serves for elements and errors, so both end up in one result.
    parser.setDocumentHandler(&handler);
    parser.setErrorHandler(&handler);
    parser.parse(source.getInputSource());
    return handler.result;
}

// The axml chunk of test_bwf.wav starts at byte 284; its id and size take four bytes each, so the
// XML starts at 292. Both constants describe that one file and must change with it.
constexpr std::uint64_t kBwfAxmlOffset = 284 + 8;
constexpr std::uint64_t kBwfAxmlSize = 9590;

class XmlInputSources : public sphyr_test::HostTest {
protected:
    const FileSystem::FileSys* fileSys() { return sphyr_storage_get_filesys(sys); }

    std::unique_ptr<FileSystem::File> open(const std::string& path, const FileSystem::FileSys* table = nullptr) {
        const FileSystem::FileSys* through = table ? table : fileSys();
        return std::unique_ptr<FileSystem::File>(through->open(path, FileSystem::kOpenRead));
    }

    static std::uint64_t positionOf(FileSystem::File& file) {
        std::uint64_t position = 0;
        file.tell(&position);
        return position;
    }

    sphyr_test::TempDir dir;
    const std::string bwfPath = sphyr_test::testDataPath("adm-bwf/test_bwf.wav");
};

TEST_F(XmlInputSources, ParsesTheAxmlWindowOfABwfFile) {
    struct Case {
        const char* name;
        std::uint64_t offset;
        std::uint64_t size;
    };
    // An offset and size of 0 mean that the window is not known, and the source then has to find
    // the axml chunk itself. Both rows must end at the same window, offset 292 and size 9590.
    const Case cases[] = {
        {"window given", kBwfAxmlOffset, kBwfAxmlSize},
        {"window found by the source", 0, 0},
    };
    for (const Case& c : cases) {
        auto file = open(bwfPath);
        // A position away from the start, so that a plain rewind would not pass for a restore.
        file->seek(1000, FileSystem::kSeekSet);
        FileInputSourceFactory factory(sys, fileSys(), bwfPath, file.get(), c.offset, c.size);
        ProgressRecorder progress;
        {
            auto source = factory.makeInputSource(&ProgressRecorder::callback, &progress);
            auto* riff = dynamic_cast<RiffFileInputSource*>(source.get());
            ASSERT_NE(riff, nullptr) << c.name;
            EXPECT_EQ(riff->getOffset(), kBwfAxmlOffset) << c.name;
            EXPECT_EQ(riff->getSize(), kBwfAxmlSize) << c.name;
            // Making the source, chunk search included, has already left the position as it was,
            // before the source is destroyed.
            EXPECT_EQ(positionOf(*file), 1000u) << c.name;

            ParseResult handler = parse(*source);
            EXPECT_EQ(handler.fatalErrors, 0) << c.name;
            EXPECT_EQ(handler.elements["ebuCoreMain"], 1) << c.name;
            EXPECT_EQ(handler.elements["audioProgramme"], 1) << c.name;
            EXPECT_GT(handler.elements["audioChannelFormat"], 0) << c.name;
            EXPECT_GT(handler.elements["audioBlockFormat"], 0) << c.name;
            EXPECT_FALSE(source->isCancelled());
            EXPECT_TRUE(xercesc::XMLString::equals(source->getInputSource().getSystemId(),
                                                   ScopedXMLCh(bwfPath.c_str()).get()));
        }
        // The parse has moved the position in between, so this check waits until the source is
        // gone.
        EXPECT_EQ(positionOf(*file), 1000u) << c.name << ": position restored";
        ASSERT_FALSE(progress.reports.empty());
        EXPECT_FLOAT_EQ(progress.reports.front(), 0.0f);
        EXPECT_FLOAT_EQ(progress.reports.back(), 1.0f);
        EXPECT_LE(progress.reports.size(), 100u);
        for (std::size_t i = 1; i < progress.reports.size(); ++i)
            EXPECT_GT(progress.reports[i], progress.reports[i - 1]);
        file->close();
    }
}

TEST_F(XmlInputSources, CancellationEndsTheInput) {
    // Large enough for the parser to read it in several pieces.
    constexpr int kObjects = 8000;
    std::string xml = "<?xml version=\"1.0\"?><ebuCoreMain>";
    // Each element is 38 characters, so the document comes to about 304000 bytes.
    for (int i = 0; i < kObjects; ++i) xml += "<audioObject audioObjectID=\"AO_1001\"/>";
    xml += "</ebuCoreMain>";
    const std::string path = dir.file("long.wav");
    // The fmt chunk in front makes the source step over a chunk to reach axml.
    sphyr_test::writeFile(path, sphyr_test::riffBytes("RIFF", {{"fmt ", std::string(16, '\0')}, {"axml", xml}}));
    auto file = open(path);
    FileInputSourceFactory factory(sys, fileSys(), path, file.get(), 0, 0);
    struct Case {
        int stopAt;
        bool someElements;
    };
    // Stopped at the first report, nothing reaches the parser; stopped half
    // way, the document is cut short.
    const Case cases[] = {{1, false}, {50, true}};
    for (const Case& c : cases) {
        ProgressRecorder progress;
        progress.stopAt = c.stopAt;
        {
            auto source = factory.makeInputSource(&ProgressRecorder::callback, &progress);
            ParseResult handler = parse(*source);
            EXPECT_TRUE(source->isCancelled()) << c.stopAt;
            // A document cut off before the root's end tag is not well formed, so the cut shows as
            // a fatal error.
            EXPECT_GT(handler.fatalErrors, 0) << c.stopAt;
            EXPECT_EQ(!handler.elements.empty(), c.someElements) << c.stopAt;
            // operator[] adds a missing name to the map, so this lookup has to come after the
            // empty() check.
            EXPECT_LT(handler.elements["audioObject"], kObjects) << c.stopAt;
            // An exact count: once the callback has answered stop, it is not called again.
            EXPECT_EQ(static_cast<int>(progress.reports.size()), c.stopAt);
        }
        EXPECT_EQ(positionOf(*file), 0u);
    }
    // Cancellation belongs to one source: the same factory and file still give a complete parse
    // afterwards.
    ProgressRecorder uncancelled;
    auto source = factory.makeInputSource(&ProgressRecorder::callback, &uncancelled);
    ParseResult handler = parse(*source);
    EXPECT_EQ(handler.fatalErrors, 0);
    EXPECT_EQ(handler.elements["audioObject"], kObjects);
    // The source works on the handle, so it goes before the file is closed.
    source.reset();
    file->close();
}

TEST_F(XmlInputSources, WindowStreamCutsReadsAtTheWindowEnd) {
    auto file = open(bwfPath);
    const std::string bytes = sphyr_test::readFile(bwfPath);
    file->seek(77, FileSystem::kSeekSet);
    {
        OffsetFileInputStream stream(sys, fileSys(), bwfPath, file.get(), kBwfAxmlOffset, 100);
        XMLByte buffer[64];
        std::string read;
        std::vector<XMLSize_t> counts;
        // Four reads of up to 64 bytes over a window of 100 give 64, then 100 - 64 = 36, then 0
        // twice, although the file goes on after the window.
        for (int i = 0; i < 4; ++i) {
            XMLSize_t count = stream.readBytes(buffer, sizeof buffer);
            counts.push_back(count);
            read.append(reinterpret_cast<const char*>(buffer), count);
        }
        EXPECT_EQ(counts, (std::vector<XMLSize_t>{64, 36, 0, 0}));
        EXPECT_EQ(stream.curPos(), 100u);
        EXPECT_EQ(read, bytes.substr(kBwfAxmlOffset, 100));
        EXPECT_EQ(stream.getContentType(), nullptr);
    }
    EXPECT_EQ(positionOf(*file), 77u);

    // For the stream, offset 0 and size 0 mean the whole file. The buffer has 10 bytes to spare,
    // so the count shows that reading stops at the file's end.
    OffsetFileInputStream whole(sys, fileSys(), bwfPath, file.get(), 0, 0);
    std::vector<XMLByte> buffer(bytes.size() + 10);
    EXPECT_EQ(whole.readBytes(buffer.data(), buffer.size()), bytes.size());
    EXPECT_EQ(whole.readBytes(buffer.data(), buffer.size()), 0u);

    OffsetFileInputStream noFile(sys, fileSys(), bwfPath, nullptr, 0, 10);
    EXPECT_EQ(noFile.readBytes(buffer.data(), buffer.size()), 0u);
    EXPECT_EQ(noFile.curPos(), 0u);
    file->close();
}

TEST_F(XmlInputSources, WindowPastTheFileEndIsEmpty) {
    auto file = open(bwfPath);
    OffsetFileInputStream stream(sys, fileSys(), bwfPath, file.get(), 1u << 30, 100);
    XMLByte buffer[16];
    EXPECT_EQ(stream.readBytes(buffer, sizeof buffer), 0u);
    // 1 << 63 is one more than the largest signed 64-bit value; such an offset fails in the
    // constructor, not at the first read.
    EXPECT_THROW(OffsetFileInputStream(sys, fileSys(), bwfPath, file.get(), 1ull << 63, 100),
                 FileSystem::FileSystemException);
    file->close();
}

TEST_F(XmlInputSources, ReadFailureEndsTheInputSilently) {
    sphyr_test::FileTableProbe probe(fileSys());
    auto file = open(bwfPath, probe.table());
    OffsetFileInputStream stream(sys, probe.table(), bwfPath, file.get(), kBwfAxmlOffset, kBwfAxmlSize);
    probe.failReads = true;
    XMLByte buffer[16];
    // To the parser a failed read looks like the end of the input: 0 bytes, no exception and, as
    // checked below, no log message.
    EXPECT_EQ(stream.readBytes(buffer, sizeof buffer), 0u);
    EXPECT_EQ(stream.curPos(), 0u);
    EXPECT_TRUE(messages.empty());
    probe.failReads = false;
    file->close();
}

TEST_F(XmlInputSources, CancelledStreamStopsTouchingTheFile) {
    sphyr_test::FileTableProbe probe(fileSys());
    auto file = open(bwfPath, probe.table());
    ProgressRecorder progress;
    progress.stopAt = 1;
    sphyr_storage::CounterProgress counter(&ProgressRecorder::callback, &progress, 100, 100);
    InterruptibleInputStream stream(
        new OffsetFileInputStream(sys, probe.table(), bwfPath, file.get(), kBwfAxmlOffset, 100), &counter);
    XMLByte buffer[64];
    // The wrapped stream does read 64 of its 100 bytes, but the first report answers stop, so the
    // caller gets 0. That is why curPos() is 64 at the end of the test.
    EXPECT_EQ(stream.readBytes(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(counter.isCancelled());
    // Taken after the cancelling read; the next two must leave this count unchanged, so they do
    // not reach the file.
    int readsAfterCancel = probe.reads;
    EXPECT_EQ(stream.readBytes(buffer, sizeof buffer), 0u);
    EXPECT_EQ(stream.readBytes(buffer, sizeof buffer), 0u);
    EXPECT_EQ(probe.reads, readsAfterCancel);
    EXPECT_EQ(stream.curPos(), 64u);
    file->close();
}

TEST_F(XmlInputSources, RiffFileWithoutAxmlHasNoStream) {
    const std::string path = sphyr_test::testDataPath("wave/rect_16bit.wav");
    auto file = open(path);
    file->seek(44, FileSystem::kSeekSet);
    FileInputSourceFactory factory(sys, fileSys(), path, file.get(), 0, 0);
    {
        auto source = factory.makeInputSource(nullptr, nullptr);
        auto* riff = dynamic_cast<RiffFileInputSource*>(source.get());
        ASSERT_NE(riff, nullptr);
        EXPECT_EQ(riff->getSize(), 0u);
        // A stream with offset 0 and size 0 would read the whole file, audio included, so a source
        // that found no window has to give null instead.
        EXPECT_EQ(riff->makeStream(), nullptr);
    }
    EXPECT_EQ(positionOf(*file), 44u);
    file->close();
}

TEST_F(XmlInputSources, NonRiffFilesAreStreamedWhole) {
    // RI is shorter than the four-byte RIFF magic and the last file is empty; both must count as
    // no RIFF file rather than as an error.
    struct Case {
        std::string fileName;
        std::string bytes;
        bool wellFormed;
    };
    // A path with non-ASCII letters names the source in Xerces' messages.
    const Case cases[] = {
        {"d\xC3\xA9j\xC3\xA0.xml", sphyr_test::readFile(sphyr_test::testDataPath("adm-xml/base.xml")), true},
        {"short.xml", "RI", false},
        {"empty.xml", "", false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.fileName);
        sphyr_test::writeFile(path, c.bytes);
        auto file = open(path);
        FileInputSourceFactory factory(sys, fileSys(), path, file.get(), 0, 0);
        ProgressRecorder progress;
        auto source = factory.makeInputSource(&ProgressRecorder::callback, &progress);
        ASSERT_NE(dynamic_cast<SimpleFileInputSource*>(source.get()), nullptr) << c.fileName;
        EXPECT_EQ(ScopedXMLString(source->getInputSource().getSystemId()).toString(), path);
        ParseResult handler = parse(*source);
        EXPECT_EQ(handler.fatalErrors == 0, c.wellFormed) << c.fileName;
        if (c.wellFormed) {
            EXPECT_EQ(handler.elements["audioProgramme"], 1);
            EXPECT_EQ(handler.elements["audioChannelFormat"], 1);
        }
        // Unlike the RIFF source with its rising series, the simple source makes one report at
        // most in these cases.
        EXPECT_LE(progress.reports.size(), 1u) << c.fileName;
        EXPECT_FALSE(source->isCancelled());
        source.reset();
        EXPECT_EQ(positionOf(*file), 0u);
        file->close();
    }
}

TEST_F(XmlInputSources, WindowsThatCannotBeOpenedGiveNoStream) {
    auto file = open(bwfPath);
    file->seek(9, FileSystem::kSeekSet);
    // The handle is open, but on another file; the path names nothing, and that alone makes the
    // stream null.
    SimpleFileInputSource missing(sys, fileSys(), dir.file("missing.xml"), file.get(), nullptr, nullptr);
    EXPECT_EQ(missing.makeStream(), nullptr);
    // This offset makes OffsetFileInputStream throw when it is built directly; makeStream()
    // answers with null instead.
    RiffFileInputSource beyond(sys, fileSys(), bwfPath, file.get(), 1ull << 63, 10, nullptr, nullptr);
    EXPECT_EQ(beyond.makeStream(), nullptr);
    EXPECT_EQ(positionOf(*file), 9u);
    file->close();
}

TEST_F(XmlInputSources, FailedMagicReadMeansNoRiffFile) {
    sphyr_test::FileTableProbe probe(fileSys());
    auto file = open(bwfPath, probe.table());
    file->seek(5, FileSystem::kSeekSet);
    // Only reads fail from here on. Seeks still work, so the factory can put position 5 back.
    probe.failReads = true;
    FileInputSourceFactory factory(sys, probe.table(), bwfPath, file.get(), 0, 0);
    auto source = factory.makeInputSource(nullptr, nullptr);
    EXPECT_NE(dynamic_cast<SimpleFileInputSource*>(source.get()), nullptr);
    EXPECT_EQ(positionOf(*file), 5u);
    probe.failReads = false;
    file->close();
}

// Each object that moves the shared file's position puts it back; when that
// seek fails, a notice goes to the object's own logger.
TEST_F(XmlInputSources, FailedRestoreIsANoticeOnTheOwnersLogger) {
    const char* notice = "seek call failed to set origin to the start of the file.";
    sphyr_test::FileTableProbe probe(fileSys());
    const FileSystem::FileSys* table = probe.table();
    struct Case {
        const char* logger;
        std::function<void(FileSystem::File*)> run;
    };
    const Case cases[] = {
        {"OffsetFileInputStream",
         [&](FileSystem::File* file) {
             OffsetFileInputStream stream(sys, table, bwfPath, file, kBwfAxmlOffset, 10);
             // Set only after construction, so the seek that fails is the restoring one in the
             // destructor, at the end of the lambda.
             probe.failSeeks = true;
         }},
        {"RiffFileInputSource",
         [&](FileSystem::File* file) {
             RiffFileInputSource source(sys, table, bwfPath, file, kBwfAxmlOffset, 10, nullptr, nullptr);
             probe.failSeeks = true;
         }},
        {"FileInputSourceFactory",
         [&](FileSystem::File* file) {
             // The magic cannot be read, and putting the position back fails.
             FileInputSourceFactory factory(sys, table, bwfPath, file, 0, 0);
             probe.failReads = true;
             // One seek still works, which takes the factory to the magic; the next one, back to
             // the old position, fails.
             probe.seeksLeft = 1;
             EXPECT_NE(dynamic_cast<SimpleFileInputSource*>(factory.makeInputSource(nullptr, nullptr).get()),
                       nullptr);
         }},
    };
    for (const Case& c : cases) {
        messages.clear();
        auto file = open(bwfPath, table);
        c.run(file.get());
        // The probe is shared by the cases, so its failures are lifted before the file is closed
        // and the next one opened; -1 removes the seek limit.
        probe.failSeeks = probe.failReads = false;
        probe.seeksLeft = -1;
        EXPECT_EQ(textsOf(c.logger), std::vector<std::string>{notice}) << c.logger;
        EXPECT_TRUE(logged(notice, c.logger, kLogNotice)) << c.logger;
        EXPECT_EQ(messages.size(), 1u) << c.logger;
        file->close();
    }
}

// Every ADM document of the test data, put into the axml chunk of a RIFF file
// built in code, parses from the window the source finds itself.
TEST_F(XmlInputSources, ParsesEveryTestDocumentFromARiffFile) {
    const char* documents[] = {"ADM.xml",
                               "base.xml",
                               "defaults_v1.xml",
                               "defaults_v2.xml",
                               "example1.xml",
                               "example1_bs2094.xml",
                               "example5.xml",
                               "libadm_audio_block_format_objects.xml",
                               "libadm_audio_channel_format.xml",
                               "libadm_audio_object.xml",
                               "libadm_audio_programme.xml",
                               "libadm_audio_track_uid.xml",
                               "matrix.xml"};
    for (const char* document : documents) {
        const std::string xml = sphyr_test::readFile(sphyr_test::testDataPath(std::string("adm-xml/") + document));
        const std::string path = dir.file("wrapped.wav");
        // Two chunks stand before axml and one behind it, so the window has to be found by walking
        // the chunks and must end before data.
        sphyr_test::writeFile(path, sphyr_test::riffBytes("RIFF", {{"JUNK", std::string(28, '\0')},
                                                                   {"fmt ", std::string(16, '\1')},
                                                                   {"axml", xml},
                                                                   {"data", "ab"}}));
        auto file = open(path);
        FileInputSourceFactory factory(sys, fileSys(), path, file.get(), 0, 0);
        auto source = factory.makeInputSource(nullptr, nullptr);
        ParseResult handler = parse(*source);
        EXPECT_EQ(handler.fatalErrors, 0) << document;
        EXPECT_FALSE(handler.elements.empty()) << document;
        std::size_t opened = 0;
        for (const auto& [name, count] : handler.elements) opened += static_cast<std::size_t>(count);
        // The parser's count is checked against a plain scan for opening tags. A root holding one
        // self-closing element has three '<', one of them followed by '/', which gives 2. The scan
        // knows nothing of comments or CDATA, so a test document with elements inside those would
        // count too many.
        std::size_t tags = 0;
        for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1))
            if (at + 1 < xml.size() && xml[at + 1] != '/' && xml[at + 1] != '?' && xml[at + 1] != '!') ++tags;
        EXPECT_EQ(opened, tags) << document;
        source.reset();
        file->close();
    }
}

}  // namespace
}  // namespace sphyr_storage_adm
