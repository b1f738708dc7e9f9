// Single values: absolute and additive results per kind of value, the packed Vector3 and
// Quaternion forms, the controller weight of SingleQuaternionValue and the stored forms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "anim/PlaybackController.h"
#include "anim/ResourceStandIns.h"
#include "anim/SingleValue.h"
#include "core/ComputedValueDerived.h"
#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MemoryMetaStream.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"

namespace {

using Base = AnimationValueInterfaceBase;

template <class T> ComputedValue<T> Evaluate(Base& value, float c, PlaybackController* controller = nullptr) {
    ComputedValue<T> r;
    r.mAdditivePassThrough = 0.5f; // never written by a value
    value.ComputeValue(&r, controller, 3.0f, &c);
    EXPECT_EQ(r.mAdditivePassThrough, 0.5f);
    return r;
}

template <class V> int Read(V& value, const std::vector<uint8_t>& bytes, MemoryMetaStream* reader = nullptr) {
    MemoryMetaStream own(MetaStreamInterface::eMode_Read);
    MemoryMetaStream& s = reader ? *reader : own;
    s.mBytes = bytes;
    return value.Serialize(&s, 0);
}

TEST(SingleValue, FloatIsScaledOnlyWhenAdditiveAndBelowFullWeight) {
    struct Case {
        bool additive;
        float c;
        float value, additiveValue, contribution;
    } cases[] = {
        {false, 0.3f, 2.5f, -7.0f, 0.3f}, // the additive slot is left alone
        {true, 0.3f, -7.0f, 0.75f, 0.0f}, // the value slot is left alone
        {true, 1.0f, -7.0f, 2.5f, 0.0f},
        {true, 1.5f, -7.0f, 2.5f, 0.0f},
        {true, 0.99999f, -7.0f, 2.5f, 0.0f},
        {true, std::numeric_limits<float>::quiet_NaN(), -7.0f, 2.5f, 0.0f},
    };
    for (const Case& k : cases) {
        SingleValue<float> v(2.5f);
        if (k.additive) v.mFlags = Base::eValueAdditive;
        ComputedValue<float> r;
        r.mValue = r.mAdditiveValue = -7.0f;
        v.ComputeValue(&r, nullptr, 0.0f, &k.c);
        EXPECT_FLOAT_EQ(r.mValue, k.value) << k.additive << " " << k.c;
        EXPECT_FLOAT_EQ(r.mAdditiveValue, k.additiveValue) << k.additive << " " << k.c;
        EXPECT_EQ(r.mContribution, k.contribution) << k.additive << " " << k.c;
    }
}

TEST(SingleValue, AdditiveValuesThatDoNotScaleAreCopiedWhateverTheWeight) {
    HandleObjectInfo* record =
        HandleObjectInfo::Create(ResourceAddress("single.prop"), GetMetaClassDescription<PropertySet>(), nullptr);
    {
        SingleValue<Color> color(Color(0.1f, 0.2f, 0.3f, 0.4f));
        SingleValue<String> text(String("words"));
        SingleValue<int32_t> number(7);
        SingleValue<Polar> polar(Polar(2.0f, 0.5f, 0.25f));
        SingleValue<Handle<PropertySet>> handle{Handle<PropertySet>(record)};
        for (Base* v : std::initializer_list<Base*>{&color, &text, &number, &polar, &handle})
            v->mFlags = Base::eValueAdditive;
        EXPECT_EQ(Evaluate<Color>(color, 0.25f).mAdditiveValue, Color(0.1f, 0.2f, 0.3f, 0.4f));
        EXPECT_EQ(Evaluate<String>(text, 0.25f).mAdditiveValue, String("words"));
        EXPECT_EQ(Evaluate<int32_t>(number, 0.25f).mAdditiveValue, 7);
        EXPECT_EQ(Evaluate<Polar>(polar, 0.25f).mAdditiveValue.mR, 2.0f);
        const ComputedValue<Handle<PropertySet>> r = Evaluate<Handle<PropertySet>>(handle, 0.25f);
        EXPECT_EQ(r.mAdditiveValue.GetObjectName(), Symbol("single.prop"));
        EXPECT_EQ(r.mContribution, 0.0f);
    }
    HandleObjectInfo::DestroyUnreferenced();
}

TEST(SingleValue, AdditiveRotationsTurnFromTheIdentity) {
    const float h = std::sqrt(0.5f);
    const Quaternion quarterTurn(0, h, 0, h); // 90 degrees about y
    SingleValue<Quaternion> q(quarterTurn);
    q.mFlags = Base::eValueAdditive;
    const Quaternion none = Evaluate<Quaternion>(q, 0.0f).mAdditiveValue;
    EXPECT_NEAR(none.y, 0.0f, 1e-6f);
    EXPECT_NEAR(none.w, 1.0f, 1e-6f);
    const Quaternion half = Evaluate<Quaternion>(q, 0.5f).mAdditiveValue;
    EXPECT_NEAR(half.y, std::sin(float(M_PI) / 8), 1e-5f); // 45 degrees
    EXPECT_NEAR(half.w, std::cos(float(M_PI) / 8), 1e-5f);
    EXPECT_EQ(Evaluate<Quaternion>(q, 1.0f).mAdditiveValue, quarterTurn);

    // A transform turns its rotation and scales its translation, both contributions 0.
    SingleValue<Transform> t(Transform(quarterTurn, Vector3(2, 4, 6)));
    t.mFlags = Base::eValueAdditive;
    const ComputedValue<Transform> r = Evaluate<Transform>(t, 0.5f);
    EXPECT_NEAR(r.mAdditiveValue.mRot.y, std::sin(float(M_PI) / 8), 1e-5f);
    EXPECT_EQ(r.mAdditiveValue.mTrans, Vector3(1, 2, 3));
    EXPECT_EQ(r.mRotationContribution, 0.0f);
    EXPECT_EQ(r.mTranslationContribution, 0.0f);
}

TEST(SingleValue, FreshValuesAndKeyTimes) {
    SingleValue<Quaternion> q;
    SingleValue<Polar> polar;
    SingleValue<Color> color;
    SingleVector3Value v3;
    SingleQuaternionValue q32;
    EXPECT_EQ(q.mValue, Quaternion::Identity);
    EXPECT_EQ(polar.mValue.mR, 1.0f);
    EXPECT_EQ(color.mValue, Color(0, 0, 0, 1));
    EXPECT_EQ(v3.mValue, Vector3(0, 0, 0));
    EXPECT_EQ(q32.mValue, Quaternion::Identity);
    for (Base* v : std::initializer_list<Base*>{&q, &polar, &color, &v3, &q32}) {
        EXPECT_EQ(v->GetFirstKeyTime(), 10000.0f);
        EXPECT_EQ(v->GetLastKeyTime(), 0.0f);
        EXPECT_TRUE(v->IsConstantValue());
        EXPECT_FALSE(v->IsEmptyValue());
        EXPECT_EQ(v->GetMixer(), nullptr);
    }
    EXPECT_EQ(v3.GetValueType(), GetMetaClassDescription<Vector3>());
    EXPECT_EQ(q32.GetValueType(), GetMetaClassDescription<Quaternion>());
    EXPECT_EQ(q.GetValueType(), GetMetaClassDescription<Quaternion>());
}

// The controller's effective contribution (own times parent's) is the weight; the one the
// mixer passes is not read.
TEST(SingleQuaternionValue, WeighsByTheControllersEffectiveContribution) {
    {
        Ptr<PlaybackController> parent(new PlaybackController), child(new PlaybackController);
        child->SetParent(parent.get());
        parent->SetContribution(0.5f);
        child->SetContribution(0.5f);
        ASSERT_FLOAT_EQ(child->GetEffectiveContribution(), 0.25f);
        const float h = std::sqrt(0.5f);
        SingleQuaternionValue q;
        q.mValue = Quaternion(0, h, 0, h);
        EXPECT_FLOAT_EQ(Evaluate<Quaternion>(q, 1.0f, child.get()).mContribution, 0.25f);
        q.mFlags = Base::eValueAdditive;
        const ComputedValue<Quaternion> r = Evaluate<Quaternion>(q, 1.0f, child.get());
        EXPECT_NEAR(r.mAdditiveValue.y, std::sin(float(M_PI) / 16), 1e-5f); // a quarter of 90 degrees
        EXPECT_EQ(r.mContribution, 0.0f);
        child->SetParent(nullptr);
    }
    PlaybackController::CollectReleased();
}

TEST(SingleVector3Value, PackedCodesDequantiseOverTheirScale) {
    struct Case {
        uint32_t code;
        Vector3 want;
    } cases[] = {
        {0u, {-1, -1, -1}},
        {1023u | 1023u << 10 | 1023u << 20, {1, 1, 1}},
        {2u << 30 | 511u, {-2.0f + 511.0f * 4.0f / 1023.0f, -2, -2}},
        {1u << 30 | 1023u << 20, {-1.5f, -1.5f, 1.5f}},
    };
    for (const Case& k : cases) {
        SingleVector3Value v;
        ASSERT_EQ(Read(v, ByteBuilder().U32(k.code).Get()), eMetaOp_Succeed) << std::hex << k.code;
        EXPECT_NEAR(v.mValue.x, k.want.x, 1e-6f) << std::hex << k.code;
        EXPECT_NEAR(v.mValue.y, k.want.y, 1e-6f) << std::hex << k.code;
        EXPECT_NEAR(v.mValue.z, k.want.z, 1e-6f) << std::hex << k.code;
    }
    EXPECT_NEAR(-2.0f + 511.0f * 4.0f / 1023.0f, -0.001955f, 1e-6f);

    // The all-ones code: a full vector follows, read through its version record.
    SingleVector3Value full;
    MemoryMetaStream s(MetaStreamInterface::eMode_Read);
    s.AddVersionInfo(GetMetaClassDescription<Vector3>());
    ASSERT_EQ(Read(full, ByteBuilder().U32(0xFFFFFFFFu).Floats({5, -6, 7}).Get(), &s), eMetaOp_Succeed);
    EXPECT_EQ(full.mValue, Vector3(5, -6, 7));
    EXPECT_EQ(s.GetBytesLeft(), 0u);

    // Refused: scale index 3 without the all-ones code, a cut code, a cut full vector.
    for (const std::vector<uint8_t>& bad :
         {ByteBuilder().U32(3u << 30).Get(), std::vector<uint8_t>{1, 2}, ByteBuilder().U32(0xFFFFFFFFu).F32(1).Get()}) {
        SingleVector3Value v;
        EXPECT_EQ(Read(v, bad), eMetaOp_Fail);
    }
}

TEST(SingleVector3Value, EvaluatesLikeAVector3Value) {
    SingleVector3Value v;
    v.mValue = Vector3(2, 4, 6);
    EXPECT_EQ(Evaluate<Vector3>(v, 0.5f).mValue, Vector3(2, 4, 6));
    EXPECT_EQ(Evaluate<Vector3>(v, 0.5f).mContribution, 0.5f);
    v.mFlags = Base::eValueAdditive;
    EXPECT_EQ(Evaluate<Vector3>(v, 0.5f).mAdditiveValue, Vector3(1, 2, 3));
    EXPECT_EQ(Evaluate<Vector3>(v, 0.5f).mContribution, 0.0f);
}

TEST(SingleValue, StoredFormsAreTheValueAlone) {
    auto written = [](Base& v) {
        MemoryMetaStream w(MetaStreamInterface::eMode_Write);
        EXPECT_NE(v.Serialize(&w, 0), eMetaOp_Fail);
        return w.mBytes;
    };
    SingleValue<float> f(2.5f);
    f.mName = Symbol("not stored");
    f.mFlags = 0x12345;
    EXPECT_EQ(written(f), ByteBuilder().F32(2.5f).Get());
    SingleValue<String> text(String("abc"));
    EXPECT_EQ(written(text), ByteBuilder().Str("abc").Get());
    // A single vector is written whole (the all-ones code, then the vector), so a value no
    // packed code holds comes back exactly.
    SingleVector3Value v3;
    v3.mValue = Vector3(0.1f, -2.75f, 1e6f);
    const std::vector<uint8_t> whole = written(v3);
    EXPECT_EQ(whole, ByteBuilder().U32(0xFFFFFFFFu).Floats({0.1f, -2.75f, 1e6f}).Get());
    SingleVector3Value v3Back;
    MemoryMetaStream v3Reader(MetaStreamInterface::eMode_Read);
    v3Reader.AddVersionInfo(GetMetaClassDescription<Vector3>());
    ASSERT_EQ(Read(v3Back, whole, &v3Reader), eMetaOp_Succeed);
    EXPECT_EQ(v3Back.mValue, v3.mValue);

    // The packed quaternion reads back what it wrote (four bytes).
    SingleQuaternionValue q;
    q.mValue = Quaternion(0, 0.6f, 0, 0.8f);
    const std::vector<uint8_t> packed = written(q);
    ASSERT_EQ(packed.size(), 4u);
    SingleQuaternionValue back;
    ASSERT_EQ(Read(back, packed), eMetaOp_Succeed);
    EXPECT_EQ(back.mValue, Quaternion::Decompress32(Quaternion::Compress32(q.mValue)));
    EXPECT_NEAR(back.mValue.y, 0.6f, 1e-2f);

    // Loading reads T's form; a value that does not read is a failure.
    SingleValue<float> loaded;
    EXPECT_EQ(Read(loaded, ByteBuilder().F32(-1.25f).Get()), eMetaOp_Succeed);
    EXPECT_EQ(loaded.mValue, -1.25f);
    SingleValue<String> cut;
    EXPECT_EQ(Read(cut, ByteBuilder().U32(10).Chars("ab").Get()), eMetaOp_Fail);
}

TEST(SingleValue, DescriptionsMakeAndCopyValues) {
    struct Case {
        MetaClassDescription* desc;
        const char* name;
    } cases[] = {
        {GetMetaClassDescription<SingleValue<float>>(), "SingleValue<float>"},
        {GetMetaClassDescription<SingleValue<Handle<PropertySet>>>(), "SingleValue<Handle<PropertySet>>"},
        {GetMetaClassDescription<SingleVector3Value>(), "SingleVector3Value"},
        {GetMetaClassDescription<SingleQuaternionValue>(), "SingleQuaternionValue"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.desc->GetTypeName(), String(k.name));
        ASSERT_NE(k.desc->GetFirstMember(), nullptr);
        EXPECT_STREQ(k.desc->GetFirstMember()->mpName, "Baseclass_AnimationValueInterfaceBase");
        EXPECT_EQ(k.desc->GetFirstMember()->mpNextMember, nullptr) << "the value is not a reflected member";
        EXPECT_NE(k.desc->FindOperation(MetaOperation_Serialize), nullptr);
    }
    MetaClassDescription* d = GetMetaClassDescription<SingleValue<String>>();
    auto* made = static_cast<SingleValue<String>*>(d->NewObject());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mValue, String());
    EXPECT_EQ(made->mFlags, 0u);
    made->mValue = "kept";
    made->mName = Symbol("n");
    made->mFlags = Base::eValueAdditive;
    alignas(SingleValue<String>) unsigned char place[sizeof(SingleValue<String>)];
    d->CopyConstructObject(place, made);
    auto* copy = reinterpret_cast<SingleValue<String>*>(place);
    EXPECT_EQ(copy->mValue, String("kept"));
    EXPECT_EQ(copy->mName, Symbol("n"));
    EXPECT_EQ(copy->mFlags, uint32_t(Base::eValueAdditive));
    d->DestroyObject(copy);
    d->DeleteObject(made);
}

} // namespace
