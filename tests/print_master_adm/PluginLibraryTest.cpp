// The plug-in's exports over test-double masters, which the host's make-master
// hook puts in place of the master the export asks for.

#include "LoadedPluginTest.h"

#include "support/DoNothingStorage.h"

#include <sphyr_storage/AudioStorage.h>
#include <sphyr_storage/Master.h>
#include <sphyr_storage/MasterDesc.h>
#include <sphyr_storage/PluginVersion.h>
#include <sphyr_storage/PrintmasterStorageDesc.h>
#include <sphyr_storage/PrintmasterStorageFactory.h>

#include <elf.h>
#include <gtest/gtest.h>
#include <boost/throw_exception.hpp>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace sphyr_storage;

namespace {

// What the test doubles did; outlives the masters the exports own.
struct Script {
    // Runs after the call's arguments are recorded. It may return a code or throw, and both are
    // for the export to handle.
    std::function<std::uint8_t()> operation;  // the scripted master's open and create
    // Empty when openDesc is to succeed.
    std::function<void()> throwInOpenDesc;    // the stub factory's openDesc
    int mastersMade = 0;
    int mastersDeleted = 0;
    std::string path;
    // No mode byte can be -1, so a call that did not happen is recognisable.
    int mode = -1;
    // Kept for its address alone: the output pointer in an open, the description in a create.
    const void* descSeen = nullptr;
    std::vector<bool> validateSeen;
    // Stays empty if the export hands the factory no callback.
    std::vector<bool> progressAnswers;  // what the export's callback answered the factory
};

// A master that is not the host's: open and create run the script.
class ScriptedMaster : public sphyr_storage_master_i {
public:
    // The counters live in the script, so they can be read after the export has deleted the
    // master.
    explicit ScriptedMaster(Script& script) : script(script) { ++script.mastersMade; }
    ~ScriptedMaster() override { ++script.mastersDeleted; }

    std::uint8_t open(const char* path, std::uint8_t mode, ProgressCallback, void*,
                      const sphyr_storage_master_desc** descOut) override {
        // Recorded first, because the operation may throw.
        record(path, mode, descOut);
        return script.operation();
    }
    std::uint8_t create(const char* path, std::uint8_t mode, const sphyr_storage_master_desc* desc) override {
        record(path, mode, desc);
        return script.operation();
    }

private:
    void record(const char* path, std::uint8_t mode, const void* desc) {
        script.path = path;
        script.mode = mode;
        script.descSeen = desc;
    }
    Script& script;
};

// A validation result that this plug-in did not make.
struct ForeignResult : ValidationResult {};

// A factory for the host's own master: reports progress, answers validation
// with a foreign result and opens a stub storage.
class StubFactory : public PrintmasterStorageFactory {
public:
    // Counts as the master: the host's master around this factory cannot report to the script, but
    // it owns the factory, whose deletion therefore shows its own.
    StubFactory(sphyr_storage_sys_s* sys, Script& script) : sys(sys), script(script) { ++script.mastersMade; }
    ~StubFactory() override { ++script.mastersDeleted; }

