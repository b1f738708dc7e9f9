#include "Platform/Json.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include <yajl/yajl_gen.h>
#include <yajl/yajl_parse.h>

namespace plat {

const JsonValue* JsonValue::Find(std::string_view key) const {
    if (mType != eObject) return nullptr;
    for (size_t i = 0; i < mKeys.size(); ++i)
        if (mKeys[i] == key) return &mItems[i];
    return nullptr;
}

JsonValue& JsonValue::Add(std::string_view key, JsonValue value) {
    if (mType == eObject) mKeys.emplace_back(key);
    mItems.push_back(std::move(value));
    return mItems.back();
}

namespace {

struct ParseState {
    JsonValue root;
    bool haveRoot = false;
    std::vector<JsonValue*> open; // containers being filled, innermost last
    std::string pendingKey;
    int maxDepth = 256;
};

ParseState& StateOf(void* ctx) { return *static_cast<ParseState*>(ctx); }

// Places a finished value; answers where it now lives.
JsonValue* Place(ParseState& st, JsonValue v) {
    if (st.open.empty()) {
        st.root = std::move(v);
        st.haveRoot = true;
        return &st.root;
    }
    JsonValue& into = *st.open.back();
    return &into.Add(st.pendingKey, std::move(v));
}

int OnNull(void* ctx) {
    Place(StateOf(ctx), JsonValue{});
    return 1;
}

int OnBool(void* ctx, int b) {
    JsonValue v;
    v.mType = JsonValue::eBool;
    v.mBool = b != 0;
    Place(StateOf(ctx), std::move(v));
    return 1;
}

int OnInteger(void* ctx, long long i) {
    JsonValue v;
    v.mType = JsonValue::eInteger;
    v.mInteger = i;
    Place(StateOf(ctx), std::move(v));
    return 1;
}

int OnDouble(void* ctx, double d) {
    JsonValue v;
    v.mType = JsonValue::eNumber;
    v.mNumber = d;
    Place(StateOf(ctx), std::move(v));
    return 1;
}

int OnString(void* ctx, const unsigned char* s, size_t n) {
    JsonValue v;
    v.mType = JsonValue::eString;
    v.mText.assign(reinterpret_cast<const char*>(s), n);
    Place(StateOf(ctx), std::move(v));
    return 1;
}

int Open(void* ctx, JsonValue::Type type) {
    ParseState& st = StateOf(ctx);
    if (int(st.open.size()) >= st.maxDepth) return 0;
    JsonValue v;
    v.mType = type;
    st.open.push_back(Place(st, std::move(v)));
    return 1;
}

int OnStartMap(void* ctx) { return Open(ctx, JsonValue::eObject); }
int OnStartArray(void* ctx) { return Open(ctx, JsonValue::eArray); }

int OnKey(void* ctx, const unsigned char* s, size_t n) {
    StateOf(ctx).pendingKey.assign(reinterpret_cast<const char*>(s), n);
    return 1;
}

int OnClose(void* ctx) {
    StateOf(ctx).open.pop_back();
    return 1;
}

const yajl_callbacks kCallbacks = {
    OnNull, OnBool, OnInteger, OnDouble, nullptr, OnString, OnStartMap, OnKey, OnClose, OnStartArray, OnClose,
};

bool Emit(yajl_gen g, const JsonValue& v, int depth) {
    if (depth > 256) return false;
    switch (v.mType) {
    case JsonValue::eNull: return yajl_gen_null(g) == yajl_gen_status_ok;
    case JsonValue::eBool: return yajl_gen_bool(g, v.mBool) == yajl_gen_status_ok;
    case JsonValue::eInteger: return yajl_gen_integer(g, v.mInteger) == yajl_gen_status_ok;
    case JsonValue::eNumber: {
        if (!std::isfinite(v.mNumber) && v.mText.empty()) return false;
        if (!v.mText.empty()) return yajl_gen_number(g, v.mText.data(), v.mText.size()) == yajl_gen_status_ok;
        char buf[40];
        int n = std::snprintf(buf, sizeof buf, "%.17g", v.mNumber);
        return yajl_gen_number(g, buf, size_t(n)) == yajl_gen_status_ok;
    }
    case JsonValue::eString:
        return yajl_gen_string(g, reinterpret_cast<const unsigned char*>(v.mText.data()), v.mText.size()) ==
               yajl_gen_status_ok;
    case JsonValue::eArray:
        if (yajl_gen_array_open(g) != yajl_gen_status_ok) return false;
        for (const JsonValue& item : v.mItems)
            if (!Emit(g, item, depth + 1)) return false;
        return yajl_gen_array_close(g) == yajl_gen_status_ok;
    case JsonValue::eObject:
        if (yajl_gen_map_open(g) != yajl_gen_status_ok) return false;
        for (size_t i = 0; i < v.mItems.size(); ++i) {
            const std::string& k = i < v.mKeys.size() ? v.mKeys[i] : std::string();
            if (yajl_gen_string(g, reinterpret_cast<const unsigned char*>(k.data()), k.size()) != yajl_gen_status_ok)
                return false;
            if (!Emit(g, v.mItems[i], depth + 1)) return false;
        }
        return yajl_gen_map_close(g) == yajl_gen_status_ok;
    }
    return false;
}

} // namespace

namespace {

// The sink and the nesting so far: the parser's own nesting stack grows a little at a
// time, so an unbounded run of '[' would cost quadratic time before any sink could stop it.
struct EventContext {
    JsonEventSink& sink;
    int depth;
    int maxDepth;
};
EventContext& ContextOf(void* ctx) { return *static_cast<EventContext*>(ctx); }
JsonEventSink& SinkOf(void* ctx) { return ContextOf(ctx).sink; }
std::string_view ViewOf(const unsigned char* s, size_t n) { return {reinterpret_cast<const char*>(s), n}; }
int EventOpen(void* ctx, bool map) {
    EventContext& c = ContextOf(ctx);
    if (++c.depth > c.maxDepth) return 0;
    return int(map ? c.sink.OnStartMap() : c.sink.OnStartArray());
}
int EventClose(void* ctx, bool map) {
    EventContext& c = ContextOf(ctx);
    --c.depth;
    return int(map ? c.sink.OnEndMap() : c.sink.OnEndArray());
}

constexpr yajl_callbacks kEventCallbacks = {
    [](void* c) { return int(SinkOf(c).OnNull()); },
    [](void* c, int b) { return int(SinkOf(c).OnBool(b != 0)); },
    [](void* c, long long i) { return int(SinkOf(c).OnInteger(int64_t(i))); },
    [](void* c, double d) { return int(SinkOf(c).OnDouble(d)); },
    nullptr,
    [](void* c, const unsigned char* s, size_t n) { return int(SinkOf(c).OnString(ViewOf(s, n))); },
    [](void* c) { return EventOpen(c, true); },
    [](void* c, const unsigned char* s, size_t n) { return int(SinkOf(c).OnKey(ViewOf(s, n))); },
    [](void* c) { return EventClose(c, true); },
    [](void* c) { return EventOpen(c, false); },
    [](void* c) { return EventClose(c, false); },
};

constexpr yajl_callbacks kEventTextCallbacks = {
    kEventCallbacks.yajl_null, kEventCallbacks.yajl_boolean, nullptr, nullptr,
    [](void* c, const char* s, size_t n) { return int(SinkOf(c).OnNumber(std::string_view(s, n))); },
    kEventCallbacks.yajl_string, kEventCallbacks.yajl_start_map, kEventCallbacks.yajl_map_key,
    kEventCallbacks.yajl_end_map, kEventCallbacks.yajl_start_array, kEventCallbacks.yajl_end_array,
};

} // namespace

bool JsonParseEvents(const char* text, size_t n, JsonEventSink& sink, bool numbersAsText, std::string* error,
                     int maxDepth) {
    if (!text && n) return false;
    EventContext context{sink, 0, maxDepth};
    yajl_handle h = yajl_alloc(numbersAsText ? &kEventTextCallbacks : &kEventCallbacks, nullptr, &context);
    if (!h) return false;
    yajl_config(h, yajl_allow_comments, 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text ? text : "");
    yajl_status st = yajl_parse(h, bytes, n);
    if (st == yajl_status_ok) st = yajl_complete_parse(h);
    const bool ok = st == yajl_status_ok;
    if (!ok && error) {
        unsigned char* message = yajl_get_error(h, 1, bytes, n);
        error->assign(message ? reinterpret_cast<const char*>(message) : "parse error");
        if (message) yajl_free_error(h, message);
    }
    yajl_free(h);
    return ok;
}

struct JsonEventStream::State {
    EventContext context;
    yajl_handle handle = nullptr;
};

JsonEventStream::JsonEventStream(JsonEventSink& sink, int maxDepth)
    : mState(new State{EventContext{sink, 0, maxDepth}, nullptr}) {
    mState->handle = yajl_alloc(&kEventCallbacks, nullptr, &mState->context);
    if (mState->handle) yajl_config(mState->handle, yajl_allow_comments, 1);
    mFailed = !mState->handle;
}

JsonEventStream::~JsonEventStream() {
    if (mState->handle) yajl_free(mState->handle);
    delete mState;
}

bool JsonEventStream::Feed(const char* bytes, size_t n) {
    if (mFailed) return false;
    if (!n) return true;
    mFailed = yajl_parse(mState->handle, reinterpret_cast<const unsigned char*>(bytes), n) != yajl_status_ok;
    return !mFailed;
}

bool JsonEventStream::Finish() {
    if (mFailed) return false;
    mFailed = yajl_complete_parse(mState->handle) != yajl_status_ok;
    return !mFailed;
}

bool JsonParse(const char* text, size_t n, JsonValue* out, int maxDepth) {
    if (!out || (!text && n)) return false;
    ParseState st;
    st.maxDepth = maxDepth;
    yajl_handle h = yajl_alloc(&kCallbacks, nullptr, &st);
    if (!h) return false;
    yajl_config(h, yajl_dont_validate_strings, 1);
    bool ok = yajl_parse(h, reinterpret_cast<const unsigned char*>(text ? text : ""), n) == yajl_status_ok &&
              yajl_complete_parse(h) == yajl_status_ok && st.haveRoot && st.open.empty();
    yajl_free(h);
    if (ok) *out = std::move(st.root);
    return ok;
}

bool JsonWrite(const JsonValue& value, std::string* out) {
    if (!out) return false;
    yajl_gen g = yajl_gen_alloc(nullptr);
    if (!g) return false;
    bool ok = Emit(g, value, 0);
    if (ok) {
        const unsigned char* buf = nullptr;
        size_t len = 0;
        ok = yajl_gen_get_buf(g, &buf, &len) == yajl_gen_status_ok;
        if (ok) out->assign(reinterpret_cast<const char*>(buf), len);
    }
    yajl_gen_free(g);
    return ok;
}

} // namespace plat
