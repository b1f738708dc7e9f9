#include "chore/IdleSlotDefaults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "meta/Meta.h"
#include "meta/support/MemoryMetaStream.h"

namespace {

std::vector<std::string> MemberNames(MetaClassDescription* d) {
    std::vector<std::string> out;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) out.emplace_back(m->mpName);
    return out;
}

template <class T> void Append(std::vector<unsigned char>& out, T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

uint32_t TransitionCrc(IdleTransitionSettings& t) {
    MetaObjectCrcArgs args;
    EXPECT_EQ(Meta::PerformOperation(&t, GetMetaClassDescription<IdleTransitionSettings>(), nullptr,
                                     MetaOperation_ObjectCrc, &args),
              eMetaOp_Succeed);
    return args.mCrc;
}

TEST(IdleSlotDefaults, DescriptionsDefaultsAndInheritMarkers) {
    MetaClassDescription* slot = GetMetaClassDescription<IdleSlotDefaults>();
    MetaClassDescription* transition = GetMetaClassDescription<IdleTransitionSettings>();
    EXPECT_EQ(slot->GetTypeName(), "IdleSlotDefaults");
    EXPECT_EQ(MemberNames(slot), (std::vector<std::string>{"mTransitionInDefault", "mTransitionDefault",
                                                           "mTransitionOutDefault", "mBasePriority",
                                                           "mSlotFriendlyName"}));
    EXPECT_EQ(MemberNames(transition), (std::vector<std::string>{"mTransitionTime", "mTransitionStyleDummy"}));
    for (int op : {int(MetaOperation_ScriptLock), int(MetaOperation_ScriptUnlock)}) {
        IdleSlotDefaults d;
        EXPECT_EQ(Meta::PerformOperation(&d, slot, nullptr, op, nullptr), eMetaOp_Succeed) << op;
    }
    for (int op : {int(MetaOperation_Op4), int(MetaOperation_Op34)}) {
        IdleTransitionSettings t;
        EXPECT_EQ(Meta::PerformOperation(&t, transition, nullptr, op, nullptr), eMetaOp_Succeed) << op;
    }

    IdleSlotDefaults d;
    for (const IdleTransitionSettings* t : {&d.mTransitionInDefault, &d.mTransitionDefault, &d.mTransitionOutDefault}) {
        EXPECT_EQ(t->mTransitionTime, 0.25f);
        EXPECT_EQ(t->mTransitionStyle, IdleTransitionSettings::eStyleEase);
    }
    EXPECT_EQ(d.mBasePriority, 100);
    EXPECT_TRUE(d.mSlotFriendlyName.IsEmpty());

    d.mSlotFriendlyName = Symbol("slot");
    d.mTransitionDefault.mTransitionStyleDummy = 9;
    d.SetInherit();
    for (const IdleTransitionSettings* t : {&d.mTransitionInDefault, &d.mTransitionDefault, &d.mTransitionOutDefault}) {
        EXPECT_EQ(t->mTransitionTime, -1.0f);
        EXPECT_EQ(t->mTransitionStyle, IdleTransitionSettings::eStyleInherit);
    }
    EXPECT_EQ(d.mBasePriority, -99999);
    EXPECT_EQ(d.mSlotFriendlyName, Symbol("slot"));
    EXPECT_EQ(d.mTransitionDefault.mTransitionStyleDummy, 9);
}

TEST(IdleSlotDefaults, TheStyleIsStoredThroughTheDummyWord) {
    IdleSlotDefaults d;
    d.mTransitionInDefault.mTransitionStyle = IdleTransitionSettings::eStyleImmediate;
    d.mTransitionOutDefault = {1.5f, IdleTransitionSettings::eStyleLinear, 77};
    d.mBasePriority = 7;
    d.mSlotFriendlyName = Symbol("name");
    MemoryMetaStream w(MetaStreamInterface::eMode_Write);
    ASSERT_EQ(Meta::PerformOperation(&d, GetMetaClassDescription<IdleSlotDefaults>(), nullptr, MetaOperation_Serialize,
                                     &w),
              eMetaOp_Succeed);

    // Each transition in a size block: time, then the style as the dummy word.
    std::vector<unsigned char> want;
    for (auto [time, style] : {std::pair{0.25f, 2}, std::pair{0.25f, 4}, std::pair{1.5f, 3}}) {
        Append(want, uint32_t(12));
        Append(want, time);
        Append(want, int32_t(style));
    }
    Append(want, int32_t(7));
    Append(want, Symbol("name").GetCRC());
    EXPECT_EQ(w.mBytes, want);

    MemoryMetaStream r = MemoryMetaStream::ReaderOf(w);
    IdleSlotDefaults back;
    ASSERT_EQ(Meta::PerformOperation(&back, GetMetaClassDescription<IdleSlotDefaults>(), nullptr,
                                     MetaOperation_Serialize, &r),
              eMetaOp_Succeed);
    EXPECT_EQ(back.mTransitionInDefault.mTransitionStyle, 2) << "read from the stored dummy word";
    EXPECT_EQ(back.mTransitionDefault.mTransitionStyle, 4);
    EXPECT_EQ(back.mTransitionOutDefault.mTransitionStyle, 3);
    EXPECT_EQ(back.mTransitionOutDefault.mTransitionTime, 1.5f);
    EXPECT_EQ(back.mBasePriority, 7);
    EXPECT_EQ(back.mSlotFriendlyName, Symbol("name"));

    // A truncated record fails.
    MemoryMetaStream shortReader = MemoryMetaStream::ReaderOf(w);
    shortReader.mBytes.resize(6); // the time, then half the dummy word
    IdleTransitionSettings t;
    EXPECT_EQ(Meta::PerformOperation(&t, GetMetaClassDescription<IdleTransitionSettings>(), nullptr,
                                     MetaOperation_Serialize, &shortReader),
              eMetaOp_Fail);
}

TEST(IdleSlotDefaults, TheCrcSeesStyleAndTimeButNotTheDummyWord) {
    IdleTransitionSettings a{0.5f, 3, 0}, b{0.5f, 3, 12345}, c{0.5f, 4, 0}, d{0.75f, 3, 0};
    EXPECT_EQ(TransitionCrc(a), TransitionCrc(b));
    EXPECT_NE(TransitionCrc(a), TransitionCrc(c));
    EXPECT_NE(TransitionCrc(a), TransitionCrc(d));
}

TEST(IdleSlotDefaults, KeyNamesOfTheSlotKinds) {
    const struct {
        int kind;
        const char* name;
    } cases[] = {
        {0, ""}, {1, "Idle Defaults: Background Slot"}, {2, "Idle Defaults: Idle Slot 1"},
        {11, "Idle Defaults: Idle Slot 10"}, {12, ""}, {-1, ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(IdleDefaultsKeyName(c.kind), c.name) << c.kind;
}

} // namespace
