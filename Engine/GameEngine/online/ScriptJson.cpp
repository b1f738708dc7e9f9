#include "online/ScriptJson.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "Platform/Json.h"
#include "core/Symbol.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// "%g" of the script's number widened to double; false for a non-finite one.
bool ScriptJsonNumberText(lua_Number number, std::string& out) {
    const double d = double(number);
    if (!std::isfinite(d)) return false;
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%g", d);
    out.assign(buf, size_t(n));
    return true;
}

class ScriptJsonWriter {
public:
    explicit ScriptJsonWriter(lua_State* L) : mL(L) {}

    plat::JsonValue Value(int index, int depth) {
        plat::JsonValue v;
        switch (lua_type(mL, index)) {
        case LUA_TBOOLEAN:
            v.mType = plat::JsonValue::eBool;
            v.mBool = lua_toboolean(mL, index) != 0;
            break;
        case LUA_TNUMBER:
            if (ScriptJsonNumberText(lua_tonumber(mL, index), v.mText)) {
                v.mType = plat::JsonValue::eNumber;
                v.mNumber = double(lua_tonumber(mL, index));
            }
            break;
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(mL, index, &n);
            v.mType = plat::JsonValue::eString;
            v.mText.assign(s, n);
            break;
        }
        case LUA_TTABLE: return Table(index, depth + 1);
        default: break;
        }
        return v;
    }

private:
    plat::JsonValue Table(int index, int depth) {
        plat::JsonValue v;
        if (ScriptIsObjectProxy(mL, index)) {
            Ptr<ScriptObject> object = ScriptArgToObject(mL, index, true);
            if (!object) return v;
            v.mType = plat::JsonValue::eString;
            if (object->GetKind() == ScriptObject::kKindSymbol) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "#symbol:%016" PRIX64, object->GetSymbol().GetCRC());
                v.mText = buf;
            } else {
                v.mText = "#scriptObject:";
                v.mText += char(object->GetKind());
            }
            return v;
        }
        const void* identity = lua_topointer(mL, index);
        if (depth > kScriptJsonMaxDepth || !mVisited.insert(identity).second || !lua_checkstack(mL, 4)) return v;
        const bool sequence = IsSequence(index);
        v.mType = sequence ? plat::JsonValue::eArray : plat::JsonValue::eObject;
        lua_pushnil(mL);
        while (lua_next(mL, index)) {
            const int top = lua_gettop(mL);
            if (sequence) {
                v.Add("", Value(top, depth));
            } else {
                std::string key;
                bool keep = true;
                switch (lua_type(mL, top - 1)) {
                case LUA_TSTRING: {
                    size_t n = 0;
                    const char* s = lua_tolstring(mL, top - 1, &n);
                    key.assign(s, n);
                    break;
                }
                case LUA_TNUMBER: {
                    // %g of a non-finite key ("inf") is still a usable name
                    char buf[32];
                    key.assign(buf, size_t(std::snprintf(buf, sizeof buf, "%g", double(lua_tonumber(mL, top - 1)))));
                    break;
                }
                case LUA_TBOOLEAN: key = lua_toboolean(mL, top - 1) ? "true" : "false"; break;
                default: keep = false; break;
                }
                if (keep) v.Add(key, Value(top, depth));
            }
            lua_pop(mL, 1);
        }
        return v;
    }

    // The k-th key met must be k (within the float's step at 1), as a number or numeric text.
    bool IsSequence(int index) {
        lua_pushnil(mL);
        for (double k = 1; lua_next(mL, index); ++k) {
            lua_pop(mL, 1);
            const int t = lua_type(mL, -1);
            const bool numeric = t == LUA_TNUMBER || (t == LUA_TSTRING && lua_isnumber(mL, -1));
            if (!numeric || !(std::fabs(double(lua_tonumber(mL, -1)) - k) <= 1.1920929e-7)) {
                lua_pop(mL, 1);
                return false;
            }
        }
        return true;
    }

    lua_State* mL;
    std::set<const void*> mVisited;
};

// The value of a run of digits in base (2..36), wrapping in 64 bits; false for any other
// character. Empty text is 0.
bool ScriptJsonDigits(std::string_view text, unsigned base, uint64_t& value) {
    value = 0;
    for (char c : text) {
        unsigned digit = 99;
        if (c >= '0' && c <= '9') digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'z') digit = unsigned(c - 'a') + 10;
        else if (c >= 'A' && c <= 'Z') digit = unsigned(c - 'A') + 10;
        if (digit >= base) return false;
        value = value * base + digit;
    }
    return true;
}

// Builds the script value on the Lua stack as the events arrive.
class ScriptJsonReader : public plat::JsonEventSink {
public:
    enum State : int32_t { eValue = 1, eArray = 2, eObject = 3, eRoot = 4 };
    explicit ScriptJsonReader(lua_State* L) : mL(L), mStates{eRoot, eValue} {}

