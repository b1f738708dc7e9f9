#include <gtest/gtest.h>

#include <vector>

#include "meta/MethodOptimizedImpl.h"
#include "meta/MetaHooks.h"
#include "meta/ValueTypes.h"
#include "resource/PropertySet.h"
#include "resource/support/CacheFixture.h"

namespace {

const Symbol kA("a");
const Symbol kB("b");
const Symbol kC("c");

struct Listener {
    std::vector<int> ints;
    void OnInt(int v) { ints.push_back(v); }
};

int32_t IntOf(PropertySet& set, Symbol key, bool searchParents = true) {
    int32_t v = -1;
    set.GetKeyValue(key, v, searchParents);
    return v;
}

// Runs with the cache up, so the records of sets built in memory are checked to go away.
class PropertySetParentsTest : public test::CacheFixture {
protected:
    void SetUp() override {
        CacheFixture::SetUp();
        PropertySet::ProcessPendingChanges();
    }
    void TearDown() override {
        PropertySet::ProcessPendingChanges();
        HandleObjectInfo::DestroyUnreferenced();
        CacheFixture::TearDown();
    }
};

TEST_F(PropertySetParentsTest, OwnKeysThenParentOneDepthFirstThenParentTwo) {
    PropertySet grand, first, second, child;
    grand.SetKeyValue(kA, int32_t(1), true);
    grand.SetKeyValue(kB, int32_t(1), true);
    first.SetKeyValue(kB, int32_t(2), true); // hides grand's b
    second.SetKeyValue(kA, int32_t(3), true);
    second.SetKeyValue(kC, int32_t(3), true);
    ASSERT_TRUE(first.AddParent(grand.GetOwnerHandle(), false));
    ASSERT_TRUE(child.AddParent(first.GetOwnerHandle(), false));
    ASSERT_TRUE(child.AddParent(second.GetOwnerHandle(), false));

    EXPECT_EQ(IntOf(child, kA), 1); // through parent 1's parent, before parent 2
    EXPECT_EQ(IntOf(child, kB), 2);
    EXPECT_EQ(IntOf(child, kC), 3);
    EXPECT_EQ(IntOf(child, kA, false), -1);
    PropertySet* owner = nullptr;
    ASSERT_NE(child.GetKeyInfo(kA, PropertySet::eKeyMode_WithParents, &owner), nullptr);
    EXPECT_EQ(owner, &grand);
    EXPECT_TRUE(child.GetKeyOwnerHandle(kA).IsSameObject(grand.GetOwnerHandle()));
    EXPECT_TRUE(child.GetKeyDefiningHandle(kB).IsSameObject(grand.GetOwnerHandle()));
    EXPECT_TRUE(child.GetKeyOwnerHandle(Symbol("none")).IsEmpty());

    child.SetKeyValue(kA, int32_t(9), true); // an own key hides every parent
    EXPECT_EQ(IntOf(child, kA), 9);
    EXPECT_EQ(child.GetNumKeys(false), 1);
    EXPECT_EQ(child.GetNumKeys(true), 1 + 1 + 2 + 2);
    Set<Symbol> keys;
    child.GetKeys(keys, true);
    EXPECT_EQ(keys.size(), 3u);

    EXPECT_TRUE(child.MoveParentToFront(second.GetOwnerHandle()));
    child.RemoveKey(kA);
    EXPECT_EQ(IntOf(child, kA), 3);
}

TEST_F(PropertySetParentsTest, ForceAndTypeRulesSeeTheParents) {
    PropertySet parent, child;
    parent.SetKeyValue(kA, Symbol("walk"), true);
    parent.SetKeyValue(kB, true, true);
    child.SetKeyValue(kB, 1.0f, true);
    child.AddParent(parent.GetOwnerHandle(), false);

    child.SetKeyValue(kA, Symbol("run"), false); // only the parent holds it: kept
    EXPECT_FALSE(child.HasKey(kA, false));
    Symbol s;
    EXPECT_TRUE(child.GetKeyValue(kA, s, true));
    EXPECT_EQ(s, Symbol("walk"));
    child.SetKeyValue(kA, Symbol("run"), true);
    EXPECT_TRUE(child.HasKey(kA, false));
    EXPECT_TRUE(parent.GetKeyValue(kA, s, false));
    EXPECT_EQ(s, Symbol("walk"));

    // An own float hides the parent's bool: typed look-ups stop at it.
    EXPECT_EQ(child.GetKeyValuePtr<bool>(kB, true), nullptr);
    bool b = false;
    EXPECT_FALSE(child.GetKeyValue(kB, b, true));
    child.RemoveKey(kB);
    ASSERT_NE(child.GetKeyValuePtr<bool>(kB, true), nullptr);
    EXPECT_EQ(child.GetKeyValuePtr<bool>(kB, false), nullptr);
}

TEST_F(PropertySetParentsTest, AParentChangeReachesChildrenThatSeeTheKeyThroughIt) {
    PropertySet parent, seeing, hiding;
    parent.SetKeyValue(kA, int32_t(1), true);
    seeing.AddParent(parent.GetOwnerHandle(), false);
    hiding.AddParent(parent.GetOwnerHandle(), false);
    hiding.SetKeyValue(kA, int32_t(50), true);
    PropertySet::ProcessPendingChanges();
    Listener l, m;
    seeing.AddKeyCallback(kA, MakeMethodCallback(&l, &Listener::OnInt));
    hiding.AddKeyCallback(kA, MakeMethodCallback(&m, &Listener::OnInt));

    parent.SetKeyValue(kA, int32_t(2), true);
    EXPECT_TRUE(l.ints.empty());
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(l.ints, (std::vector<int>{2}));
    EXPECT_TRUE(m.ints.empty());

    parent.NotifyValueChanged(kA);
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(l.ints, (std::vector<int>{2, 2}));
}

TEST_F(PropertySetParentsTest, AddParentWithFireCallsAtOnce) {
    PropertySet parent, child;
    parent.SetKeyValue(kA, int32_t(6), true);
    PropertySet::ProcessPendingChanges();
    Listener l;
    child.AddKeyCallback(kA, MakeMethodCallback(&l, &Listener::OnInt));
    child.AddKeyCallback(kB, MakeMethodCallback(&l, &Listener::OnInt)); // the parent lacks b
    ASSERT_TRUE(child.AddParent(parent.GetOwnerHandle(), true));
    EXPECT_EQ(l.ints, (std::vector<int>{6}));
    EXPECT_FALSE(child.AddParent(parent.GetOwnerHandle(), true)); // already a parent
    EXPECT_EQ(l.ints.size(), 1u);
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(l.ints.size(), 1u);
}

TEST_F(PropertySetParentsTest, ParentsThatWouldGoRoundAreRefused) {
    PropertySet a, b;
    EXPECT_FALSE(a.AddParent(a.GetOwnerHandle(), false));
    ASSERT_TRUE(a.AddParent(b.GetOwnerHandle(), false));
    EXPECT_FALSE(b.AddParent(a.GetOwnerHandle(), false));
    EXPECT_FALSE(a.HasKey(kA, true)); // terminates
    EXPECT_TRUE(a.IsParentOrSelf(a.GetOwnerHandle(), false));
    EXPECT_TRUE(a.IsParentOrSelf(b.GetOwnerHandle(), false));
    EXPECT_FALSE(b.IsParentOrSelf(a.GetOwnerHandle(), true));
    EXPECT_NE(a.mPropertyFlags & PropertySet::eBuiltInMemory, 0u);
}

TEST_F(PropertySetParentsTest, RemoveParentModeOneAlsoRemovesTheKeysItDefined) {
    for (int mode : {0, 1, 2}) {
        PropertySet first, second, child;
        first.SetKeyValue(kA, int32_t(1), true);
        second.SetKeyValue(kB, int32_t(2), true);
        child.AddParent(first.GetOwnerHandle(), false);
        child.AddParent(second.GetOwnerHandle(), false);
        child.SetKeyValue(kA, int32_t(10), true);
        child.SetKeyValue(kB, int32_t(20), true);
        child.SetKeyValue(kC, int32_t(30), true);

        ASSERT_TRUE(child.RemoveParent(first.GetOwnerHandle(), mode));
        EXPECT_FALSE(child.RemoveParent(first.GetOwnerHandle(), mode));
        EXPECT_EQ(child.HasKey(kA, false), mode == 0) << "mode " << mode;
        EXPECT_TRUE(child.HasKey(kB, false));
        EXPECT_TRUE(child.HasKey(kC, false));
        EXPECT_FALSE(child.IsParentOrSelf(first.GetOwnerHandle(), true));
        child.ClearParents();
        EXPECT_TRUE(child.GetParentList().empty());
        EXPECT_EQ(child.GetNumKeys(true), child.GetNumKeys(false));
    }
}

TEST_F(PropertySetParentsTest, RemoveKeysEqualToParentsKeepsDifferentAndScriptHeldKeys) {
    PropertySet parent, child;
    parent.SetKeyValue(kA, int32_t(1), true);
    parent.SetKeyValue(kB, int32_t(2), true);
    parent.SetKeyValue(kC, int32_t(3), true);
    child.AddParent(parent.GetOwnerHandle(), false);
    child.SetKeyValue(kA, int32_t(1), true);             // equal: removed
    child.SetKeyValue(kB, int32_t(5), true);             // different: kept
    child.SetKeyValue(kC, int32_t(3), true);             // equal but flagged 8: kept
    child.GetKeyInfo(kC, PropertySet::eKeyMode_Own)->mFlags |= PropertySet::KeyInfo::eFlag_ScriptContainer;
    child.SetKeyValue(Symbol("own"), int32_t(1), true); // no parent value: kept

    child.RemoveKeysEqualToParents();
    EXPECT_FALSE(child.HasKey(kA, false));
    EXPECT_TRUE(child.HasKey(kB, false));
    EXPECT_TRUE(child.HasKey(kC, false));
    EXPECT_TRUE(child.HasKey(Symbol("own"), false));
}

TEST_F(PropertySetParentsTest, MergeFromFiltersByTheReferenceAndSkipsSetsBuiltInMemory) {
    struct Case {
        const char* what;
        bool useReference;
        PropertySet::MergeFilter filter;
        bool expectA, expectB;
    } cases[] = {
        {"no reference", false, PropertySet::eMerge_KeepKeysInReference, true, true},
        {"keep keys in reference", true, PropertySet::eMerge_KeepKeysInReference, true, false},
        {"skip keys in reference", true, PropertySet::eMerge_SkipKeysInReference, false, true},
    };
    for (const Case& c : cases) {
        PropertySet source, reference, target;
        source.SetKeyValue(kA, int32_t(1), true);
        source.SetKeyValue(kB, int32_t(2), true);
        reference.SetKeyValue(kA, int32_t(0), true);
        target.MergeFrom(source, false, false, c.useReference ? &reference : nullptr, c.filter);
        EXPECT_EQ(target.HasKey(kA, false), c.expectA) << c.what;
        EXPECT_EQ(target.HasKey(kB, false), c.expectB) << c.what;
    }

    // Parents: merged depth first and added, but not those built in memory.
    PropertySet grand, parent, source, target;
    grand.SetKeyValue(kC, int32_t(3), true);
    parent.SetKeyValue(kB, int32_t(2), true);
    source.SetKeyValue(kA, int32_t(1), true);
    Handle<PropertySet> parentHandle = parent.GetOwnerHandle(); // flags parent 0x10000
    parent.mPropertyFlags &= ~PropertySet::eBuiltInMemory;
    parent.AddParent(grand.GetOwnerHandle(), false);
    source.AddParent(parentHandle, false);
    target.MergeFrom(source, true, true, nullptr, PropertySet::eMerge_KeepKeysInReference);
    EXPECT_TRUE(target.HasKey(kB, false));
    EXPECT_FALSE(target.HasKey(kC, false)); // grand is built in memory
    EXPECT_TRUE(target.IsParentOrSelf(parentHandle, false));
    EXPECT_EQ(target.GetParentList().size(), 1u);

    PropertySet skipped;
    source.mPropertyFlags |= PropertySet::eBuiltInMemory;
    skipped.MergeFrom(source, false, false, nullptr, PropertySet::eMerge_KeepKeysInReference);
    EXPECT_EQ(skipped.GetNumKeys(false), 0);
}

TEST_F(PropertySetParentsTest, KeysMadeThroughASetLandAtTheEndOfItsForwardingChain) {
    PropertySet front, middle, end;
    front.SetForwardingHandle(middle.GetOwnerHandle());
    middle.SetForwardingHandle(end.GetOwnerHandle());

    PropertySet* owner = nullptr;
    ASSERT_NE(front.GetKeyInfo(kA, PropertySet::eKeyMode_Create, &owner), nullptr);
    EXPECT_EQ(owner, &end);
    front.AddKey(kB, GetMetaClassDescription<float>());
    front.SetKeyValue(kC, int32_t(1), true);
    EXPECT_EQ(end.GetNumKeys(false), 3);
    EXPECT_EQ(front.GetNumKeys(false), 0);
    EXPECT_TRUE(front.RemoveKey(kB));
    EXPECT_EQ(end.GetNumKeys(false), 2);
    front.ClearKeys(true);
    EXPECT_EQ(end.GetNumKeys(false), 0);

    // A key the set holds itself is found there, not made again further down.
    ASSERT_NE(front.CreateOwnKey(kA), nullptr);
    front.SetKeyValue(kA, int32_t(7), true);
    EXPECT_EQ(IntOf(front, kA, false), 7);
    EXPECT_FALSE(end.HasKey(kA, false));

    // A forwarding target that is not there: keys stay in the set itself.
    PropertySet lone;
    {
        PropertySet gone;
        lone.SetForwardingHandle(gone.GetOwnerHandle());
    }
    lone.SetKeyValue(kA, int32_t(1), true);
    EXPECT_TRUE(lone.HasKey(kA, false));
}

TEST_F(PropertySetParentsTest, MakeKeyLocalCopiesTheInheritedValue) {
    PropertySet parent, child;
    parent.SetKeyValue(kA, String("shared"), true);
    child.AddParent(parent.GetOwnerHandle(), false);
    PropertySet::KeyInfo* local = child.MakeKeyLocal(kA);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(child.MakeKeyLocal(kA), local);
    EXPECT_EQ(child.MakeKeyLocal(kB), nullptr);
    parent.SetKeyValue(kA, String("changed"), true);
    String s;
    EXPECT_TRUE(child.GetKeyValue(kA, s, true));
    EXPECT_EQ(s, "shared");
}

TEST_F(PropertySetParentsTest, ACopyKeepsTheParentsAndSeesTheirChanges) {
    PropertySet parent, child;
    parent.SetKeyValue(kA, int32_t(4), true);
    child.AddParent(parent.GetOwnerHandle(), false);
    PropertySet copy(child);
    EXPECT_EQ(IntOf(copy, kA), 4);
    EXPECT_TRUE(copy.IsEquivalentTo(child));
    parent.Clear();
    EXPECT_EQ(IntOf(copy, kA), -1);
}

} // namespace
