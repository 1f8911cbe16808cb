/*
 * Copies a master by opening the source, creating a target from its description and passing
 * samples with their events from one to the other block by block. The vendor settings go onto the
 * target's description before any block is written, and writeSync follows the last block. All
 * writing goes to the path that OutputFile supplies, and commit comes last, so a failure or a
 * signal on the way leaves by an exception before OUT is replaced.
 */
#include "BlockWalk.h"
#include "Commands.h"
#include "Interruption.h"
#include "OpenFailure.h"
#include "OutputFile.h"
#include "ProgressBar.h"

#include "storage/VmetRecord.h"

#include <sphyr_storage/MasterDesc.h>

#include <filesystem>
#include <system_error>

namespace sphyr_tool {

namespace {

template <typename T>
void copyBlocks(sphyr_storage::PrintmasterStorage& reader, sphyr_storage::PrintmasterStorage& writer,
                std::uint64_t channelCount, bool quiet) {
    ProgressBar bar("Copying samples and events", quiet);
    const double length = static_cast<double>(reader.getSampleCount());
    walkBlocks<T>(reader, channelCount,
                  [&](sphyr_storage::MultiChannelBuffer<T>& buffer, std::uint64_t frames,
                      const std::vector<sphyr_storage::InputControlEvent>& events, std::uint64_t position) {
                      if (writer.writeData(0, frames, buffer, events) != frames)
                          throw ToolError("a block of samples could not be written");
                      // No division by zero for an empty master: walkBlocks calls this only while
                      // position is below the length.
                      bar.show(static_cast<double>(position) / length);
                  });
}

// Trims and vendor metadata are not part of a create request; they go onto
// the new master's description before it is synchronised.
void copyVendorSettings(sphyr_storage::PrintmasterStorageDesc& from, sphyr_storage::PrintmasterStorageDesc& to) {
    for (int trimId = 0; trimId < VMET_TRIM_CONFIG_COUNT; ++trimId)
        to.setTrimRecord(trimId, from.getTrimRecord(trimId));
    // Either description may have no record; the copy is then skipped.
    const sphyr_storage::VmetRecord* source = from.getVmetMetadata();
    sphyr_storage::VmetRecord* target = to.getVmetMetadata();
    if (source && target) *target = *source;
}

}  // namespace

int runCopy(PluginHost& host, const CommandLine& line) {
    const std::string& in = line.files.at(0);
    const std::string& out = line.files.at(1);
    std::error_code error;
    // Compares the files themselves, so a link or another spelling of the path is caught too. With
    // an error code, an OUT that does not exist yet gives false instead of an exception.
    if (std::filesystem::equivalent(in, out, error))
        throw ToolError(in + " and " + out + " are the same file; copying would destroy it");

    ProgressBar openBar("Opening the master", line.quiet);
    OpenResult source = host.open(in, &ProgressBar::callback, &openBar);
    openBar.finish();
    // Comes before the result is looked at, so that a signal during opening is reported as an
    // interruption and not as a failed open.
    stopIfInterrupted();
    if (source.result != 0 || !source.master) throw ToolError(openFailureText(in, source));
    sphyr_storage::PrintmasterStorage& reader = storageOf(source.master);
    std::shared_ptr<sphyr_storage::PrintmasterStorageDesc> sourceDesc = reader.getDesc();
    if (!sourceDesc) throw ToolError(in + " has no description");

    sphyr_storage_master_desc request(*sourceDesc);
    // A new master is always written at the current version, whatever the source says.
    request.setVersion(sphyr_storage::Version());
    // Declared before target, so when an exception unwinds the function the master's handle goes
    // first and the output file after it.
    OutputFile output(out);
    host.nameFileAs(output.path(), out);
    MasterHandle target = host.create(output.path(), request);
    sphyr_storage::PrintmasterStorage& writer = storageOf(target);
    std::shared_ptr<sphyr_storage::PrintmasterStorageDesc> targetDesc = writer.getDesc();
    if (!targetDesc) throw ToolError("the new master has no description");
    copyVendorSettings(*sourceDesc, *targetDesc);

    writer.setArmed(true);
    const std::uint64_t channelCount = trackCount(*sourceDesc);
    // Float files move as floats, integer files as 32-bit integers: both lose nothing.
    if (sourceDesc->getSampleFormat() == 1)
        copyBlocks<float>(reader, writer, channelCount, line.quiet);
    else
        copyBlocks<int>(reader, writer, channelCount, line.quiet);

    ProgressBar bar("Writing ADM metadata", line.quiet);
    writer.writeSync(&ProgressBar::callback, &bar);
    // A cancelled synchronisation returns early: only a signal cancels it.
    stopIfInterrupted();
    // The handle has to be released before the commit, so that the new master is no longer held
    // when its file takes the place of OUT.
    target.reset();
    output.commit();
    return 0;
}

}  // namespace sphyr_tool
