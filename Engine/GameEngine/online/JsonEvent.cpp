#include "online/JsonEvent.h"

#include <string>

#include "Platform/Json.h"

namespace JsonEvent {

bool Event::Equals(const Event& other) const {
    if (mKind != other.mKind) return false;
    switch (mKind) {
    case eBoolean: return mValue.mBool == other.mValue.mBool;
    case eInteger: return mValue.mInteger == other.mValue.mInteger;
    case eDouble: return mValue.mDouble == other.mValue.mDouble;
    case eString:
    case eMapKey: return mText == other.mText;
    default: return true;
    }
}

namespace {

// Hands each token to the handler as an event.
class JsonEventAdapter : public plat::JsonEventSink {
public:
    explicit JsonEventAdapter(Handler& handler) : mHandler(handler) {}
    bool OnNull() override { return Send(Event::Of(eNull)); }
    bool OnBool(bool value) override { return Send(Event::Boolean(value)); }
    // The event holds 32 bits: a larger integer cancels rather than arrive cut.
    bool OnInteger(int64_t value) override {
        if (value < INT32_MIN || value > INT32_MAX) return false;
        return Send(Event::Integer(int32_t(value)));
    }
    bool OnDouble(double value) override { return Send(Event::Double(value)); }
    bool OnString(std::string_view text) override { return Send(Event::Text(eString, String(text.data(), text.size()))); }
    bool OnStartMap() override { return Send(Event::Of(eMapStart)); }
    bool OnKey(std::string_view text) override { return Send(Event::Text(eMapKey, String(text.data(), text.size()))); }
    bool OnEndMap() override { return Send(Event::Of(eMapEnd)); }
    bool OnStartArray() override { return Send(Event::Of(eArrayStart)); }
    bool OnEndArray() override { return Send(Event::Of(eArrayEnd)); }

private:
    bool Send(const Event& event) {
        mHandler.OnEvent(event);
        return true;
    }
    Handler& mHandler;
};

} // namespace

bool Parse(const char* text, size_t n, Handler& handler, String* error) {
    JsonEventAdapter adapter(handler);
    std::string message;
    const bool ok = plat::JsonParseEvents(text, n, adapter, false, &message);
    if (!ok && error) *error = String(message.data(), message.size());
    return ok;
}

struct StreamParser::Impl {
    explicit Impl(Handler& handler) : adapter(handler), stream(adapter) {}
    JsonEventAdapter adapter;
    plat::JsonEventStream stream;
};

StreamParser::StreamParser(Handler& handler) : mImpl(std::make_unique<Impl>(handler)) {}
StreamParser::~StreamParser() = default;
bool StreamParser::Feed(const char* bytes, size_t n) { return mImpl->stream.Feed(bytes, n); }
bool StreamParser::Finish() { return mImpl->stream.Finish(); }

} // namespace JsonEvent
