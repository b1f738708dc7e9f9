#include "meta/ValueTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "meta/Meta.h"
#include "meta/SerializedVersionInfo.h"
#include "meta/support/MemoryMetaStream.h"

namespace {

struct TypeCase {
    MetaClassDescription* desc;
    const char* name;
    uint32_t flags; // without the initialised bit
    std::vector<const char*> members;
    std::vector<int> ops;
};

std::vector<TypeCase> TypeTable() {
    const int kTS = MetaOperation_ToString, kFS = MetaOperation_FromString, kEq = MetaOperation_Equivalence,
              kSer = MetaOperation_Serialize;
    return {
        {GetMetaClassDescription<Vector2>(), "Vector2", 0x6, {"x", "y"}, {kTS, kFS, kEq}},
        {GetMetaClassDescription<Vector3>(), "Vector3", 0x6, {"x", "y", "z"}, {kSer, kTS, kFS, kEq}},
        {GetMetaClassDescription<Quaternion>(), "Quaternion", 0x6, {"x", "y", "z", "w"}, {kSer, kTS, kFS, kEq}},
        {GetMetaClassDescription<Color>(), "Color", 0x6, {"r", "g", "b", "a"}, {kTS, kFS, kEq}},
        {GetMetaClassDescription<TRange<float>>(), "TRange<float>", 0x6, {"min", "max"}, {}},
        {GetMetaClassDescription<Rect>(), "Rect", 0x2, {"left", "right", "top", "bottom"}, {}},
        {GetMetaClassDescription<BoundingBox>(), "BoundingBox", 0x2, {"mMin", "mMax"}, {}},
        {GetMetaClassDescription<Transform>(), "Transform", 0, {"mRot", "mTrans"}, {kTS, kFS}},
        {GetMetaClassDescription<Sphere>(), "Sphere", 0, {"mCenter", "mRadius"}, {}},
        {GetMetaClassDescription<Polar>(), "Polar", 0, {"mR", "mTheta", "mPhi"}, {kTS, kFS, kEq}},
    };
}

void ExpectDescribedAsTheTableSays(const TypeCase& c) {
    SCOPED_TRACE(c.name);
    MetaClassDescription* d = c.desc;
    EXPECT_EQ(d->GetTypeName(), c.name);
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol(c.name)), d);
    EXPECT_EQ(d->mFlags & ~uint32_t(MetaFlag_Initialized), c.flags);
    std::vector<const char*> members;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) {
        members.push_back(m->mpName);
        EXPECT_EQ(m->mFlags & ~uint32_t(MemberFlag_TypeResolved), 0u);
        EXPECT_NE(m->GetMemberClassDescription(), nullptr);
    }
    ASSERT_EQ(members.size(), c.members.size());
    for (size_t i = 0; i < members.size(); ++i) EXPECT_STREQ(members[i], c.members[i]);
    int installed = 0;
    for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext) ++installed;
    EXPECT_EQ(installed, int(c.ops.size()));
    for (int id : c.ops) EXPECT_NE(d->FindOperation(id), nullptr) << "operation " << id;
}

String ToText(void* obj, MetaClassDescription* d, int* result = nullptr) {
    String text = "untouched";
    int r = Meta::PerformOperation(obj, d, nullptr, MetaOperation_ToString, &text);
    if (result) *result = r;
    return text;
}

template <class T> T FromText(const char* text) {
    T value;
    String s = text;
    EXPECT_EQ(Meta::PerformOperation(&value, GetMetaClassDescription<T>(), nullptr, MetaOperation_FromString, &s),
              eMetaOp_Succeed);
    return value;
}

template <class T> bool Equivalent(T a, T b) {
    MetaEquivalenceArgs args;
    args.mpOther = &b;
    EXPECT_EQ(Meta::PerformOperation(&a, GetMetaClassDescription<T>(), nullptr, MetaOperation_Equivalence, &args),
              eMetaOp_Succeed);
    return args.mbEqual;
}

