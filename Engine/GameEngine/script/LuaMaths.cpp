// The maths script functions: vectors and quaternions as script tables {x, y, z[, w]},
// in single precision. Every function reads its arguments (a missing vector is the zero
// vector, a missing quaternion the identity, a missing number 0), empties the stack and
// returns what it pushes. An in-place twin stores its result into the table given first
// by plain assignment of "x", "y" and "z" (its metamethods apply) and returns nothing.
#include <cmath>
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "core/BoundingBox.h"
#include "core/Geometry.h"
#include "core/Polar.h"
#include "core/Quaternion.h"
#include "core/Transform.h"
#include "core/Vector.h"
#include "script/ScriptAgentBox.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptManager.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kRadiansPerDegree = 0.017453292f;

Vector3 ArgVector(lua_State* L, int index) {
    Vector3 v;
    ScriptArgToVector3(L, index, v);
    return v;
}

Quaternion ArgQuaternion(lua_State* L, int index) {
    Quaternion q;
    ScriptArgToQuaternion(L, index, q);
    return q;
}

int Push(lua_State* L, const Vector3& v) {
    lua_settop(L, 0);
    ScriptPushVector3(L, v);
    return 1;
}

int Push(lua_State* L, const Quaternion& q) {
    lua_settop(L, 0);
    ScriptPushQuaternion(L, q);
    return 1;
}

int Push(lua_State* L, float f) {
    lua_settop(L, 0);
    ScriptPushNumber(L, f);
    return 1;
}

int PushBool(lua_State* L, bool b) {
    lua_settop(L, 0);
    lua_pushboolean(L, b);
    return 1;
}

// Assigns v into the table at index 1 (nothing when it is not a table) and returns 0.
int StoreInPlace(lua_State* L, const Vector3& v) {
    lua_settop(L, 1);
    if (!lua_istable(L, 1)) {
        lua_settop(L, 0);
        return 0;
    }
    const ScriptManager::Key keys[] = {ScriptManager::kKeyX, ScriptManager::kKeyY, ScriptManager::kKeyZ};
    const float values[] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i) {
        ScriptManager::PushKey(L, keys[i]);
        lua_pushnumber(L, lua_Number(values[i]));
        lua_settable(L, 1);
    }
    lua_settop(L, 0);
    return 0;
}

// v scaled to length by the safe-length rule.
Vector3 WithLength(const Vector3& v, float length) { return v * (1.0f / SafeLength(v.LengthSquared())) * length; }

Vector3 Clamp(const Vector3& v, float max, float min) {
    const float len = std::sqrt(v.LengthSquared());
    float target;
    if (min > len) target = min;
    else if (len > max) target = max;
    else return v;
    return v * (target / (len * len - 1e-20f >= 0.0f ? len : 1.0f));
}

// atan2(axis . (a x b), a . b) of the safe-normalised vectors, in double.
float SignedAngle(const Vector3& a, const Vector3& b, const Vector3& axis) {
    const Vector3 na = a.Normalized(), nb = b.Normalized();
    return float(std::atan2(double(Dot(axis, Cross(na, nb))), double(Dot(na, nb))));
}

// The vector result of each two-argument (or one-argument) operation, shared by a
// function and its in-place twin.
Vector3 AddOf(lua_State* L) { return ArgVector(L, 1) + ArgVector(L, 2); }
Vector3 SubtractOf(lua_State* L) { return ArgVector(L, 1) - ArgVector(L, 2); }
Vector3 CrossOf(lua_State* L) { return Cross(ArgVector(L, 1), ArgVector(L, 2)); }
Vector3 ScaleOf(lua_State* L) { return ArgVector(L, 1) * ScriptArgToFloat(L, 2); }
Vector3 NegateOf(lua_State* L) { return ArgVector(L, 1) * -1.0f; }
Vector3 NormalizeOf(lua_State* L) {
    const float length = lua_gettop(L) == 1 ? 1.0f : ScriptArgToFloat(L, 2);
    return WithLength(ArgVector(L, 1), length);
}
Vector3 SetLengthOf(lua_State* L) { return WithLength(ArgVector(L, 1), ScriptArgToFloat(L, 2)); }
Vector3 ClampOf(lua_State* L) {
    return Clamp(ArgVector(L, 1), ScriptArgToFloat(L, 2), ScriptArgToFloat(L, 3));
}

