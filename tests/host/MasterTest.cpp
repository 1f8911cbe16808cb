/*
 * Drives the master and its free functions against a stub factory and storage, so opening,
 * creating, pre-buffering, error codes and hooks are tested with no audio file. A test fills the
 * fixture's script, makes a master that takes ownership of the stub factory, and reads the script
 * back to see what the factory was given. The factory holds the script by reference, so what it
 * recorded stays readable after the master is deleted. Opening goes through openDesc and then
 * openStorageFromDesc, while creating goes through createStorage; the script must be set before
 * those calls.
 */
#include "support/DoNothingStorage.h"
#include "support/HostFixture.h"

#include <sphyr_storage/AudioStorage.h>
#include <sphyr_storage/Master.h>
#include <sphyr_storage/MasterDesc.h>
#include <sphyr_storage/PrintmasterStorage.h>
#include <sphyr_storage/PrintmasterStorageDesc.h>
#include <sphyr_storage/PrintmasterStorageFactory.h>

#include <gtest/gtest.h>
#include <boost/throw_exception.hpp>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

using namespace sphyr_storage;
using sphyr_test::HostTest;

namespace {

struct CodeResult : ValidationResult {
    explicit CodeResult(int code) : code(code) {}
    int code;
};

// A storage whose control events lie at fixed times; seek moves to a time.
class StubStorage : public sphyr_test::DoNothingStorage {
public:
    StubStorage(sphyr_storage_sys_s* sys, std::shared_ptr<PrintmasterStorageDesc> desc,
                std::vector<std::uint64_t> eventTimes, std::uint64_t length)
        : DoNothingStorage(sys, length, kReadOnly, std::move(desc)), eventTimes(std::move(eventTimes)) {}

    // Jumps straight to the time and records it in order, which lets the pre-buffering test
    // compare the whole walk, including the final return to the start.
    std::uint64_t seek(std::uint64_t samplePosition, EventCallback) override {
        seeks.push_back(samplePosition);
        return position = samplePosition;
    }
    std::uint64_t readData(std::uint64_t, std::uint64_t, MultiChannelBuffer<int>&, EventCallback) override {
        ++reads;
        return 0;
    }
    std::uint64_t readData(std::uint64_t, std::uint64_t, MultiChannelBuffer<float>&, EventCallback) override {
        ++reads;
        return 0;
    }
    std::uint64_t getEventCount() override { return eventTimes.size(); }
    std::uint64_t getEventCountInWindow(std::uint64_t) override { return 0; }
    std::uint64_t getObjectEventCounts(std::uint64_t) override { return 0; }
    // Measures from the position to the first listed time strictly after it, so eventTimes must
    // ascend. With times 0, 100, 250, 900 and position 100 the answer is 150; an event at the
    // position itself is skipped, which keeps a walk from standing still on it. After the last
    // event it gives the distance to the end: at 900 of 1000 that is 100.
    std::uint64_t getSamplesToNextEvent(bool) override {
        for (std::uint64_t time : eventTimes)
            if (time > position) return time - position;
        return length - position;
    }
    bool setArmed(bool) override { return true; }
    bool getStaticControl(InputControlEvent&) override { return true; }
    void setStaticControl(const InputControlEvent&) override {}

    std::vector<std::uint64_t> eventTimes;
    std::vector<std::uint64_t> seeks;
    int reads = 0;
};

// What the stub factory saw and does; shared with the test after the master owns the factory.
struct FactoryScript {
    // Raised by createStorage as well as openDesc, so one script covers both the open and the
    // create path. An empty function means no exception.
    std::function<void()> throwInOpenDesc;
    bool storageIsNull = false;
    std::vector<std::uint64_t> eventTimes;
    std::uint64_t length = 1000;
    int validationCode = 9;
    std::vector<FactoryOptions> openDescOptions;
    std::vector<FactoryOptions> createOptions;
    std::vector<float> progressSeenInOpenDesc;
    std::shared_ptr<PrintmasterStorageDesc> createdFrom;
    std::string createPath;
    bool destroyed = false;
};

class StubFactory : public PrintmasterStorageFactory {
public:
    StubFactory(sphyr_storage_sys_s* sys, FactoryScript& script) : sys(sys), script(script) {}
    ~StubFactory() override { script.destroyed = true; }

