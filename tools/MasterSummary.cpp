/*
 * Gathers an opened master's description into a plain MasterSummary and renders it as JSON or as
 * text. summarizeMaster comes first and fills everything but the open result, the validation code
 * and the event counts; the caller sets the first two, and countObjectEvents adds the counts to
 * the objects already listed. summaryJson and printSummary then read only the summary, not the
 * storage. The helpers at the top turn vendor metadata, rates and times into text or numbers.
 */
#include "MasterSummary.h"

#include "BlockWalk.h"
#include "CodeTexts.h"

#include "storage/FrameRate.h"
#include "storage/VmetRecord.h"

#include <sphyr_storage/Host.h>
#include <sphyr_storage/ValidationCode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>

namespace sphyr_tool {

namespace {

std::string versionText(const sphyr_vmet_version& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.micro);
}

// 3 m and 5 cm give "3.05 m"; without the zero fill the 5 would read as 50 cm.
std::string distanceText(const sphyr_vmet_distance& distance) {
    std::ostringstream text;
    text << distance.m << "." << std::setw(2) << std::setfill('0') << distance.cm << " m";
    return text.str();
}

// Negative hours mean that no first action frame is set. The seconds come as a whole number of
// 1/100000 s: 1234567 splits into 12 and 34567, so 1 h 2 min prints as "01:02:12.34567". The fill
// character stays set on the stream, but the width holds for one value and is repeated.
std::string firstActionFrameText(const sphyr_vmet_metadata& sphyr) {
    if (sphyr.first_action_frame_hours < 0) return "none";
    std::ostringstream text;
    text << std::setfill('0') << std::setw(2) << sphyr.first_action_frame_hours << ":" << std::setw(2)
         << sphyr.first_action_frame_minutes << ":" << std::setw(2) << sphyr.first_action_frame_seconds_fract / 100000
         << "." << std::setw(5) << sphyr.first_action_frame_seconds_fract % 100000;
    return text.str();
}

std::string toolName(const sphyr_vmet_metadata& sphyr) {
    // The name sits in a fixed array that may be filled to its last byte without a terminator, so
    // the search stops at the array's size.
    const std::size_t length = strnlen(sphyr.content_creation_tool, sizeof sphyr.content_creation_tool);
    return length ? std::string(sphyr.content_creation_tool, length) : "(none)";
}

// Zero prints as 0, also when its sign bit is set.
float withoutNegativeZero(float value) {
    // -0.0f compares equal to 0.0f, so the literal without the sign is returned.
    return value == 0.0f ? 0.0f : value;
}

// Widening to long long first lets enumerations and byte-sized fields alike print as numbers,
// never as characters.
template <typename Enum>
std::string number(Enum value) {
    return std::to_string(static_cast<long long>(value));
}

// The order of this list is the order of the printed lines. The codec values are read only when
// the record says it has them; otherwise the "codec parameters" line reads "absent" and the three
// lines below it are left out.
std::vector<std::pair<std::string, std::string>> vendorFieldsOf(const sphyr_storage::VmetRecord& record) {
    const sphyr_vmet_metadata& sphyr = record.sphyr;
    std::vector<std::pair<std::string, std::string>> fields = {
        {"equipment marker", sphyr.is_sphyr ? "yes" : "no"},
        {"content creation tool", toolName(sphyr) + " " + versionText(sphyr.content_creation_tool_version)},
        {"monitor renderer", number(sphyr.monitor_renderer) + " " + versionText(sphyr.monitor_renderer_version)},
        {"source master file",
         number(sphyr.source_master_file_type) + " " + versionText(sphyr.source_master_file_version)},
        {"content type", number(sphyr.content_type)},
        {"frames per second", number(sphyr.frames_per_second)},
        {"first action frame", firstActionFrameText(sphyr)},
        {"dialog normalization", number(sphyr.dialog_normalization)},
        {"room width", distanceText(sphyr.room_width)},
        {"room length", distanceText(sphyr.room_length)},
        {"room height", distanceText(sphyr.room_height)},
        {"downmix type 5 to 2", number(sphyr.downmix_type_5to2)},
        {"phase shift 90 degrees 5 to 2", number(sphyr.phaseshift_90deg_5to2)},
        {"downmix type 7 to 5", number(sphyr.downmix_type_7to5)},
        {"bed distribution", number(sphyr.bed_distribution)},
        {"warp mode", number(sphyr.warp_mode)},
        {"codec parameters", record.hasKeplar ? "present" : "absent"},
    };
    if (record.hasKeplar) {
        fields.emplace_back("codec program id", number(record.keplar.program_id));
        fields.emplace_back("codec dialnorm", number(record.keplar.dialnorm));
        fields.emplace_back("codec data rate", number(record.keplar.datarate));
    }
    fields.emplace_back("object settings", record.hasSupplemental
                                               ? "for " + number(record.supplemental.object_count) + " tracks"
                                               : "absent");
    return fields;
}

// Whole rates print without a fraction.
nlohmann::ordered_json rateJson(double hertz) {
    // 48000.0 becomes the integer 48000, while 47952.048 stays a floating-point number. The limit
    // keeps the conversion to an integer in range; negative, infinite and NaN values fail a
    // comparison and pass through unchanged.
    if (hertz >= 0.0 && hertz < 1e15 && std::floor(hertz) == hertz) return static_cast<std::uint64_t>(hertz);
    return hertz;
}

// The plain number has the stream's default six significant digits, so 1234567 s reads
// 1.23457e+06; the timecode follows in brackets.
std::string secondsText(double seconds) {
    std::ostringstream text;
    text << seconds << " s (" << timecodeText(seconds) << ")";
    return text.str();
}

}  // namespace

