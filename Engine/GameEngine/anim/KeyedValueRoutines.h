#pragma once
// The per-type routines of keyed animated values (keyframed and compressed tracks).
// KeyedValueTraits<T> gives, for every animatable T:
//   Linear(a, b, u)             the straight blend of two keys;
//   Reflect(a, b)               the phantom point beyond a (when a key's tangent names no
//                               real neighbour);
//   Cubic(p0, p1, p2, p3, u)    the four-point cubic between p1 and p2 (u clamped to [0, 1]);
//   Empty(), AdditiveEmpty()    what a track without keys produces in the value slot and
//                               in the additive slot;
//   SampleDefault()             the value of a new key;
//   Scale(v, c)                 an additive result weighted by the contribution c (types
//                               whose additive result is not scaled leave v as it is).
// Numbers and vectors blend arithmetically (uniform Catmull-Rom cubic), rotations
// spherically (the cubic is a spline of normalised blends), and the types without
// arithmetic follow fixed rules: texts, AnimOrChore and ScriptEnum take the nearer key,
// handles the later one, a phoneme key the earlier one (its cubic is the default key).
// Vertex-sample buffers blend into a private copy, so a key's own buffer never changes.
// Values are assigned with T's own assignment (handles take a reference).
#include <cstdint>
#include <type_traits>

#include "anim/AnimOrChore.h"
#include "anim/PhonemeKey.h"
#include "core/Color.h"
#include "core/ComputedValueDerived.h"
#include "core/Polar.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Transform.h"
#include "core/Vector.h"
#include "meta/ValueOperations.h"
#include "resource/Handle.h"
#include "renderdevice/K3VertexBufferSample.h"
#include "script/ScriptEnum.h"

namespace KeyedRoutines {

// u clamped for a cubic: u <= 0 (also -0) gives 0, above 1 or NaN gives 1.
inline float ClampCubicU(float u) {
    if (u <= 0.0f) return 0.0f;
    if (!(u <= 1.0f)) return 1.0f;
    return u;
}

// The uniform Catmull-Rom cubic of four numbers at u (clamped), in single precision.
float CatmullRom(float p0, float p1, float p2, float p3, float u);
// The same from integer points: each coefficient truncated toward zero to an integer,
// the cubic evaluated from those, the result truncated.
int32_t CatmullRomInt(int32_t p0, int32_t p1, int32_t p2, int32_t p3, float u);
// The same from 0/1 points: each coefficient reduced to 1 when not 0; true when the
// result is not 0.
bool CatmullRomBool(bool p0, bool p1, bool p2, bool p3, float u);
// 2a - b as b - trunc((a - b) * -2.0).
int32_t ReflectInt(int32_t a, int32_t b);
// The quaternion spline through four rotations, normalised once more (the identity when
// the result has no length).
Quaternion CubicQuaternion(const Quaternion& p0, const Quaternion& p1, const Quaternion& p2, const Quaternion& p3,
                           float u);

constexpr float kUnscaled = 0.99999f;

} // namespace KeyedRoutines

template <class T> struct KeyedValueTraits;

// Types whose routines apply the float rules to each of their float fields.
template <class T, auto... Fields> struct KeyedFieldwise {
    static T Linear(const T& a, const T& b, float u) {
        T r = a;
        ((r.*Fields = a.*Fields + (b.*Fields - a.*Fields) * u), ...);
        return r;
    }
    static T Reflect(const T& a, const T& b) {
        T r = a;
        ((r.*Fields = (a.*Fields - b.*Fields) * 2.0f + b.*Fields), ...);
        return r;
    }
    static T Cubic(const T& p0, const T& p1, const T& p2, const T& p3, float u) {
        T r = p1;
        ((r.*Fields = KeyedRoutines::CatmullRom(p0.*Fields, p1.*Fields, p2.*Fields, p3.*Fields, u)), ...);
        return r;
    }
};

// Types without arithmetic that take the nearer key (texts, AnimOrChore, ScriptEnum).
template <class T> struct KeyedNearest {
    static const T& Linear(const T& a, const T& b, float u) { return u >= 0.5f ? b : a; }
    static const T& Reflect(const T& a, const T&) { return a; }
    static const T& Cubic(const T&, const T& p1, const T& p2, const T&, float u) { return u < 0.5f ? p1 : p2; }
    static T Empty() { return T(); }
    static T AdditiveEmpty() { return T(); }
    static T SampleDefault() { return T(); }
    static const T& Scale(const T& v, float) { return v; }
};

template <> struct KeyedValueTraits<float> {
    static float Linear(float a, float b, float u) { return a + (b - a) * u; }
    static float Reflect(float a, float b) { return (a - b) * 2.0f + b; }
    static float Cubic(float p0, float p1, float p2, float p3, float u) {
        return KeyedRoutines::CatmullRom(p0, p1, p2, p3, u);
    }
    static float Empty() { return 0.0f; }
    static float AdditiveEmpty() { return 0.0f; }
    static float SampleDefault() { return 0.0f; }
    static float Scale(float v, float c) { return c < KeyedRoutines::kUnscaled ? v * c : v; }
};

