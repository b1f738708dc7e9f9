#include "meta/ValueTypes.h"

#include <initializer_list>

#include "meta/MetaStreamInterface.h"

namespace {

template <class T> int ToString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return ValueToString(*static_cast<const T*>(obj), *static_cast<String*>(arg)) ? eMetaOp_Succeed : eMetaOp_Fail;
}

template <class T> int FromString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return ValueFromString(static_cast<const String*>(arg)->c_str(), *static_cast<T*>(obj)) ? eMetaOp_Succeed
                                                                                             : eMetaOp_Fail;
}

template <class T> int Equivalence(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* a = static_cast<MetaEquivalenceArgs*>(arg);
    if (!a) return eMetaOp_Fail;
    a->mbEqual = obj && a->mpOther && ValueEquivalent(*static_cast<const T*>(obj), *static_cast<const T*>(a->mpOther));
    return obj && a->mpOther ? eMetaOp_Succeed : eMetaOp_Fail;
}

// The float components in order, bare.
bool SerializeFloats(MetaStreamInterface* s, std::initializer_list<float*> components) {
    bool ok = true;
    for (float* f : components) ok &= s->SerializeFloat(f);
    return ok;
}

int Vector3Serialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* s = static_cast<MetaStreamInterface*>(arg);
    auto* v = static_cast<Vector3*>(obj);
    if (!v || !s) return eMetaOp_Fail;
    return SerializeFloats(s, {&v->x, &v->y, &v->z}) ? eMetaOp_Succeed : eMetaOp_Fail;
}

int QuaternionSerialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* s = static_cast<MetaStreamInterface*>(arg);
    auto* q = static_cast<Quaternion*>(obj);
    if (!q || !s) return eMetaOp_Fail;
    return SerializeFloats(s, {&q->x, &q->y, &q->z, &q->w}) ? eMetaOp_Succeed : eMetaOp_Fail;
}

template <class T> void InstallText(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_ToString, &ToString<T>);
    d.InstallOperation(MetaOperation_FromString, &FromString<T>);
}

template <class T> void InstallTextAndEquivalence(MetaClassDescription& d) {
    InstallText<T>(d);
    d.InstallOperation(MetaOperation_Equivalence, &Equivalence<T>);
}

} // namespace

void MetaClassTraits<Vector2>::Build(MetaClassDescription& d) {
    GE_META_MEMBER(d, Vector2, x, 0);
    GE_META_MEMBER(d, Vector2, y, 0);
    InstallTextAndEquivalence<Vector2>(d);
}

void MetaClassTraits<Vector3>::Build(MetaClassDescription& d) {
    GE_META_MEMBER(d, Vector3, x, 0);
    GE_META_MEMBER(d, Vector3, y, 0);
    GE_META_MEMBER(d, Vector3, z, 0);
    d.InstallOperation(MetaOperation_Serialize, &Vector3Serialize);
    d.mMinStoredSize = 12;
    InstallTextAndEquivalence<Vector3>(d);
}

void MetaClassTraits<Quaternion>::Build(MetaClassDescription& d) {
    GE_META_MEMBER(d, Quaternion, x, 0);
    GE_META_MEMBER(d, Quaternion, y, 0);
    GE_META_MEMBER(d, Quaternion, z, 0);
    GE_META_MEMBER(d, Quaternion, w, 0);
    d.InstallOperation(MetaOperation_Serialize, &QuaternionSerialize);
    d.mMinStoredSize = 16;
    InstallTextAndEquivalence<Quaternion>(d);
}

void MetaClassTraits<Color>::Build(MetaClassDescription& d) {
    GE_META_MEMBER(d, Color, r, 0);
    GE_META_MEMBER(d, Color, g, 0);
    GE_META_MEMBER(d, Color, b, 0);
    GE_META_MEMBER(d, Color, a, 0);
    InstallTextAndEquivalence<Color>(d);
}

void MetaClassTraits<TRange<float>>::Build(MetaClassDescription& d) {
    GE_META_MEMBER(d, TRange<float>, min, 0);
    GE_META_MEMBER(d, TRange<float>, max, 0);
}

// The stored long: 32-bit; stored left, right, top, bottom.
void MetaClassTraits<Rect>::Build(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, Rect, left, MetaLong, 0);
    GE_META_MEMBER_AS(d, Rect, right, MetaLong, 0);
    GE_META_MEMBER_AS(d, Rect, top, MetaLong, 0);
    GE_META_MEMBER_AS(d, Rect, bottom, MetaLong, 0);
}

void MetaClassTraits<BoundingBox>::Build(MetaClassDescription& d) {
    GE_META_MEMBER(d, BoundingBox, mMin, 0);
    GE_META_MEMBER(d, BoundingBox, mMax, 0);
}

void MetaClassTraits<Transform>::Build(MetaClassDescription& d) {
    GE_META_MEMBER(d, Transform, mRot, 0);
    GE_META_MEMBER(d, Transform, mTrans, 0);
    InstallText<Transform>(d);
}

void MetaClassTraits<Sphere>::Build(MetaClassDescription& d) {
    GE_META_MEMBER(d, Sphere, mCenter, 0);
    GE_META_MEMBER(d, Sphere, mRadius, 0);
}

void MetaClassTraits<Polar>::Build(MetaClassDescription& d) {
    GE_META_MEMBER(d, Polar, mR, 0);
    GE_META_MEMBER(d, Polar, mTheta, 0);
    GE_META_MEMBER(d, Polar, mPhi, 0);
    InstallTextAndEquivalence<Polar>(d);
}

void RegisterValueTypeMetaClasses() {
    GetMetaClassDescription<Vector2>();
    GetMetaClassDescription<Vector3>();
    GetMetaClassDescription<Quaternion>();
    GetMetaClassDescription<Color>();
    GetMetaClassDescription<TRange<float>>();
    GetMetaClassDescription<Rect>();
    GetMetaClassDescription<BoundingBox>();
    GetMetaClassDescription<Transform>();
    GetMetaClassDescription<Sphere>();
    GetMetaClassDescription<Polar>();
}
