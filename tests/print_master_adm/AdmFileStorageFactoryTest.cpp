/*
 * Checks the factory for ADM BWF masters, mostly on files that the fixture writes. Opening has two
 * stages: openDesc loads the description, and openStorageFromDesc then builds the storage from it,
 * each reporting a validation code through the options it gets by reference. openStorage goes from
 * path to storage in one call on a copy of the options, and createStorage starts a recording from
 * a description supplied by the host.
 */
#include "print_master_adm/AdmFileStorage.h"
#include "print_master_adm/AdmValidationResult.h"
#include "support/AdmBwfFixture.h"
#include "support/HostFixture.h"

#include <sphyr_storage/MasterDesc.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace sphyr_storage;
using namespace sphyr_test;
using sphyr_storage_adm::AdmValidationResult;

namespace {

struct OtherResult : ValidationResult {};

std::string writeMaster(AdmBwfFixture& file, const AdmDocumentLayout& doc,
                        const std::function<void(AdmBwfFixture&)>& edit = nullptr) {
    file.adm(doc, 48000).vmet(vmetBody(vmetRecordFor(doc)));
    // The edit runs last, so it can remove chunks that the calls above have just set up.
    if (edit) edit(file);
    return file.write();
}

// Gives -1 when there is no result or one of another type, which keeps that case apart from a real
// result with code 0.
int codeOf(const FactoryOptions& options) {
    auto* result = dynamic_cast<const AdmValidationResult*>(options.validationResult.get());
    return result ? result->code : -1;
}

class FactoryTest : public HostTest {
protected:
    FactoryOptions validating() {
        FactoryOptions options;
        options.validate = true;
        return options;
    }
    AdmFileStorage::Factory factory{sys};
};

TEST_F(FactoryTest, AValidatingOpenDescHandsBackTheCodeAlsoOfAFailedLoad) {
    AdmBwfFixture clean, noChna;
    const std::string cleanPath = writeMaster(clean, simpleAdmDocument({"L", "R"}, 1));
    const std::string noChnaPath =
        writeMaster(noChna, simpleAdmDocument({"L", "R"}, 1), [](AdmBwfFixture& f) { f.remove("chna"); });

    FactoryOptions options = validating();
    EXPECT_NE(factory.openDesc(FileSystem::Path(cleanPath), options, false), nullptr);
    EXPECT_EQ(codeOf(options), 0);

    // Fresh options for each call, so a code left by the previous one cannot pass for the new one.
    options = validating();
    EXPECT_THROW(factory.openDesc(FileSystem::Path(noChnaPath), options, false),
                 PrintmasterStorageDesc::InvalidFormatException);
    EXPECT_EQ(codeOf(options), 25);

    options = validating();
    EXPECT_THROW(factory.openDesc(FileSystem::Path("/nonexistent/master.wav"), options, false),
                 PrintmasterStorageDesc::FileException);
    // A file that cannot be opened still leaves a result, but with code 0; the exception alone
    // tells of the failure.
    EXPECT_EQ(codeOf(options), 0);

    // Without validation the options' result is left alone.
    options = FactoryOptions();
    auto untouched = std::make_shared<OtherResult>();
    options.validationResult = untouched;
    EXPECT_THROW(factory.openDesc(FileSystem::Path(noChnaPath), options, false),
                 PrintmasterStorageDesc::InvalidFormatException);
    EXPECT_EQ(options.validationResult, untouched);
}

TEST_F(FactoryTest, OpenStorageFromDescReportsTheCodesOfTheMetadataPass) {
    AdmDocumentLayout doc = simpleAdmDocument({}, 1);
    // The first block ends at 0.5 s and the second begins at 0.6 s, a gap of 0.1 s. Loading the
    // description passes with 0; the storage pass replaces that with 11 in the same options.
    AdmBlockLayout first, second;
    first.duration = "00:00:00.50000";
    second.rtime = "00:00:00.60000";
    second.duration = "00:00:00.50000";
    doc.objects[0].blocks = {first, second};
    AdmBwfFixture file;
    const std::string path = writeMaster(file, doc);

    FactoryOptions options = validating();
    std::shared_ptr<PrintmasterStorageDesc> desc = factory.openDesc(FileSystem::Path(path), options, false);
    EXPECT_EQ(codeOf(options), 0);
    std::shared_ptr<PrintmasterStorage> storage = factory.openStorageFromDesc(desc, options);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->getDesc(), desc);
    EXPECT_EQ(codeOf(options), 11);
}

TEST_F(FactoryTest, OpenStorageOpensOnItsOwnCopyOfTheOptions) {
    AdmBwfFixture file;
    const std::string path = writeMaster(file, simpleAdmDocument({"L", "R"}, 2));
    FactoryOptions options = validating();
    std::shared_ptr<PrintmasterStorage> storage = factory.openStorage(FileSystem::Path(path), options);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->getSampleCount(), 48000u);
    EXPECT_EQ(storage->getDesc()->getObjectCount(), 2u);
    // The options are passed by value, so a result set during the call does not come back to the
    // caller.
    EXPECT_EQ(options.validationResult, nullptr);
}

TEST_F(FactoryTest, ADescriptionOfAnotherKindIsRefused) {
    FactoryOptions options;
    // The static type fits, since the argument converts to PrintmasterStorageDesc, so only a check
    // at run time can refuse it.
    EXPECT_THROW(factory.openStorageFromDesc(std::make_shared<sphyr_storage_master_desc>(), options),
                 PrintmasterStorageDesc::InvalidFormatException);
    EXPECT_TRUE(logged("The description is not one of an ADM BWF master", "AdmFileStorage", kLogError));
}

TEST_F(FactoryTest, CreateStorageMakesARecordingStorageOfTheHostsDescription) {
    TempDir dir;
    auto desc = std::make_shared<sphyr_storage_master_desc>();
    desc->addObject(0, 0, "Object", "Objects");
    FactoryOptions options;
    options.accessMode = PrintmasterStorage::kWriteOnly;
    std::shared_ptr<PrintmasterStorage> storage =
        factory.createStorage(FileSystem::Path(dir.file("out.wav")), desc, options);
    ASSERT_NE(storage, nullptr);
    // The storage has a description of its own that takes over the host's one object.
    EXPECT_NE(storage->getDesc(), desc);
    EXPECT_EQ(storage->getDesc()->getObjectCount(), 1u);

    // Recording needs an access mode that writes, so the same call with read-only has to throw.
    options.accessMode = PrintmasterStorage::kReadOnly;
    EXPECT_THROW(factory.createStorage(FileSystem::Path(dir.file("out.wav")), desc, options),
                 PrintmasterStorage::FileIoException);
}

}  // namespace
