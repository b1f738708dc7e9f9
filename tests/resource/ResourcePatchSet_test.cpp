#include <gtest/gtest.h>

#include <vector>

#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourcePatchSet.h"
#include "support/FakeLocation.h"

namespace {

using test::FakeLocation;

class PatchSets : public ::testing::Test {
protected:
    void SetUp() override { ResourceLogicalLocation::InitializeRegistry(); }
    void TearDown() override {
        ResourceLogicalLocation::DestroyAll();
        ForgetMasterLocation();
    }

    static ResourcePatchSet* MakeSet(const char* name, int32_t priority = 0) {
        auto* set = new ResourcePatchSet();
        set->SetName(Symbol(name));
        set->SetPriority(priority);
        return set;
    }

    // (set name, priority, location name) of each mount of location, in order.
    struct Mount {
        Symbol mSet;
        int32_t mPriority;
        Symbol mLocation;
        bool operator==(const Mount&) const = default;
    };
    static std::vector<Mount> MountsOf(const char* location) {
        std::vector<Mount> out;
        for (const ResourceLogicalLocationMount& m : ResourceLogicalLocation::Find(Symbol(location))->GetSubLocations())
            out.push_back({m.mSetName, m.mPriority, m.mpLocation->GetName()});
        return out;
    }
};

} // namespace

TEST_F(PatchSets, MappingsMountAndUnmountTogether) {
    new ResourceLogicalLocation(Symbol("<Project>"));
    Ptr<ResourceConcreteLocation> low = new FakeLocation("Low", "/fake/low/", {"a.prop", "shared.prop"});
    Ptr<ResourceConcreteLocation> high = new FakeLocation("High", "/fake/high/", {"b.prop", "shared.prop"});
    ResourcePatchSet* set = MakeSet("Patch", 30);
    set->AddMapping(Symbol("High"), Symbol("<Project>"));
    set->AddMapping(Symbol("Low"), Symbol("<Project>"));
    set->AddMapping(Symbol("Missing"), Symbol("<Project>"));
    set->AddMapping(Symbol("Low"), Symbol("<Nowhere>"));
    EXPECT_TRUE(MountsOf("<Project>").empty()) << "mappings take effect at Enable";

    ASSERT_TRUE(set->Enable(false));
    EXPECT_TRUE(set->IsEnabled());
    const std::vector<Mount> both = {{Symbol("Patch"), 30, Symbol("High")}, {Symbol("Patch"), 30, Symbol("Low")}};
    EXPECT_EQ(MountsOf("<Project>"), both) << "missing locations are skipped";
    ASSERT_TRUE(set->Enable(true));
    EXPECT_EQ(MountsOf("<Project>"), both) << "enabling again mounts nothing twice";

    EXPECT_EQ(set->LocateResource(Symbol("shared.prop")), high) << "mapping order";
    EXPECT_EQ(set->LocateResource(Symbol("a.prop")), low);
    EXPECT_EQ(set->LocateResource(Symbol("none.prop")), nullptr);
    EXPECT_EQ(set->ResolveAddress(Symbol("shared.prop")), high->GetAddress().MakeChildAddress(Symbol("shared.prop")));
    EXPECT_TRUE(set->ResolveAddress(Symbol("none.prop")).IsEmpty());
    ResourceAddressMap addresses;
    EXPECT_TRUE(set->GetResourceAddresses(addresses));
    EXPECT_EQ(addresses.size(), 3u);
    EXPECT_EQ(addresses[Symbol("shared.prop")], high->GetAddress().MakeChildAddress(Symbol("shared.prop")));

    ASSERT_TRUE(set->Disable(false, nullptr));
    EXPECT_FALSE(set->IsEnabled());
    EXPECT_TRUE(MountsOf("<Project>").empty());
    ASSERT_TRUE(set->Disable(false, nullptr)) << "disabling a disabled set changes nothing";
}