    // Reports the two ends of its own range, 0 and 1, which the export has to scale. The foreign
    // result is set before the optional throw, so a failing open can also be seen with a result in
    // place.
    std::shared_ptr<PrintmasterStorageDesc> openDesc(const FileSystem::Path&, FactoryOptions& options,
                                                     bool) override {
        script.validateSeen.push_back(options.validate);
        report(options, 0.0f);
        report(options, 1.0f);
        if (options.validate) options.validationResult = std::make_shared<ForeignResult>();
        if (script.throwInOpenDesc) script.throwInOpenDesc();
        return std::make_shared<sphyr_storage_master_desc>();
    }
    std::shared_ptr<PrintmasterStorage> openStorageFromDesc(std::shared_ptr<PrintmasterStorageDesc> desc,
                                                            FactoryOptions& options) override {
        // The third report of a full open, after the two from openDesc; the progress tests count
        // on this order.
        report(options, 1.0f);
        return std::make_shared<sphyr_test::DoNothingStorage>(sys, 4800, PrintmasterStorage::kReadOnly, desc);
    }
    std::shared_ptr<PrintmasterStorage> openStorage(const FileSystem::Path&, FactoryOptions) override {
        return nullptr;
    }
    std::shared_ptr<PrintmasterStorage> createStorage(const FileSystem::Path&,
                                                      std::shared_ptr<PrintmasterStorageDesc>,
                                                      FactoryOptions) override {
        return nullptr;
    }

private:
    // Forwards a value and notes the answer, where false would ask the factory to stop.
    void report(FactoryOptions& options, float value) {
        if (options.progress) script.progressAnswers.push_back(options.progress(value, options.context));
    }
    sphyr_storage_sys_s* sys;
    Script& script;
};

enum class HookMaster { kNone, kScripted, kHostOverStub };

// Passed to the hook as a bare pointer, so it has to live as long as the hook is set.
struct HookContext {
    HookMaster kind;
    Script* script;
};

// Called by the host in place of making its usual master. The caller takes ownership of the
// returned master, and null stands for a master that could not be made.
sphyr_storage_master_i* makeTestMaster(void* context, sphyr_storage_sys_s* sys, PrintmasterStorageFactory* factory,
                                       std::uint8_t formatId) {
    auto* hook = static_cast<HookContext*>(context);
    EXPECT_EQ(formatId, 3);
    delete factory;
    switch (hook->kind) {
        case HookMaster::kScripted:
            return new ScriptedMaster(*hook->script);
        case HookMaster::kHostOverStub:
            return new sphyr_storage_master_s(sys, new StubFactory(sys, *hook->script), formatId);
        case HookMaster::kNone:
            break;
    }
    return nullptr;
}

// The names of the symbols a shared library defines in its dynamic symbol table.
std::set<std::string> definedDynamicSymbols(const std::string& path) {
    // The whole file is read as bytes and parsed as 64-bit ELF. A file too short for its own
    // tables yields names found so far, or none, which fails the comparison instead of reading
    // past the end.
    std::ifstream in(path, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (image.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr header;
    // Headers and symbols are copied out, since their place in the byte string need not be aligned
    // for the struct.
    std::memcpy(&header, image.data(), sizeof header);
    if (header.e_shoff + header.e_shnum * sizeof(Elf64_Shdr) > image.size()) return names;
    // An index out of range gives a zeroed entry, whose size of 0 makes the later bounds checks
    // reject every name.
    auto section = [&](std::size_t index) {
        Elf64_Shdr entry{};
        if (index >= header.e_shnum) return entry;
        std::memcpy(&entry, image.data() + header.e_shoff + index * sizeof entry, sizeof entry);
        return entry;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM) continue;
        // In a dynamic symbol section sh_link is the index of the string table that holds its
        // names.
        const Elf64_Shdr strings = section(symbols.sh_link);
        if (symbols.sh_offset + symbols.sh_size > image.size() || strings.sh_offset + strings.sh_size > image.size())
            return names;
        // The condition admits whole entries, so trailing bytes shorter than a symbol are ignored.
        for (std::size_t offset = 0; offset + sizeof(Elf64_Sym) <= symbols.sh_size; offset += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, image.data() + symbols.sh_offset + offset, sizeof symbol);
            // Undefined symbols are what the library imports, and local ones are not visible to
            // others; neither is an export.
            if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_BIND(symbol.st_info) == STB_LOCAL) continue;
            if (symbol.st_name >= strings.sh_size) continue;
            const char* name = image.data() + strings.sh_offset + symbol.st_name;
            // The length is bounded by what is left of the string table, so a name without a
            // terminator ends with the section.
            names.insert(std::string(name, strnlen(name, strings.sh_size - symbol.st_name)));
        }
    }
    return names;
}

// Appends to the vector given as context and answers true, so the open is not stopped.
bool recordProgress(float value, void* context) {
    static_cast<std::vector<float>*>(context)->push_back(value);
    return true;
}

class PluginLibrary : public sphyr_test::LoadedPluginTest {
protected:
    // The hook points into this fixture, so it is removed before the fixture goes away, and before
    // the base class closes the library.
    void TearDown() override {
        sphyr_storage_set_make_master_hook(sys, nullptr, nullptr);
        LoadedPluginTest::TearDown();
    }
    // Installs the hook with the address of a member, which stays valid for the whole test.
    // Calling it again switches the kind.
    void useMasters(HookMaster kind) {
        hook = {kind, &script};
        sphyr_storage_set_make_master_hook(sys, makeTestMaster, &hook);
    }