    std::shared_ptr<PrintmasterStorageDesc> openDesc(const FileSystem::Path&, FactoryOptions& options,
                                                     bool) override {
        // The copy is taken before the options are changed below, so it shows what the master
        // passed in.
        script.openDescOptions.push_back(options);
        if (options.progress) {
            options.progress(0.0f, options.context);
            options.progress(1.0f, options.context);
        }
        // Set before the scripted exception, and options is a reference, so the caller still gets
        // the result when the call throws.
        if (options.validate) options.validationResult = std::make_shared<CodeResult>(script.validationCode);
        if (script.throwInOpenDesc) script.throwInOpenDesc();
        auto desc = std::make_shared<sphyr_storage_master_desc>();
        desc->addObject(5, 0, "object", "content");
        desc->setLength(script.length);
        return desc;
    }
    std::shared_ptr<PrintmasterStorage> openStorageFromDesc(std::shared_ptr<PrintmasterStorageDesc> desc,
                                                            FactoryOptions& options) override {
        if (options.progress) options.progress(1.0f, options.context);
        if (script.storageIsNull) return nullptr;
        return std::make_shared<StubStorage>(sys, desc, script.eventTimes, script.length);
    }
    std::shared_ptr<PrintmasterStorage> openStorage(const FileSystem::Path&, FactoryOptions) override {
        return nullptr;
    }
    std::shared_ptr<PrintmasterStorage> createStorage(const FileSystem::Path& path,
                                                      std::shared_ptr<PrintmasterStorageDesc> desc,
                                                      FactoryOptions options) override {
        script.createOptions.push_back(options);
        script.createPath = path.string();
        script.createdFrom = desc;
        if (script.throwInOpenDesc) script.throwInOpenDesc();
        if (script.storageIsNull) return nullptr;
        return std::make_shared<StubStorage>(sys, nullptr, script.eventTimes, 0);
    }

    sphyr_storage_sys_s* sys;
    FactoryScript& script;
};

// Gives each test a fresh script beside the system context from HostTest. Tests delete their
// masters before they end, because the factory's destructor writes to the script.
class Master : public HostTest {
protected:
    // Hands the new factory to the master and returns the concrete type, since tests read and set
    // its validation fields directly. The caller deletes the master with
    // sphyr_storage_delete_master. A failed cast is reported but still returns null.
    sphyr_storage_master_s* makeMaster() {
        sphyr_storage_master_i* master = sphyr_storage_make_master(sys, new StubFactory(sys, script), 3);
        auto* concrete = dynamic_cast<sphyr_storage_master_s*>(master);
        EXPECT_NE(concrete, nullptr);
        return concrete;
    }

    FactoryScript script;
};

// The context must point to a vector of floats. Returning true lets the operation go on;
// PreBufferingStopsWhenCancelled covers a callback that returns false.
bool recordProgress(float value, void* context) {
    static_cast<std::vector<float>*>(context)->push_back(value);
    return true;
}

TEST_F(Master, OpenRunsBothPassesAndHandsOutTheDescription) {
    sphyr_storage_master_s* master = makeMaster();
    std::vector<float> progress;
    const sphyr_storage_master_desc* desc = nullptr;
    EXPECT_EQ(master->open("in.wav", 0, recordProgress, &progress, &desc), 0);

    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->getObjectCount(), 1u);
    EXPECT_EQ(desc->getObject(0)->inputChannelId, 5u);
    ASSERT_NE(sphyr_storage_master_get_storage(master), nullptr);
    EXPECT_EQ(sphyr_storage_master_get_storage(master)->getSampleCount(), 1000u);
    // The description pass fills the first half and the storage pass the second: 0 and 1 from
    // openDesc arrive as 0.0 and 0.5, and the 1 from openStorageFromDesc arrives as 1.0.
    EXPECT_EQ(progress, (std::vector<float>{0.0f, 0.5f, 1.0f}));

