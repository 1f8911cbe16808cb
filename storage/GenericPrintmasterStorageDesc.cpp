/*
 * Keeps a description as plain members behind getters and setters, and translates trims between
 * the vendor record and the map of trim records. The two forms are separate copies: loadTrims
 * fills the map from vmetRecord, storeTrims goes the other way, and a change to one is not seen in
 * the other until the matching call. Code that fills vmetRecord has to call loadTrims afterwards,
 * and edited trims need storeTrims before vmetRecord is used. Beds, objects and file names are
 * only looked up here; derived classes fill them.
 */
#include "storage/GenericPrintmasterStorageDesc.h"

#include <sphyr_storage/Host.h>

#include <boost/throw_exception.hpp>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace sphyr_storage {

namespace {

// The pointer is borrowed: the vector keeps ownership, so it is good only while the element stays
// in the list.
template <typename Element>
Element* elementAt(const std::vector<std::unique_ptr<Element>>& elements, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= elements.size())
        throw std::out_of_range(kInvalidSubscriptMessage);
    return elements[static_cast<std::size_t>(index)].get();
}

// Trims travel between the record and the trim records as raw 32-bit words.
void copyWord(float* to, const float& from) {
    std::memcpy(to, &from, sizeof(float));
}

float balanceFromVmet(std::int32_t sign, std::uint32_t magnitude) {
    // Only a sign of -1 negates; another value, 0 included, counts as positive. Magnitude 64 gives
    // about 0.504 and 127 gives 1.0. The magnitude is not limited here, so 254 would give 2.0.
    const float value = static_cast<float>(static_cast<std::int32_t>(magnitude)) / 127.0f;
    return sign == -1 ? -value : value;
}

// A balance outside [-1, 1] is clamped and a NaN taken as 0, so that the
// magnitude fits its 7 bits and the conversion is defined.
void balanceToVmet(float balance, std::int32_t* sign, std::uint32_t* magnitude) {
    // NaN is replaced first because it would pass both range comparisons below unchanged.
    float value = std::isnan(balance) ? 0.0f : balance;
    if (value < -1.0f) value = -1.0f;
    // Multiplying by the sign makes the product non-negative, so adding 0.5 and truncating rounds
    // to the nearest step. A balance of -0.5 gives sign -1 and 63.5 + 0.5 = 64, which
    // balanceFromVmet reads back as about -0.504.
    if (value > 1.0f) value = 1.0f;
    *sign = value < 0.0f ? -1 : 1;
    *magnitude =
        static_cast<std::uint32_t>(static_cast<std::int32_t>(value * 127.0f * static_cast<float>(*sign) + 0.5f));
}

}  // namespace

GenericPrintmasterStorageDesc::GenericPrintmasterStorageDesc(std::uint32_t frameRate, double firstActionTime,
                                                             double startTime, double sampleRate,
                                                             std::uint32_t sampleFormat)
    : sampleRate(sampleRate),
      sampleFormat(sampleFormat),
      frameRate(frameRate),
      firstActionTime(firstActionTime),
      startTime(startTime) {}

GenericPrintmasterStorageDesc::~GenericPrintmasterStorageDesc() = default;

const char* GenericPrintmasterStorageDesc::getFileExtension() const {
    return ".dummy";
}

std::uint64_t GenericPrintmasterStorageDesc::getStartSample() const {
    // The added half rounds to the nearest sample: 0.00002 s at 48000 Hz is 0.96, which becomes 1
    // where truncation alone would give 0.
    const double sample = startTime * sampleRate + 0.5;
    // Negative, NaN and too large products have no sample number; clamp them.
    if (!(sample >= 0.0)) return 0;
    // The bound is 2^64, which a double holds exactly while UINT64_MAX it does not. Converting a
    // value this large would be undefined, so it is caught before the cast.
    if (sample >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(sample);
}

std::uint64_t GenericPrintmasterStorageDesc::getLength() const {
    return length;
}
void GenericPrintmasterStorageDesc::setLength(std::uint64_t newLength) {
    length = newLength;
}
double GenericPrintmasterStorageDesc::getFirstActionTime() const {
    return firstActionTime;
}
void GenericPrintmasterStorageDesc::setFirstActionTime(double seconds) {
    firstActionTime = seconds;
}
double GenericPrintmasterStorageDesc::getStartTime() const {
    return startTime;
}
void GenericPrintmasterStorageDesc::setStartTime(double seconds) {
    startTime = seconds;
}
std::uint32_t GenericPrintmasterStorageDesc::getFrameRate() const {
    return frameRate;
}
void GenericPrintmasterStorageDesc::setFrameRate(std::uint32_t code) {
    frameRate = code;
}
Version GenericPrintmasterStorageDesc::getVersion() const {
    return version;
}
double GenericPrintmasterStorageDesc::getSampleRate() const {
    return sampleRate;
}
std::uint32_t GenericPrintmasterStorageDesc::getSampleFormat() const {
    return sampleFormat;
}

std::uint32_t GenericPrintmasterStorageDesc::getBitDepth() const {
    // By sample-format code: 1 float, 2, 3 and 4 integer PCM of 16, 24 and 32 bits.
    static const std::uint32_t depths[] = {0, 32, 16, 24, 32};
    // A code beyond the table gives 0, the same answer as code 0.
    return sampleFormat < sizeof(depths) / sizeof(depths[0]) ? depths[sampleFormat] : 0;
}

// The reference points into the map, whose nodes stay in place, so it remains good when other trim
// ids are added. Changes made through it are changes to the stored record.
TrimRecord& GenericPrintmasterStorageDesc::getTrimRecord(const int& trimId) {
    auto found = trims.find(trimId);
    if (found != trims.end()) return found->second;
    TrimRecord record;
    sphyr_storage_set_trim_mode_record_defaults(&record);
    return trims.emplace(trimId, record).first->second;
}

void GenericPrintmasterStorageDesc::setTrimRecord(const int& trimId, const TrimRecord& record) {
    trims[trimId] = record;
}

void GenericPrintmasterStorageDesc::load(const FileSystem::Path&, ProgressCallback, void*) {
    BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::Exception());
}