// One member of each value type stored by the member-wise serialiser.
struct Placement {
    Transform mXform{Quaternion(0, 0, 0.5f, 0.75f), Vector3(1, 2, 3)};
    BoundingBox mBox{Vector3(-1, -2, -3), Vector3(4, 5, 6)};
    Sphere mSphere{Vector3(7, 8, 9), 10};
    Rect mRect{1, 2, 3, 4};
    Color mColor{0.25f, 0.5f, 0.75f, 1};
    GE_META_CLASS("Placement", 0);
};

} // namespace

void Placement::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Placement, mXform, 0);
    GE_META_MEMBER(d, Placement, mBox, 0);
    GE_META_MEMBER(d, Placement, mSphere, 0);
    GE_META_MEMBER(d, Placement, mRect, 0);
    GE_META_MEMBER(d, Placement, mColor, 0);
}

TEST(ValueTypeDescriptions, NamesFlagsMembersAndOperationsFollowTheTable) {
    // Other tests in this process may have run the value-operation installers; the table is
    // what registration alone gives.
    MetaClassDescription::ReleaseAll();
    MetaClassDescription::RegisterKnownTypes();
    for (const TypeCase& c : TypeTable()) ExpectDescribedAsTheTableSays(c);
}

TEST(ValueTypeDescriptions, ObjectsMadeThroughTheDescriptionHoldTheTypesDefaults) {
    MetaClassDescription* qd = GetMetaClassDescription<Quaternion>();
    auto* q = static_cast<Quaternion*>(qd->NewObject());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(*q, Quaternion(0, 0, 0, 1));
    *q = Quaternion(1, 2, 3, 4);
    qd->ConstructObject(q);
    EXPECT_EQ(*q, Quaternion(0, 0, 0, 1));
    qd->DeleteObject(q);

    MetaClassDescription* td = GetMetaClassDescription<Transform>();
    auto* t = static_cast<Transform*>(td->NewObject());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(*t, Transform());
    EXPECT_EQ(t->mRot, Quaternion(0, 0, 0, 1));
    td->DeleteObject(t);

    MetaClassDescription* vd = GetMetaClassDescription<Vector3>();
    auto* v = static_cast<Vector3*>(vd->NewObject());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, Vector3(0, 0, 0));
    vd->DeleteObject(v);
}

