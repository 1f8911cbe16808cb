/*
 * Reduces a parsed ADM document to beds, objects, programme times, sample rate and bit depth, and
 * checks its links on the way. validateAdm takes the audio format first, because timecodes are
 * converted to samples with that rate. It then walks the audioObjects and follows their track UIDs
 * to a channel format, which decides between bed and object. Structural and timing findings are
 * made in validation mode and do not stop the walk. An audioObject without a content, or a track
 * without a channel format, is reported and then ends it with an exception.
 */
#include "AdmValidation.h"

#include "NumberParsing.h"

#include "adm/AdmExceptions.h"
#include "adm/Timecode.h"

#include <sphyr_storage/ValidationCode.h>

#include <algorithm>
#include <charconv>
#include <system_error>

namespace sphyr_storage_adm {

namespace {

// This rate and the bit depth below survive only in a document without track UIDs.
constexpr double kDefaultSampleRate = 48000.0;
constexpr std::uint32_t kDefaultBitDepth = 24;
// The same text that AdmDocumentBuilder gives as the start of a bed.
const char* const kZeroStart = "00:00:00.00000";

bool isBlank(char c) {
    // The range covers tab, line feed, vertical tab, form feed and carriage return, the set
    // isspace accepts in the C locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number at the start of text (after blanks); 0 when there is none
// or it is out of range. Read independently of the locale, up to the first
// character that cannot continue the number.
double leadingDouble(const std::string& text) {
    const char* first = text.c_str();
    const char* const last = first + text.size();
    while (first < last && isBlank(*first)) ++first;
    // The sign is taken off by hand because from_chars accepts no plus sign.
    const bool negative = first < last && *first == '-';
    if (first < last && (*first == '+' || *first == '-')) ++first;
    // Demands a digit, or a point followed by a digit, since from_chars would also accept inf and
    // nan. The text " -1.5 dB" gives -1.5, "48000Hz" gives 48000, and "+-5" ends here with 0.
    const bool startsDecimal =
        first < last && (isDigit(*first) || (*first == '.' && first + 1 < last && isDigit(first[1])));
    if (!startsDecimal) return 0.0;
    double value = 0.0;
    if (std::from_chars(first, last, value).ec != std::errc()) return 0.0;
    return negative ? -value : value;
}

// The stop position from the parser is not used, so text after the number is ignored.
std::uint32_t leadingInteger(const std::string& text) {
    const char* end = nullptr;
    return static_cast<std::uint32_t>(parseInt32Clamped(text.c_str(), end));
}

// Keeps message and code together. The problems that end in an exception call reportProblem
// directly and record no code.
void report(AdmDocument& document, const std::string& message, sphyr_storage::ValidationCode code) {
    document.reportProblem(message);
    sphyr_storage::recordValidationCode(document.validationCode, code);
}

bool contains(const IdList& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

template <typename Record>
const Record* findRecord(const std::map<std::string, Record>& records, const std::string& id) {
    const auto found = records.find(id);
    return found == records.end() ? nullptr : &found->second;
}

void takeTrackFormat(const AdmDocument& document, AdmContentInfo& info) {
    if (document.trackUids.empty()) return;
    const AudioTrackUID& first = document.trackUids.begin()->second;
    // The UID that sorts first speaks for the whole document. Its texts replace the defaults even
    // when unreadable, so a rate without a number becomes 0, not 48000.
    info.sampleRate = leadingDouble(first.sampleRate);
    info.bitDepth = leadingInteger(first.bitDepth);
}

// Gives at most one finding per content, the first that applies. A programme counts as present
// when it has an ID or at least one content reference. A document without contents passes through
// with no finding.
void checkContents(AdmDocument& document) {
    const AudioProgramme& programme = document.programme;
    const bool programmeExists = !programme.id.empty() || !programme.audioContentIDRefs.empty();
    for (const auto& [id, content] : document.contents) {
        if (content.audioObjectIDRefs.empty()) {
            report(document, "ADM does not have a required audioObject object -- there must be at least one",
                   sphyr_storage::kContentWithoutObject);
        } else if (programmeExists) {
            if (!contains(programme.audioContentIDRefs, id))
                report(document,
                       "audioProgramme object does not have a required audioContent object -- there must be at "
                       "least one",
                       sphyr_storage::kContentNotInProgramme);
        } else {
            report(document, "ADM does not have a required audioProgramme object", sphyr_storage::kNoProgramme);
        }
    }
}

// Stops at the first failing check, so one object yields at most one finding here: start, then
// duration, then programme membership.
void checkObjectTiming(AdmDocument& document, const AudioObject& object, const AudioContent& content,
                       double sampleRate, std::uint64_t programmeSamples) {
    const AudioProgramme& programme = document.programme;
    // Compared as text, so another spelling of zero, such as 00:00:00.0, is reported. The duration
    // below is compared in samples instead.
    if (object.start != kZeroStart) {
        report(document, "Audio object " + object.name + " has a non-zero start time",
               sphyr_storage::kObjectStartNotZero);
    } else if (timecodeToSamples(object.duration, sampleRate) != programmeSamples) {
        report(document, "Audio object " + object.name + " duration is not equal to the full program duration",
               sphyr_storage::kObjectDurationMismatch);
    } else if (!contains(programme.audioContentIDRefs, content.id)) {
        report(document, "audioObject " + object.name + " is not included in audioProgramme " + programme.name,
               sphyr_storage::kObjectContentNotInProgramme);
    }
}

// Groups channels by audioObject ID. A bed is added only when none carries the ID yet, so at most
// one matches, and its channels keep the order of the object's track UID references.
void addBedChannel(AdmContentInfo& info, const AudioObject& object, const AudioContent& content,
                   const AdmBedChannelInfo& channel) {
    bool added = false;
    for (AdmBedInfo& bed : info.beds) {
        if (bed.audioObjectId != object.id) continue;
        bed.channels.push_back(channel);
        added = true;
    }
    if (added) return;
    info.beds.emplace_back(object.name, content.name, object.id);
    info.beds.back().channels.push_back(channel);
}

// Follows a track UID through its track and stream formats to the channel
// format it carries, and files it as a bed channel or an object.
void summariseTrack(AdmDocument& document, AdmContentInfo& info, const AudioObject& object,
                    const AudioContent& content, const std::string& trackUid) {
    // Static, because the references below may bind to it. A missing record passes kNone on to the
    // next lookup, so one null test per step is enough and no text is copied.
    static const std::string kNone;
    const AudioTrackUID* track = findRecord(document.trackUids, trackUid);
    const std::string& trackFormatRef = track ? track->audioTrackFormatIDRef : kNone;
    const AudioTrackFormat* trackFormat = findRecord(document.trackFormats, trackFormatRef);
    const std::string& streamFormatRef = trackFormat ? trackFormat->audioStreamFormatIDRef : kNone;
    const AudioStreamFormat* streamFormat = findRecord(document.streamFormats, streamFormatRef);
    const std::string& channelFormatRef = streamFormat ? streamFormat->audioChannelFormatIDRef : kNone;

    if (const AudioChannelFormat* bedChannel = findRecord(document.channelFormats, channelFormatRef)) {
        addBedChannel(info, object, content, {trackUid, stripRoomCentricPrefix(bedChannel->speakerLabel)});
        return;
    }
    // One entry per track UID: an audioObject with two object tracks gives two summary objects
    // with the same name and times.
    if (findRecord(document.objectChannelFormats, channelFormatRef)) {
        info.objects.emplace_back(object.id, trackUid, object.name, content.name, object.start, object.duration);
        return;
    }
    std::string message = "Cannot find audioChannelFormatIDRef reference '" + channelFormatRef +
                          "' for audioStreamFormat/" + streamFormatRef;
    if (!object.audioPackFormatIDRef.empty()) message += " and audioPackFormat/" + object.audioPackFormatIDRef;
    // The problem list receives the details of the broken chain before the throw, since the
    // exception carries a short fixed text.
    document.reportProblem(message + ".");
    throw InvalidDocumentFormatMissingAudioBlockFormat("Unknown audioChannelFormatIDRef");
}

}  // namespace

std::string stripRoomCentricPrefix(const std::string& label) {
    // Four is the shortest length that leaves a character: RC_L gives L, while LFE has three
    // characters and stays whole.
    return label.size() >= 4 ? label.substr(3) : label;
}

AdmContentInfo validateAdm(sphyr_storage_sys_s* sys, AdmDocument& document) {
    AdmContentInfo info(kDefaultSampleRate, kDefaultBitDepth);
    takeTrackFormat(document, info);

    const AudioProgramme& programme = document.programme;
    info.start = programme.start;
    info.duration = programme.duration;
    info.end = programme.end;
    // The expected length comes from end minus start; the programme's duration text goes into the
    // summary but plays no part in the check.
    const std::uint64_t programmeSamples =
        timecodeToSamples(programme.end, info.sampleRate) - timecodeToSamples(programme.start, info.sampleRate);

    if (document.validationMode) checkContents(document);

    for (const auto& [id, object] : document.objects) {
        const AudioContent* content = document.findContentOfObject(id);
        if (!content) {
            document.reportProblem("audioContent object " + object.name + " does not have parent audioProgramme " +
                                   programme.name);
            throw AudioContentMismatchAudioObject("AudioObject without matching audioContent");
        }
        if (document.validationMode) checkObjectTiming(document, object, *content, info.sampleRate, programmeSamples);
        for (const std::string& trackUid : object.audioTrackUIDRefs)
            summariseTrack(document, info, object, *content, trackUid);
    }

    // Objects were gathered in audioObject ID order and are now put in text order of their track
    // UIDs. Beds keep the gathering order.
    std::sort(info.objects.begin(), info.objects.end(),
              [](const AdmObjectInfo& a, const AdmObjectInfo& b) { return a.audioTrackUid < b.audioTrackUid; });
    return info;
}

}  // namespace sphyr_storage_adm