template <Vector3 (*Op)(lua_State*)> int luaVectorOp(lua_State* L) {
    lua_checkstack(L, 2);
    return Push(L, Op(L));
}

template <Vector3 (*Op)(lua_State*)> int luaVectorOpInPlace(lua_State* L) {
    lua_checkstack(L, 2);
    return StoreInPlace(L, Op(L));
}

int luaVectorNormalizeInPlace(lua_State* L) {
    lua_checkstack(L, 2);
    return StoreInPlace(L, WithLength(ArgVector(L, 1), 1.0f));
}

// Arguments past the last one a form reads are reported once and left unread; the count
// of those read.
int IgnoreExtraArguments(lua_State* L, int n, int most) {
    if (n <= most) return n;
    ReportScriptArgument(L, most + 1, String::Format("more than %d arguments; the rest are ignored", most));
    return most;
}

int luaVector(lua_State* L) {
    lua_checkstack(L, 2);
    int n = lua_gettop(L);
    n = IgnoreExtraArguments(L, n, 3);
    Vector3 v;
    if (n == 1) v = ArgVector(L, 1);
    else if (n >= 2) v = {ScriptArgToFloat(L, 1), ScriptArgToFloat(L, 2), n == 3 ? ScriptArgToFloat(L, 3) : 0.0f};
    return Push(L, v);
}

int luaVectorSet(lua_State* L) {
    lua_checkstack(L, 2);
    return StoreInPlace(L, {ScriptArgToFloat(L, 2), ScriptArgToFloat(L, 3), ScriptArgToFloat(L, 4)});
}

// Whether the numbers a table holds at 1, 2 and 3 (the array form {x, y, z}) are finite.
bool ArrayPartFinite(lua_State* L, int index) {
    bool finite = true;
    for (int i = 1; i <= 3; ++i) {
        lua_rawgeti(L, index, i);
        if (lua_type(L, -1) == LUA_TNUMBER && !std::isfinite(lua_tonumber(L, -1))) finite = false;
        lua_pop(L, 1);
    }
    return finite;
}

int luaVectorIsFinite(lua_State* L) {
    // A table's numbers would read NaN and infinity as 0: they are tested unconverted, in the
    // named and the array form.
    if (double raw[3]; ScriptArgToRawVector3(L, 1, raw))
        return PushBool(L, std::isfinite(raw[0]) && std::isfinite(raw[1]) && std::isfinite(raw[2]) &&
                               ArrayPartFinite(L, 1));
    const Vector3 v = ArgVector(L, 1);
    return PushBool(L, !std::isnan(v.x) && !std::isnan(v.y) && !std::isnan(v.z));
}

int luaVectorCompare(lua_State* L) {
    return PushBool(L, DistanceSquared(ArgVector(L, 1), ArgVector(L, 2)) < 1e-8f);
}

int luaVectorLength(lua_State* L) { return Push(L, std::sqrt(ArgVector(L, 1).LengthSquared())); }
int luaVectorLengthSq(lua_State* L) { return Push(L, ArgVector(L, 1).LengthSquared()); }
int luaVectorDistance(lua_State* L) { return Push(L, std::sqrt(DistanceSquared(ArgVector(L, 1), ArgVector(L, 2)))); }
int luaVectorDistanceSq(lua_State* L) { return Push(L, DistanceSquared(ArgVector(L, 1), ArgVector(L, 2))); }
int luaVectorDot(lua_State* L) { return Push(L, Dot(ArgVector(L, 1), ArgVector(L, 2))); }

