// Script files compiled as the loader compiles them (nothing runs): any text gives a
// function or an error message, a precompiled chunk never reaches the interpreter, and
// what compiles compiles again to the same answer.
#include <fstream>
#include <iterator>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "fuzz/FuzzHarness.h"
#include "script/ScriptLoader.h"

namespace {

// A chunk that starts with Lua's precompiled mark, once the file header is skipped.
bool IsPrecompiled(const uint8_t* data, size_t size) {
    size_t at = 0;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) at = 3;
    if (at < size && data[at] == '#') {
        while (at < size && data[at] != '\n') ++at;
    }
    return at < size && data[at] == 0x1B;
}

int Compile(lua_State* L, const uint8_t* data, size_t size) {
    return ScriptCompileFileText(L, reinterpret_cast<const char*>(data), uint32_t(size), "fuzz.lua");
}

} // namespace

GE_FUZZ_HARNESS(ScriptLoad, 1 << 20, 256) {
    if (size > (1u << 20)) return;
    lua_State* L = luaL_newstate();
    if (!L) return;
    const int status = Compile(L, data, size);
    FUZZ_CHECK(status == 0 || status == LUA_ERRSYNTAX || status == LUA_ERRMEM);
    FUZZ_CHECK(lua_gettop(L) == 1);
    FUZZ_CHECK(status == 0 ? lua_isfunction(L, 1) : lua_isstring(L, 1));
    if (IsPrecompiled(data, size)) FUZZ_CHECK(status != 0);
    if (status != LUA_ERRMEM) FUZZ_CHECK(Compile(L, data, size) == status);
    lua_close(L);
}

GE_FUZZ_SEEDS(ScriptLoad) {
    fuzz::Seeds seeds;
    for (const char* name : {"data/_boot.lua", "data/_project.lua", "data/_resourcedescriptions_sample.lua"}) {
        std::ifstream in(std::string(GE_SOURCE_DIR) + "/" + name, std::ios::binary);
        if (in) seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    seeds.push_back(fuzz::Bytes(""));
    seeds.push_back(fuzz::Bytes("\xEF\xBB\xBF#!/usr/bin/lua\nreturn 1\n"));
    seeds.push_back(fuzz::Bytes("#!\n\x1bLua\x51"));
    seeds.push_back(fuzz::Bytes("local t = {[[long\nstring]], 'a\\065', 0x1F, 1e308, ...}\nreturn #t"));
    seeds.push_back(fuzz::Bytes("x = " + std::string(300, '(') + "1" + std::string(300, ')')));
    seeds.push_back(fuzz::Bytes("function f() local a " + std::string(250, ',') + " end"));
    seeds.push_back(fuzz::Bytes("--[==[ unterminated"));
    return seeds;
}
