/*
 * Builds an owned, editable description of a print master, starting from a deep copy of another
 * description. Beds and objects sit behind unique pointers in vectors, so the constructor and
 * later callers share the same add functions, and lookups go through one bounds-checked helper.
 * Trim records are kept apart, keyed by id, and come into being on first request.
 */
#include <sphyr_storage/Host.h>
#include <sphyr_storage/MasterDesc.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using sphyr_storage::PrintmasterStorageDesc;

namespace {

template <typename Element>
Element* elementAt(const std::vector<std::unique_ptr<Element>>& elements, int index) {
    // Valid indexes run from 0 to size minus one: with two elements, both -1 and 2 throw, and an
    // empty list rejects every index.
    if (index < 0 || static_cast<std::size_t>(index) >= elements.size())
        throw std::out_of_range(sphyr_storage::kInvalidSubscriptMessage);
    return elements[static_cast<std::size_t>(index)].get();
}

}  // namespace

sphyr_storage_master_desc::sphyr_storage_master_desc(const PrintmasterStorageDesc& source)
    : sampleRate_(source.getSampleRate()),
      sampleFormat_(source.getSampleFormat()),
      version_(source.getVersion()),
      frameRate_(source.getFrameRate()),
      firstActionTime_(source.getFirstActionTime()),
      startTime_(source.getStartTime()),
      length_(source.getLength()) {
    for (std::uint32_t b = 0; b < source.getBedCount(); ++b) {
        const Bed* bed = source.getBed(static_cast<int>(b));
        Bed& copy = addBed(bed->name, bed->contentName);
        // Each channel is cloned rather than shared, so editing a bed of this description leaves
        // the source's bed untouched. Channel pointers in the source must not be null.
        for (const auto& channel : bed->channels) copy.channels.push_back(std::make_shared<BedChannel>(*channel));
    }
    for (std::uint32_t o = 0; o < source.getObjectCount(); ++o) {
        const Object* object = source.getObject(static_cast<int>(o));
        addObject(object->inputChannelId, object->trackIndex, object->name, object->contentName);
    }
    for (std::uint64_t n = 0; n < source.getFileNameCount(); ++n) fileNames_.push_back(source.getFileName(n));
}

sphyr_storage_master_desc::~sphyr_storage_master_desc() = default;

PrintmasterStorageDesc::Bed& sphyr_storage_master_desc::addBed(const std::string& name,
                                                              const std::string& contentName) {
    // The bed has its own heap allocation, so the returned reference survives later growth of the
    // vector. Indexes follow the order of insertion.
    beds_.push_back(std::make_unique<Bed>(name, contentName));
    return *beds_.back();
}

PrintmasterStorageDesc::Object& sphyr_storage_master_desc::addObject(std::uint32_t inputChannelId,
                                                                    std::uint32_t trackIndex,
                                                                    const std::string& name,
                                                                    const std::string& contentName) {
    objects_.push_back(std::make_unique<Object>(inputChannelId, trackIndex, name, contentName));
    return *objects_.back();
}

std::uint64_t sphyr_storage_master_desc::getStartSample() const {
    // Adding one half before the truncating cast rounds to the nearest sample: 0.00002 at a rate
    // of 48000 gives 0.96, then 1.46, hence sample 1.
    double sample = startTime_ * sampleRate_ + 0.5;
    // The negated test also catches NaN, which fails every ordered comparison; a plain less-than
    // test would let it reach the cast.
    if (!(sample >= 0.0)) return 0;
    // The literal is 2 to the 64th, the first value that does not fit. Casting it or anything
    // larger, infinity included, would be undefined, so the result saturates.
    if (sample >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(sample);
}

std::uint32_t sphyr_storage_master_desc::getBitDepth() const {
    // Two format codes share 32 bits, so the depth alone cannot identify the format. Zero means an
    // unknown code; check for it before dividing by the result.
    switch (sampleFormat_) {
    case 1:
    case 4:
        return 32;
    case 2:
        return 16;
    case 3:
        return 24;
    default:
        return 0;
    }
}

// A miss inserts a record, so even a plain lookup changes the description. Later calls with that
// id return the same record, including edits made through the reference.
sphyr_storage::TrimRecord& sphyr_storage_master_desc::getTrimRecord(const int& trimId) {
    auto found = trims_.find(trimId);
    if (found != trims_.end()) return found->second;
    sphyr_storage::TrimRecord record;
    sphyr_storage_set_trim_mode_record_defaults(&record);
    return trims_.emplace(trimId, record).first->second;
}

void sphyr_storage_master_desc::setTrimRecord(const int& trimId, const sphyr_storage::TrimRecord& record) {
    trims_[trimId] = record;
}

const PrintmasterStorageDesc::Bed* sphyr_storage_master_desc::getBed(int index) const {
    return elementAt(beds_, index);
}
PrintmasterStorageDesc::Bed* sphyr_storage_master_desc::getBed(int index) { return elementAt(beds_, index); }
const PrintmasterStorageDesc::Object* sphyr_storage_master_desc::getObject(int index) const {
    return elementAt(objects_, index);
}
PrintmasterStorageDesc::Object* sphyr_storage_master_desc::getObject(int index) {
    return elementAt(objects_, index);
}