template <> struct KeyedValueTraits<int32_t> {
    // a + trunc(u * (b - a)): the difference as an integer, the product in single precision.
    static int32_t Linear(int32_t a, int32_t b, float u) { return Meta::InterpolateInt32(a, b, u); }
    static int32_t Reflect(int32_t a, int32_t b) { return KeyedRoutines::ReflectInt(a, b); }
    static int32_t Cubic(int32_t p0, int32_t p1, int32_t p2, int32_t p3, float u) {
        return KeyedRoutines::CatmullRomInt(p0, p1, p2, p3, u);
    }
    static int32_t Empty() { return 0; }
    static int32_t AdditiveEmpty() { return 0; }
    static int32_t SampleDefault() { return 0; }
    static int32_t Scale(int32_t v, float) { return v; }
};

template <> struct KeyedValueTraits<bool> {
    static bool Linear(bool a, bool b, float u) { return u >= 0.5f ? b : a; }
    static bool Reflect(bool a, bool) { return a; }
    static bool Cubic(bool p0, bool p1, bool p2, bool p3, float u) {
        return KeyedRoutines::CatmullRomBool(p0, p1, p2, p3, u);
    }
    static bool Empty() { return false; }
    static bool AdditiveEmpty() { return false; }
    static bool SampleDefault() { return false; }
    static bool Scale(bool v, float) { return v; }
};

template <> struct KeyedValueTraits<Color> : KeyedFieldwise<Color, &Color::r, &Color::g, &Color::b, &Color::a> {
    static Color Empty() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static Color AdditiveEmpty() { return Empty(); }
    static Color SampleDefault() { return Color(); } // (0, 0, 0, 1)
    static Color Scale(const Color& v, float) { return v; }
};

template <> struct KeyedValueTraits<Vector3> : KeyedFieldwise<Vector3, &Vector3::x, &Vector3::y, &Vector3::z> {
    static Vector3 Empty() { return {}; }
    static Vector3 AdditiveEmpty() { return {}; }
    static Vector3 SampleDefault() { return {}; }
    static Vector3 Scale(const Vector3& v, float c) { return c < KeyedRoutines::kUnscaled ? v * c : v; }
};

template <> struct KeyedValueTraits<Polar> : KeyedFieldwise<Polar, &Polar::mR, &Polar::mTheta, &Polar::mPhi> {
    static Polar Empty() { return {0.0f, 0.0f, 0.0f}; }
    static Polar AdditiveEmpty() { return Empty(); }
    static Polar SampleDefault() { return {1.0f, 0.0f, 0.0f}; }
    static Polar Scale(const Polar& v, float) { return v; }
};

template <> struct KeyedValueTraits<Quaternion> {
    static Quaternion Linear(const Quaternion& a, const Quaternion& b, float u) {
        Quaternion r;
        a.Slerp(b, u, r);
        return r;
    }
    static Quaternion Reflect(const Quaternion& a, const Quaternion& b) {
        Quaternion r;
        b.Slerp(a, 2.0f, r);
        return r;
    }
    static Quaternion Cubic(const Quaternion& p0, const Quaternion& p1, const Quaternion& p2, const Quaternion& p3,
                            float u) {
        return KeyedRoutines::CubicQuaternion(p0, p1, p2, p3, u);
    }
    static Quaternion Empty() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static Quaternion AdditiveEmpty() { return Quaternion::Identity; }
    static Quaternion SampleDefault() { return Quaternion::Identity; }
    static Quaternion Scale(const Quaternion& v, float c) {
        if (!(c < KeyedRoutines::kUnscaled)) return v;
        Quaternion r;
        return QuaternionSlerpTrig(r, Quaternion::Identity, v, c);
    }
};

template <> struct KeyedValueTraits<Transform> {
    using Q = KeyedValueTraits<Quaternion>;
    using V = KeyedValueTraits<Vector3>;
    static Transform Linear(const Transform& a, const Transform& b, float u) {
        return {Q::Linear(a.mRot, b.mRot, u), V::Linear(a.mTrans, b.mTrans, u)};
    }
    static Transform Reflect(const Transform& a, const Transform& b) {
        return {Q::Reflect(a.mRot, b.mRot), V::Reflect(a.mTrans, b.mTrans)};
    }
    static Transform Cubic(const Transform& p0, const Transform& p1, const Transform& p2, const Transform& p3,
                           float u) {
        return {Q::Cubic(p0.mRot, p1.mRot, p2.mRot, p3.mRot, u),
                V::Cubic(p0.mTrans, p1.mTrans, p2.mTrans, p3.mTrans, u)};
    }
    static Transform Empty() { return {Q::Empty(), {}}; }
    static Transform AdditiveEmpty() { return {Quaternion::Identity, {}}; }
    static Transform SampleDefault() { return {}; }
    static Transform Scale(const Transform& v, float c) { return {Q::Scale(v.mRot, c), V::Scale(v.mTrans, c)}; }
};