TEST(ValueTypeText, FromTextReadsEachComponentAndRepeatsWhenTheCommasRunOut) {
    EXPECT_EQ(FromText<Vector3>("7"), Vector3(7, 7, 7));
    EXPECT_EQ(FromText<Vector3>("1.5,2,-3"), Vector3(1.5f, 2, -3));
    EXPECT_EQ(FromText<Vector3>("1,2"), Vector3(1, 2, 2));
    EXPECT_EQ(FromText<Vector3>("x,4,5"), Vector3(0, 4, 5));
    EXPECT_EQ(FromText<Vector3>(""), Vector3(0, 0, 0));
    EXPECT_EQ(FromText<Vector2>("5"), Vector2(5, 5));
    EXPECT_EQ(FromText<Quaternion>("1,2,3,4"), Quaternion(1, 2, 3, 4));
    EXPECT_EQ(FromText<Quaternion>("0.5"), Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(FromText<Color>("0.25,0.5,0.75,1"), Color(0.25f, 0.5f, 0.75f, 1));
    Polar p = FromText<Polar>("1,0.5,0");
    EXPECT_FLOAT_EQ(p.mR, 1);
    EXPECT_FLOAT_EQ(p.mTheta, 0.5f);
    EXPECT_FLOAT_EQ(p.mPhi, 0);
    // A transform has no text form: reading changes nothing and still succeeds.
    Transform t = FromText<Transform>("1,2,3");
    EXPECT_EQ(t, Transform());
}

TEST(ValueTypeText, ToTextPrintsFixedPointComponents) {
    Vector3 v(1.5f, 2, -3);
    EXPECT_EQ(ToText(&v, GetMetaClassDescription<Vector3>()), "1.500000,2.000000,-3.000000");
    Vector2 v2(800, 450);
    EXPECT_EQ(ToText(&v2, GetMetaClassDescription<Vector2>()), "800.000000,450.000000");
    Quaternion q;
    EXPECT_EQ(ToText(&q, GetMetaClassDescription<Quaternion>()), "0.000000,0.000000,0.000000,1.000000");
    Color c;
    EXPECT_EQ(ToText(&c, GetMetaClassDescription<Color>()), "0.000000,0.000000,0.000000,1.000000");
    Polar p(1, 0.5f, 0);
    EXPECT_EQ(ToText(&p, GetMetaClassDescription<Polar>()), "1.000000,0.500000,0.000000");
    Transform t;
    int result = 0;
    EXPECT_EQ(ToText(&t, GetMetaClassDescription<Transform>(), &result), "untouched");
    EXPECT_EQ(result, eMetaOp_Succeed);
    // No text form of its own: the default gives nothing and says so.
    Sphere s;
    EXPECT_EQ(ToText(&s, GetMetaClassDescription<Sphere>(), &result), "untouched");
    EXPECT_EQ(result, eMetaOp_Fail);
}

TEST(ValueTypeEquivalence, VectorsWithinToleranceQuaternionsExactly) {
    EXPECT_TRUE(Equivalent(Vector3(0, 0, 0), Vector3(0.00005f, 0, 0)));
    EXPECT_TRUE(Equivalent(Vector3(1, 2, 3), Vector3(1.00001f, 2, 3)));
    EXPECT_FALSE(Equivalent(Vector3(1, 2, 3), Vector3(1.001f, 2, 3)));
    EXPECT_FALSE(Equivalent(Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, -1)));
    EXPECT_FALSE(Equivalent(Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, std::nextafter(1.0f, 2.0f))));
    EXPECT_TRUE(Equivalent(Polar(1, 2, 3), Polar(1, 2, 3.0000005f)));
    EXPECT_FALSE(Equivalent(Color(0, 0, 0, 1), Color(0, 0, 0, 0.5f)));
    // Member-wise default for the others.
    EXPECT_TRUE(Equivalent(Sphere(Vector3(1, 1, 1), 2), Sphere(Vector3(1, 1, 1.000001f), 2)));
    EXPECT_FALSE(Equivalent(Rect(1, 2, 3, 4), Rect(1, 2, 3, 5)));
}

TEST(ValueTypeStoredForms, BlocksOnlyWhereTheFlagsAskForThem) {
    Placement out;
    MemoryMetaStream w(MetaStreamInterface::eMode_Write);
    ASSERT_EQ(Meta::PerformOperation(&out, GetMetaClassDescription<Placement>(), nullptr, MetaOperation_Serialize, &w),
              eMetaOp_Succeed);
    // Transform 4 + 16 + 12 (its members are bare), BoundingBox 24 bare, Sphere 4 + 12 + 4,
    // Rect 16 bare (left, right, top, bottom), Color 16 bare.
    ASSERT_EQ(w.mBytes.size(), 32u + 24 + 20 + 16 + 16);
    uint32_t word;
    std::memcpy(&word, w.mBytes.data(), 4);
    EXPECT_EQ(word, 32u);
    std::memcpy(&word, w.mBytes.data() + 56, 4);
    EXPECT_EQ(word, 20u);
    int32_t rect[4];
    std::memcpy(rect, w.mBytes.data() + 76, 16);
    EXPECT_EQ(rect[0], 1);
    EXPECT_EQ(rect[1], 3); // right before top
    EXPECT_EQ(rect[2], 2);
    EXPECT_EQ(rect[3], 4);

    Placement in;
    in.mXform = Transform();
    in.mBox = BoundingBox();
    in.mSphere = Sphere();
    in.mRect = Rect();
    in.mColor = Color();
    MemoryMetaStream r = MemoryMetaStream::ReaderOf(w);
    ASSERT_EQ(Meta::PerformOperation(&in, GetMetaClassDescription<Placement>(), nullptr, MetaOperation_Serialize, &r),
              eMetaOp_Succeed);
    EXPECT_EQ(in.mXform, out.mXform);
    EXPECT_EQ(in.mBox, out.mBox);
    EXPECT_EQ(in.mSphere, out.mSphere);
    EXPECT_EQ(in.mRect, out.mRect);
    EXPECT_EQ(in.mColor, out.mColor);
}