void GenericPrintmasterStorageDesc::completeLoad(const FileSystem::Path&, ProgressCallback, void*) {
    BOOST_THROW_EXCEPTION(PrintmasterStorageDesc::Exception());
}

void GenericPrintmasterStorageDesc::release() {}

VmetRecord* GenericPrintmasterStorageDesc::getVmetMetadata() {
    return &vmetRecord;
}

std::uint64_t GenericPrintmasterStorageDesc::getFileNameCount() const {
    return fileNames.size();
}

const std::string& GenericPrintmasterStorageDesc::getFileName(std::uint64_t index) const {
    if (index >= fileNames.size()) throw std::out_of_range(kInvalidSubscriptMessage);
    return fileNames[static_cast<std::size_t>(index)];
}

std::uint32_t GenericPrintmasterStorageDesc::getBedCount() const {
    return static_cast<std::uint32_t>(beds.size());
}
std::uint32_t GenericPrintmasterStorageDesc::getObjectCount() const {
    return static_cast<std::uint32_t>(objects.size());
}

const PrintmasterStorageDesc::Bed* GenericPrintmasterStorageDesc::getBed(int index) const {
    return elementAt(beds, index);
}
PrintmasterStorageDesc::Bed* GenericPrintmasterStorageDesc::getBed(int index) {
    return elementAt(beds, index);
}
const PrintmasterStorageDesc::Object* GenericPrintmasterStorageDesc::getObject(int index) const {
    return elementAt(objects, index);
}
PrintmasterStorageDesc::Object* GenericPrintmasterStorageDesc::getObject(int index) {
    return elementAt(objects, index);
}

void GenericPrintmasterStorageDesc::loadTrims() {
    for (std::size_t i = 0; i < trimIdOrder.size(); ++i) {
        // The index counts vendor configurations, not trim ids: configuration 1 belongs to trim id
        // 3 and configuration 3 to trim id 1. A record already stored under the id is replaced
        // whole.
        const sphyr_vmet_trim_config& config = vmetRecord.supplemental.trim_config_data[i];
        TrimRecord record;
        // Only the low 8 bits of the mode are kept, so 0x0102 would become 0x02.
        record.flag = static_cast<std::uint8_t>(config.trim_mode & 0xFFu);
        copyWord(&record.centerTrim, config.center_trim);
        copyWord(&record.surroundTrim, config.surround_trim);
        copyWord(&record.heightTrim, config.height_trim);
        record.overheadFloorBalance = balanceFromVmet(config.front_back_balance_overhead_floor_sign,
                                                      config.front_back_balance_overhead_floor_magnitude);
        record.listenerBalance =
            balanceFromVmet(config.front_back_balance_listener_sign, config.front_back_balance_listener_magnitude);
        setTrimRecord(trimIdOrder[i], record);
    }
}

void GenericPrintmasterStorageDesc::storeTrims() {
    for (std::size_t i = 0; i < trimIdOrder.size(); ++i) {
        // The lookup adds a default record for an id that has none, so storing can also grow the
        // map; afterwards each of the nine ids has a record.
        const TrimRecord& record = getTrimRecord(trimIdOrder[i]);
        sphyr_vmet_trim_config& config = vmetRecord.supplemental.trim_config_data[i];
        config.trim_mode = record.flag;
        copyWord(&config.center_trim, record.centerTrim);
        copyWord(&config.surround_trim, record.surroundTrim);
        copyWord(&config.height_trim, record.heightTrim);
        balanceToVmet(record.overheadFloorBalance, &config.front_back_balance_overhead_floor_sign,
                      &config.front_back_balance_overhead_floor_magnitude);
        balanceToVmet(record.listenerBalance, &config.front_back_balance_listener_sign,
                      &config.front_back_balance_listener_magnitude);
    }
}

}  // namespace sphyr_storage
