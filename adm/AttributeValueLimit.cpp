#include "AttributeValueLimit.h"

#include "adm/AdmExceptions.h"

#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <cstring>
#include <memory>

namespace sphyr_storage_adm {

namespace {

[[noreturn]] void refuseLongValue() {
    throw InvalidDocumentFormat("ADM attribute value longer than 1 MiB");
}

bool isWhiteSpace(std::uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// The bytes that end a run of names, '=' and white space inside a tag.
bool isTagMark(std::uint8_t byte) {
    return byte == '"' || byte == '\'' || byte == '>' || byte == '<';
}

// Whether a '<' in [from, to) is followed by mark.
bool opensWith(std::uint8_t mark, const std::uint8_t* from, const std::uint8_t* to) {
    for (const std::uint8_t* at = from + 1; at <= to; ++at) {
        at = static_cast<const std::uint8_t*>(std::memchr(at, mark, static_cast<std::size_t>(to + 1 - at)));
        if (!at) return false;
        if (at[-1] == '<') return true;
    }
    return false;
}

// Whether a '<' in [from, to) opens a comment, a CDATA section, a
// declaration or an instruction. This runs over most of the document, whose
// text and tags hardly ever hold a '!' or a '?': the search for those two is
// the library's, many bytes at a time.
bool opensOtherMarkup(const std::uint8_t* from, const std::uint8_t* to) {
    return opensWith('!', from, to) || opensWith('?', from, to);
}

// Owns the stream it reads through.
class WatchedInputStream : public xercesc::BinInputStream {
public:
    WatchedInputStream(xercesc::BinInputStream* inner, AttributeValueWatch& watch) : inner(inner), watch(watch) {}
    ~WatchedInputStream() override { delete inner; }

    XMLFilePos curPos() const override { return inner->curPos(); }
    XMLSize_t readBytes(XMLByte* const buffer, const XMLSize_t maximum) override {
        const XMLSize_t count = inner->readBytes(buffer, maximum);
        watch.scan(buffer, count);
        return count;
    }
    const XMLCh* getContentType() const override { return inner->getContentType(); }

private:
    xercesc::BinInputStream* inner;
    AttributeValueWatch& watch;
};

}  // namespace

void refuseLongAttributeValues(xercesc::AttributeList& attributes) {
    const XMLSize_t count = attributes.getLength();
    for (XMLSize_t index = 0; index < count; ++index)
        if (xercesc::XMLString::stringLen(attributes.getValue(index)) > kMaxValueLength) refuseLongValue();
}

void AttributeValueWatch::scan(const std::uint8_t* bytes, std::size_t count) {
    const std::uint8_t* const end = bytes + count;
    const bool inTagsAndText =
        state == State::Content || state == State::Open || state == State::Tag || state == State::Value;
    const auto* first = inTagsAndText ? static_cast<const std::uint8_t*>(std::memchr(bytes, '<', count)) : nullptr;
    if (!first) {
        follow(bytes, end);
        return;
    }
    follow(bytes, first + 1);
    const std::uint8_t* last = end - 1;
    while (*last != '<') --last;
    // When every '<' from the first to the last starts a tag, each tag and
    // the text after it take less than limit bytes, so none holds a value
    // to refuse: the bytes up to the last '<' need no following.
    if (state == State::Open && static_cast<std::uint64_t>(last - first) <= limit && !opensOtherMarkup(first, last)) {
        follow(last + 1, end);
        return;
    }
    follow(first + 1, end);
}

bool AttributeValueWatch::follows() const {
    return state != State::Start && state != State::ByteOrderMark && state != State::SecondByte &&
           state != State::Off;
}

void AttributeValueWatch::follow(const std::uint8_t* at, const std::uint8_t* end) {
    // Text, tags and values are most of a document: each has a tight loop to
    // the next byte that matters in it.
    while (at < end) {
        switch (state) {
            case State::Open:
                // A tag's values end before the next '<', so a tag and the
                // text after it that reach that '<' within limit bytes hold
                // no value to refuse: they are skipped whole.
                if (*at != '!' && *at != '?') {
                    const std::size_t reach = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, limit + 1));
                    if (const void* next = std::memchr(at, '<', reach)) {
                        at = static_cast<const std::uint8_t*>(next) + 1;
                        break;
                    }
                }
                step(*at++);
                break;
            case State::Content:
                while (at < end && *at != '<') ++at;
                if (at == end) return;
                ++at;
                state = State::Open;
                break;
            case State::Tag:
                while (at < end && !isTagMark(*at)) ++at;
                if (at == end) return;
                step(*at++);
                break;
            case State::Value: {
                const std::uint8_t* const start = at;
                while (at < end && *at != quote && *at != '<') ++at;
                valueLength += static_cast<std::uint64_t>(at - start);
                if (valueLength > limit) refuseLongValue();
                if (at == end) return;
                // A value cannot hold '<': the XML parser fails there, and the
                // watch takes it as markup.
                state = *at++ == '<' ? State::Open : State::Tag;
                break;
            }
            case State::Off:
                return;
            default:
                step(*at++);
        }
    }
}