    Script script;
    HookContext hook{HookMaster::kNone, &script};
};

TEST_F(PluginLibrary, RegistersItsOpenAndCreateForFormat3) {
    EXPECT_EQ(reinterpret_cast<void*>(sphyr_storage_find_open(sys, 3)), dlsym(handle, "sphyr_storage_adm_bwf_open"));
    EXPECT_EQ(reinterpret_cast<void*>(sphyr_storage_find_create(sys, 3)),
              dlsym(handle, "sphyr_storage_adm_bwf_create"));
    EXPECT_EQ(sphyr_storage_find_open(sys, 2), nullptr);
    EXPECT_EQ(sphyr_storage_find_create(sys, 4), nullptr);
}

// The shared types, Logger's copy operations among them, live in the host library.
TEST_F(PluginLibrary, DefinesNoSymbolButItsFiveEntryPoints) {
    EXPECT_EQ(definedDynamicSymbols(SPHYR_PLUGIN_PATH),
              (std::set<std::string>{"sphyr_storage_adm_bwf_sys_reg", "sphyr_storage_adm_bwf_open",
                                     "sphyr_storage_adm_bwf_open_with_validation", "sphyr_storage_adm_bwf_create",
                                     "sphyr_storage_adm_bwf_get_version"}));
}

TEST_F(PluginLibrary, ExportsItsVersionRecord) {
    using GetVersion = const void* (*)();
    auto getVersion = reinterpret_cast<GetVersion>(dlsym(handle, "sphyr_storage_adm_bwf_get_version"));
    ASSERT_NE(getVersion, nullptr);
    auto* version = static_cast<const PluginVersion*>(getVersion());
    // Two calls give the same address: the record is one lasting object and the caller has nothing
    // to free.
    EXPECT_EQ(version, getVersion());
    EXPECT_EQ(version->major, 2u);
    EXPECT_EQ(version->minor, 0u);
    EXPECT_EQ(version->patch, 0u);
    EXPECT_EQ(version->reserved, 0u);
    EXPECT_STREQ(version->build, "5935457");
    EXPECT_STREQ(version->text, "2.0.0_5935457");
}

TEST_F(PluginLibrary, MapsWhatTheMasterReturnsOrThrows) {
    struct Case {
        const char* name;
        HookMaster master;
        std::function<std::uint8_t()> operation;
        std::uint8_t openCode, createCode;
    };
    // Open and create differ for the audio file exception alone, 3 against 16. The invalid format
    // gives 16 here because it reaches the export itself; when the host's master catches it, the
    // validating open returns 1.
    const Case cases[] = {
        {"no master", HookMaster::kNone, nullptr, 2, 2},
        {"bad_alloc", HookMaster::kScripted, []() -> std::uint8_t { throw std::bad_alloc(); }, 2, 2},
        {"audio file", HookMaster::kScripted, []() -> std::uint8_t { throw AudioStorage::FileException(); }, 3, 16},
        {"storage", HookMaster::kScripted,
         []() -> std::uint8_t { BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException()); }, 16, 16},
        {"std", HookMaster::kScripted, []() -> std::uint8_t { throw std::runtime_error("boom"); }, 16, 16},
        {"int", HookMaster::kScripted, []() -> std::uint8_t { throw 42; }, 16, 16},
        {"result", HookMaster::kScripted, [] { return std::uint8_t{5}; }, 5, 5},
    };
    // Not null and not a master. It is never dereferenced and serves to show that each export
    // clears its output.
    sphyr_storage_master_i* const stale = reinterpret_cast<sphyr_storage_master_i*>(&script);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place, so the address the hook context holds stays good, while the counters
        // and the recorded arguments start afresh.
        script = Script();
        script.operation = c.operation;
        useMasters(c.master);

        sphyr_storage_master_i* out = stale;
        // A null output goes with all these codes, the returned 5 included: an operation that does
        // not succeed costs the caller no cleanup.
        EXPECT_EQ(open(sys, "in.wav", 0, nullptr, nullptr, &out, nullptr), c.openCode);
        EXPECT_EQ(out, nullptr);
        // An exception or a missing master leaves this value as it is; a returned code, 5 in the
        // last case, has it replaced by 0.
        std::uint8_t validation = 0xEE;
        out = stale;
        EXPECT_EQ(openWithValidation(sys, "in.wav", 0, nullptr, nullptr, &out, nullptr, &validation), c.openCode);
        EXPECT_EQ(out, nullptr);
        // Only a master's own result reports a code; a missing or foreign validation result counts as 0.
        EXPECT_EQ(validation, c.name == std::string("result") ? 0 : 0xEE);
        // An empty description will do, since the scripted master just notes its address.
        sphyr_storage_master_desc desc;
        out = stale;
        EXPECT_EQ(create(sys, "out.wav", 2, &desc, &out), c.createCode);
        EXPECT_EQ(out, nullptr);
        // The three calls make three scripted masters, or none when the hook returns null. The
        // export must have deleted each one, also when its operation threw.
        EXPECT_EQ(script.mastersDeleted, script.mastersMade);
    }
}

