// Any text through the script JSON reader on a bare script state and through the JSON event
// parser: no crash, bounded nesting, and what reads writes back as text that reads as
// valid JSON again.
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "fuzz/FuzzHarness.h"
#include "online/JsonEvent.h"
#include "online/ScriptJson.h"

namespace {

// Counts events and tracks the nesting they describe.
class ScriptJsonFuzzEvents : public JsonEvent::Handler {
public:
    void OnEvent(const JsonEvent::Event& event) override {
        ++count;
        if (event.mKind == JsonEvent::eMapStart || event.mKind == JsonEvent::eArrayStart) ++depth;
        if (event.mKind == JsonEvent::eMapEnd || event.mKind == JsonEvent::eArrayEnd) --depth;
        FUZZ_CHECK(depth >= 0);
        FUZZ_CHECK(event.Equals(event) || event.mKind == JsonEvent::eDouble);
    }
    size_t count = 0;
    int depth = 0;
};

} // namespace

GE_FUZZ_HARNESS(ScriptJson, 4 << 20, 512) {
    if (size > (2u << 20)) return;
    const char* text = reinterpret_cast<const char*>(data);

    ScriptJsonFuzzEvents events;
    if (JsonEvent::Parse(text, size, events)) FUZZ_CHECK(events.depth == 0 && events.count > 0);

    lua_State* L = luaL_newstate();
    if (!L) return;
    lua_pushcfunction(L, luaHttpParseJson);
    lua_pushlstring(L, text, size);
    lua_call(L, 1, LUA_MULTRET);
    FUZZ_CHECK(lua_gettop(L) == 1);
    if (lua_isnil(L, 1)) {
        // a nil document parses too; anything else refused stays refused
        String error;
        if (ScriptJsonRead(L, text, size, &error)) FUZZ_CHECK(lua_isnil(L, -1));
        else FUZZ_CHECK(!error.empty() && lua_gettop(L) == 1);
    } else {
        const String once = ScriptJsonWrite(L, 1);
        String error;
        FUZZ_CHECK(ScriptJsonRead(L, once.data(), once.size(), &error));
    }
    lua_close(L);
}

GE_FUZZ_SEEDS(ScriptJson) {
    fuzz::Seeds seeds;
    for (const char* text :
         {"{\"a\":[1,2.5,true,null,\"x\"]}", "[1,null,2]", "{\"1\":\"a\",\"2\":\"b\"}", "{\"\":5}",
          "[1, /* comment */ 2] // end", "[1,2", "", "\"#symbol:000000000000001F\"", "\"#symbol:XYZ\"",
          "\"#symbol:\"", "\"a\\u0000b\"", "[2147483648]", "{\"4294967297\":1e999}", "[\"\xff\"]"})
        seeds.push_back(fuzz::Bytes(text));
    seeds.push_back(fuzz::Bytes(std::string(200, '[') + std::string(200, ']')));
    seeds.push_back(fuzz::Bytes(std::string(127, '[') + std::string(127, ']')));
    seeds.push_back(fuzz::Bytes(std::string(1 << 20, '[')));
    return seeds;
}
