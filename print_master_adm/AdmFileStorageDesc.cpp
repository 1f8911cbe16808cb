#include "AdmFileStorageDesc.h"

#include "adm/KeptMetadata.h"
#include "adm/Parser.h"
#include "storage/FrameRate.h"
#include "storage/Log.h"
#include "wave/VltWavFile.h"

#include <utility>

namespace sphyr_storage {

namespace {

// The number the table holds for an audioTrackUID, into out; false when it holds none.
bool findByUid(const std::map<std::string, std::uint32_t>& table, const std::string& audioTrackUid,
               std::uint32_t& out) {
    // A miss leaves out untouched, so callers must test the result before using it.
    const auto found = table.find(audioTrackUid);
    if (found == table.end()) return false;
    out = found->second;
    return true;
}

}  // namespace

// The base class takes the input channel id first and the bed channel id second, the reverse of
// the order here.
AdmFileStorageDesc::Bed::Channel::Channel(std::uint32_t bedChannelId, std::uint32_t inputChannelId,
                                          std::uint32_t trackIndex, std::string audioTrackUid)
    : PrintmasterStorageDesc::BedChannel(inputChannelId, bedChannelId, trackIndex),
      audioTrackUid(std::move(audioTrackUid)) {}

AdmFileStorageDesc::Bed::Bed(std::string name, std::string contentName, std::string audioObjectId)
    : PrintmasterStorageDesc::Bed(std::move(name), std::move(contentName)), audioObjectId(std::move(audioObjectId)) {}

// The base is built from the names alone, so the channel list starts empty and the loop fills it
// with copies. Sharing the pointers instead would let an audioTrackUid changed in one bed show up
// in the other.
AdmFileStorageDesc::Bed::Bed(const Bed& other)
    : PrintmasterStorageDesc::Bed(other.name, other.contentName), audioObjectId(other.audioObjectId) {
    for (std::size_t i = 0; i < other.channels.size(); ++i)
        channels.push_back(std::make_shared<Channel>(other.channel(i)));
}

void AdmFileStorageDesc::Bed::addChannel(std::uint32_t bedChannelId, std::uint32_t inputChannelId,
                                         std::uint32_t trackIndex, std::string audioTrackUid) {
    channels.push_back(std::make_shared<Channel>(bedChannelId, inputChannelId, trackIndex, std::move(audioTrackUid)));
}

const AdmFileStorageDesc::Bed::Channel& AdmFileStorageDesc::Bed::channel(std::size_t index) const {
    // The cast is unchecked and relies on each stored element being a Channel; at() throws
    // std::out_of_range for a bad index.
    return static_cast<const Channel&>(*channels.at(index));
}

AdmFileStorageDesc::Bed::Channel& AdmFileStorageDesc::Bed::channel(std::size_t index) {
    return static_cast<Channel&>(*channels.at(index));
}

AdmFileStorageDesc::Object::Object(std::uint32_t inputChannelId, std::uint32_t trackIndex, std::string name,
                                   std::string contentName)
    : PrintmasterStorageDesc::Object(inputChannelId, trackIndex, std::move(name), std::move(contentName)) {}

AdmFileStorageDesc::AdmFileStorageDesc(sphyr_storage_sys_s* sys)
    : GenericPrintmasterStorageDesc(static_cast<std::uint32_t>(parseFrameRate("24")), -1.0, 0.0, 48000.0, 3),
      sys(sys),
      parser(std::make_shared<sphyr_storage_adm::Parser>(sys)),
      logger(sphyr_storage_get_logger(sys, "AdmFileStorageDesc")),
      validationLogger(sphyr_storage_get_logger(sys, "ADM validation")) {}

AdmFileStorageDesc::~AdmFileStorageDesc() {
    // Drops the file before any other member; by declaration order keptMetadata would otherwise be
    // destroyed first.
    wavFile.reset();
}

std::shared_ptr<AdmFileStorageDesc> AdmFileStorageDesc::createDescription(sphyr_storage_sys_s* sys) {
    return std::make_shared<AdmFileStorageDesc>(sys);
}

std::shared_ptr<AdmFileStorageDesc> AdmFileStorageDesc::createRecordingDescription(sphyr_storage_sys_s* sys,
                                                                                   double sampleRate) {
    auto desc = std::make_shared<AdmFileStorageDesc>(sys);
    // Replaces the 48000.0 that the constructor passes to the base.
    desc->sampleRate = sampleRate;
    return desc;
}

const char* AdmFileStorageDesc::getFileExtension() const {
    return ".wav";
}

void AdmFileStorageDesc::completeLoad(const FileSystem::Path& path, ProgressCallback progress, void* context) {
    if (progress) progress(1.0f, context);
}

void AdmFileStorageDesc::release() {}

void AdmFileStorageDesc::setValidationMode(bool on) {
    validationMode = on;
    // The parser receives the address of this description's own logger, and its mode is kept in
    // step with the one report() checks.
    parser->setValidationMode(on, &validationLogger);
}

void AdmFileStorageDesc::setValidationResult(std::uint8_t code) {
    // With codes 34 and then 12, 34 stays and 12 is only logged. A zero never displaces a stored
    // code.
    if (validationCode == 0) {
        validationCode = code;
        return;
    }
    if (code == 0) return;
    logMessage(logger, kLogDetail, [&](std::ostream& s) {
        // Without the conversion to unsigned, a std::uint8_t would be streamed as a character.
        s << unsigned{code} << " lost because a previous error " << unsigned{validationCode};
    });
}

void AdmFileStorageDesc::reportValidationMessage(const std::string& text) const {
    report(text);
}

// The number found is the 1-based chna track, not a 0-based index.
bool AdmFileStorageDesc::findTrackIndex(const std::string& audioTrackUid, std::uint32_t& out) const {
    return findByUid(chnaTracks, audioTrackUid, out);
}

bool AdmFileStorageDesc::findObjectInputChannel(const std::string& audioTrackUid, std::uint32_t& out) const {
    return findByUid(objectInputChannels, audioTrackUid, out);
}

void AdmFileStorageDesc::setFilePath(const std::string& text) {
    // Each call replaces the path but adds another entry to the file names, even for the same
    // text.
    path = text;
    fileNames.push_back(text);
}

// Takes ownership. Accepting only this class's Bed is what makes the cast in admBed valid.
void AdmFileStorageDesc::appendBed(std::unique_ptr<Bed> bed) {
    beds.push_back(std::move(bed));
}

void AdmFileStorageDesc::appendObject(std::unique_ptr<Object> object) {
    objects.push_back(std::move(object));
}

const AdmFileStorageDesc::Bed& AdmFileStorageDesc::admBed(std::size_t index) const {
    return static_cast<const Bed&>(*beds.at(index));
}

AdmFileStorageDesc::Bed& AdmFileStorageDesc::admBed(std::size_t index) {
    return static_cast<Bed&>(*beds.at(index));
}

const AdmFileStorageDesc::Object& AdmFileStorageDesc::admObject(std::size_t index) const {
    return static_cast<const Object&>(*objects.at(index));
}

AdmFileStorageDesc::Object& AdmFileStorageDesc::admObject(std::size_t index) {
    return static_cast<Object&>(*objects.at(index));
}

// For a bed channel, track.index counts within the bed chosen by bedIndex; otherwise it is the
// position in the object list.
const std::string& AdmFileStorageDesc::audioTrackUid(const DescriptionTrack& track) const {
    return track.isBedChannel ? admBed(track.bedIndex).channel(track.index).audioTrackUid
                              : admObject(track.index).audioTrackUid;
}

std::string& AdmFileStorageDesc::audioTrackUid(const DescriptionTrack& track) {
    // as_const selects the const overload; without it this method would call itself forever.
    // Casting const away is valid because this object is not const here.
    return const_cast<std::string&>(std::as_const(*this).audioTrackUid(track));
}

// Two beds with 10 and 6 channels plus 5 objects give 21.
std::uint32_t AdmFileStorageDesc::totalChannelCount() const {
    std::size_t count = objects.size();
    for (const auto& bed : beds) count += bed->channels.size();
    return static_cast<std::uint32_t>(count);
}

std::string AdmFileStorageDesc::stripDefaultName(const std::string& name, const std::string& prefix) {
    // A match discards the whole name, not just the prefix: "Sphyr_Bed_3" becomes empty. A name
    // shorter than the prefix never matches and is returned as it is.
    return name.compare(0, prefix.size(), prefix) == 0 ? std::string() : name;
}

void AdmFileStorageDesc::logVmetWarning(const std::string& text) const {
    // Unlike report(), this logs whether or not validation mode is on, and records no code.
    logMessage(logger, kLogError, text);
}

}  // namespace sphyr_storage