// Without a place for the master nothing could own it: no master is made.
TEST_F(PluginLibrary, RefusesANullOutBeforeMakingAMaster) {
    // The operation would succeed, so the 16 can come from the missing output alone.
    script.operation = [] { return std::uint8_t{0}; };
    useMasters(HookMaster::kScripted);
    std::uint8_t validation = 0xEE;
    sphyr_storage_master_desc desc;
    EXPECT_EQ(open(sys, "in.wav", 0, nullptr, nullptr, nullptr, nullptr), 16);
    EXPECT_EQ(openWithValidation(sys, "in.wav", 0, nullptr, nullptr, nullptr, nullptr, &validation), 16);
    EXPECT_EQ(create(sys, "out.wav", 2, &desc, nullptr), 16);
    // The refusal comes before validation has anything to say, so the output keeps its preset
    // value.
    EXPECT_EQ(validation, 0xEE);
    EXPECT_EQ(script.mastersMade, 0);
}

// A master without a path would fail only when armed: the create refuses it
// before any master is made, the plug-in's own as well as a stand-in.
TEST_F(PluginLibrary, CreateRefusesANullOrEmptyPathBeforeMakingAMaster) {
    sphyr_storage_master_desc desc;
    // With an object in the description, the path is what the create has to object to.
    desc.addObject(0, 0, "Object 0", "Objects");
    for (const char* path : {static_cast<const char*>(nullptr), ""})
        for (HookMaster kind : {HookMaster::kNone, HookMaster::kHostOverStub}) {
            SCOPED_TRACE(kind == HookMaster::kNone ? "the plug-in's master" : "a host master over a stub");
            SCOPED_TRACE(path ? "empty path" : "null path");
            if (kind != HookMaster::kNone) useMasters(kind);
            sphyr_storage_master_i* out = reinterpret_cast<sphyr_storage_master_i*>(this);
            EXPECT_EQ(create(sys, path, 2, &desc, &out), 16);
            EXPECT_EQ(out, nullptr);
            // Reached when a create wrongly hands out a master: it is deleted so that the failure
            // does not leak it. The stale value is left out, as it is no master.
            if (out != nullptr && out != reinterpret_cast<sphyr_storage_master_i*>(this))
                sphyr_storage_delete_master(out);
            EXPECT_EQ(script.mastersMade, 0);
        }
}

TEST_F(PluginLibrary, HandsOutTheMasterOfASuccessfulOperation) {
    script.operation = [] { return std::uint8_t{0}; };
    useMasters(HookMaster::kScripted);
    const sphyr_storage_master_desc* descOut = nullptr;
    sphyr_storage_master_i* opened = nullptr;
    EXPECT_EQ(open(sys, "dir/in.wav", 0, nullptr, nullptr, &opened, &descOut), 0);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(script.path, "dir/in.wav");
    EXPECT_EQ(script.mode, 0);
    // The export passes the caller's own output pointer on, not a local one it would copy from
    // later.
    EXPECT_EQ(script.descSeen, &descOut);

    sphyr_storage_master_desc desc;
    sphyr_storage_master_i* created = nullptr;
    EXPECT_EQ(create(sys, "dir/out.wav", 2, &desc, &created), 0);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(script.path, "dir/out.wav");
    EXPECT_EQ(script.mode, 2);
    EXPECT_EQ(script.descSeen, &desc);

    // After a success the master belongs to the caller: neither is deleted until the two calls
    // below.
    EXPECT_EQ(script.mastersDeleted, 0);
    sphyr_storage_delete_master(opened);
    sphyr_storage_delete_master(created);
    EXPECT_EQ(script.mastersDeleted, 2);
}

