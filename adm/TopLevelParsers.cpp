/*
 * Turns the top-level ADM elements into records of one shared AdmDocument. Each constructor binds
 * child texts to fields of the parser's single, reused record; begin fills the attribute fields,
 * and commit copies the record into the document and empties it for the next element. The bound
 * handlers hold references into that record, so it has to be reset by assignment in place. Track
 * UIDs build on the others: their commit follows stored track and stream formats to a channel
 * format, so those have to be committed earlier.
 */
#include "TopLevelParsers.h"

#include "XmlAttributes.h"

namespace sphyr_storage_adm {

namespace {

// A text handler that appends the text to a list.
IDRefMiniParser::TextHandler appendTo(IdList& list) {
    // Texts stay in arrival order, duplicates included. The list is captured by reference and must
    // outlive the handler; here it is a field of the parser's own record.
    return [&list](const std::string& text) { list.push_back(text); };
}

// A text handler that replaces a field with the text.
IDRefMiniParser::TextHandler assignTo(std::string& field) {
    // Each call overwrites the one before, so of two audioPackFormatIDRef children the second
    // one's text remains.
    return [&field](const std::string& text) { field = text; };
}

}  // namespace

ProgrammeParser::ProgrammeParser(AdmDocument* document) : ElementParser(document) {
    addTextChild("audioContentIDRef", appendTo(record.audioContentIDRefs));
}

void ProgrammeParser::begin(xercesc::AttributeList& attributes) {
    record.id = requiredAttribute(idName.get(), attributes);
    record.name = optionalAttribute(nameName.get(), attributes);
    record.start = optionalAttribute(startName.get(), attributes);
    record.end = optionalAttribute(endName.get(), attributes);
    record.duration = optionalAttribute(durationName.get(), attributes);
    // The flag is not part of the record, so commit's reset leaves it set and a second programme
    // raises the finding. Parsing still goes on, and that programme replaces the first as a whole:
    // the content references of the two are not merged.
    if (seenProgramme)
        reportFinding(document, sphyr_storage::kMultipleProgrammes,
                      "ADM has more than one audioProgramme object -- there must be only one");
    seenProgramme = true;
}

void ProgrammeParser::commit() {
    document->programme = record;
    // Without the reset, the next programme's content references would pile up behind these,
    // because the list handler only appends.
    record = AudioProgramme();
}

ContentParser::ContentParser(AdmDocument* document) : ElementParser(document) {
    addTextChild("audioObjectIDRef", appendTo(record.audioObjectIDRefs));
}

void ContentParser::begin(xercesc::AttributeList& attributes) {
    // Throws when the attribute is absent; an ID that is present but empty is accepted and becomes
    // the key commit stores under.
    record.id = requiredAttribute(idName.get(), attributes);
    record.name = optionalAttribute(nameName.get(), attributes);
}

void ContentParser::commit() {
    document->contents[record.id] = record;
    record = AudioContent();
}

ObjectParser::ObjectParser(AdmDocument* document) : ElementParser(document) {
    addTextChild("audioTrackUIDRef", appendTo(record.audioTrackUIDRefs));
    addTextChild("audioPackFormatIDRef", assignTo(record.audioPackFormatIDRef));
}

void ObjectParser::begin(xercesc::AttributeList& attributes) {
    record.id = requiredAttribute(idName.get(), attributes);
    record.name = optionalAttribute(nameName.get(), attributes);
    record.start = optionalAttribute(startName.get(), attributes);
    // An absent and an empty start both read as "", so start="" with startTime="00:00:01.00000"
    // yields the latter. A non-empty start wins over startTime.
    if (record.start.empty()) record.start = optionalAttribute(startTimeName.get(), attributes);
    record.duration = optionalAttribute(durationName.get(), attributes);
}

void ObjectParser::commit() {
    document->objects[record.id] = record;
    record = AudioObject();
}

PackFormatParser::PackFormatParser(AdmDocument* document) : ElementParser(document) {
    addTextChild("audioChannelFormatIDRef", appendTo(record.audioChannelFormatIDRefs));
}

void PackFormatParser::begin(xercesc::AttributeList& attributes) {
    record.id = requiredAttribute(idName.get(), attributes);
    record.typeLabel = optionalAttribute(typeLabelName.get(), attributes);
}

void PackFormatParser::commit() {
    document->packFormats[record.id] = record;
    record = AudioPackFormat();
}

StreamFormatParser::StreamFormatParser(AdmDocument* document) : ElementParser(document) {
    addTextChild("audioChannelFormatIDRef", assignTo(record.audioChannelFormatIDRef));
    addTextChild("audioPackFormatIDRef", assignTo(record.audioPackFormatIDRef));
    addTextChild("audioTrackFormatIDRef", assignTo(record.audioTrackFormatIDRef));
}

void StreamFormatParser::begin(xercesc::AttributeList& attributes) {
    record.id = requiredAttribute(idName.get(), attributes);
    record.formatDefinition = optionalAttribute(formatLabelName.get(), attributes);
}

void StreamFormatParser::commit() {
    document->streamFormats[record.id] = record;
    // Single-value fields need the reset too: a stream format without an audioPackFormatIDRef
    // child would otherwise inherit the reference of the one before it.
    record = AudioStreamFormat();
}

TrackFormatParser::TrackFormatParser(AdmDocument* document) : ElementParser(document) {
    addTextChild("audioStreamFormatIDRef", assignTo(record.audioStreamFormatIDRef));
}

void TrackFormatParser::begin(xercesc::AttributeList& attributes) {
    record.id = requiredAttribute(idName.get(), attributes);
    record.formatDefinition = optionalAttribute(formatLabelName.get(), attributes);
}

void TrackFormatParser::commit() {
    document->trackFormats[record.id] = record;
    record = AudioTrackFormat();
}

TrackUIDParser::TrackUIDParser(AdmDocument* document) : ElementParser(document) {
    addTextChild("audioTrackFormatIDRef", assignTo(record.audioTrackFormatIDRef));
    addTextChild("audioPackFormatIDRef", assignTo(record.audioPackFormatIDRef));
}

void TrackUIDParser::begin(xercesc::AttributeList& attributes) {
    record.UID = requiredAttribute(uidName.get(), attributes);
    record.sampleRate = optionalAttribute(sampleRateName.get(), attributes);
    record.bitDepth = optionalAttribute(bitDepthName.get(), attributes);
}

void TrackUIDParser::commit() {
    document->trackUids[record.UID] = record;
    // Walks the references one step at a time: a UID naming track format T1, where T1 names stream
    // format S1 and S1 names channel format C1, is indexed under C1.
    const AudioTrackFormat& track = document->trackFormats[record.audioTrackFormatIDRef];
    const AudioStreamFormat& stream = document->streamFormats[track.audioStreamFormatIDRef];
    // The index holds one UID per channel format. When two UIDs lead to the same one, the later
    // replaces the earlier here, while trackUids keeps both.
    document->trackUidByChannelFormat[stream.audioChannelFormatIDRef] = record.UID;
    // Has to come last, since the index lines above still read the record.
    record = AudioTrackUID();
}

}  // namespace sphyr_storage_adm
