/*
 * Feeds hand-written ADM XML to the parser and turns the outcome into plain strings that tests can
 * compare. The string builders nest: a block goes into a channel format, that into a set of
 * cross-referenced elements, and those into the EBU Core wrapper. The fixture writes the XML to a
 * RIFF file, opens it and hands the parser a source factory for it before each content or metadata
 * parse. A recording handler then keeps the parser's events in arrival order, while exceptions
 * pass through the fixture for failureOf to turn into text.
 */
#include "ParserTestSupport.h"

#include "RiffTestFiles.h"
#include "adm/AdmExceptions.h"

#include <sstream>

namespace sphyr_test {

namespace {

// Uses default stream formatting, so expected strings must match it: a bool prints as 1 or 0, a
// double of 1.0 prints as "1", and 0.123456789 is cut to six significant digits, "0.123457".
template <typename Value>
std::string line(const char* name, const Value& value) {
    std::ostringstream stream;
    stream << name << " " << value;
    return stream.str();
}

}  // namespace

// Only these three exception types become text; any other leaves this function and fails the test
// that called it. The class prefix keeps the result non-empty even if what() is empty, so "" means
// that pass returned normally.
std::string failureOf(const std::function<void()>& pass) {
    try {
        pass();
    } catch (const sphyr_storage_adm::InvalidDocumentFormat& error) {
        return std::string("InvalidDocumentFormat: ") + error.what();
    } catch (const sphyr_storage_adm::InvalidDocumentFormatMissingAudioBlockFormat& error) {
        return std::string("InvalidDocumentFormatMissingAudioBlockFormat: ") + error.what();
    } catch (const sphyr_storage_adm::AudioContentMismatchAudioObject& error) {
        return std::string("AudioContentMismatchAudioObject: ") + error.what();
    }
    return "";
}

// The four wrapper elements, ebuCoreMain to audioFormatExtended, take depths 1 to 4. The argument
// is inserted unescaped and starts on the third line of the text.
std::string wrapAdm(const std::string& admElements) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ebuCoreMain><coreMetadata><format><audioFormatExtended>\n" +
           admElements + "\n</audioFormatExtended></format></coreMetadata></ebuCoreMain>\n";
}

void RecordingHandler::onObjectChannelBegin(std::string trackUid) {
    calls.push_back(line("channelBegin", trackUid));
}
void RecordingHandler::onBlockBegin(std::string trackUid) {
    calls.push_back(line("blockBegin", trackUid));
}
void RecordingHandler::onRtime(std::string rtime) {
    calls.push_back(line("rtime", rtime));
}
void RecordingHandler::onDuration(std::string duration) {
    calls.push_back(line("duration", duration));
}
void RecordingHandler::onPositionX(double value) {
    calls.push_back(line("x", value));
}
void RecordingHandler::onPositionY(double value) {
    calls.push_back(line("y", value));
}
void RecordingHandler::onPositionZ(double value) {
    calls.push_back(line("z", value));
}
void RecordingHandler::onSize(double value) {
    calls.push_back(line("size", value));
}
void RecordingHandler::onElevation(bool enabled) {
    calls.push_back(line("elevation", enabled));
}
void RecordingHandler::onChannelLock(bool locked) {
    calls.push_back(line("channelLock", locked));
}
void RecordingHandler::onZoneExclusion(std::uint32_t zoneIndex) {
    calls.push_back(line("zone", zoneIndex));
}
void RecordingHandler::onDiffuse(bool diffuse) {
    calls.push_back(line("diffuse", diffuse));
}
void RecordingHandler::onGain(float gain) {
    calls.push_back(line("gain", gain));
}
void RecordingHandler::onImportance(int importance) {
    calls.push_back(line("importance", importance));
}
void RecordingHandler::onInterpolationLength(double seconds) {
    calls.push_back(line("interpolation", seconds));
}
void RecordingHandler::onBlockEnd(const std::string& blockId) {
    calls.push_back(line("blockEnd", blockId));
}
void RecordingHandler::onObjectChannelEnd(const std::string& lastBlockId) {
    calls.push_back(line("channelEnd", lastBlockId));
}

// Filters by the word before the first space and keeps the order of the rest: "rtime
// 00:00:00.00000" is dropped, "x 0.5" stays. A new handler event that is not a value must be added
// to this list.
std::vector<std::string> RecordingHandler::values() const {
    std::vector<std::string> result;
    for (const std::string& call : calls) {
        std::string name = call.substr(0, call.find(' '));
        if (name == "channelBegin" || name == "channelEnd" || name == "blockBegin" || name == "blockEnd" ||
            name == "rtime" || name == "duration")
            continue;
        result.push_back(call);
    }
    return result;
}

ParserTest::ParserTest()
    : validationLogger(sphyr_storage_get_logger(sys, "ADM validation")),
      parser(std::make_unique<sphyr_storage_adm::Parser>(sys)) {}

ParserTest::~ParserTest() {
    // The parser goes first because its source factory was given a raw pointer to the file.
    // Default destruction runs in reverse order of declaration and would close the file before the
    // parser.
    parser.reset();
    file.reset();
}

