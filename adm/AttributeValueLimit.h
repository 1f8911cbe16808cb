#pragma once

#include "MiniParser.h"

#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/InputSource.hpp>

#include <cstddef>
#include <cstdint>

// An attribute value longer than kMaxValueLength is refused with
// InvalidDocumentFormat. Xerces collects all the attributes of a start tag,
// each value whole and as UTF-16, before any handler sees the tag, so the
// check at the start tag alone would let one value hold several times its
// own size of memory: the bytes are watched as they are read as well, and the
// scan ends within the first mebibytes of an over-long value.
namespace sphyr_storage_adm {

// The start tag's check, for a document in any encoding.
void refuseLongAttributeValues(xercesc::AttributeList& attributes);

// Follows the markup of a document in an ASCII-compatible encoding (UTF-8,
// ASCII, ISO-8859) just closely enough to count the bytes of each quoted
// value inside a tag: text, comments, CDATA sections, processing instructions
// and declarations are stepped over. A document that starts in another
// encoding (UTF-16, UCS-4, EBCDIC) is not followed: the start tag's check
// still holds for it. Since a character takes at least one byte, a value of
// no more than limit bytes holds no more than limit characters.
class AttributeValueWatch {
public:
    explicit AttributeValueWatch(std::uint64_t limit = kMaxValueLength) : limit(limit) {}

    // The next bytes of the document; throws InvalidDocumentFormat once a
    // value runs past limit bytes.
    void scan(const std::uint8_t* bytes, std::size_t count);
    // Whether the first bytes were those of an ASCII-compatible document,
    // whose markup the watch follows from then on.
    bool follows() const;

private:
    enum class State : std::uint8_t {
        Start,          // no byte yet
        ByteOrderMark,  // inside the UTF-8 byte order mark
        SecondByte,     // after a first '<' or white space: a 0 here means UTF-16
        Content,
        Open,         // after '<'
        Tag,          // inside a start or end tag, outside its values
        Value,        // inside a quoted value
        Bang,         // after "<!"
        BangDash,     // after "<!-"
        Comment,      // until "-->"
        Cdata,        // after "<![" until "]]>"
        Instruction,  // after "<?" until "?>"
        Declaration,  // after "<!" of anything else, until '>'
        Off,          // not an ASCII-compatible document
    };

    // Follows the markup of [at, end) from the state left by the bytes before.
    void follow(const std::uint8_t* at, const std::uint8_t* end);
    // One byte of the markup between the runs that follow's loops go over.
    void step(std::uint8_t byte);

    std::uint64_t limit;
    State state = State::Start;
    std::uint8_t firstByte = 0;
    std::uint8_t quote = 0;
    // Bytes of a closing mark seen just before: '-' in a comment, ']' in a
    // CDATA section, '?' in an instruction, or of the byte order mark.
    std::uint32_t marks = 0;
    std::uint64_t valueLength = 0;
};

// An input source that reads through another one, with an AttributeValueWatch
// over the bytes its stream delivers. Takes the other source's system id,
// public id and encoding; the other source must outlive it, and it must
// outlive its stream.
class WatchedInputSource : public xercesc::InputSource {
public:
    explicit WatchedInputSource(const xercesc::InputSource& inner);

    // Each stream watches the document from its start.
    xercesc::BinInputStream* makeStream() const override;
    // The watch over the bytes of the latest stream.
    const AttributeValueWatch& byteWatch() const { return watch; }

private:
    const xercesc::InputSource& inner;
    mutable AttributeValueWatch watch;
};

}  // namespace sphyr_storage_adm
