#pragma once
// JSON documents through yajl: a small tree, a parser and a compact writer. The engine's
// JSON users build on this; nothing else calls yajl.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct JsonValue {
    enum Type : uint8_t { eNull, eBool, eInteger, eNumber, eString, eArray, eObject };

    Type mType = eNull;
    bool mBool = false;
    int64_t mInteger = 0;
    double mNumber = 0;
    // eString: the text (any bytes). eNumber: the exact text to write, when not empty.
    std::string mText;
    std::vector<JsonValue> mItems;  // array elements, or object values in key order
    std::vector<std::string> mKeys; // object keys, parallel to mItems, in document order

    // The value of the first entry named key in an object; null when absent or not an object.
    const JsonValue* Find(std::string_view key) const;
    // Appends an entry to an object (or an element to an array, key ignored) and answers it.
    JsonValue& Add(std::string_view key, JsonValue value);
};

// Parses one complete document of n bytes. Strings are taken as bytes, unvalidated.
// False for malformed text, anything after the document, a number out of range, or
// arrays and objects nested deeper than maxDepth; out is then left as it was.
bool JsonParse(const char* text, size_t n, JsonValue* out, int maxDepth = 256);

// Writes value compactly (no blanks). An eNumber is written from mText when it is set,
// else with 17 significant digits. False for a non-finite number or a depth over 256.
bool JsonWrite(const JsonValue& value, std::string* out);

// The receiver of a streaming parse: one call per token, in document order. A call that
// answers false cancels the parse (an error). Integers outside 64 bits arrive as doubles;
// with numbers as text every number arrives through OnNumber instead.
class JsonEventSink {
public:
    virtual ~JsonEventSink() = default;
    virtual bool OnNull() = 0;
    virtual bool OnBool(bool value) = 0;
    virtual bool OnInteger(int64_t) { return false; }
    virtual bool OnDouble(double) { return false; }
    virtual bool OnNumber(std::string_view) { return false; }
    virtual bool OnString(std::string_view text) = 0;
    virtual bool OnStartMap() = 0;
    virtual bool OnKey(std::string_view text) = 0;
    virtual bool OnEndMap() = 0;
    virtual bool OnStartArray() = 0;
    virtual bool OnEndArray() = 0;
};

// Streams one complete document of n bytes to sink: comments allowed, strings checked as
// UTF-8. False for malformed or incomplete text or a cancel; error (when given) then holds
// the parser's message, which shows the text around the fault. Arrays and objects nested
// deeper than maxDepth cancel the parse.
bool JsonParseEvents(const char* text, size_t n, JsonEventSink& sink, bool numbersAsText, std::string* error,
                     int maxDepth = 256);

// The same parse fed piece by piece: Feed each block as it arrives, then Finish once. After
// a failure (malformed text, a cancel, nesting past maxDepth) further calls do nothing and
// answer false.
class JsonEventStream {
public:
    explicit JsonEventStream(JsonEventSink& sink, int maxDepth = 256);
    ~JsonEventStream();
    JsonEventStream(const JsonEventStream&) = delete;
    JsonEventStream& operator=(const JsonEventStream&) = delete;
    bool Feed(const char* bytes, size_t n);
    bool Finish();
    bool Failed() const { return mFailed; }

private:
    struct State;
    State* mState = nullptr;
    bool mFailed = false;
};

} // namespace plat