int luaVectorProject(lua_State* L) {
    const Vector3 a = ArgVector(L, 1), b = ArgVector(L, 2);
    return Push(L, b * (Dot(a, b) / Dot(b, b)));
}

int luaVectorGetYawDelta(lua_State* L) { return Push(L, SignedAngle(ArgVector(L, 1), ArgVector(L, 2), Vector3::Up)); }
int luaVectorGetPitchDelta(lua_State* L) {
    return Push(L, SignedAngle(ArgVector(L, 1), ArgVector(L, 2), Vector3::Right));
}
int luaVectorGetRollDelta(lua_State* L) {
    return Push(L, SignedAngle(ArgVector(L, 1), ArgVector(L, 2), Vector3::Forward));
}

int luaQuaternion(lua_State* L) {
    lua_checkstack(L, 2);
    int n = lua_gettop(L);
    n = IgnoreExtraArguments(L, n, 2);
    Quaternion q;
    if (n == 1) {
        q.SetDirection(ArgVector(L, 1).Normalized()); // the identity unless of unit length
    } else if (n == 2) {
        q.SetAxisAngle(ArgVector(L, 1).Normalized(), ScriptArgToFloat(L, 2));
    }
    return Push(L, q);
}

int luaQuaternionGetEuler(lua_State* L) {
    Vector3 e;
    ArgQuaternion(L, 1).GetEuler(e.x, e.y, e.z);
    return Push(L, e);
}

int luaQuaternionGetForward(lua_State* L) {
    return Push(L, QuaternionRotateVector(Vector3::Forward, ArgQuaternion(L, 1)));
}

int luaQuaternionSlerp(lua_State* L) {
    Quaternion out;
    QuaternionSlerpTrig(out, ArgQuaternion(L, 1), ArgQuaternion(L, 2), ScriptArgToFloat(L, 3));
    return Push(L, out);
}

int luaQuaternionComposite(lua_State* L) { return Push(L, ArgQuaternion(L, 1) * ArgQuaternion(L, 2)); }

int luaMathGetEulars(lua_State* L) {
    Polar p;
    p.FromVector3(ArgVector(L, 1).Normalized());
    return Push(L, Vector3{p.mPhi * kDegreesPerRadian, p.mTheta * kDegreesPerRadian, 0.0f});
}

int luaMathRotateAroundAxis(lua_State* L) {
    Quaternion q;
    q.SetAxisAngle(ArgVector(L, 2), ScriptArgToFloat(L, 3) * kRadiansPerDegree);
    return Push(L, QuaternionRotateVector(ArgVector(L, 1), q));
}

int luaMathPointLineDistance(lua_State* L) {
    const Vector3 p = ArgVector(L, 1), a = ArgVector(L, 2), b = ArgVector(L, 3);
    const Vector3 ap = a - p, ab = b - a;
    using Wide = long double;
    const Wide cx = Wide(ap.y) * ab.z - Wide(ap.z) * ab.y;
    const Wide cy = Wide(ap.z) * ab.x - Wide(ap.x) * ab.z;
    const Wide cz = Wide(ap.x) * ab.y - Wide(ap.y) * ab.x;
    const Wide len2 = Wide(ab.x) * ab.x + Wide(ab.y) * ab.y + Wide(ab.z) * ab.z;
    return Push(L, float(std::sqrt((cx * cx + cy * cy + cz * cz) / len2)));
}

int luaMathRayPlaneIntersect(lua_State* L) {
    const Vector3 o = ArgVector(L, 1), d = ArgVector(L, 2), p = ArgVector(L, 3), n = ArgVector(L, 4);
    const float nd = Dot(n, d);
    if (nd == 0.0f) return Push(L, Vector3::Zero);
    return Push(L, o + d * (Dot(n, p - o) / nd));
}

int luaMathDoRayAndPlaneIntersect(lua_State* L) {
    ArgVector(L, 1);
    const Vector3 d = ArgVector(L, 2);
    ArgVector(L, 3);
    return PushBool(L, Dot(ArgVector(L, 4), d) != 0.0f);
}

