#pragma once

#include "ElementParser.h"

#include "adm/AdmDocument.h"
#include "adm/ScopedXml.h"

// The parsers of the top-level ADM elements other than audioChannelFormat.
// Each fills one record from its element and stores it in the document at the
// element's end, replacing a record of the same ID. Attribute values and child
// texts are kept as text.
namespace sphyr_storage_adm {

class ProgrammeParser : public ElementParser {
public:
    explicit ProgrammeParser(AdmDocument* document);

protected:
    void begin(xercesc::AttributeList& attributes) override;
    void commit() override;

private:
    AudioProgramme record;
    ScopedXMLCh idName{"audioProgrammeID"};
    ScopedXMLCh nameName{"audioProgrammeName"};
    ScopedXMLCh startName{"start"};
    ScopedXMLCh endName{"end"};
    ScopedXMLCh durationName{"duration"};
    bool seenProgramme = false;
};

class ContentParser : public ElementParser {
public:
    explicit ContentParser(AdmDocument* document);

protected:
    void begin(xercesc::AttributeList& attributes) override;
    void commit() override;

private:
    AudioContent record;
    ScopedXMLCh idName{"audioContentID"};
    ScopedXMLCh nameName{"audioContentName"};
};

class ObjectParser : public ElementParser {
public:
    explicit ObjectParser(AdmDocument* document);

protected:
    void begin(xercesc::AttributeList& attributes) override;
    void commit() override;

private:
    AudioObject record;
    ScopedXMLCh idName{"audioObjectID"};
    ScopedXMLCh nameName{"audioObjectName"};
    ScopedXMLCh startName{"start"};
    ScopedXMLCh startTimeName{"startTime"};
    ScopedXMLCh durationName{"duration"};
};

// The pack's name is not read.
class PackFormatParser : public ElementParser {
public:
    explicit PackFormatParser(AdmDocument* document);

protected:
    void begin(xercesc::AttributeList& attributes) override;
    void commit() override;

private:
    AudioPackFormat record;
    ScopedXMLCh idName{"audioPackFormatID"};
    ScopedXMLCh typeLabelName{"typeLabel"};
};

// The formatLabel attribute goes into formatDefinition.
class StreamFormatParser : public ElementParser {
public:
    explicit StreamFormatParser(AdmDocument* document);

protected:
    void begin(xercesc::AttributeList& attributes) override;
    void commit() override;

private:
    AudioStreamFormat record;
    ScopedXMLCh idName{"audioStreamFormatID"};
    ScopedXMLCh formatLabelName{"formatLabel"};
};

// The formatLabel attribute goes into formatDefinition.
class TrackFormatParser : public ElementParser {
public:
    explicit TrackFormatParser(AdmDocument* document);

protected:
    void begin(xercesc::AttributeList& attributes) override;
    void commit() override;

private:
    AudioTrackFormat record;
    ScopedXMLCh idName{"audioTrackFormatID"};
    ScopedXMLCh formatLabelName{"formatLabel"};
};

// Also indexes the track UID under the channel format its track and stream
// formats lead to. The index is right only when those formats come before the
// track UID; otherwise empty records are left under the missing IDs.
class TrackUIDParser : public ElementParser {
public:
    explicit TrackUIDParser(AdmDocument* document);

protected:
    void begin(xercesc::AttributeList& attributes) override;
    void commit() override;

private:
    AudioTrackUID record;
    ScopedXMLCh uidName{"UID"};
    ScopedXMLCh sampleRateName{"sampleRate"};
    ScopedXMLCh bitDepthName{"bitDepth"};
};

}  // namespace sphyr_storage_adm
