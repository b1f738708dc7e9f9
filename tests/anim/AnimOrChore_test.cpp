// AnimOrChore: which handle serves, locks that belong to the value that took them,
// names from text, and property-set look-ups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/AnimOrChore.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "resource/PropertySet.h"
#include "scene/support/SceneFixture.h"

namespace {

using Chore = ResourceStandIn::Chore;
using HOI = HandleObjectInfo;

class AnimOrChoreTest : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // Start-up describes both types, so their extensions are known.
        GetMetaClassDescription<Animation>();
        GetMetaClassDescription<Chore>();
    }
    void TearDown() override {
        PropertySet::ProcessPendingChanges();
        HOI::DestroyUnreferenced();
        SceneFixture::TearDown();
    }
    // The cache's record of name (no such file exists): given a new object of desc when
    // loaded (unless it has one), else marked failed. The cache holds it until it shuts down.
    static HOI* Record(const String& name, MetaClassDescription* desc, bool loaded) {
        HandleBase h;
        h.SetObjectByAddress(ResourceAddress(name), desc);
        HOI* r = h.GetHandleObjectInfo();
        if (loaded && !r->GetObject()) r->SetObject(desc->NewObject());
        else r->SetFlag(HOI::LoadFailed, true);
        return r;
    }
};

} // namespace

TEST_F(AnimOrChoreTest, TheUsableAnimationServesElseTheChore) {
    MetaClassDescription* anim = GetMetaClassDescription<Animation>();
    MetaClassDescription* chore = GetMetaClassDescription<Chore>();
    struct Row {
        const char* what;
        bool animLoaded, choreLoaded;
        bool usable, preloaded; // a failed record refuses the preload
        float length;
    } const rows[] = {
        {"both loaded: the animation", true, true, true, true, 2.5f},
        {"the animation loaded, the chore failed", true, false, true, true, 2.5f},
        {"a failed, missing animation: the chore", false, true, false, true, 0.0f},
        {"both failed", false, false, false, false, 0.0f},
    };
    int row = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const String n(std::string(1, char('0' + row++)));
        HOI* ra = Record("walk" + n + ".anm", anim, r.animLoaded);
        HOI* rc = Record("idle" + n + ".chore", chore, r.choreLoaded);
        if (r.animLoaded) static_cast<Animation*>(ra->GetObject())->mLength = 2.5f;
        {
            AnimOrChore v;
            v.mhAnim = Handle<Animation>(ra);
            v.mhChore = Handle<Chore>(rc);
            EXPECT_EQ(v.IsAnimationUsable(), r.usable);
            EXPECT_EQ(v.Preload(1.0f), r.preloaded);
            EXPECT_EQ(v.GetName(), Symbol(String("walk" + n + ".anm"))) << "the animation names the value";
            EXPECT_FLOAT_EQ(v.GetLength(), r.length);
            EXPECT_EQ(v.GetHeldType(), r.animLoaded ? anim : chore);
        }
        HOI::DestroyUnreferenced();
    }
    AnimOrChore empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(empty.Preload(1.0f));
    EXPECT_EQ(empty.GetLength(), 0.0f);
    EXPECT_TRUE(empty.GetName().IsEmpty());
    EXPECT_EQ(Meta::PerformOperation(&empty, GetMetaClassDescription<AnimOrChore>(), nullptr,
                                     MetaOperation_LoadDependantResources, nullptr),
              eMetaOp_Succeed);
}

TEST_F(AnimOrChoreTest, LocksBelongToTheValueThatTookThem) {
    HOI* ra = Record("a.anm", GetMetaClassDescription<Animation>(), true);
    HOI* rc = Record("c.chore", GetMetaClassDescription<Chore>(), true);
    HOI* rb = Record("b.anm", GetMetaClassDescription<Animation>(), true);
    {
        auto* v = new AnimOrChore;
        v->mhAnim = Handle<Animation>(ra);
        v->mhChore = Handle<Chore>(rc);
        v->Lock();
        v->Lock();
        EXPECT_EQ(ra->GetLockCount(), 1) << "a second Lock does nothing";
        EXPECT_EQ(rc->GetLockCount(), 1);
        {
            const AnimOrChore copy(*v);
            EXPECT_FALSE(copy.IsLocked());
            AnimOrChore assigned;
            assigned = *v;
            EXPECT_FALSE(assigned.IsLocked());
        }
        EXPECT_EQ(ra->GetLockCount(), 1) << "copies release no lock they did not take";
        // Assigning into a locked value moves its locks to the new records.
        AnimOrChore other;
        other.SetAnimation(rb);
        *v = other;
        EXPECT_TRUE(v->IsLocked());
        EXPECT_EQ(ra->GetLockCount(), 0);
        EXPECT_EQ(rc->GetLockCount(), 0);
        EXPECT_EQ(rb->GetLockCount(), 1);
        delete v;
        EXPECT_EQ(rb->GetLockCount(), 0);
        AnimOrChore cleared;
        cleared.SetChore(rc);
        cleared.Lock();
        cleared.Clear();
        EXPECT_EQ(rc->GetLockCount(), 0);
        EXPECT_FALSE(cleared.IsLocked());
        EXPECT_TRUE(cleared.mhChore.IsEmpty());
    }
}

