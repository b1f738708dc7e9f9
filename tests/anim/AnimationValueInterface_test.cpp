#include <gtest/gtest.h>

#include "anim/AnimationValueInterface.h"
#include "meta/IntrinsicTypes.h"
#include "anim/support/MixerTestKit.h"

namespace {

using mixertest::TestValue;

TEST(AnimationValueInterface, BaseKeyTimesDoNotWidenARange) {
    TestValue<float> v;
    EXPECT_EQ(v.GetFirstKeyTime(), 10000.0f);
    EXPECT_EQ(v.GetLastKeyTime(), 0.0f);
    EXPECT_EQ(v.GetMixer(), nullptr);
    EXPECT_FALSE(v.IsConstantValue());
    EXPECT_FALSE(v.IsEmptyValue());
    EXPECT_EQ(v.GetSampleData(nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(v.RemoveValues(nullptr));
    EXPECT_EQ(v.GetObjectPtr(), &v);
}

TEST(AnimationValueInterface, CollectNamesEntersANameOnceAndNoneForHomogenousValues) {
    TestValue<float> a, b, skeleton;
    a.SetName(Symbol("Head"));
    b.SetName(Symbol("Head"));
    skeleton.SetName(Symbol("Spine"));
    skeleton.SetFlags(AnimationValueInterfaceBase::eValueHomogenous);
    Set<Symbol> names;
    a.CollectNames(names);
    b.CollectNames(names);
    skeleton.CollectNames(names);
    EXPECT_EQ(names.size(), 1u);
    EXPECT_TRUE(names.Contains(Symbol("Head")));
}

TEST(AnimationValueInterface, HighByteIsTheClassAndKeepsTheBehaviourBits) {
    TestValue<float> v;
    v.mFlags = 0x05ABCDEF;
    v.SetFlagsHighByte(16);
    EXPECT_EQ(v.mFlags, 0x10ABCDEFu);
    EXPECT_EQ(v.GetFlagsHighByte(), 16u);
    v.SetFlagsHighByte(0);
    EXPECT_EQ(v.mFlags, 0x00ABCDEFu);
}

TEST(AnimationValueInterface, TypedLayerCopiesNameAndFlagsAndDescribesItself) {
    AnimatedValueInterface<float> v;
    EXPECT_TRUE(v.mName == Symbol());
    EXPECT_EQ(v.mFlags, 0u);
    v.mName = Symbol("Alpha");
    v.mFlags = 0x03010000;
    MetaClassDescription* d = v.GetMetaClassDescription();
    EXPECT_EQ(d->GetTypeName(), "AnimatedValueInterface<float>");
    EXPECT_EQ(v.GetValueType(), GetMetaClassDescription<float>());
    MetaMemberDescription* base = d->GetMemberDescription("Baseclass_AnimationValueInterfaceBase");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetMemberClassDescription(), GetMetaClassDescription<AnimationValueInterfaceBase>());

    alignas(AnimatedValueInterface<float>) unsigned char place[sizeof(AnimatedValueInterface<float>)];
    d->CopyConstructObject(place, &v);
    auto* copy = reinterpret_cast<AnimatedValueInterface<float>*>(place);
    EXPECT_TRUE(copy->mName == Symbol("Alpha"));
    EXPECT_EQ(copy->mFlags, 0x03010000u);
    d->DestroyObject(copy);
}

TEST(AnimationValueInterface, BaseDescriptionHasNameAndFlagsAndCreatesNothing) {
    MetaClassDescription* d = GetMetaClassDescription<AnimationValueInterfaceBase>();
    EXPECT_EQ(d->GetTypeName(), "AnimationValueInterfaceBase");
    MetaMemberDescription* name = d->GetMemberDescription("mName");
    MetaMemberDescription* flags = d->GetMemberDescription("mFlags");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->GetMemberClassDescription(), GetMetaClassDescription<int32_t>());
    EXPECT_EQ(d->NewObject(), nullptr);
}

} // namespace