    ASSERT_EQ(script.openDescOptions.size(), 1u);
    const FactoryOptions& options = script.openDescOptions[0];
    EXPECT_EQ(options.accessMode, 0u);
    EXPECT_FALSE(options.streamFlag);
    EXPECT_FALSE(options.validate);
    EXPECT_EQ(master->validationResult, nullptr);
    sphyr_storage_delete_master(master);
    EXPECT_TRUE(script.destroyed);
}

// The flag has to be set before open, which passes it on as options.validate. The stub stores code
// 9 and then throws, so open returns 1 and no storage exists, yet the result is there to read.
TEST_F(Master, ValidationResultIsKeptAlsoWhenTheOpenFails) {
    script.throwInOpenDesc = [] { BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException()); };
    sphyr_storage_master_s* master = makeMaster();
    master->validationRequested = true;
    EXPECT_EQ(master->open("in.wav", 0, nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(script.openDescOptions[0].validate);
    auto* result = dynamic_cast<CodeResult*>(master->validationResult.get());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->code, 9);
    EXPECT_EQ(sphyr_storage_master_get_storage(master), nullptr);
    sphyr_storage_delete_master(master);
}

// Each exception is raised once through open and once through create, and both must give the same
// code. Format errors give 1, memory 2, file trouble 3, version, sample format and runtime errors
// 4, and the rest here 16, even a thrown int that no std::exception handler catches.
// BOOST_THROW_EXCEPTION throws a type derived from the named one, so matching must go by base
// class, not exact type.
TEST_F(Master, EscapingExceptionsBecomeCodesByClass) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::uint8_t code;
    };
    const Case cases[] = {
        {"invalid format", [] { BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException()); }, 1},
        {"bad_alloc", [] { throw std::bad_alloc(); }, 2},
        {"file io", [] { BOOST_THROW_EXCEPTION(PrintmasterStorage::FileIoException()); }, 3},
        {"desc file", [] { BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::FileException()); }, 3},
        {"file system", [] { throw FileSystem::FileSystemException("File::read", 4); }, 3},
        {"audio file", [] { throw AudioStorage::FileException(); }, 3},
        {"version", [] { BOOST_THROW_EXCEPTION(PrintmasterStorage::InvalidVersionException()); }, 4},
        {"sample format", [] { BOOST_THROW_EXCEPTION(PrintmasterStorage::InvalidSampleFormatException()); }, 4},
        {"runtime", [] { BOOST_THROW_EXCEPTION(PrintmasterStorage::RuntimeException()); }, 4},
        {"punch point", [] { BOOST_THROW_EXCEPTION(PrintmasterStorage::InvalidPunchPointException()); }, 16},
        {"std", [] { throw std::runtime_error("boom"); }, 16},
        {"int", [] { throw 42; }, 16},
    };
    for (const Case& c : cases) {
        script.throwInOpenDesc = c.raise;
        sphyr_storage_master_s* opened = makeMaster();
        EXPECT_EQ(opened->open("in.wav", 0, nullptr, nullptr, nullptr), c.code) << "open: " << c.name;
        sphyr_storage_delete_master(opened);

        sphyr_storage_master_desc desc;
        sphyr_storage_master_s* created = makeMaster();
        EXPECT_EQ(created->create("out.wav", 2, &desc), c.code) << "create: " << c.name;
        sphyr_storage_delete_master(created);
    }
    EXPECT_FALSE(messages.empty());
}

// A null storage gives 2, the same code as std::bad_alloc, for both calls. The second call reuses
// the master after its failed open, so that state must not block a creation.
TEST_F(Master, MissingStorageIsAnAllocationFailure) {
    script.storageIsNull = true;
    sphyr_storage_master_s* master = makeMaster();
    EXPECT_EQ(master->open("in.wav", 0, nullptr, nullptr, nullptr), 2);
    sphyr_storage_master_desc desc;
    EXPECT_EQ(master->create("out.wav", 2, &desc), 2);
    sphyr_storage_delete_master(master);
}

