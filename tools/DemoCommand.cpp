#include "BlockWalk.h"
#include "Commands.h"
#include "Interruption.h"
#include "OutputFile.h"
#include "ProgressBar.h"

#include <sphyr_storage/InputControlEvent.h>
#include <sphyr_storage/MasterDesc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace sphyr_tool {

namespace {

constexpr double kSampleRate = 48000.0;
constexpr std::uint32_t kSampleFormat24Bit = 3;
constexpr std::uint64_t kEventSpacing = 1024;  // frames between two events of an object
constexpr double kPi = 3.14159265358979323846;
constexpr float kToneLevel = 0.1f;     // -20 dBFS
constexpr double kFadeSeconds = 0.01;  // no clicks at the start and the end

// The 5.1 bed: host channel types L, R, C, LFE, Ls, Rs and the tone of each.
struct BedSpeaker {
    std::uint32_t channelType;
    double toneHz;
};
const BedSpeaker kBed[] = {{0, 220.0}, {1, 277.18}, {2, 329.63}, {3, 55.0}, {4, 392.0}, {5, 440.0}};
constexpr std::uint32_t kBedChannels = sizeof(kBed) / sizeof(kBed[0]);

void describeDemo(sphyr_storage_master_desc& desc, std::uint32_t objects) {
    desc.setSampleRate(kSampleRate);
    desc.setSampleFormat(kSampleFormat24Bit);
    sphyr_storage::PrintmasterStorageDesc::Bed& bed = desc.addBed("Demo 5.1 bed", "Demo");
    // Tracks and input channels: the bed's six channels first, then the objects.
    for (std::uint32_t c = 0; c < kBedChannels; ++c)
        bed.channels.push_back(
            std::make_shared<sphyr_storage::PrintmasterStorageDesc::BedChannel>(c, kBed[c].channelType, c));
    for (std::uint32_t o = 0; o < objects; ++o)
        desc.addObject(kBedChannels + o, kBedChannels + o, "Demo object " + std::to_string(o + 1), "Demo");
}

// Object o circles the room centre at its own radius, height and speed,
// every other one the other way round.
sphyr_storage::InputControlEvent objectEvent(std::uint32_t object, std::uint64_t frame) {
    sphyr_storage::InputControlEvent event;
    event.time = frame;
    event.objectId = kBedChannels + object;
    event.fieldMask = sphyr_storage::kMaskFullState;
    const double seconds = static_cast<double>(frame) / kSampleRate;
    const double turnsPerSecond = (object % 2 ? -1.0 : 1.0) * (0.1 + 0.05 * (object % 4));
    const double angle = 2.0 * kPi * (turnsPerSecond * seconds + static_cast<double>(object) / 8.0);
    const double radius = 0.45 - 0.05 * (object % 4);
    event.state.x = static_cast<float>(0.5 + radius * std::cos(angle));
    event.state.y = static_cast<float>(0.5 + radius * std::sin(angle));
    event.state.z = static_cast<float>((object % 3) * 0.5);
    return event;
}

double fadeGain(std::uint64_t frame, std::uint64_t length) {
    const double fromEdge = static_cast<double>(std::min(frame, length - 1 - frame)) / kSampleRate;
    return fromEdge < kFadeSeconds ? fromEdge / kFadeSeconds : 1.0;
}

void fillTones(BlockBuffer<float>& block, std::uint32_t channelCount, std::uint64_t start, std::uint64_t frames,
               std::uint64_t length) {
    for (std::uint32_t c = 0; c < channelCount; ++c) {
        // Objects sound a fifth apart from each other, above the bed.
        const double hertz = c < kBedChannels ? kBed[c].toneHz : 523.25 * std::pow(1.5, (c - kBedChannels) % 4);
        float* samples = block.channel(c);
        for (std::uint64_t f = 0; f < frames; ++f) {
            const std::uint64_t frame = start + f;
            const double phase = 2.0 * kPi * std::fmod(hertz * static_cast<double>(frame) / kSampleRate, 1.0);
            samples[f] = static_cast<float>(kToneLevel * fadeGain(frame, length) * std::sin(phase));
        }
    }
}

}  // namespace

int runDemo(PluginHost& host, const CommandLine& line) {
    const std::string& out = line.files.at(0);
    const std::uint32_t objects = line.objects;
    const std::uint64_t length =
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(line.seconds * kSampleRate)));
    sphyr_storage_master_desc desc;
    describeDemo(desc, objects);
    const std::uint32_t channelCount = kBedChannels + objects;
    {
        OutputFile output(out);
        host.nameFileAs(output.path(), out);
        MasterHandle master = host.create(output.path(), desc);
        sphyr_storage::PrintmasterStorage& storage = storageOf(master);
        storage.setArmed(true);

        ProgressBar bar("Writing the demo master", line.quiet);
        BlockBuffer<float> block(channelCount, kEventSpacing);
        std::vector<sphyr_storage::InputControlEvent> events;
        // One block per event time, so each block starts with every object's event.
        for (std::uint64_t start = 0; start < length; start += kEventSpacing) {
            const std::uint64_t frames = std::min(kEventSpacing, length - start);
            fillTones(block, channelCount, start, frames, length);
            events.clear();
            for (std::uint32_t o = 0; o < objects; ++o) events.push_back(objectEvent(o, start));
            if (storage.writeData(0, frames, block.get(), events) != frames)
                throw ToolError("a block of samples could not be written");
            bar.show(static_cast<double>(start + frames) / static_cast<double>(length));
            stopIfInterrupted();
        }
        bar.finish();
        ProgressBar syncBar("Writing ADM metadata", line.quiet);
        storage.writeSync(&ProgressBar::callback, &syncBar);
        stopIfInterrupted();
        master.reset();
        output.commit();
    }
    // The demo proves the whole road: its master must read back without a finding.
    CommandLine readBack = line;
    readBack.events = true;
    try {
        return runInfo(host, readBack, true);
    } catch (...) {
        // OUT is complete by now: a signal stops only the reading back.
        if (const int signal = interruptingSignal()) throw Interrupted(signal, out);
        throw;
    }
}

}  // namespace sphyr_tool
