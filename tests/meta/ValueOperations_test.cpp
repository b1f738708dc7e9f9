// Arithmetic, comparison, interpolation and operation 14 on the intrinsic and value types,
// the defaults that answer for every other type, and the installers.
#include "meta/ValueOperations.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "meta/ValueTypes.h"

namespace {

class ValueOperations : public ::testing::Test {
protected:
    void SetUp() override {
        InstallOperation14Defaults();
        InstallInterpolateOperations();
        InstallComparisonOperations();
        InstallArithmeticOperations();
    }
};

// T describes, V is the value in memory (the stored longs are 32-bit).
template <class T, class V = T> int Arith(std::type_identity_t<V> x, int mode, std::type_identity_t<V> y, V& result) {
    MetaArithmeticArgs args{mode, &y, &result};
    return Meta::PerformOperation(&x, GetMetaClassDescription<T>(), nullptr, MetaOperation_Arithmetic, &args);
}

template <class T, class V = T> MetaComparisonArgs Compare(std::type_identity_t<V> x, std::type_identity_t<V> y) {
    MetaComparisonArgs args;
    args.mpOther = &y;
    EXPECT_EQ(Meta::PerformOperation(&x, GetMetaClassDescription<T>(), nullptr, MetaOperation_Comparison, &args),
              eMetaOp_Succeed);
    return args;
}

// equal, greater, less as three letters: "=..", ".>.", "..<", "..." (unordered).
template <class T, class V = T> std::string Order(std::type_identity_t<V> x, std::type_identity_t<V> y) {
    MetaComparisonArgs a = Compare<T, V>(x, y);
    return std::string(a.mbEqual ? "=" : ".") + (a.mbGreater ? ">" : ".") + (a.mbLess ? "<" : ".");
}

template <class T> bool Lerp(T& value, const std::type_identity_t<T>& target, float f) {
    return Meta::InterpolateValue(&value, GetMetaClassDescription<T>(), &target, f);
}

// The stored unsigned long is a uint32_t described by its tag.
bool LerpULong(uint32_t& value, uint32_t target, float f) {
    return Meta::InterpolateValue(&value, GetMetaClassDescription<MetaULong>(), &target, f);
}

Quaternion AboutZ(float degrees) {
    Quaternion q;
    q.SetAxisAngle(Vector3{0, 0, 1}, degrees * float(M_PI) / 180.0f);
    return q;
}

void ExpectRotation(const Quaternion& got, const Quaternion& want) {
    // q and -q are the same rotation.
    const float d = std::fabs(Dot(got, want));
    EXPECT_NEAR(d, 1.0f, 1e-5f) << got.x << "," << got.y << "," << got.z << "," << got.w;
}

TEST_F(ValueOperations, IntegersWrapAtTheirOwnWidthAndFloatsDoNot) {
    char c;
    EXPECT_EQ(Arith<char>(127, 0, 1, c), eMetaOp_Succeed);
    EXPECT_EQ(c, -128);
    unsigned char uc;
    Arith<unsigned char>(0, 1, 1, uc);
    EXPECT_EQ(uc, 255);
    short s;
    Arith<short>(SHRT_MAX, 0, 1, s);
    EXPECT_EQ(s, SHRT_MIN);
    unsigned short us;
    Arith<unsigned short>(0, 1, 1, us);
    EXPECT_EQ(us, 65535);
    int32_t i;
    Arith<int32_t>(INT_MIN, 1, 1, i);
    EXPECT_EQ(i, INT_MAX);
    int32_t l;
    Arith<MetaLong, int32_t>(INT_MAX, 0, 2, l);
    EXPECT_EQ(l, INT_MIN + 1);
    uint32_t ul;
    Arith<MetaULong, uint32_t>(0, 1, 1, ul);
    EXPECT_EQ(ul, 0xFFFFFFFFu);
    float f;
    Arith<float>(16777216.0f, 0, 1.0f, f); // single precision: the 1 is lost
    EXPECT_EQ(f, 16777216.0f);
    double d;
    Arith<double>(16777216.0, 0, 1.0, d);
    EXPECT_EQ(d, 16777217.0);
    Arith<double>(0.5, 1, 2.0, d);
    EXPECT_EQ(d, -1.5);
}

TEST_F(ValueOperations, AnUnknownArithmeticModeIsDoneAndWritesNothing) {
    char c = 9;
    EXPECT_EQ(Arith<char>(1, 2, 1, c), eMetaOp_Succeed);
    EXPECT_EQ(c, 9);
    double d = 9.0;
    EXPECT_EQ(Arith<double>(1.0, -1, 1.0, d), eMetaOp_Succeed);
    EXPECT_EQ(d, 9.0);
}

TEST_F(ValueOperations, ComparisonOrdersSignedAndUnsignedTypesAndNaNIsUnordered) {
    EXPECT_EQ(Order<char>(-1, 1), "..<");
    EXPECT_EQ(Order<unsigned char>(255, 1), ".>.");
    EXPECT_EQ(Order<short>(-2, -2), "=..");
    EXPECT_EQ(Order<unsigned short>(65535, 0), ".>.");
    EXPECT_EQ(Order<int32_t>(INT_MIN, 0), "..<");
    EXPECT_EQ((Order<MetaLong, int32_t>(-1, 0)), "..<");
    EXPECT_EQ((Order<MetaULong, uint32_t>(0xFFFFFFFFu, 1)), ".>.");
    EXPECT_EQ(Order<float>(-0.0f, 0.0f), "=..");
    const float nanF = std::numeric_limits<float>::quiet_NaN();
    const double nanD = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Order<float>(nanF, 1.0f), "...");
    EXPECT_EQ(Order<float>(1.0f, nanF), "...");
    EXPECT_EQ(Order<double>(nanD, nanD), "...");
    EXPECT_EQ(Order<double>(2.0, 1.0), ".>.");
}