    bool OnNull() override {
        if (!BeforeValue()) return false;
        lua_pushnil(mL);
        return AfterValue();
    }
    bool OnBool(bool b) override {
        if (!BeforeValue()) return false;
        lua_pushboolean(mL, b);
        return AfterValue();
    }
    bool OnNumber(std::string_view text) override {
        if (!BeforeValue()) return false;
        lua_pushnumber(mL, lua_Number(std::strtod(std::string(text).c_str(), nullptr)));
        return AfterValue();
    }
    bool OnString(std::string_view text) override {
        if (!BeforeValue()) return false;
        text = text.substr(0, text.find('\0'));
        constexpr std::string_view kMarker = "#symbol:";
        uint64_t value = 0;
        const int top = lua_gettop(mL);
        if (text.substr(0, kMarker.size()) == kMarker && ScriptJsonDigits(text.substr(kMarker.size()), 16, value))
            ScriptPushSymbol(mL, Symbol(value));
        if (lua_gettop(mL) != top + 1) { // no proxies on this state: the text stays
            lua_settop(mL, top);
            lua_pushlstring(mL, text.data(), text.size());
        }
        return AfterValue();
    }
    bool OnStartMap() override { return Open(eObject); }
    bool OnStartArray() override { return Open(eArray); }
    bool OnKey(std::string_view text) override {
        if (!lua_checkstack(mL, 4)) return Fail("the script stack is full");
        text = text.substr(0, text.find('\0'));
        uint64_t value = 0;
        if (ScriptJsonDigits(text, 10, value))
            lua_pushnumber(mL, lua_Number(int32_t(uint32_t(value))));
        else
            lua_pushlstring(mL, text.data(), text.size());
        mStates.push_back(eValue);
        return true;
    }
    bool OnEndMap() override { return Close(); }
    bool OnEndArray() override { return Close(); }

    String mError;

private:
    bool Fail(const char* why) {
        mError = why;
        return false;
    }
    // In an array the next index goes on the stack as the value's key.
    bool BeforeValue() {
        if (!lua_checkstack(mL, 4)) return Fail("the script stack is full");
        if (mStates.back() == eArray) {
            lua_pushnumber(mL, lua_Number(lua_objlen(mL, -1) + 1));
            mStates.push_back(eValue);
        }
        return true;
    }
    // The value's state goes; inside a table the pair below it is stored (nil stores nothing).
    bool AfterValue() {
        mStates.pop_back();
        if (mStates.back() == eArray || mStates.back() == eObject) {
            if (lua_isnil(mL, -1) || lua_isnil(mL, -2)) lua_pop(mL, 2);
            else lua_rawset(mL, -3);
        }
        return true;
    }
    bool Open(State state) {
        if (!BeforeValue()) return false;
        if (++mDepth > kScriptJsonMaxDepth) return Fail("nested too deeply");
        lua_newtable(mL);
        mStates.push_back(state);
        return true;
    }
    bool Close() {
        --mDepth;
        mStates.pop_back();
        return AfterValue();
    }

    lua_State* mL;
    std::vector<int32_t> mStates;
    int mDepth = 0;
};

} // namespace

String ScriptJsonWrite(lua_State* L, int index) {
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    ScriptJsonWriter writer(L);
    plat::JsonValue value = writer.Value(index, 0);
    std::string out;
    if (!plat::JsonWrite(value, &out)) out = "null"; // not reached: every value above is writable
    return String(std::move(out));
}

bool ScriptJsonRead(lua_State* L, const char* text, size_t n, String* error) {
    const int top = lua_gettop(L);
    ScriptJsonReader reader(L);
    std::string message;
    const bool ok = plat::JsonParseEvents(text, n, reader, true, &message) && lua_gettop(L) == top + 1;
    if (!ok) {
        lua_settop(L, top);
        if (error) *error = !reader.mError.empty() ? reader.mError : String(std::move(message));
    }
    return ok;
}

int luaHttpToJson(lua_State* L) {
    const String text = lua_gettop(L) >= 1 ? ScriptJsonWrite(L, 1) : String("null");
    lua_settop(L, 0);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int luaHttpParseJson(lua_State* L) {
    String text;
    if (lua_gettop(L) >= 1 && lua_isstring(L, 1)) {
        size_t n = 0;
        const char* s = lua_tolstring(L, 1, &n);
        text.assign(s, n);
    }
    lua_settop(L, 0);
    String error = "empty text";
    if (!text.empty() && ScriptJsonRead(L, text.data(), text.size(), &error)) return 1;
    ReportScriptError("HttpParseJson: " + error);
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}