MasterSummary summarizeMaster(sphyr_storage::PrintmasterStorage& storage) {
    std::shared_ptr<sphyr_storage::PrintmasterStorageDesc> desc = storage.getDesc();
    // Thrown before anything is read; the caller gets no half-filled summary.
    if (!desc) throw ToolError("the master has no description");
    MasterSummary summary;
    summary.sampleRate = desc->getSampleRate();
    summary.sampleFormat = desc->getSampleFormat();
    summary.length = desc->getLength();
    summary.frameRate = desc->getFrameRate();
    summary.start = desc->getStartTime();
    summary.firstActionTime = desc->getFirstActionTime();
    for (std::uint32_t b = 0; b < desc->getBedCount(); ++b) {
        const sphyr_storage::PrintmasterStorageDesc::Bed* bed = desc->getBed(static_cast<int>(b));
        MasterSummary::Bed entry{bed->name, bed->contentName, {}};
        for (const auto& channel : bed->channels) {
            // Capped before narrowing: an id of 256 would otherwise wrap to 0 and take the name of
            // another channel type.
            const auto type = static_cast<std::uint8_t>(std::min<std::uint32_t>(channel->bedChannelId, 255));
            entry.channels.push_back({sphyr_storage_chan_type_get_name(type), channel->trackIndex});
        }
        // Beds add their channels here and the objects add one each below. printSummary subtracts
        // the objects again to get the bed channels, so both parts must stay in the sum.
        summary.channels += static_cast<std::uint32_t>(entry.channels.size());
        summary.beds.push_back(std::move(entry));
    }
    for (std::uint32_t o = 0; o < desc->getObjectCount(); ++o) {
        const sphyr_storage::PrintmasterStorageDesc::Object* object = desc->getObject(static_cast<int>(o));
        summary.objects.push_back(
            {object->name, object->contentName, object->trackIndex, object->inputChannelId, {}});
    }
    summary.channels += static_cast<std::uint32_t>(summary.objects.size());
    // Without a vendor record the list stays empty, which printSummary shows as "none".
    if (const sphyr_storage::VmetRecord* record = desc->getVmetMetadata())
        summary.vendorFields = vendorFieldsOf(*record);
    // One record for each configuration in order, so that the index in trims is the configuration
    // number printed.
    for (int trimId = 0; trimId < VMET_TRIM_CONFIG_COUNT; ++trimId)
        summary.trims.push_back(desc->getTrimRecord(trimId));
    return summary;
}

void countObjectEvents(sphyr_storage::PrintmasterStorage& storage, MasterSummary& summary) {
    std::shared_ptr<sphyr_storage::PrintmasterStorageDesc> desc = storage.getDesc();
    if (!desc) throw ToolError("the master has no description");
    std::map<std::uint32_t, std::uint64_t> counts;
    // The walk delivers audio together with the events, but only the events are used here; each is
    // counted under the id it carries.
    walkBlocks<float>(storage, trackCount(*desc),
                      [&](sphyr_storage::MultiChannelBuffer<float>&, std::uint64_t,
                          const std::vector<sphyr_storage::InputControlEvent>& events, std::uint64_t) {
                          for (const sphyr_storage::InputControlEvent& event : events) ++counts[event.objectId];
                      });
    // Events are matched by input channel id, not by track. An object without events gets 0 from
    // the map, which differs from the unset value of an object that was never counted; ids that
    // belong to no object are dropped.
    for (MasterSummary::Object& object : summary.objects) object.events = counts[object.inputChannelId];
}

