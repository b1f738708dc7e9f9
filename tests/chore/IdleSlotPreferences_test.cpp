#include "chore/IdleSlotPreferences.h"

#include <gtest/gtest.h>

#include "resource/PropertySet.h"
#include "resource/support/CacheFixture.h"

namespace {

const Symbol kKey("Idle Defaults: Idle Slot 3");

IdleSlotDefaults WithPriority(int32_t priority) {
    IdleSlotDefaults d;
    d.mBasePriority = priority;
    return d;
}

class IdleSlotPreferencesTest : public test::CacheFixture {
protected:
    void TearDown() override {
        PropertySet::ProcessPendingChanges();
        HandleObjectInfo::DestroyUnreferenced();
        CacheFixture::TearDown();
    }
};

// prefs has the parents first and second; first has the parent grand.
TEST_F(IdleSlotPreferencesTest, AnOwnEntryDecidesElseTheParentsDepthFirst) {
    struct Case {
        const char* what;
        bool prefsOwn, prefsOwnOtherType, firstOtherType, grandHas, secondHas;
        int32_t found; // the priority found, 0 for none
        const char* holder;
    };
    const Case cases[] = {
        {"own value", true, false, false, true, true, 1, "prefs"},
        {"an own value of another type hides the parents", false, true, false, true, true, 0, ""},
        {"a parent's parent before the second parent", false, false, false, true, true, 3, "grand"},
        {"a parent of another type: the next parent", false, false, true, true, true, 4, "second"},
        {"only the second parent", false, false, false, false, true, 4, "second"},
        {"nowhere", false, false, false, false, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PropertySet prefs, first, second, grand;
        ASSERT_TRUE(first.AddParent(grand.GetOwnerHandle(), false));
        ASSERT_TRUE(prefs.AddParent(first.GetOwnerHandle(), false));
        ASSERT_TRUE(prefs.AddParent(second.GetOwnerHandle(), false));
        if (c.prefsOwn) prefs.SetKeyValue(kKey, WithPriority(1), true);
        if (c.prefsOwnOtherType) prefs.SetKeyValue(kKey, int32_t(1), true);
        if (c.firstOtherType) first.SetKeyValue(kKey, String("x"), true);
        if (c.grandHas) grand.SetKeyValue(kKey, WithPriority(3), true);
        if (c.secondHas) second.SetKeyValue(kKey, WithPriority(4), true);
        PropertySet* holder = nullptr;
        IdleSlotDefaults* found = FindIdleSlotDefaults(prefs, kKey, &holder);
        EXPECT_EQ(found ? found->mBasePriority : 0, c.found);
        const std::string holderName = holder == &prefs    ? "prefs"
                                       : holder == &grand  ? "grand"
                                       : holder == &second ? "second"
                                       : holder == &first  ? "first"
                                                           : "";
        EXPECT_EQ(holderName, c.holder);
        prefs.ClearParents();
        first.ClearParents();
    }
}

TEST_F(IdleSlotPreferencesTest, SlotKindsReadTheirKeysFromThePreferences) {
    PropertySet parent;
    parent.SetKeyValue(Symbol("Idle Defaults: Background Slot"), WithPriority(1), true);
    parent.SetKeyValue(Symbol("Idle Defaults: Idle Slot 1"), WithPriority(2), true);
    parent.SetKeyValue(Symbol("Idle Defaults: Idle Slot 10"), WithPriority(11), true);
    PropertySet prefs;
    ASSERT_TRUE(prefs.AddParent(parent.GetOwnerHandle(), false));
    const Handle<PropertySet> handle = prefs.GetOwnerHandle();
    const struct {
        int kind;
        int32_t priority; // 0 for none
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {11, 11}, {12, 0}};
    for (const auto& c : cases) {
        IdleSlotDefaults* d = GetIdleSlotDefaults(handle, c.kind);
        EXPECT_EQ(d ? d->mBasePriority : 0, c.priority) << c.kind;
    }
    EXPECT_EQ(GetIdleSlotDefaults(Handle<PropertySet>(), 1), nullptr);
    prefs.ClearParents();
}

} // namespace