void ParserTest::useAxml(const std::string& xml) {
    // The counter gives each input a new name, master1.wav, then master2.wav, so a file still open
    // from the previous parse is not overwritten.
    std::string path = dir.file("master" + std::to_string(++files) + ".wav");
    writeFile(path, riffBytes("RIFF", {{"axml", xml}}));
    file.reset();
    const FileSystem::FileSys* fileSys = sphyr_storage_get_filesys(sys);
    file.reset(fileSys->open(path, FileSystem::kOpenRead));
    // The factory gets only the raw pointer; file keeps ownership and must stay open for as long
    // as the parser may read from it.
    parser->setInputSourceFactory(
        std::make_unique<sphyr_storage_adm::FileInputSourceFactory>(sys, fileSys, path, file.get(), 0, 0));
}

// Writes nothing itself, so the file must already exist at path. The input stays in place until
// the next call of this method or useAxml, and content and metadata both call useAxml.
void ParserTest::usePlainFile(const std::string& path) {
    file.reset();
    const FileSystem::FileSys* fileSys = sphyr_storage_get_filesys(sys);
    file.reset(fileSys->open(path, FileSystem::kOpenRead));
    parser->setInputSourceFactory(
        std::make_unique<sphyr_storage_adm::FileInputSourceFactory>(sys, fileSys, path, file.get(), 0, 0));
}

void ParserTest::setValidation(bool on) {
    // The logger is passed by address even when validation is off. It is declared before parser,
    // so it outlives it.
    parser->setValidationMode(on, &validationLogger);
}

std::optional<sphyr_storage_adm::AdmContentInfo> ParserTest::content(const std::string& xml,
                                                                     sphyr_storage::ProgressCallback callback,
                                                                     void* context) {
    // Each call installs a new input, so one test can parse several documents in turn with the
    // same parser.
    useAxml(xml);
    // Starts empty, so the caller gets nullopt if the parse returns without filling it.
    std::optional<sphyr_storage_adm::AdmContentInfo> out;
    parser->parseContent(out, callback, context, false);
    return out;
}

std::vector<std::string> ParserTest::metadata(const std::string& xml, sphyr_storage::ProgressCallback callback,
                                              void* context) {
    useAxml(xml);
    // The handler lives only for this call. If the parse throws, the events recorded up to then
    // are lost with it; a test that needs them must pass its own handler to the parser.
    RecordingHandler handler;
    parser->parseMetadata(&handler, callback, context, false);
    return handler.calls;
}

}  // namespace sphyr_test

namespace sphyr_test {

std::string objectMaster(const std::string& blocks) {
    return wrapAdm(masterElements(blocks));
}

// The IDs form a chain that must agree at both ends when edited: APR_1001 to ACO_1001 to AO_1001,
// which names AP_00031001 and ATU_00000001; the track UID leads through AT_00031001_01 and
// AS_00031001 to AC_00031001. The blocks text is inserted as it is, so an empty string gives a
// channel format with no blocks.
std::string masterElements(const std::string& blocks) {
    return std::string(
               "<audioProgramme audioProgrammeID=\"APR_1001\" audioProgrammeName=\"Master\" start=\"00:00:00.00000\" "
               "end=\"00:00:01.00000\" duration=\"00:00:01.00000\">"
               "<audioContentIDRef>ACO_1001</audioContentIDRef></audioProgramme>\n"
               "<audioContent audioContentID=\"ACO_1001\" audioContentName=\"Content\">"
               "<audioObjectIDRef>AO_1001</audioObjectIDRef></audioContent>\n"
               "<audioObject audioObjectID=\"AO_1001\" audioObjectName=\"Object\" start=\"00:00:00.00000\" "
               "duration=\"00:00:01.00000\"><audioPackFormatIDRef>AP_00031001</audioPackFormatIDRef>"
               "<audioTrackUIDRef>ATU_00000001</audioTrackUIDRef></audioObject>\n"
               "<audioPackFormat audioPackFormatID=\"AP_00031001\" audioPackFormatName=\"Object\" typeLabel=\"0003\">"
               "<audioChannelFormatIDRef>AC_00031001</audioChannelFormatIDRef></audioPackFormat>\n"
               "<audioChannelFormat audioChannelFormatID=\"AC_00031001\" audioChannelFormatName=\"Object\" "
               "typeLabel=\"0003\">") +
           blocks +
           "</audioChannelFormat>\n"
           "<audioStreamFormat audioStreamFormatID=\"AS_00031001\" formatLabel=\"0001\">"
           "<audioChannelFormatIDRef>AC_00031001</audioChannelFormatIDRef>"
           "<audioPackFormatIDRef>AP_00031001</audioPackFormatIDRef>"
           "<audioTrackFormatIDRef>AT_00031001_01</audioTrackFormatIDRef></audioStreamFormat>\n"
           "<audioTrackFormat audioTrackFormatID=\"AT_00031001_01\" formatLabel=\"0001\">"
           "<audioStreamFormatIDRef>AS_00031001</audioStreamFormatIDRef></audioTrackFormat>\n"
           "<audioTrackUID UID=\"ATU_00000001\" sampleRate=\"48000\" bitDepth=\"24\">"
           "<audioTrackFormatIDRef>AT_00031001_01</audioTrackFormatIDRef>"
           "<audioPackFormatIDRef>AP_00031001</audioPackFormatIDRef></audioTrackUID>";
}

// The attributes follow the ID directly, so a non-empty string must begin with a space, as the
// default does. The block ID is fixed: joining two results gives two blocks with the same ID.
std::string objectBlock(const std::string& children, const std::string& attributes) {
    return "<audioBlockFormat audioBlockFormatID=\"AB_00031001_00000001\"" + attributes + ">" + children +
           "</audioBlockFormat>";
}

}  // namespace sphyr_test