TEST_F(PatchSets, AMappingMayNameALocationMadeLater) {
    ResourcePatchSet* set = MakeSet("Later");
    set->AddMapping(Symbol("Folder"), Symbol("<Late>"));
    ASSERT_TRUE(set->Enable(false));
    new ResourceLogicalLocation(Symbol("<Late>"));
    Ptr<ResourceConcreteLocation> folder = new FakeLocation("Folder", "/fake/f/", {"x.prop"});
    EXPECT_TRUE(MountsOf("<Late>").empty());
    ASSERT_TRUE(set->Enable(false));
    EXPECT_EQ(MountsOf("<Late>"), (std::vector<Mount>{{Symbol("Later"), 0, Symbol("Folder")}}));
    EXPECT_EQ(ResourceLogicalLocation::Find(Symbol("<Late>"))->LocateResource(Symbol("x.prop")), folder);
}

TEST_F(PatchSets, FindListAndCount) {
    Ptr<ResourcePatchSet> first = MakeSet("Twice");
    ResourcePatchSet* second = MakeSet("Twice");
    ResourcePatchSet* other = MakeSet("Other");
    EXPECT_EQ(ResourcePatchSet::Find(Symbol("Twice")), first) << "the first created";
    EXPECT_EQ(ResourcePatchSet::Find(Symbol("None")), nullptr);
    EXPECT_EQ(first->mRefCount, 1);
    {
        Ptr<ResourcePatchSet> again = ResourcePatchSet::Find(Symbol("Twice"));
        EXPECT_EQ(first->mRefCount, 2);
    }
    EXPECT_EQ(first->mRefCount, 1);

    Set<Symbol> names;
    ResourcePatchSet::GetSetNames(names, nullptr);
    EXPECT_EQ(names, (Set<Symbol>{Symbol("Twice"), Symbol("Other")}));
    // Masks match the decimal text of the name's Symbol.
    const String exact(Symbol("Other").AsString());
    names.clear();
    ResourcePatchSet::GetSetNames(names, &exact);
    EXPECT_EQ(names, (Set<Symbol>{Symbol("Other")}));
    const String none("Other*");
    names.clear();
    ResourcePatchSet::GetSetNames(names, &none);
    EXPECT_TRUE(names.empty());

    Map<Symbol, Ptr<ResourcePatchSet>> sets;
    const String all("*");
    ResourcePatchSet::GetSets(sets, &all);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[Symbol("Twice")], second) << "a later set of the name replaces the mapped one";
    EXPECT_EQ(sets[Symbol("Other")], other);
    EXPECT_EQ(second->mRefCount, 1);

    sets.clear();
    first = nullptr;
    EXPECT_EQ(ResourcePatchSet::GetCount(), 3);
    ResourcePatchSet::DeleteAll();
    EXPECT_EQ(ResourcePatchSet::GetCount(), 0);
}

TEST_F(PatchSets, UserAndTempFoldersMountThroughTheEngineSets) {
    Ptr<ResourceConcreteLocation> user = new FakeLocation("<User>/", "/fake/user/", {"prefs.prop"});
    Ptr<ResourceConcreteLocation> temp = new FakeLocation("<Temp>/", "/fake/temp/", {"scratch.tmp"});
    ASSERT_TRUE(CreateUserLogicalLocation(user));
    ASSERT_TRUE(CreateTempLogicalLocation(temp));

    struct Case {
        const char* mSet;
        const char* mLogical;
        const char* mFolder;
    } cases[] = {{"User Data", "<User>", "<User>/"}, {"Temp Space", "<Temp>", "<Temp>/"}};
    for (const Case& c : cases) {
        Ptr<ResourcePatchSet> set = ResourcePatchSet::Find(Symbol(c.mSet));
        ASSERT_TRUE(set) << c.mSet;
        EXPECT_TRUE(set->IsEnabled());
        ASSERT_EQ(set->GetMappings().GetSize(), 1);
        EXPECT_EQ(set->GetMappings()[0].mSrcLocation, Symbol(c.mFolder));
        EXPECT_EQ(set->GetMappings()[0].mDstLocation, Symbol(c.mLogical));
        EXPECT_EQ(MountsOf(c.mLogical), (std::vector<Mount>{{Symbol(c.mSet), 0, Symbol(c.mFolder)}}));
    }
    EXPECT_EQ(MountsOf("<>"), (std::vector<Mount>{{Symbol("User"), kUserLocationPriority, Symbol("<User>")}}))
        << "<Temp> is never mounted into the master";
    EXPECT_EQ(FindResourceLocation(Symbol("prefs.prop")), user);
    EXPECT_EQ(FindResourceLocation(Symbol("scratch.tmp")), nullptr);
}