TEST_F(Master, CreateLendsTheCallersDescription) {
    sphyr_storage_master_desc desc;
    desc.setSampleRate(96000.0);
    sphyr_storage_master_s* master = makeMaster();
    EXPECT_EQ(master->create("dir/out.wav", 2, &desc), 0);
    EXPECT_EQ(script.createPath, "dir/out.wav");
    EXPECT_EQ(script.createOptions[0].accessMode, 2u);
    // The same address shows that the caller's object itself was passed on, not a copy.
    EXPECT_EQ(script.createdFrom.get(), &desc);
    script.createdFrom.reset();  // the lent pointer never deletes the caller's description
    EXPECT_EQ(desc.getSampleRate(), 96000.0);
    sphyr_storage_delete_master(master);
}

// The expected seeks follow the distances from getSamplesToNextEvent: from 0 it is 100, then 150
// more to 250, then 650 to 900. The next distance leads to the length, 1000, where no seek is
// expected; the last seek goes back to 0 and leaves the storage at the start.
TEST_F(Master, PreBufferingVisitsEveryEventTimeWithoutReadingAudio) {
    script.eventTimes = {0, 100, 250, 900};
    sphyr_storage_master_s* master = makeMaster();
    ASSERT_EQ(master->open("in.wav", 0, nullptr, nullptr, nullptr), 0);
    std::vector<float> progress;
    EXPECT_EQ(sphyr_storage_pre_buffer_metadata(master, recordProgress, &progress), 0);
    // The downcast is valid because openStorageFromDesc in the stub makes only StubStorage
    // objects.
    auto* storage = static_cast<StubStorage*>(sphyr_storage_master_get_storage(master));
    EXPECT_EQ(storage->seeks, (std::vector<std::uint64_t>{0, 100, 250, 900, 0}));
    EXPECT_EQ(storage->reads, 0);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0.0f);
    EXPECT_EQ(progress.back(), 1.0f);
    sphyr_storage_delete_master(master);
}

// The callback refuses at once, and the call has to report this with some non-zero code; which one
// is left open.
TEST_F(Master, PreBufferingStopsWhenCancelled) {
    script.eventTimes = {0, 100, 250, 900};
    sphyr_storage_master_s* master = makeMaster();
    ASSERT_EQ(master->open("in.wav", 0, nullptr, nullptr, nullptr), 0);
    auto refuse = [](float, void*) { return false; };
    EXPECT_NE(sphyr_storage_pre_buffer_metadata(master, refuse, nullptr), 0);
    sphyr_storage_delete_master(master);
}

TEST_F(Master, TestHooksReplaceMasterConstructionAndPreBuffering) {
    struct Hook {
        // A hook receives the factory together with the duty to delete it; without the delete the
        // destroyed flag would stay false and the factory would leak.
        static sphyr_storage_master_i* none(void* context, sphyr_storage_sys_s*, PrintmasterStorageFactory* factory,
                                            std::uint8_t) {
            ++*static_cast<int*>(context);
            delete factory;
            return nullptr;
        }
    };
    int calls = 0;
    sphyr_storage_set_make_master_hook(sys, Hook::none, &calls);
    EXPECT_EQ(sphyr_storage_make_master(sys, new StubFactory(sys, script), 3), nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(script.destroyed);
    // Cleared before makeMaster below, which would otherwise get null from the hook again.
    sphyr_storage_set_make_master_hook(sys, nullptr, nullptr);

    sphyr_storage_master_s* master = makeMaster();
    ASSERT_EQ(master->open("in.wav", 0, nullptr, nullptr, nullptr), 0);
    sphyr_storage_set_pre_buffer_result(sys, 7);
    EXPECT_EQ(sphyr_storage_pre_buffer_metadata(master, nullptr, nullptr), 7);
    sphyr_storage_delete_master(master);
}

}  // namespace
