#pragma once

#include <sphyr_storage/PrintmasterStorage.h>
#include <sphyr_storage/PrintmasterStorageDesc.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace sphyr_tool {

// What info prints about one opened master, taken from its storage's description.
struct MasterSummary {
    struct BedChannel {
        std::string label;
        std::uint32_t track = 0;
    };
    struct Bed {
        std::string name;
        std::string contentName;
        std::vector<BedChannel> channels;
    };
    struct Object {
        std::string name;
        std::string contentName;
        std::uint32_t track = 0;
        std::uint32_t inputChannelId = 0;
        std::optional<std::uint64_t> events;  // counted only on request
    };

    std::uint8_t result = 0;
    std::optional<std::uint8_t> validation;
    double sampleRate = 0.0;
    std::uint32_t sampleFormat = 0;
    std::uint32_t channels = 0;  // bed channels plus objects
    std::uint64_t length = 0;
    std::uint32_t frameRate = 0;
    double start = 0.0;
    double firstActionTime = -1.0;
    std::vector<Bed> beds;
    std::vector<Object> objects;
    std::vector<std::pair<std::string, std::string>> vendorFields;  // name, value; empty without vendor metadata
    std::vector<sphyr_storage::TrimRecord> trims;
};

MasterSummary summarizeMaster(sphyr_storage::PrintmasterStorage& storage);
// Plays the master from its start to its end and counts each object's control events.
void countObjectEvents(sphyr_storage::PrintmasterStorage& storage, MasterSummary& summary);

// The keys result and validation, and when the open succeeded the master's format, times and elements.
nlohmann::ordered_json summaryJson(const MasterSummary& summary, bool opened);
void printSummary(const MasterSummary& summary, std::ostream& out);

}  // namespace sphyr_tool
