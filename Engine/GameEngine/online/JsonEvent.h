#pragma once
// JSON as a flat sequence of events: a reader derives from JsonEvent::Handler and compares
// what arrives with what it expects through Event::Equals. Integers are 32-bit: a document
// holding a larger one fails to parse.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/String.h"

namespace JsonEvent {

enum EventKind : int {
    eNull = 0,
    eBoolean = 1,
    eInteger = 2,
    eDouble = 3,
    eString = 4,
    eMapStart = 5,
    eMapKey = 6,
    eMapEnd = 7,
    eArrayStart = 8,
    eArrayEnd = 9,
};

struct Event {
    EventKind mKind = eNull;
    String mText; // string and map-key events only
    union {
        bool mBool;
        int32_t mInteger;
        double mDouble;
    } mValue{};

    static Event Of(EventKind kind) { Event e; e.mKind = kind; return e; }
    static Event Boolean(bool b) { Event e = Of(eBoolean); e.mValue.mBool = b; return e; }
    static Event Integer(int32_t i) { Event e = Of(eInteger); e.mValue.mInteger = i; return e; }
    static Event Double(double d) { Event e = Of(eDouble); e.mValue.mDouble = d; return e; }
    static Event Text(EventKind kind, const String& text) { Event e = Of(kind); e.mText = text; return e; }

    // Same kind and, for the kinds that carry one, the same value (a NaN equals nothing).
    bool Equals(const Event& other) const;
    bool NotEquals(const Event& other) const { return !Equals(other); }
};

class Handler {
public:
    virtual ~Handler() = default;
    // Each event, valid during the call only.
    virtual void OnEvent(const Event& event) = 0;
};

// Parses a whole document (comments allowed, UTF-8 checked) into handler's events. False
// for malformed or incomplete text or an integer outside 32 bits; error (when given) then
// holds the parser's message.
bool Parse(const char* text, size_t n, Handler& handler, String* error = nullptr);

// The same parse fed in pieces, for documents read block by block: Feed each block, then
// Finish once. After a failure every call answers false.
class StreamParser {
public:
    explicit StreamParser(Handler& handler);
    ~StreamParser();
    StreamParser(const StreamParser&) = delete;
    StreamParser& operator=(const StreamParser&) = delete;
    bool Feed(const char* bytes, size_t n);
    bool Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace JsonEvent
