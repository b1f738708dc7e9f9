// Profiling timers and pseudo-random numbers for scripts. The random numbers follow the
// shared generator's draws in single precision step by step, because scripts rely on
// repeatable sequences after RandomSeed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "Platform/CalendarTime.h"
#include "core/CycleCount.h"
#include "core/SharedRandom.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"

namespace {

// One mark for the whole program, set when it starts; nested measurements share it.
uint64_t gPerfTimerMark = GetCycleCount();

// The float nearest 1/32767 (bit pattern 0x38000100).
constexpr float kDrawScale = 1.0f / 32767.0f;
static_assert(kDrawScale == 0x1.0002p-15f, "bit pattern 0x38000100");

float SecondsSinceMark(uint64_t now) {
    // Unsigned: a mark ahead of the counter gives a huge time, never a negative one.
    return float(GetSecondsPerCycle() * static_cast<long double>(now - gPerfTimerMark));
}

int luaPerfReset(lua_State* L) {
    lua_settop(L, 0);
    gPerfTimerMark = GetCycleCount();
    return 0;
}

int luaPerfElapsed(lua_State* L) {
    lua_settop(L, 0);
    ScriptPushNumber(L, SecondsSinceMark(GetCycleCount()));
    return 1;
}

int luaPerfElapsedAndReset(lua_State* L) {
    lua_settop(L, 0);
    const uint64_t now = GetCycleCount();
    ScriptPushNumber(L, SecondsSinceMark(now));
    gPerfTimerMark = now;
    return 1;
}

// The seed's number truncated toward zero, its low 32 bits: read as the script's double (a
// float would lose them above 2^24), reduced exactly with fmod; NaN and infinities give 0.
uint32_t RandomSeedLow32(double number) {
    if (!std::isfinite(number)) return 0;
    double low = std::fmod(std::trunc(number), 4294967296.0);
    if (low < 0) low += 4294967296.0;
    return uint32_t(low);
}

// A bound truncated toward zero and held inside the 32-bit range; NaN reads 0.
int32_t RandomBound(double number) { return ScriptNumberToIntClamped(number); }

int luaRandomSeed(lua_State* L) {
    const double seed = lua_tonumber(L, 1);
    lua_settop(L, 0);
    uint32_t n = RandomSeedLow32(seed);
    if (n == 0) n = uint32_t(plat::CurrentTimeSeconds());
    SharedRandom::Seed(n);
    return 0;
}

int luaRandomInt(lua_State* L) {
    int32_t lo = RandomBound(lua_tonumber(L, 1));
    int32_t hi = RandomBound(lua_tonumber(L, 2));
    lua_settop(L, 0);
    if (lo > hi) {
        const int32_t t = lo;
        lo = hi;
        hi = t;
    }
    const float f = float(SharedRandom::Draw()) * kDrawScale;
    float span = float(hi) + 1.0f;
    span -= float(lo);
    const float x = f * span + float(lo);
    // Truncated toward zero (values between lo and lo + 1 below zero read lo + 1); the
    // top draw reaches hi + 1 and is held at hi. Near the ends of the 32-bit range the float
    // steps round past either bound, so the answer is held inside both.
    const int64_t result = std::clamp(int64_t(x), int64_t(lo), int64_t(hi));
    // Exact: a float would round whole numbers past 2^24 out of the range.
    lua_pushnumber(L, lua_Number(result));
    return 1;
}

int luaRandomFloat(lua_State* L) {
    const float a = ScriptArgToFloat(L, 1);
    const float b = ScriptArgToFloat(L, 2);
    lua_settop(L, 0);
    const float f = float(SharedRandom::Draw()) * kDrawScale;
    const float span = b - a;
    ScriptPushNumber(L, span * f + a);
    return 1;
}

constexpr ScriptFunctionEntry kPerfRandomFunctions[] = {
    {"PerfReset", &luaPerfReset},
    {"PerfElapsed", &luaPerfElapsed},
    {"PerfElapsedAndReset", &luaPerfElapsedAndReset},
    {"RandomSeed", &luaRandomSeed},
    {"RandomInt", &luaRandomInt},
    {"RandomFloat", &luaRandomFloat},
};

} // namespace

void AddPerfRandomScriptFunctions() {
    AddScriptFunctions(kFamilyEngine, kPerfRandomFunctions, std::size(kPerfRandomFunctions));
}
