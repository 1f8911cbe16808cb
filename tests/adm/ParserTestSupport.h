#pragma once

#include "adm/Parser.h"
#include "support/HostFixture.h"
#include "support/TestData.h"

#include <sphyr_storage/FileSystem.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sphyr_test {

// Runs pass; the ADM exception it throws as "Class: text", or "" when none.
std::string failureOf(const std::function<void()>& pass);

// ADM elements inside the EBU Core wrapper, so that they sit at depth 5.
std::string wrapAdm(const std::string& admElements);

// Records every handler call as one line of text: "blockBegin ATU_00000001",
// "x 0.5", "gain 0.25", "zone 5", "elevation 0", ...
class RecordingHandler : public sphyr_storage_adm::ParserEventHandler {
public:
    void onObjectChannelBegin(std::string trackUid) override;
    void onBlockBegin(std::string trackUid) override;
    void onRtime(std::string rtime) override;
    void onDuration(std::string duration) override;
    void onPositionX(double value) override;
    void onPositionY(double value) override;
    void onPositionZ(double value) override;
    void onSize(double value) override;
    void onElevation(bool enabled) override;
    void onChannelLock(bool locked) override;
    void onZoneExclusion(std::uint32_t zoneIndex) override;
    void onDiffuse(bool diffuse) override;
    void onGain(float gain) override;
    void onImportance(int importance) override;
    void onInterpolationLength(double seconds) override;
    void onBlockEnd(const std::string& blockId) override;
    void onObjectChannelEnd(const std::string& lastBlockId) override;

    // The value calls only: no channel, block, rtime or duration lines.
    std::vector<std::string> values() const;

    std::vector<std::string> calls;
};

// A host context with a parser whose input is an axml chunk in a RIFF file
// of a temporary folder.
class ParserTest : public HostTest {
protected:
    ParserTest();
    ~ParserTest() override;

    // Gives the parser a fresh input of these bytes as the axml payload.
    void useAxml(const std::string& xml);
    // Gives the parser the whole file at path (a plain XML file).
    void usePlainFile(const std::string& path);
    void setValidation(bool on);

    std::optional<sphyr_storage_adm::AdmContentInfo> content(const std::string& xml,
                                                             sphyr_storage::ProgressCallback callback = nullptr,
                                                             void* context = nullptr);
    std::vector<std::string> metadata(const std::string& xml, sphyr_storage::ProgressCallback callback = nullptr,
                                      void* context = nullptr);

    const sphyr_storage_adm::AdmDocument& document() const { return parser->getDocument(); }

    TempDir dir;
    Logger validationLogger;
    std::unique_ptr<sphyr_storage_adm::Parser> parser;
    std::unique_ptr<FileSystem::File> file;
    int files = 0;
};

}  // namespace sphyr_test

namespace sphyr_test {

// The elements of a complete master of one programme, content and object
// whose Objects channel format AC_00031001 (track UID ATU_00000001) holds
// blocks; objectMaster wraps them.
std::string masterElements(const std::string& blocks);
std::string objectMaster(const std::string& blocks);
// One Objects block AB_00031001_00000001 with these children.
std::string objectBlock(const std::string& children,
                        const std::string& attributes = " rtime=\"00:00:00.00000\" duration=\"00:00:01.00000\"");

}  // namespace sphyr_test