// Keys appear in the order they are added. A missing validation code is written as null rather
// than left out, so both leading keys are there even for a failed open.
nlohmann::ordered_json summaryJson(const MasterSummary& summary, bool opened) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["result"] = summary.result;
    json["validation"] =
        summary.validation ? nlohmann::ordered_json(*summary.validation) : nlohmann::ordered_json(nullptr);
    // The other fields hold only their defaults when the open failed, so they are not written.
    if (!opened) return json;
    json["sampleRate"] = rateJson(summary.sampleRate);
    json["sampleFormat"] = summary.sampleFormat;
    json["channels"] = summary.channels;
    json["length"] = summary.length;
    const char* frameRate = sphyr_storage::frameRateName(summary.frameRate);
    // A frame rate without a name becomes null; the text output says "unknown" instead.
    json["frameRate"] = frameRate ? nlohmann::ordered_json(frameRate) : nlohmann::ordered_json(nullptr);
    json["start"] = summary.start;
    json["beds"] = nlohmann::ordered_json::array();
    for (const MasterSummary::Bed& bed : summary.beds) {
        nlohmann::ordered_json channels = nlohmann::ordered_json::array();
        for (const MasterSummary::BedChannel& channel : bed.channels)
            channels.push_back({{"label", channel.label}, {"track", channel.track}});
        json["beds"].push_back({{"name", bed.name}, {"channels", channels}});
    }
    json["objects"] = nlohmann::ordered_json::array();
    for (const MasterSummary::Object& object : summary.objects) {
        nlohmann::ordered_json entry = {{"name", object.name}, {"track", object.track}};
        // The key is present only when events were counted, and then also for a count of 0.
        if (object.events) entry["events"] = *object.events;
        json["objects"].push_back(entry);
    }
    return json;
}

void printSummary(const MasterSummary& summary, std::ostream& out) {
    // Stands in for a rate of zero or below, so that the length is not divided by zero; the rate
    // line itself still shows the stored value.
    const double rate = summary.sampleRate > 0.0 ? summary.sampleRate : 1.0;
    out << "Sample rate:    " << summary.sampleRate << " Hz\n";
    out << "Sample format:  " << summary.sampleFormat << " (" << sampleFormatText(summary.sampleFormat) << ")\n";
    // With 10 channels in all and 4 objects, this reports 6 in beds.
    out << "Channels:       " << summary.channels << " (" << summary.channels - summary.objects.size() << " in beds, "
        << countText(summary.objects.size(), "object") << ")\n";
    out << "Length:         " << countText(summary.length, "sample") << " (" << timecodeText(summary.length / rate)
        << ")\n";
    const char* frameRate = sphyr_storage::frameRateName(summary.frameRate);
    out << "Frame rate:     " << (frameRate ? frameRate : "unknown") << "\n";
    out << "Start:          " << secondsText(summary.start) << "\n";
    // A negative time means there is no first action, as in the summary's default of -1.
    out << "First action:   " << (summary.firstActionTime < 0.0 ? "none" : secondsText(summary.firstActionTime))
        << "\n";

    out << "Beds:           " << summary.beds.size() << "\n";
    for (const MasterSummary::Bed& bed : summary.beds) {
        out << "  \"" << bed.name << "\" (content \"" << bed.contentName << "\"), "
            << countText(bed.channels.size(), "channel") << "\n";
        // Left alignment stays set on the stream, so it is switched back after the label; the
        // object tracks below rely on right alignment in their width of 3.
        for (const MasterSummary::BedChannel& channel : bed.channels)
            out << "    " << std::left << std::setw(6) << channel.label << std::right << "track " << channel.track
                << "\n";
    }
    out << "Objects:        " << summary.objects.size() << "\n";
    for (const MasterSummary::Object& object : summary.objects) {
        out << "  track " << std::setw(3) << object.track << "  \"" << object.name << "\" (content \""
            << object.contentName << "\")";
        if (object.events) out << ", " << countText(*object.events, "event");
        out << "\n";
    }

    if (summary.vendorFields.empty()) {
        out << "Vendor metadata: none\n";
    } else {
        out << "Vendor metadata:\n";
        for (const auto& field : summary.vendorFields) out << "  " << field.first << ": " << field.second << "\n";
    }
    out << "Trims (configuration: mode, centre, surround, height, overhead/floor, listener):\n";
    for (std::size_t t = 0; t < summary.trims.size(); ++t) {
        const sphyr_storage::TrimRecord& trim = summary.trims[t];
        out << "  " << t << ": " << unsigned(trim.flag);
        // The values follow the order named in the heading above; a change to one needs the same
        // change to the other.
        for (float value :
             {trim.centerTrim, trim.surroundTrim, trim.heightTrim, trim.overheadFloorBalance, trim.listenerBalance})
            out << ", " << withoutNegativeZero(value);
        out << "\n";
    }
    out << "Validation:     ";
    // Code 0 is printed with its meaning like any other code; only a missing code reads "not
    // reported".
    if (summary.validation)
        out << unsigned(*summary.validation) << " (" << sphyr_storage::validationCodeMeaning(*summary.validation)
            << ")\n";
    else
        out << "not reported\n";
}

}  // namespace sphyr_tool