TEST_F(AnimOrChoreTest, TextPicksTheHandleByExtension) {
    MetaClassDescription* d = GetMetaClassDescription<AnimOrChore>();
    struct Row {
        const char* text;
        bool anim, chore;
    } const rows[] = {{"x.chore", false, true}, {"x.anm", true, false}, {"x.foo", false, false}, {"", false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        AnimOrChore v;
        v.SetAnimation(Record("old.anm", GetMetaClassDescription<Animation>(), false));
        String text(r.text);
        EXPECT_EQ(Meta::PerformOperation(&v, d, nullptr, MetaOperation_FromString, &text),
                  eMetaOp_Succeed);
        EXPECT_EQ(!v.mhAnim.IsEmpty(), r.anim);
        EXPECT_EQ(!v.mhChore.IsEmpty(), r.chore);
        if (r.anim || r.chore) {
            EXPECT_EQ(v.GetName(), Symbol(r.text));
            String back;
            EXPECT_EQ(Meta::PerformOperation(&v, d, nullptr, MetaOperation_ToString, &back), eMetaOp_Succeed);
            EXPECT_EQ(back, r.text);
        }
    }
}

TEST_F(AnimOrChoreTest, EqualByAddressAndConvertedFromHandles) {
    MetaClassDescription* d = GetMetaClassDescription<AnimOrChore>();
    AnimOrChore a, b, c;
    a.SetFromString("same.chore");
    b.SetFromString("same.chore");
    c.SetFromString("other.chore");
    auto equal = [&](AnimOrChore& x, const AnimOrChore& y) {
        MetaEquivalenceArgs eq;
        eq.mpOther = &y;
        Meta::PerformOperation(&x, d, nullptr, MetaOperation_Equivalence, &eq);
        return eq.mbEqual;
    };
    EXPECT_TRUE(equal(a, b));
    EXPECT_FALSE(equal(a, c));
    const Handle<Animation> h(ResourceAddress("turn.anm"));
    MetaConvertFromArgs args;
    args.mpFromObject = &h;
    args.mpFromObjDescription = GetMetaClassDescription<Handle<Animation>>();
    EXPECT_EQ(Meta::PerformOperation(&a, d, nullptr, MetaOperation_ConvertFrom, &args), eMetaOp_Succeed);
    EXPECT_EQ(a.mhAnim.GetHandleObjectInfo(), h.GetHandleObjectInfo());
    EXPECT_TRUE(a.mhChore.IsEmpty()) << "a conversion empties the other handle";
}

TEST_F(AnimOrChoreTest, PropertySetsFindAParentsKeyOnlyWhenAsked) {
    const Symbol key("Walk");
    PropertySet child, parent;
    ASSERT_TRUE(child.AddParent(parent.GetOwnerHandle(), false));
    AnimOrChore stored;
    stored.SetFromString("stride.anm");
    parent.SetKeyValue(key, stored, true);
    AnimOrChore out;
    out.SetFromString("kept.chore");
    EXPECT_FALSE(child.GetKeyValue(key, out, false));
    EXPECT_EQ(out.GetName(), Symbol("kept.chore")) << "left as it was";
    EXPECT_TRUE(child.GetKeyValue(key, out, true));
    EXPECT_EQ(out.GetName(), Symbol("stride.anm"));
    EXPECT_TRUE(out.mhChore.IsEmpty());
}

TEST_F(AnimOrChoreTest, StoredAsItsTwoHandlesWithoutTheLock) {
    MetaClassDescription* d = GetMetaClassDescription<AnimOrChore>();
    EXPECT_EQ(d->mFlags & 0x4u, 0x4u);
    std::vector<std::string> members;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) members.emplace_back(m->mpName);
    EXPECT_EQ(members, (std::vector<std::string>{"mhAnim", "mhChore"}));

    HOI* ra = Record("stored.anm", GetMetaClassDescription<Animation>(), true);
    HOI* rc = Record("stored.chore", GetMetaClassDescription<Chore>(), true);
    AnimOrChore value;
    value.mhAnim = Handle<Animation>(ra);
    value.mhChore = Handle<Chore>(rc);
    const std::vector<uint8_t> unlocked = MainSectionOf(&value, d);
    value.Lock();
    const std::vector<uint8_t> locked = MainSectionOf(&value, d);
    value.Clear();
    EXPECT_EQ(locked, unlocked) << "the lock is not stored";
    Handle<Animation> anim(ra);
    Handle<Chore> chore(rc);
    // Each handle in its member block: the animation's name, then the chore's.
    ByteBuilder animBytes;
    animBytes.Bytes(MainSectionOf(&anim, GetMetaClassDescription<Handle<Animation>>()));
    ByteBuilder choreBytes;
    choreBytes.Bytes(MainSectionOf(&chore, GetMetaClassDescription<Handle<Chore>>()));
    EXPECT_EQ(unlocked, ByteBuilder().Block(animBytes).Block(choreBytes).Get());
    EXPECT_EQ(unlocked.size(), 2u * (4u + 8u));

    AnimOrChore back;
    ASSERT_EQ(ReadSection(&back, d, unlocked), eMetaOp_Succeed);
    EXPECT_EQ(back.mhAnim.GetHandleObjectInfo(), ra);
    EXPECT_EQ(back.mhChore.GetHandleObjectInfo(), rc);
    EXPECT_FALSE(back.IsLocked());
    EXPECT_EQ(ra->GetLockCount(), 0);
}