void AttributeValueWatch::step(std::uint8_t byte) {
    switch (state) {
        case State::Start:
            if (byte == 0xEF) {
                state = State::ByteOrderMark;
                marks = 1;
            } else if (byte == '<' || isWhiteSpace(byte)) {
                state = State::SecondByte;
                firstByte = byte;
            } else {
                state = State::Off;
            }
            return;
        case State::ByteOrderMark:
            if (marks == 1 && byte == 0xBB)
                marks = 2;
            else
                state = marks == 2 && byte == 0xBF ? State::Content : State::Off;
            return;
        case State::SecondByte:
            if (byte == 0) {
                state = State::Off;
                return;
            }
            state = firstByte == '<' ? State::Open : State::Content;
            step(byte);
            return;
        case State::Content:
            if (byte == '<') state = State::Open;
            return;
        case State::Open:
            if (byte == '!') {
                state = State::Bang;
            } else if (byte == '?') {
                state = State::Instruction;
                marks = 0;
            } else if (byte != '<') {
                state = State::Tag;
                step(byte);
            }
            return;
        case State::Tag:
            if (byte == '"' || byte == '\'') {
                state = State::Value;
                quote = byte;
                valueLength = 0;
            } else if (byte == '>') {
                state = State::Content;
            } else if (byte == '<') {
                state = State::Open;
            }
            return;
        case State::Value:
            follow(&byte, &byte + 1);
            return;
        case State::Bang:
            if (byte == '-') {
                state = State::BangDash;
            } else if (byte == '[') {
                state = State::Cdata;
                marks = 0;
            } else {
                state = State::Declaration;
                step(byte);
            }
            return;
        case State::BangDash:
            if (byte == '-') {
                state = State::Comment;
                marks = 0;
            } else {
                state = State::Declaration;
                step(byte);
            }
            return;
        case State::Comment:
        case State::Cdata:
        case State::Instruction: {
            const std::uint8_t mark = state == State::Comment ? '-' : state == State::Cdata ? ']' : '?';
            const std::uint32_t needed = state == State::Instruction ? 1 : 2;
            if (byte == mark) {
                ++marks;
            } else {
                if (byte == '>' && marks >= needed) state = State::Content;
                marks = 0;
            }
            return;
        }
        case State::Declaration:
            if (byte == '>')
                state = State::Content;
            else if (byte == '<')
                state = State::Open;
            return;
        case State::Off:
            return;
    }
}

WatchedInputSource::WatchedInputSource(const xercesc::InputSource& inner)
    : xercesc::InputSource(inner.getSystemId(), inner.getPublicId(), inner.getMemoryManager()), inner(inner) {
    if (inner.getEncoding()) setEncoding(inner.getEncoding());
    setIssueFatalErrorIfNotFound(inner.getIssueFatalErrorIfNotFound());
}

xercesc::BinInputStream* WatchedInputSource::makeStream() const {
    std::unique_ptr<xercesc::BinInputStream> stream(inner.makeStream());
    if (!stream) return nullptr;
    watch = AttributeValueWatch();
    auto* watched = new (getMemoryManager()) WatchedInputStream(stream.get(), watch);
    stream.release();
    return watched;
}

}  // namespace sphyr_storage_adm
