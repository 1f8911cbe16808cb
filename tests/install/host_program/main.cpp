// host_program MASTER OBJECTS FRAMES
// Loads the ADM BWF plug-in from PLUGIN_DIR through the host library, opens
// MASTER (a demo master: a 5.1 bed and OBJECTS objects, FRAMES long) and checks
// its description, the control events of a seek and the samples of its start.
#include <sphyr_storage/Host.h>
#include <sphyr_storage/Master.h>
#include <sphyr_storage/MasterDesc.h>
#include <sphyr_storage/PrintmasterStorage.h>
#include <sphyr_storage/ResultCode.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Added to OBJECTS to get the channel count that is read: with 10 objects, 6 + 10 = 16 channels.
constexpr std::uint32_t kBedChannels = 6;
// At 48000 Hz this is 0.1 s. The read below must return exactly this many frames, so a shorter
// master fails there.
constexpr std::uint64_t kCheckedFrames = 4800;  // past the fade-in of every tone

// Returns 1 so that a check can report and leave in one statement, and main can use the value as
// its exit status.
int fail(const std::string& what) {
    std::fprintf(stderr, "host_program: %s\n", what.c_str());
    return 1;
}

// Opens the master with the registered open of format 3 and checks it.
int check(sphyr_storage_sys_s* sys, const char* path, std::uint32_t objects, std::uint64_t frames) {
    sphyr_storage_open_fn open = sphyr_storage_find_open(sys, sphyr_storage::kAdmBwfFormatId);
    if (!open) return fail("the plug-in registered no open for format 3");
    sphyr_storage_master_i* master = nullptr;
    const sphyr_storage_master_desc* desc = nullptr;
    const std::uint8_t result =
        open(sys, path, sphyr_storage::PrintmasterStorage::kReadOnly, nullptr, nullptr, &master, &desc);
    // Deletes the master on every return below, the one after a failed open included. It copies
    // the pointer, so it has to be built after the open has filled it in.
    struct Closer {
        sphyr_storage_master_i* master;
        ~Closer() { sphyr_storage_delete_master(master); }
    } closer{master};
    if (result != sphyr_storage::kResultOk || !desc)
        return fail("the open failed with result " + std::to_string(result) + ": " +
                    sphyr_storage::resultCodeMeaning(result));
    if (desc->getSampleRate() != 48000.0 || desc->getBedCount() != 1 || desc->getObjectCount() != objects ||
        desc->getLength() != frames)
        return fail("the description is not the demo master's");

    sphyr_storage::PrintmasterStorage* storage = sphyr_storage_master_get_storage(master);
    if (!storage) return fail("the master holds no storage");
    std::uint32_t events = 0;
    // The callback only counts. A bed that raised events of its own would push the count past the
    // number of objects and fail the check.
    storage->seek(0, [&](const sphyr_storage::InputControlEvent&) { ++events; });
    if (events != objects) return fail("seek gave " + std::to_string(events) + " events, not one per object");

    const std::uint32_t channels = kBedChannels + objects;
    // These vectors own the memory; the buffer below holds only raw pointers into them, so none of
    // them may be resized before the read is over.
    std::vector<std::vector<int>> samples(channels, std::vector<int>(kCheckedFrames));
    std::vector<int*> pointers;
    for (auto& channel : samples) pointers.push_back(channel.data());
    sphyr_storage::MultiChannelBuffer<int> buffer;
    buffer.channelCount = channels;
    buffer.frameCount = kCheckedFrames;
    buffer.channels = pointers.data();
    if (storage->readData(0, kCheckedFrames, buffer, sphyr_storage::EventCallback()) != kCheckedFrames)
        return fail("the samples of the start could not be read");
    for (std::uint32_t c = 0; c < channels; ++c) {
        bool sounds = false;
        // One non-zero sample anywhere in the checked frames is enough, so a tone may start from
        // silence.
        for (int sample : samples[c]) sounds = sounds || sample != 0;
        if (!sounds) return fail("channel " + std::to_string(c) + " is silent");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: host_program MASTER OBJECTS FRAMES");
    const std::string plugin = std::string(PLUGIN_DIR) + "/libsphyr_storage_adm_bwf.so";
    sphyr_storage_sys_s* sys = sphyr_storage_sys_create();
    // Starts as a failure, because the branch for a plug-in that does not load drops the value
    // that fail returns.
    int status = 1;
    if (sphyr_storage_load_plugin(sys, plugin.c_str(), "sphyr_storage_adm_bwf_sys_reg") != 0)
        fail("cannot load the plug-in " + plugin);
    else
        status = check(sys, argv[1], static_cast<std::uint32_t>(std::stoul(argv[2])), std::stoull(argv[3]));
    // By now check has returned and its Closer has deleted the master, so no master outlives the
    // system it was opened with.
    sphyr_storage_sys_destroy(sys);
    if (status == 0) std::printf("host_program: %s read through %s\n", argv[1], plugin.c_str());
    return status;
}
