#include "meta/ValueOperations.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <set>
#include <type_traits>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "meta/ValueTypes.h"

namespace {

// ---- arithmetic and comparison

template <class V> int Arithmetic(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* a = static_cast<MetaArithmeticArgs*>(arg);
    if (!obj || !a || !a->mpOther || !a->mpResult) return eMetaOp_Fail;
    const V x = *static_cast<const V*>(obj), y = *static_cast<const V*>(a->mpOther);
    V r;
    if constexpr (std::is_integral_v<V>) {
        // Unsigned arithmetic wraps at the type's width, where signed overflow is undefined.
        using U = std::make_unsigned_t<V>;
        if (a->mMode == 0) r = static_cast<V>(static_cast<U>(static_cast<U>(x) + static_cast<U>(y)));
        else if (a->mMode == 1) r = static_cast<V>(static_cast<U>(static_cast<U>(x) - static_cast<U>(y)));
        else return eMetaOp_Succeed;
    } else {
        if (a->mMode == 0) r = x + y;
        else if (a->mMode == 1) r = x - y;
        else return eMetaOp_Succeed;
    }
    *static_cast<V*>(a->mpResult) = r;
    return eMetaOp_Succeed;
}

template <class V> int Comparison(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* a = static_cast<MetaComparisonArgs*>(arg);
    if (!obj || !a || !a->mpOther) return eMetaOp_Fail;
    const V x = *static_cast<const V*>(obj), y = *static_cast<const V*>(a->mpOther);
    a->mbEqual = x == y;
    a->mbGreater = x > y;
    a->mbLess = x < y;
    return eMetaOp_Succeed;
}

int ReturnsOne(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

// ---- interpolation

// The step of an integer interpolation truncated toward zero, clamped to [lo, hi]; 0 for
// a NaN (a NaN factor) instead of an out-of-range conversion.
int64_t TruncatedStep(double step, int64_t lo, int64_t hi) {
    if (std::isnan(step)) return 0;
    if (step <= double(lo)) return lo;
    if (step >= double(hi)) return hi;
    return static_cast<int64_t>(step);
}

const MetaInterpolateArgs* InterpolateArgs(void* obj, void* arg) {
    auto* a = static_cast<const MetaInterpolateArgs*>(arg);
    return obj && a && a->mpTarget ? a : nullptr;
}

template <class V> V Lerp(const V& v, const V& t, float f) { return v + (t - v) * f; }

template <class V> int InterpolateLinear(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    const MetaInterpolateArgs* a = InterpolateArgs(obj, arg);
    if (!a) return eMetaOp_Fail;
    V& v = *static_cast<V*>(obj);
    v = Lerp(v, *static_cast<const V*>(a->mpTarget), a->mFactor);
    return eMetaOp_Succeed;
}

int InterpolateInt(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    const MetaInterpolateArgs* a = InterpolateArgs(obj, arg);
    if (!a) return eMetaOp_Fail;
    int32_t& v = *static_cast<int32_t*>(obj);
    v = Meta::InterpolateInt32(v, *static_cast<const int32_t*>(a->mpTarget), a->mFactor);
    return eMetaOp_Succeed;
}

int InterpolateULong(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    const MetaInterpolateArgs* a = InterpolateArgs(obj, arg);
    if (!a) return eMetaOp_Fail;
    const uint32_t v = *static_cast<const uint32_t*>(obj), t = *static_cast<const uint32_t*>(a->mpTarget);
    const int64_t diff = int64_t(t) - int64_t(v);
    const double step = static_cast<double>(diff) * static_cast<double>(a->mFactor);
    const int64_t s = TruncatedStep(step, INT64_MIN, INT64_MAX);
    *static_cast<uint32_t*>(obj) = static_cast<uint32_t>(uint64_t(v) + uint64_t(s));
    return eMetaOp_Succeed;
}

// Values without a middle take the target from half way on.
template <class V> int InterpolateStep(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    const MetaInterpolateArgs* a = InterpolateArgs(obj, arg);
    if (!a) return eMetaOp_Fail;
    if (a->mFactor >= 0.5f) *static_cast<V*>(obj) = *static_cast<const V*>(a->mpTarget);
    return eMetaOp_Succeed;
}

int InterpolateQuaternion(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    const MetaInterpolateArgs* a = InterpolateArgs(obj, arg);
    if (!a) return eMetaOp_Fail;
    auto& q = *static_cast<Quaternion*>(obj);
    q.Slerp(*static_cast<const Quaternion*>(a->mpTarget), a->mFactor, q);
    return eMetaOp_Succeed;
}

int InterpolateTransform(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    const MetaInterpolateArgs* a = InterpolateArgs(obj, arg);
    if (!a) return eMetaOp_Fail;
    auto& x = *static_cast<Transform*>(obj);
    const auto& t = *static_cast<const Transform*>(a->mpTarget);
    x.mRot.Slerp(t.mRot, a->mFactor, x.mRot);
    x.mTrans = Lerp(x.mTrans, t.mTrans, a->mFactor);
    return eMetaOp_Succeed;
}

// T names the description (MetaLong / MetaULong tag the 32-bit stored longs), V is the
// value in memory.
template <class T> void Install(int id, MetaOperationFn body) {
    GetMetaClassDescription<T>()->InstallOperation(id, body);
}

template <class T, class V = T> void InstallMaths(int id) {
    Install<T>(id, id == MetaOperation_Arithmetic ? &Arithmetic<V> : &Comparison<V>);
}

void InstallMathsOnNine(int id) {
    InstallMaths<char>(id);
    InstallMaths<unsigned char>(id);
    InstallMaths<short>(id);
    InstallMaths<unsigned short>(id);
    InstallMaths<int32_t>(id);
    InstallMaths<MetaLong, int32_t>(id);
    InstallMaths<MetaULong, uint32_t>(id);
    InstallMaths<float>(id);
    InstallMaths<double>(id);
}

// ---- the defaults' sets of reported type names

struct ReportedNames {
    std::mutex mLock;
    std::set<String> mArithmetic;
    std::set<String> mComparison;
};

ReportedNames& Reported() {
    static ReportedNames names;
    return names;
}

std::set<String>* ReportedSet(int id) {
    if (id == MetaOperation_Arithmetic) return &Reported().mArithmetic;
    if (id == MetaOperation_Comparison) return &Reported().mComparison;
    return nullptr;
}

// The first time a type is met the console's pending message goes back to level 0 and no
// channel; nothing is printed: a missing implementation is common and not an error.
int ReportMissing(int id, MetaClassDescription* desc) {
    if (desc) {
        bool first;
        {
            std::lock_guard lock(Reported().mLock);
            first = ReportedSet(id)->insert(desc->GetTypeName()).second;
        }
        if (first)
            if (ConsoleBase* console = GetEngineConsole()) console->ResetMessage();
    }
    return eMetaOp_Fail;
}

} // namespace

void InstallArithmeticOperations() { InstallMathsOnNine(MetaOperation_Arithmetic); }

void InstallComparisonOperations() { InstallMathsOnNine(MetaOperation_Comparison); }

void InstallInterpolateOperations() {
    const int id = MetaOperation_Interpolate;
    Install<String>(id, &InterpolateStep<String>);
    Install<bool>(id, &InterpolateStep<bool>);
    Install<int32_t>(id, &InterpolateInt);
    Install<float>(id, &InterpolateLinear<float>);
    Install<MetaULong>(id, &InterpolateULong);
    Install<Vector3>(id, &InterpolateLinear<Vector3>);
    Install<Quaternion>(id, &InterpolateQuaternion);
    Install<Transform>(id, &InterpolateTransform);
}

void InstallOperation14Defaults() {
    Install<int32_t>(MetaOperation_Op14, &ReturnsOne);
    Install<float>(MetaOperation_Op14, &ReturnsOne);
    Install<bool>(MetaOperation_Op14, &ReturnsOne);
}

namespace Meta {

int MetaOperation_ArithmeticDefault(void*, MetaClassDescription* desc, MetaMemberDescription*, void*) {
    return ReportMissing(::MetaOperation_Arithmetic, desc);
}

int MetaOperation_ComparisonDefault(void*, MetaClassDescription* desc, MetaMemberDescription*, void*) {
    return ReportMissing(::MetaOperation_Comparison, desc);
}

int32_t InterpolateInt32(int32_t v, int32_t t, float f) {
    const auto diff = static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(v));
    const float step = static_cast<float>(diff) * f;
    const int64_t s = TruncatedStep(step, INT32_MIN, INT32_MAX);
    return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(s));
}

bool InterpolateValue(void* value, MetaClassDescription* desc, const void* target, float factor) {
    if (!value || !desc || !target) return false;
    MetaInterpolateArgs args;
    args.mFactor = factor;
    args.mpTarget = target;
    return PerformOperation(value, desc, nullptr, ::MetaOperation_Interpolate, &args) == eMetaOp_Succeed;
}

size_t GetReportedTypeNameCount(int operationId) {
    std::set<String>* names = ReportedSet(operationId);
    if (!names) return 0;
    std::lock_guard lock(Reported().mLock);
    return names->size();
}

bool IsTypeNameReported(int operationId, const String& typeName) {
    std::set<String>* names = ReportedSet(operationId);
    if (!names) return false;
    std::lock_guard lock(Reported().mLock);
    return names->count(typeName) != 0;
}

} // namespace Meta