TEST_F(PluginLibrary, ValidatingOpenSpreadsOneProgressOverOpenAndPreBuffering) {
    useMasters(HookMaster::kHostOverStub);
    std::vector<float> progress;
    sphyr_storage_master_i* out = nullptr;
    std::uint8_t validation = 0xEE;
    EXPECT_EQ(openWithValidation(sys, "in.wav", 0, recordProgress, &progress, &out, nullptr, &validation), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(validation, 0);
    // One entry: the export opens the description once, with validation switched on.
    EXPECT_EQ(script.validateSeen, std::vector<bool>{true});

    // The open covers 0 to 0.15, pre-buffering 0.15 to 1.
    ASSERT_GE(progress.size(), 4u);
    // The stub's 0 and 1 from openDesc arrive as 0 and 0.075, and its 1 from openStorageFromDesc
    // as 0.15, so each of the two steps gets half of the open's share.
    EXPECT_FLOAT_EQ(progress[0], 0.0f);
    EXPECT_FLOAT_EQ(progress[1], 0.075f);
    EXPECT_FLOAT_EQ(progress[2], 0.15f);
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    // Holds across the change from open to pre-buffering too, where a scale starting again at 0
    // would show as a drop.
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);
    sphyr_storage_delete_master(out);
}

TEST_F(PluginLibrary, ValidatingOpenWithoutACallbackNeverStops) {
    useMasters(HookMaster::kHostOverStub);
    sphyr_storage_master_i* out = nullptr;
    // Callback, description output and validation output are all null, and the open still
    // succeeds.
    EXPECT_EQ(openWithValidation(sys, "in.wav", 0, nullptr, nullptr, &out, nullptr, nullptr), 0);
    ASSERT_NE(out, nullptr);
    // Two answers from openDesc and one from openStorageFromDesc: the export gives the factory a
    // callback even when the host has none, and it answers true each time.
    EXPECT_EQ(script.progressAnswers, (std::vector<bool>{true, true, true}));
    sphyr_storage_delete_master(out);
}

TEST_F(PluginLibrary, ValidatingOpenThatFailsDeletesTheMaster) {
    // Thrown inside the host's master, which turns it into 1. The export thus sees a returned code
    // and not an exception.
    script.throwInOpenDesc = [] { BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::InvalidFormatException()); };
    useMasters(HookMaster::kHostOverStub);
    sphyr_storage_master_i* out = nullptr;
    std::uint8_t validation = 0xEE;
    EXPECT_EQ(openWithValidation(sys, "in.wav", 0, nullptr, nullptr, &out, nullptr, &validation), 1);
    EXPECT_EQ(out, nullptr);
    // The master returned a result, so the output is written; the foreign validation result set
    // before the throw counts as 0.
    EXPECT_EQ(validation, 0);
    EXPECT_EQ(script.mastersDeleted, 1);
}

TEST_F(PluginLibrary, ValidatingOpenPassesPreBufferingsOwnResultThrough) {
    useMasters(HookMaster::kHostOverStub);
    // The open itself succeeds on the stub, so the 7 below can come from pre-buffering alone.
    sphyr_storage_set_pre_buffer_result(sys, 7);
    sphyr_storage_master_i* out = nullptr;
    std::uint8_t validation = 0xEE;
    EXPECT_EQ(openWithValidation(sys, "in.wav", 0, nullptr, nullptr, &out, nullptr, &validation), 7);
    // Unlike a failed open, failed pre-buffering leaves the caller with a working master to
    // delete.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(validation, 0xEE);
    sphyr_storage_delete_master(out);
}

}  // namespace
