// The reflected blend-mode value: its description, its names both ways, conversion from an
// int, and its stored form as a property key's value.
#include <gtest/gtest.h>

#include <string>

#include "meta/Meta.h"
#include "meta/MetaOperation.h"
#include "renderdevice/BlendMode.h"
#include "resource/PropertySet.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"

namespace {

struct BlendModeName {
    int32_t mValue;
    const char* mName;
};
constexpr BlendModeName kBlendModeNames[] = {
    {-1, "Default"},
    {0, "Normal"},
    {1, "Alpha"},
    {2, "Alpha Alpha Test"},
    {3, "Alpha Test"},
    {4, "Inverse Alpha Test"},
    {5, "Add"},
    {6, "Multiply"},
    {7, "Inverse Multiply"},
    {8, "Alpha Add"},
    {9, "Alpha Subtract"},
    {10, "Alpha Inverse Alpha Test"},
    {11, "Add Alpha Test"},
    {12, "Add Inverse Alpha Test"},
    {13, "Multiply Alpha Test"},
    {14, "Multiply Inverse Alpha Test"},
};

TEST(BlendModeValue, DescribedAsAnEnumerationNamedBlendMode) {
    MetaClassDescription* d = GetMetaClassDescription<EnumBlendMode>();
    EXPECT_EQ(d->GetTypeName(), "BlendMode");
    EXPECT_EQ(d->mFlags & 0x8008u, 0x8008u);
    ASSERT_NE(d->GetFirstMember(), nullptr);
    EXPECT_STREQ(d->GetFirstMember()->mpName, "mVal");
    ASSERT_NE(d->GetFirstMember()->mpNextMember, nullptr);
    EXPECT_STREQ(d->GetFirstMember()->mpNextMember->mpName, "Baseclass_EnumBase");
    EXPECT_EQ(EnumBlendMode().mVal, eBlendMode_Default);
    EXPECT_EQ(BlendMode(EnumBlendMode(eBlendMode_Add)), eBlendMode_Add);
}

TEST(BlendModeValue, EveryModeReadsAndWritesByItsName) {
    MetaClassDescription* d = GetMetaClassDescription<EnumBlendMode>();
    for (const BlendModeName& n : kBlendModeNames) {
        SCOPED_TRACE(n.mName);
        EnumBlendMode value(99);
        String text(n.mName);
        ASSERT_NE(Meta::PerformOperation(&value, d, nullptr, MetaOperation_FromString, &text), eMetaOp_Fail);
        EXPECT_EQ(value.mVal, n.mValue);
        String out;
        ASSERT_NE(Meta::PerformOperation(&value, d, nullptr, MetaOperation_ToString, &out), eMetaOp_Fail);
        EXPECT_EQ(out, n.mName);

        int32_t from = n.mValue;
        MetaConvertFromArgs args;
        args.mpFromObject = &from;
        args.mpFromObjDescription = GetMetaClassDescription<int32_t>();
        EnumBlendMode converted(99);
        ASSERT_EQ(Meta::PerformOperation(&converted, d, nullptr, MetaOperation_ConvertFrom, &args), eMetaOp_Succeed);
        EXPECT_EQ(converted.mVal, n.mValue);
    }
    // Names are matched exactly: another spelling leaves the value alone.
    EnumBlendMode value(eBlendMode_Add);
    String lower("multiply");
    EXPECT_EQ(Meta::PerformOperation(&value, d, nullptr, MetaOperation_FromString, &lower), eMetaOp_Fail);
    EXPECT_EQ(value.mVal, eBlendMode_Add);
}

class BlendModeValueStoredTest : public scenetest::SceneFixture {};

// "Default" (-1) and the highest mode survive a property set's stored form.
TEST_F(BlendModeValueStoredTest, AsAPropertyKeyItRoundTripsThroughTheStoredForm) {
    PropertySet set;
    set.SetKeyValue(Symbol("Mesh hero - Alpha Mode"), EnumBlendMode(), true);
    set.SetKeyValue(Symbol("Other - Alpha Mode"), EnumBlendMode(eBlendMode_MultiplyInvAlphaTest), true);
    const std::vector<uint8_t> bytes = scenetest::StreamBytesOf(&set, GetMetaClassDescription<PropertySet>());
    PropertySet read;
    ASSERT_EQ(scenetest::ReadStream(&read, GetMetaClassDescription<PropertySet>(), bytes), eMetaOp_Succeed);
    EnumBlendMode first(0), second(0);
    ASSERT_TRUE(read.GetKeyValue(Symbol("Mesh hero - Alpha Mode"), first, false));
    ASSERT_TRUE(read.GetKeyValue(Symbol("Other - Alpha Mode"), second, false));
    EXPECT_EQ(first.mVal, -1);
    EXPECT_EQ(second.mVal, 14);
    EXPECT_EQ(read.GetKeyMetaClassDescription(Symbol("Other - Alpha Mode")), GetMetaClassDescription<EnumBlendMode>());
}

} // namespace