TEST_F(ValueOperations, InterpolationOfNumbersFollowsEachTypesRule) {
    int32_t i = 10;
    EXPECT_TRUE(Lerp<int32_t>(i, 3, 0.5f)); // -3.5 truncates to -3
    EXPECT_EQ(i, 7);
    i = -10;
    Lerp<int32_t>(i, 3, 0.5f); // 6.5 truncates to 6
    EXPECT_EQ(i, -4);
    i = INT_MIN; // the difference wraps to -1 as a 32-bit integer
    Lerp<int32_t>(i, INT_MAX, 0.5f);
    EXPECT_EQ(i, INT_MIN);
    i = 5;
    Lerp<int32_t>(i, 9, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(i, 5);

    uint32_t ul = 10;
    EXPECT_TRUE(LerpULong(ul, 4, 0.5f));
    EXPECT_EQ(ul, 7u);
    ul = 0; // the difference keeps its sign: +4294967295, not -1
    LerpULong(ul, 0xFFFFFFFFu, 0.5f);
    EXPECT_EQ(ul, 2147483647u);

    float f = 1.0f;
    EXPECT_TRUE(Lerp(f, 3.0f, 0.25f));
    EXPECT_EQ(f, 1.5f);
    Vector3 v{0, 0, 0};
    EXPECT_TRUE(Lerp(v, Vector3{2, 4, -8}, 0.5f));
    EXPECT_EQ(v, (Vector3{1, 2, -4}));
}

TEST_F(ValueOperations, BoolAndStringTakeTheTargetFromHalfWay) {
    bool b = false;
    EXPECT_TRUE(Lerp(b, true, 0.49f));
    EXPECT_FALSE(b);
    EXPECT_TRUE(Lerp(b, true, 0.5f));
    EXPECT_TRUE(b);
    String s = "from";
    Lerp(s, String("to"), 0.4f);
    EXPECT_EQ(s, "from");
    Lerp(s, String("to"), 0.5f);
    EXPECT_EQ(s, "to");
}

TEST_F(ValueOperations, RotationsSlerpTheShortArcAndTransformsLerpTheirTranslation) {
    Quaternion q = Quaternion::Identity;
    EXPECT_TRUE(Lerp(q, AboutZ(90), 0.5f));
    ExpectRotation(q, AboutZ(45));
    q = Quaternion::Identity; // -target is the same rotation: still the short way round
    Lerp(q, -AboutZ(90), 0.5f);
    ExpectRotation(q, AboutZ(45));

    Transform x{Quaternion::Identity, Vector3{0, 0, 0}};
    EXPECT_TRUE(Lerp(x, Transform{AboutZ(90), Vector3{2, 0, 4}}, 0.5f));
    ExpectRotation(x.mRot, AboutZ(45));
    EXPECT_EQ(x.mTrans, (Vector3{1, 0, 2}));
}

TEST_F(ValueOperations, TypesWithoutInterpolationAreLeftAlone) {
    double d = 1.0, target = 3.0;
    EXPECT_FALSE(Lerp(d, target, 0.5f));
    EXPECT_EQ(d, 1.0);
    Color c{0, 0, 0, 0};
    EXPECT_FALSE(Lerp(c, Color{1, 1, 1, 1}, 0.5f));
    EXPECT_EQ(c.r, 0.0f);
    float f = 1.0f;
    EXPECT_FALSE(Meta::InterpolateValue(&f, GetMetaClassDescription<float>(), nullptr, 0.5f));
    EXPECT_FALSE(Meta::InterpolateValue(&f, nullptr, &f, 0.5f));
    EXPECT_EQ(f, 1.0f);
}

TEST_F(ValueOperations, OperationFourteenAnswersOnlyForIntFloatAndBool) {
    int32_t i = 0;
    EXPECT_EQ(Meta::PerformOperation(&i, GetMetaClassDescription<int32_t>(), nullptr, MetaOperation_Op14, nullptr),
              eMetaOp_Succeed);
    EXPECT_EQ(Meta::PerformOperation(&i, GetMetaClassDescription<float>(), nullptr, MetaOperation_Op14, nullptr),
              eMetaOp_Succeed);
    EXPECT_EQ(Meta::PerformOperation(&i, GetMetaClassDescription<bool>(), nullptr, MetaOperation_Op14, nullptr),
              eMetaOp_Succeed);
    EXPECT_EQ(Meta::PerformOperation(&i, GetMetaClassDescription<double>(), nullptr, MetaOperation_Op14, nullptr),
              eMetaOp_NotApplicable);
}

TEST_F(ValueOperations, TypesWithoutMathsFailAndAreReportedOnceEach) {
    ASSERT_TRUE(CreateEngineConsole(false));
    ConsoleBase* console = GetEngineConsole();
    MetaClassDescription* vec = GetMetaClassDescription<Vector3>();
    const size_t before = Meta::GetReportedTypeNameCount(MetaOperation_Arithmetic);
    const bool seen = Meta::IsTypeNameReported(MetaOperation_Arithmetic, "Vector3");

    Vector3 a{1, 2, 3}, b{1, 1, 1}, r{7, 7, 7};
    MetaArithmeticArgs add{0, &b, &r};
    for (int call = 0; call < 2; ++call) {
        console->SetLevel(3);
        console->SetChannel("Render");
        EXPECT_EQ(Meta::PerformOperation(&a, vec, nullptr, MetaOperation_Arithmetic, &add), eMetaOp_Fail);
        EXPECT_EQ(r, (Vector3{7, 7, 7}));
        // Only the first meeting of a name resets the pending message; nothing is printed.
        const bool first = call == 0 && !seen;
        EXPECT_EQ(console->GetLevel(), first ? 0 : 3) << call;
        EXPECT_EQ(console->GetChannel().empty(), first) << call;
    }
    EXPECT_TRUE(Meta::IsTypeNameReported(MetaOperation_Arithmetic, "Vector3"));
    EXPECT_EQ(Meta::GetReportedTypeNameCount(MetaOperation_Arithmetic), before + (seen ? 0 : 1));
    EXPECT_EQ(console->GetLineCount(), 0u);

    // The comparison default keeps a set of its own; neither the unsigned int nor the 64-bit
    // integers have either operation.
    size_t expected = Meta::GetReportedTypeNameCount(MetaOperation_Comparison);
    for (MetaClassDescription* d : {GetMetaClassDescription<uint32_t>(), GetMetaClassDescription<int64_t>(),
                                    GetMetaClassDescription<uint64_t>()}) {
        expected += Meta::IsTypeNameReported(MetaOperation_Comparison, d->GetTypeName()) ? 0 : 1;
        uint64_t x = 1, y = 2;
        MetaComparisonArgs cmp;
        cmp.mpOther = &y;
        EXPECT_EQ(Meta::PerformOperation(&x, d, nullptr, MetaOperation_Comparison, &cmp), eMetaOp_Fail);
        EXPECT_FALSE(cmp.mbLess);
        EXPECT_TRUE(Meta::IsTypeNameReported(MetaOperation_Comparison, d->GetTypeName()));
        MetaArithmeticArgs sum{0, &y, &y};
        EXPECT_EQ(Meta::PerformOperation(&x, d, nullptr, MetaOperation_Arithmetic, &sum), eMetaOp_Fail);
    }
    EXPECT_EQ(Meta::GetReportedTypeNameCount(MetaOperation_Comparison), expected);
    EXPECT_TRUE(Meta::IsTypeNameReported(MetaOperation_Comparison, "unsigned__int64"));
    EXPECT_FALSE(Meta::IsTypeNameReported(MetaOperation_Comparison, "Vector3"));
    EXPECT_EQ(Meta::GetReportedTypeNameCount(MetaOperation_Interpolate), 0u);
    DestroyEngineConsole();
}

TEST_F(ValueOperations, InstallersKeepTheFirstBodyAndRestoreTheirsAfterAWipe) {
    MetaClassDescription* i = GetMetaClassDescription<int32_t>();
    const MetaOperationFn add = i->FindOperation(MetaOperation_Arithmetic);
    ASSERT_NE(add, nullptr);
    InstallArithmeticOperations();
    EXPECT_EQ(i->FindOperation(MetaOperation_Arithmetic), add);

    // A restart wipes every description; the builders bring the types back without these
    // operations, and the installers run again.
    MetaClassDescription::ReleaseAll();
    MetaClassDescription::RegisterKnownTypes();
    i = GetMetaClassDescription<int32_t>();
    EXPECT_EQ(i->FindOperation(MetaOperation_Interpolate), nullptr);
    InstallInterpolateOperations();
    InstallArithmeticOperations();
    int32_t v = 10, r = 0;
    EXPECT_EQ(Arith<int32_t>(v, 0, 5, r), eMetaOp_Succeed);
    EXPECT_EQ(r, 15);
    EXPECT_TRUE(Lerp<int32_t>(v, 3, 0.5f));
    EXPECT_EQ(v, 7);
}

} // namespace