TEST(ValueTypeStoredForms, AShortReadFailsAndLeavesTheValue) {
    MemoryMetaStream r(MetaStreamInterface::eMode_Read);
    r.mBytes = {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}; // 1.0f, 2.0f: one float short
    Vector3 v(9, 9, 9);
    EXPECT_EQ(Meta::PerformOperation(&v, GetMetaClassDescription<Vector3>(), nullptr, MetaOperation_Serialize, &r),
              eMetaOp_Fail);
    EXPECT_EQ(v, Vector3(1, 2, 9));
}

namespace {

// A value's equivalence, text and lifecycle edges; each row says whether it holds.
struct EdgeCase {
    const char* what;
    std::function<bool()> holds;
};

// Runs a description's raw Construct and CopyConstruct entries on a null address.
bool NullPlaceIsIgnored(MetaClassDescription* d) {
    if (!d->mLifecycle.mpConstruct || !d->mLifecycle.mpCopyConstruct) return false;
    alignas(16) unsigned char source[64] = {};
    d->mLifecycle.mpConstruct(nullptr);
    d->mLifecycle.mpCopyConstruct(nullptr, source);
    d->ConstructObject(nullptr);
    d->CopyConstructObject(nullptr, source);
    return true;
}

const Transform kTurnedAndMoved{Quaternion(0, 0, 0.6f, 0.8f), Vector3(1, 2, 3)};

std::vector<EdgeCase> EdgeCases() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {
        {"vectors 1e-5 apart in one coordinate are equivalent",
         [] { return Equivalent(Vector3(1, 2, 3), Vector3(1, 2 + 1e-5f, 3)); }},
        {"vectors 1e-3 apart in one coordinate are not",
         [] { return !Equivalent(Vector3(1, 2, 3), Vector3(1, 2, 3 + 1e-3f)); }},
        {"(0,0,0,1) and (0,0,0,-1) are not equivalent",
         [] { return !Equivalent(Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, -1)); }},
        {"a quaternion with a NaN component is not equivalent to itself",
         [nan] {
             Quaternion q(0, nan, 0, 1);
             return !Equivalent(q, q);
         }},
        {"\"1,2\" reads as the vector (1, 2, 2)", [] { return FromText<Vector3>("1,2") == Vector3(1, 2, 2); }},
        {"a transform's to-text reports done and changes neither text nor value",
         [] {
             Transform t = kTurnedAndMoved;
             int result = eMetaOp_Fail;
             const bool textKept = ToText(&t, GetMetaClassDescription<Transform>(), &result) == "untouched";
             return textKept && result == eMetaOp_Succeed && t == kTurnedAndMoved;
         }},
        {"a transform's from-text reports done and changes nothing",
         [] {
             Transform t = kTurnedAndMoved;
             String text = "0,0,0,1";
             const int result = Meta::PerformOperation(&t, GetMetaClassDescription<Transform>(), nullptr,
                                                       MetaOperation_FromString, &text);
             return result == eMetaOp_Succeed && t == kTurnedAndMoved && text == "0,0,0,1";
         }},
        {"Vector3 construct and copy on a null address do nothing",
         [] { return NullPlaceIsIgnored(GetMetaClassDescription<Vector3>()); }},
        {"Quaternion construct and copy on a null address do nothing",
         [] { return NullPlaceIsIgnored(GetMetaClassDescription<Quaternion>()); }},
        {"Transform construct and copy on a null address do nothing",
         [] { return NullPlaceIsIgnored(GetMetaClassDescription<Transform>()); }},
        {"BoundingBox construct and copy on a null address do nothing",
         [] { return NullPlaceIsIgnored(GetMetaClassDescription<BoundingBox>()); }},
        {"Sphere construct and copy on a null address do nothing",
         [] { return NullPlaceIsIgnored(GetMetaClassDescription<Sphere>()); }},
        {"unsigned short construct and copy on a null address do nothing",
         [] { return NullPlaceIsIgnored(GetMetaClassDescription<unsigned short>()); }},
    };
}

} // namespace

TEST(ValueTypeEdges, EachRowHolds) {
    for (const EdgeCase& c : EdgeCases()) EXPECT_TRUE(c.holds()) << c.what;
}
