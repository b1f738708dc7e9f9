#include <gtest/gtest.h>

#include <vector>

#include "meta/ValueTypes.h"
#include "resource/PropertySet.h"
#include "resource/support/CacheFixture.h"

namespace {

MetaClassDescription* SetDesc() { return GetMetaClassDescription<PropertySet>(); }

class PropertySetResourceTest : public test::CacheFixture {
protected:
    void SetUp() override {
        CacheFixture::SetUp();
        SetDesc();
    }
    void TearDown() override {
        PropertySet::ProcessPendingChanges();
        CacheFixture::TearDown();
    }

    void PutSet(const char* name, PropertySet& set) { mGame->Put(name, test::StoredBytes(&set, SetDesc())); }

    // "child.prop": two stored parents and keys of six types.
    std::vector<uint8_t> PutFamily() {
        PropertySet base, look;
        base.SetKeyValue(Symbol("speed"), 1.5f, true);
        base.SetKeyValue(Symbol("name"), String("base"), true);
        look.SetKeyValue(Symbol("tint"), Color(1, 0.5f, 0, 1), true);
        look.SetKeyValue(Symbol("speed"), 9.0f, true);
        PutSet("base.prop", base);
        PutSet("look.prop", look);

        PropertySet child;
        child.SetKeyValue(Symbol("on"), true, true);
        child.SetKeyValue(Symbol("count"), int32_t(3), true);
        child.SetKeyValue(Symbol("label"), String("Wren"), true);
        child.SetKeyValue(Symbol("anim"), Symbol("idle"), true);
        child.SetKeyValue(Symbol("pos"), Vector3(0, 1, 2), true);
        Set<Symbol> tags;
        tags.insert(Symbol("bird"));
        child.SetKeyValue(Symbol("tags"), tags, true);
        EXPECT_TRUE(child.AddParent(Handle<PropertySet>(ResourceAddress("base.prop")), false));
        EXPECT_TRUE(child.AddParent(Handle<PropertySet>(ResourceAddress("look.prop")), false));
        std::vector<uint8_t> bytes = test::StoredBytes(&child, SetDesc());
        mGame->Put("child.prop", bytes);
        return bytes;
    }
};

TEST_F(PropertySetResourceTest, APropFileLoadsThroughTheCacheAndSavesTheSameBytes) {
    const std::vector<uint8_t> stored = PutFamily();
    {
        Handle<PropertySet> h(ResourceAddress("child.prop"));
        PropertySet* set = h.GetObject();
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->GetParentList().size(), 2u);
        float speed = 0;
        EXPECT_TRUE(set->GetKeyValue(Symbol("speed"), speed, true)); // parents load on access
        EXPECT_EQ(speed, 1.5f);
        Color tint;
        EXPECT_TRUE(set->GetKeyValue(Symbol("tint"), tint, true));
        EXPECT_EQ(tint.g, 0.5f);
        EXPECT_TRUE(set->GetKeyOwnerHandle(Symbol("count")).IsSameObject(h));
        EXPECT_EQ(set->GetKeyOwnerHandle(Symbol("tint")).GetObjectName(), Symbol("look.prop"));
        Set<Handle<PropertySet>> parents;
        set->GetParents(parents, true);
        EXPECT_EQ(parents.size(), 2u);

        ASSERT_TRUE(h.Save());
        ASSERT_NE(mGame->Get("child.prop"), nullptr);
        EXPECT_EQ(*mGame->Get("child.prop"), stored);
    }
}

TEST_F(PropertySetResourceTest, ACutPropFileFailsToLoad) {
    const std::vector<uint8_t> stored = PutFamily();
    for (size_t n : {size_t(0), size_t(10), size_t(24), stored.size() / 2, stored.size() - 1}) {
        const String name = String::Format("cut%zu.prop", n);
        mGame->Put(name, std::vector<uint8_t>(stored.begin(), stored.begin() + long(n)));
        Handle<PropertySet> h(ResourceAddress(name.c_str()));
        EXPECT_EQ(h.GetObject(), nullptr) << "cut at " << n;
    }
}

} // namespace