template <> struct KeyedValueTraits<PhonemeKey> {
    static const PhonemeKey& Linear(const PhonemeKey& a, const PhonemeKey&, float) { return a; }
    static const PhonemeKey& Reflect(const PhonemeKey&, const PhonemeKey& b) { return b; }
    static const PhonemeKey& Cubic(const PhonemeKey&, const PhonemeKey&, const PhonemeKey&, const PhonemeKey&,
                                   float) {
        return PhonemeKey::Default();
    }
    static PhonemeKey Empty() { return PhonemeKey::Default(); }
    static PhonemeKey AdditiveEmpty() { return PhonemeKey::Default(); }
    static PhonemeKey SampleDefault() { return PhonemeKey::Default(); }
    static const PhonemeKey& Scale(const PhonemeKey& v, float) { return v; }
};

template <> struct KeyedValueTraits<String> : KeyedNearest<String> {};
template <> struct KeyedValueTraits<ScriptEnum> : KeyedNearest<ScriptEnum> {};
template <> struct KeyedValueTraits<AnimOrChore> : KeyedNearest<AnimOrChore> {};

// Handles take the later key whatever u; the cubic takes the last point.
template <class X> struct KeyedValueTraits<Handle<X>> {
    using H = Handle<X>;
    static const H& Linear(const H&, const H& b, float) { return b; }
    static const H& Reflect(const H& a, const H&) { return a; }
    static const H& Cubic(const H&, const H&, const H&, const H& p3, float) { return p3; }
    static H Empty() { return H(); }
    static H AdditiveEmpty() { return H(); }
    static H SampleDefault() { return H(); }
    static const H& Scale(const H& v, float) { return v; }
};

// Vertex-sample buffers (positions, normals): the blend starts from a's buffer made private
// (a copy when shared, an empty one when a has none) and moves it toward b's by u; past
// 0.999999 with no buffer in a it simply refers to b's. The cubic is a private copy of
// p0's buffer, normalised for normals.
template <class Kind> struct KeyedValueTraits<K3VertexBufferSample<Kind, K3HeapAllocator>> {
    using V = K3VertexBufferSample<Kind, K3HeapAllocator>;
    static constexpr bool kNormals = std::is_same_v<Kind, K3NormalSampleData>;
    static V Linear(const V& a, const V& b, float u) {
        V r;
        r.mpData = a.mpData;
        if (u > 0.999999f && !a.mpData) {
            r.mpData = b.mpData;
            return r;
        }
        K3VertexSampleDataBase* own = K3VertexSampleDataPtr_MakeUnique(r.mpData);
        // A missing b is an empty buffer, toward which nothing moves.
        if (own && b.mpData) {
            if constexpr (kNormals) own->LerpB(*b.mpData, u, 0);
            else own->Lerp(*b.mpData, u, 0);
        }
        return r;
    }
    static V Reflect(const V& a, const V& b) { return Linear(b, a, 2.0f); }
    static V Cubic(const V& p0, const V&, const V&, const V&, float) {
        V r;
        r.mpData = p0.mpData;
        K3VertexSampleDataBase* own = K3VertexSampleDataPtr_MakeUnique(r.mpData);
        if constexpr (kNormals) {
            if (own) own->NormalizeAll();
        }
        return r;
    }
    static V Empty() { return V(); }
    static V AdditiveEmpty() { return V(); }
    static V SampleDefault() { return V(); }
    static const V& Scale(const V& v, float) { return v; }
};

// Writes v into an evaluation record: the additive slot (scaled by c where T scales)
// with contribution 0, or the value slot with contribution c.
template <class T> void KeyedWriteResult(ComputedValue<T>& r, const T& v, float c, bool additive) {
    if (additive) {
        r.mAdditiveValue = KeyedValueTraits<T>::Scale(v, c);
        r.mContribution = 0.0f;
    } else {
        r.mValue = v;
        r.mContribution = c;
    }
}
inline void KeyedWriteResult(ComputedValue<Transform>& r, const Transform& v, float c, bool additive) {
    if (additive) {
        r.mAdditiveValue = KeyedValueTraits<Transform>::Scale(v, c);
        c = 0.0f;
    } else {
        r.mValue = v;
    }
    r.mRotationContribution = c;
    r.mTranslationContribution = c;
}

// What a track without keys writes: the empty value, unscaled, contribution 0.
template <class T> void KeyedWriteEmpty(ComputedValue<T>& r, bool additive) {
    if (additive) r.mAdditiveValue = KeyedValueTraits<T>::AdditiveEmpty();
    else r.mValue = KeyedValueTraits<T>::Empty();
    r.mContribution = 0.0f;
}
inline void KeyedWriteEmpty(ComputedValue<Transform>& r, bool additive) {
    if (additive) r.mAdditiveValue = KeyedValueTraits<Transform>::AdditiveEmpty();
    else r.mValue = KeyedValueTraits<Transform>::Empty();
    r.mRotationContribution = 0.0f;
    r.mTranslationContribution = 0.0f;
}
