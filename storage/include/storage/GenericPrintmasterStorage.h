#pragma once

#include "storage/ObjectControlStream.h"

#include <sphyr_storage/Host.h>
#include <sphyr_storage/PrintmasterStorage.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace sphyr_storage {

// The master interface without a file format: sample position and length,
// one control stream per object or bed channel id, the event queries over
// them, and the punch-in rule for the events of a written block. Derived
// storages supply the description, seeking, reading, writing and syncing.
class GenericPrintmasterStorage : public PrintmasterStorage {
public:
    using StreamMap = std::map<std::uint32_t, std::shared_ptr<ObjectControlStream>>;

    GenericPrintmasterStorage(sphyr_storage_sys_s* sys, double sampleRate, bool streamFlag, std::uint64_t length,
                              bool endOfMasterCheck, std::uint32_t accessMode);
    ~GenericPrintmasterStorage() override;

    std::uint64_t getEventCount() override;
    std::uint64_t getEventCountInWindow(std::uint64_t count) override;
    std::uint64_t getObjectEventCounts(std::uint64_t count) override;
    std::uint64_t getSamplesToNextEvent(bool descriptionObjectsOnly) override;
    std::uint64_t getSamplePosition() override;
    std::uint64_t getSampleCount() override;
    std::uint64_t getTotalSampleCount() override;
    bool setArmed(bool armed) override;
    bool getStaticControl(InputControlEvent& event) override;
    void setStaticControl(const InputControlEvent& event) override;

    // The distance from time to the earliest event strictly after it in any
    // of the streams; false when there is none.
    static bool nextEventDistance(const StreamMap& streams, std::uint64_t time, std::uint64_t& out);
    static std::uint64_t countAllEventsInRange(const StreamMap& streams, std::uint64_t start, std::uint64_t count);

    // Replaces each stream's events of the frame [position, position + n) by
    // the given events of its id and restores, from the frame's end on, the
    // state the old events left there.
    void writeEventsInFrame(std::uint64_t n, const std::vector<InputControlEvent>& events);

protected:
    // Samples from the position to the end of the master; 0 past the end.
    std::uint64_t samplesLeft() const;
    std::shared_ptr<ObjectControlStream> streamFor(std::uint32_t id);

    sphyr_storage_sys_s* sys;
    std::uint64_t position = 0;
    std::uint64_t length;
    bool endOfMasterCheck;
    bool streamFlag;
    StreamMap streams;
    double sampleRate;
    std::uint32_t accessMode;

private:
    Logger logger;
};

}  // namespace sphyr_storage