// The segment o -> o + d against the agent's selection box where the agent is: 0 when o is
// in it, 1 when o + d is, else the parameter of the first face crossed; nil without agent,
// Selectable or crossing. The segment is taken into the agent's frame: a rigid move keeps
// the parameter.
int luaMathRayAgentIntersect(lua_State* L) {
    const Vector3 o = ArgVector(L, 1), d = ArgVector(L, 2);
    BoundingBox box;
    Transform world;
    const bool hasBox = ScriptArgToAgentSelectionBox(L, 3, box, world);
    float s = 0.0f;
    if (hasBox && SegmentBoxFirstCrossing(box.mMin, box.mMax, world.InverseTransformPoint(o),
                                          world.InverseTransformPoint(o + d), s))
        return Push(L, s);
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

constexpr ScriptFunctionEntry kMathFunctions[] = {
    {"Vector", &luaVector},
    {"VectorSet", &luaVectorSet},
    {"VectorIsFinite", &luaVectorIsFinite},
    {"VectorCompare", &luaVectorCompare},
    {"VectorLength", &luaVectorLength},
    {"VectorLengthSq", &luaVectorLengthSq},
    {"VectorDistance", &luaVectorDistance},
    {"VectorDistanceSq", &luaVectorDistanceSq},
    {"VectorDot", &luaVectorDot},
    {"VectorAdd", &luaVectorOp<&AddOf>},
    {"VectorAddInPlace", &luaVectorOpInPlace<&AddOf>},
    {"VectorSubtract", &luaVectorOp<&SubtractOf>},
    {"VectorSubtractInPlace", &luaVectorOpInPlace<&SubtractOf>},
    {"VectorCross", &luaVectorOp<&CrossOf>},
    {"VectorCrossInPlace", &luaVectorOpInPlace<&CrossOf>},
    {"VectorScale", &luaVectorOp<&ScaleOf>},
    {"VectorScaleInPlace", &luaVectorOpInPlace<&ScaleOf>},
    {"VectorNegate", &luaVectorOp<&NegateOf>},
    {"VectorNegateInPlace", &luaVectorOpInPlace<&NegateOf>},
    {"VectorNormalize", &luaVectorOp<&NormalizeOf>},
    {"VectorNormalizeInPlace", &luaVectorNormalizeInPlace},
    {"VectorSetLength", &luaVectorOp<&SetLengthOf>},
    {"VectorSetLengthInPlace", &luaVectorOpInPlace<&SetLengthOf>},
    {"VectorClamp", &luaVectorOp<&ClampOf>},
    {"VectorClampInPlace", &luaVectorOpInPlace<&ClampOf>},
    {"VectorProject", &luaVectorProject},
    {"VectorGetYawDelta", &luaVectorGetYawDelta},
    {"VectorGetPitchDelta", &luaVectorGetPitchDelta},
    {"VectorGetRollDelta", &luaVectorGetRollDelta},
    {"Quaternion", &luaQuaternion},
    {"QuaternionGetEuler", &luaQuaternionGetEuler},
    {"QuaternionGetForward", &luaQuaternionGetForward},
    {"QuaternionSlerp", &luaQuaternionSlerp},
    {"QuaternionComposite", &luaQuaternionComposite},
    {"MathGetEulars", &luaMathGetEulars},
    {"MathRotateAroundAxis", &luaMathRotateAroundAxis},
    {"MathPointLineDistance", &luaMathPointLineDistance},
    {"MathRayPlaneIntersect", &luaMathRayPlaneIntersect},
    {"MathDoRayAndPlaneIntersect", &luaMathDoRayAndPlaneIntersect},
    {"MathRayAgentIntersect", &luaMathRayAgentIntersect},
};

} // namespace

void AddMathScriptFunctions() {
    AddScriptFunctions(kFamilyMaths, kMathFunctions, std::size(kMathFunctions));
}
