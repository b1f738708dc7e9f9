#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceFramer.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourcePatchSet.h"
#include "resource/support/ArchiveBytes.h"
#include "script/ScriptManager.h"
#include "support/ScriptFixture.h"

namespace {

// A state with the resource functions, a framer, and the folder "game/" holding a.txt and
// the archive pack.qma (holding inner.txt) beside a plain text file fake.qma.
class ResourceSetFunctionsTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        ResourceFramer::Create();
        mGame = Path("game") + "/";
        std::filesystem::create_directories(mGame);
        WriteText(mGame + "a.txt", "a");
        WriteText(mGame + "fake.qma", "not an archive");
        const Bytes archive = HandPlainContainer(BuildArchivePayload({{"inner.txt", Bytes{'i', 'n'}, 0}}));
        std::ofstream(mGame + "pack.qma", std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
        Start();
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        ResourceFramer::Destroy();
    }

    // Calls the expression; "none" when it gave no value, else tostring of the first.
    std::string Eval(const std::string& expression) {
        std::string message;
        EXPECT_TRUE(Run("local function keep(...) _n = select('#', ...); _v = tostring((...)) end keep(" + expression + ")",
                        &message))
            << expression << ": " << message;
        return Global("_n") == "0" ? "none" : Global("_v");
    }

    void Do(const std::string& source) {
        std::string message;
        EXPECT_TRUE(Run(source, &message)) << source << ": " << message;
    }

    static Ptr<ResourcePatchSet> PatchSet(const char* name) { return ResourcePatchSet::Find(Symbol(name)); }
    static std::string Decimal(const char* name) { return Symbol(name).AsString(); }

    std::string mGame;
};

struct CreateCase {
    const char* call;
    const char* name;
    bool exists;
    int32_t priority;
    uint32_t flags;
};

TEST_F(ResourceSetFunctionsTest, CreateTakesDefaultsOnlyForAbsentArgumentsAndKeepsTheFirstSet) {
    constexpr uint32_t kDyn = ResourcePatchSet::eSet_Dynamic, kBoot = ResourcePatchSet::eSet_Bootable,
                       kSticky = ResourcePatchSet::eSet_Sticky;
    const CreateCase cases[] = {
        {"ResourceSetCreate('A')", "A", true, 0, kDyn},
        {"ResourceSetCreate('B', 5, false, true, true)", "B", true, 5, kBoot | kSticky},
        {"ResourceSetCreate('A', 9, false, true, true)", "A", true, 0, kDyn},
        {"ResourceSetCreate('C', 3, nil)", "C", true, 3, 0}, // a given nil is false, not the default
        {"ResourceSetCreate('D', -2, true, false, true)", "D", true, -2, kDyn | kSticky},
        {"ResourceSetCreate('')", "", false, 0, 0},
        {"ResourceSetCreate()", "", false, 0, 0},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(Eval(c.call), "none");
        Ptr<ResourcePatchSet> set = PatchSet(c.name);
        ASSERT_EQ(bool(set), c.exists);
        if (!set) continue;
        EXPECT_EQ(set->GetPriority(), c.priority);
        EXPECT_EQ(set->GetFlags(), c.flags) << "never enabled by creation";
        EXPECT_TRUE(set->GetMappings().IsEmpty());
    }
    EXPECT_EQ(ResourcePatchSet::GetCount(), 4);
}

struct QueryCase {
    const char* expression;
    const char* result;
};

TEST_F(ResourceSetFunctionsTest, QueriesAnswerFromTheSetAndGiveTheirFailureValueForMissingSets) {
    Do("ResourceSetCreate('Dyn') ResourceSetCreate('Boot', 1, false, true, false) ResourceSetCreate('Sticky', 1, false, false, true)");
    Do("ResourceSetEnable('Dyn')");
    const QueryCase cases[] = {
        {"ResourceSetExists('Dyn')", "true"},
        {"ResourceSetExists('dyn')", "true"}, // names hash without regard to case
        {"ResourceSetExists('nope')", "false"},
        {"ResourceSetEnabled('Dyn')", "true"},
        {"ResourceSetEnabled('Boot')", "false"},
        {"ResourceSetEnabled('nope')", "false"},
        {"ResourceSetIsDynamic('Dyn')", "true"},
        {"ResourceSetIsDynamic('Boot')", "false"},
        {"ResourceSetIsBootable('Boot')", "true"},
        {"ResourceSetIsSticky('Sticky')", "true"},
        {"ResourceSetIsSticky('Dyn')", "false"},
        {"ResourceSetIsDynamic('nope')", "none"},
        {"ResourceSetIsBootable('nope')", "none"},
        {"ResourceSetIsSticky('nope')", "none"},
        {"ResourceSetDisable('nope')", "nil"},
        {"ResourceSetResourceExists('nope', 'a.txt')", "false"},
        {"ResourceSetResourceGetURL('nope', 'a.txt')", "nil"},
        {"ResourceSetResourceGetLocationID('nope', 'a.txt')", "nil"},
        {"ResourceSetResourceGetURL('Dyn', 'a.txt')", "nil"}, // a set without mappings holds nothing
        {"ResourceSetChangePriority('nope', 3)", "none"},
        {"ResourceSetMapLocation('nope', '<L>', '<F>/')", "none"},
        {"ResourceSetEnable('nope')", "none"},
        {"ResourceSetDisable('Dyn')", "true"},
        {"ResourceSetEnabled('Dyn')", "false"},
    };
    for (const QueryCase& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    EXPECT_EQ(ResourcePatchSet::GetCount(), 3) << "nothing made for a missing set";
}

TEST_F(ResourceSetFunctionsTest, MappingsMountAtEnableUnderTheSetsPriority) {
    Do("ResourceCreateConcreteDirectoryLocation('<F>/', '" + mGame + "')");
    Do("ResourceCreateLogicalLocation('<L>') ResourceCreateLogicalLocation('<Later>')");
    Do("ResourceSetCreate('S', 7) ResourceSetMapLocation('S', '<L>', '<F>/')");
    Ptr<ResourceConcreteLocation> folder = ResourceConcreteLocation::FindByName(Symbol("<F>/"));
    Ptr<ResourceLogicalLocation> logical = ResourceLogicalLocation::Find(Symbol("<L>"));
    ASSERT_TRUE(folder);
    ASSERT_TRUE(logical);
    ASSERT_EQ(PatchSet("S")->GetMappings().GetSize(), 1);
    EXPECT_EQ(PatchSet("S")->GetMappings()[0].mSrcLocation, Symbol("<F>/"));
    EXPECT_EQ(PatchSet("S")->GetMappings()[0].mDstLocation, Symbol("<L>"));
    EXPECT_FALSE(logical->LocateResource(Symbol("a.txt"))) << "mapped but not enabled";

    auto mountPriority = [&](const char* into) -> int {
        for (const ResourceLogicalLocationMount& m : ResourceLogicalLocation::Find(Symbol(into))->GetSubLocations())
            if (m.mSetName == Symbol("S") && m.mpLocation.get() == folder.get()) return m.mPriority;
        return -1;
    };
    Do("ResourceSetEnable('S')");
    EXPECT_EQ(mountPriority("<L>"), 7);
    EXPECT_EQ(logical->LocateResource(Symbol("a.txt")).get(), folder.get());
    EXPECT_EQ(Eval("ResourceSetResourceExists('S', 'a.txt')"), "true");
    EXPECT_EQ(Eval("ResourceSetResourceExists('S', 'b.txt')"), "false");
    EXPECT_EQ(Eval("ResourceSetResourceGetURL('S', 'a.txt')"), mGame + "a.txt") << "the folder and the name, as texts";
    EXPECT_EQ(Eval("ResourceSetResourceGetURL('S', 'b.txt')"), "nil");
    EXPECT_EQ(Eval("ResourceSetResourceGetLocationID('S', 'a.txt')"), Decimal("<F>/"));

    // An enabled set keeps its priority; a changed one applies at the next enable.
    Do("ResourceSetEnable('S', 99)");
    EXPECT_EQ(PatchSet("S")->GetPriority(), 7);
    Do("ResourceSetChangePriority('S', 3)");
    EXPECT_EQ(mountPriority("<L>"), 7) << "nothing is remounted at once";
    // A mapping added while enabled waits for the next enable too.
    Do("ResourceSetMapLocation('S', '<Later>', '<F>/')");
    EXPECT_EQ(mountPriority("<Later>"), -1);
    Do("ResourceSetDisable('S') ResourceSetEnable('S')");
    EXPECT_EQ(mountPriority("<L>"), 3);
    EXPECT_EQ(mountPriority("<Later>"), 3);
    Do("ResourceSetDisable('S') ResourceSetEnable('S', 12)");
    EXPECT_EQ(mountPriority("<L>"), 12) << "a priority given to a disabled set is stored";
}

TEST_F(ResourceSetFunctionsTest, GetAllListsHashTextsInHashOrderThroughPatternAndFilters) {
    Do("ResourceSetCreate('Dyn') ResourceSetCreate('Boot', 0, false, true, false)"
       " ResourceSetCreate('Both', 0, true, true, true)");
    std::vector<std::string> all = {Decimal("Dyn"), Decimal("Boot"), Decimal("Both")};
    std::sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
        return std::stoull(a) < std::stoull(b);
    });
    auto list = [&](const std::string& call) {
        Do("_list = table.concat(" + call + ", ',')");
        return Global("_list");
    };
    auto join = [](const std::vector<std::string>& names) {
        std::string out;
        for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
        return out;
    };
    EXPECT_EQ(list("ResourceSetGetAll('*')"), join(all));
    EXPECT_EQ(list("ResourceSetGetAll()"), join(all));
    EXPECT_EQ(list("ResourceSetGetAll('" + Decimal("Boot") + "')"), Decimal("Boot"));
    EXPECT_EQ(list("ResourceSetGetAll('no match')"), "");
    std::vector<std::string> dynamic, bootable;
    for (const std::string& n : all) {
        if (n != Decimal("Boot")) dynamic.push_back(n);
        if (n != Decimal("Dyn")) bootable.push_back(n);
    }
    EXPECT_EQ(list("ResourceSetGetAll('', true)"), join(dynamic));
    EXPECT_EQ(list("ResourceSetGetAll('*', false, true)"), join(bootable));
    EXPECT_EQ(list("ResourceSetGetAll('*', true, true, true)"), Decimal("Both"));
    EXPECT_LE(Decimal("Both").size(), 20u);
}

TEST_F(ResourceSetFunctionsTest, LocationsAreMadeOnceAndFoundByName) {
    Do("ResourceCreateConcreteDirectoryLocation('<F>/', '" + mGame + "')");
    std::filesystem::create_directories(Path("other"));
    Do("ResourceCreateConcreteDirectoryLocation('<F>/', '" + Path("other") + "/')");
    auto* folder = dynamic_cast<ResourceConcreteLocation_Directory*>(ResourceConcreteLocation::FindByName(Symbol("<F>/")).get());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->GetDirectory()->GetPath(), mGame) << "an existing location stays unchanged";

    const int32_t before = ResourceLogicalLocation::GetCount();
    Do("ResourceCreateLogicalLocation('<L>') ResourceCreateLogicalLocation('<L>')");
    EXPECT_EQ(ResourceLogicalLocation::GetCount(), before + 1);
    EXPECT_TRUE(ResourceLogicalLocation::Find(Symbol("<L>")));

    Do("ResourceSetDefaultLocation('<F>\\\\')");
    EXPECT_EQ(GetDefaultConcreteLocation().get(), folder);
    Do("ResourceSetDefaultLocation('<nowhere>/')");
    EXPECT_EQ(GetDefaultConcreteLocation().get(), folder);

    for (const char* inert : {"ResourceInitializeLegacySubproject(1)", "ResourceInitializeSubprojects()",
                              "ResourceInitializeWritebackCache('x')"})
        EXPECT_EQ(Eval(inert), "none") << inert;
}

TEST_F(ResourceSetFunctionsTest, ArchiveLocationsAreMadeOnlyFromAnArchiveInAnExistingLocation) {
    Do("ResourceCreateConcreteDirectoryLocation('<F>/', '" + mGame + "')");
    const int32_t before = ResourceLogicalLocation::GetCount();
    const QueryCase failures[] = {
        {"ResourceCreateConcreteArchiveLocation('<F>/', 'pack.qma', '<F>/')", "name taken"},
        {"ResourceCreateConcreteArchiveLocation('<P>/', 'pack.qma', '<nowhere>/')", "no holder"},
        {"ResourceCreateConcreteArchiveLocation('<P>/', 'missing.qma', '<F>/')", "no archive file"},
        {"ResourceCreateConcreteArchiveLocation('<P>/', 'fake.qma', '<F>/')", "not an archive"},
    };
    for (const QueryCase& c : failures) {
        EXPECT_EQ(Eval(c.expression), "none") << c.result;
        EXPECT_EQ(ResourceLogicalLocation::GetCount(), before) << c.result;
        EXPECT_FALSE(ResourceConcreteLocation::FindByName(Symbol("<P>/"))) << c.result;
    }
    EXPECT_EQ(Eval("ResourceCreateConcreteArchiveLocation('<P>/', 'pack.qma', '<F>/')"), "none");
    Ptr<ResourceConcreteLocation> archive = ResourceConcreteLocation::FindByName(Symbol("<P>/"));
    ASSERT_TRUE(archive);
    EXPECT_TRUE(archive->HasResource(Symbol("inner.txt")));
}

struct DescriptionCase {
    const char* label;
    const char* argument;
    ResourceFramer::ResourceSetDescription expected;
};

ResourceFramer::ResourceSetDescription Full() {
    ResourceFramer::ResourceSetDescription d;
    d.name = "N";
    d.setName = "S";
    d.logicalName = "<N>";
    d.logicalDestination = "<>";
    d.priority = 4;
    d.localDir = "/x/";
    d.enableMode = "constant";
    d.descriptionPriority = -3;
    d.gameDataName = "N Game Data";
    d.gameDataPriority = 12;
    d.localDirIncludeBase = true;
    d.localDirRecurse = true;
    d.localDirIncludeOnly = {"a/", "b/"};
    d.localDirExclude = {"_dev/"};
    d.gameDataArchives = {"x.qma", "7"};
    return d;
}

ResourceFramer::ResourceSetDescription Named(const char* name) {
    ResourceFramer::ResourceSetDescription d;
    d.name = name;
    return d;
}

TEST_F(ResourceSetFunctionsTest, DescriptionsAreReadKeyByKeyAndAlwaysRegistered) {
    ResourceFramer::ResourceSetDescription badExclude = Named("N");
    ResourceFramer::ResourceSetDescription numbers = Named("7");
    numbers.priority = 2; // 2.9 as an integer
    numbers.localDirRecurse = true; // any value but nil and false
    const DescriptionCase cases[] = {
        {"every key",
         "{name='N', setName='S', logicalName='<N>', logicalDestination='<>', priority=4, localDir='/x/',"
         " enableMode='constant', descriptionPriority=-3, gameDataName='N Game Data', gameDataPriority=12,"
         " localDirIncludeBase=true, localDirRecurse=true, localDirIncludeOnly={'b/', 'a/', 'a/'},"
         " localDirExclude={'_dev/'}, gameDataArchives={'x.qma', 7}}",
         Full()},
        {"only a name", "{name='N'}", Named("N")},
        {"a set given as a string", "{name='N', localDirExclude='_dev/'}", badExclude},
        {"keys match case-sensitively", "{Name='X', name='N', [1]='y', SETNAME='Z'}", Named("N")},
        {"numbers as texts, texts as numbers", "{name=7, priority=2.9, localDirRecurse=0}", numbers},
        {"not a table", "'N'", Named("")},
        {"no argument", "", Named("")},
    };
    ResourceFramer& framer = *ResourceFramer::Get();
    for (const DescriptionCase& c : cases) {
        SCOPED_TRACE(c.label);
        const int32_t before = framer.GetDescriptions().GetSize();
        EXPECT_EQ(Eval(std::string("RegisterResourceDescriptionWithEngine(") + c.argument + ")"), "none");
        ASSERT_EQ(framer.GetDescriptions().GetSize(), before + 1);
        const ResourceFramer::ResourceSetDescription& got = framer.GetDescriptions()[before];
        const ResourceFramer::ResourceSetDescription& want = c.expected;
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.setName, want.setName);
        EXPECT_EQ(got.logicalName, want.logicalName);
        EXPECT_EQ(got.logicalDestination, want.logicalDestination);
        EXPECT_EQ(got.priority, want.priority);
        EXPECT_EQ(got.localDir, want.localDir);
        EXPECT_EQ(got.enableMode, want.enableMode);
        EXPECT_EQ(got.descriptionPriority, want.descriptionPriority);
        EXPECT_EQ(got.gameDataName, want.gameDataName);
        EXPECT_EQ(got.gameDataPriority, want.gameDataPriority);
        EXPECT_EQ(got.localDirIncludeBase, want.localDirIncludeBase);
        EXPECT_EQ(got.localDirRecurse, want.localDirRecurse);
        EXPECT_EQ(got.localDirIncludeOnly, want.localDirIncludeOnly);
        EXPECT_EQ(got.localDirExclude, want.localDirExclude);
        EXPECT_EQ(got.gameDataArchives, want.gameDataArchives);
    }
}

TEST_F(ResourceSetFunctionsTest, AddressFunctionsNameTheHoldingLocationAndTheResource) {
    Do("ResourceCreateConcreteDirectoryLocation('<F>/', '" + mGame + "')");
    Do("ResourceCreateLogicalLocation('<L>') ResourceSetCreate('S') ResourceSetMapLocation('S', '<>', '<F>/') ResourceSetEnable('S')");
    const QueryCase cases[] = {
        {"type(ResourceResolveAddressToConcreteLocationID('a.txt'))", "table"}, // a Symbol proxy
        {"ResourceResolveAddressToConcreteLocationID('missing.txt')", "nil"},
        {"ResourceResolveAddressToConcreteLocationID('')", "nil"},
        {"ResourceAddressGetResourceName('a.txt')", "a.txt"},
        {"ResourceAddressGetResourceName('<User>/saves/b.save')", "<User>/saves/b.save"},
        {"ResourceAddressGetResourceName('logical:<User>/saves/b.save')", "b.save"},
        {"ResourceAddressGetResourceName('')", "nil"},
        {"ResourceAddressGetResourceName(nil)", "nil"},
    };
    for (const QueryCase& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    // The Symbol proxy concatenates like the assembly script uses it.
    Do("_id = ResourceResolveAddressToConcreteLocationID('a.txt')"
       " ResourceSetCreate(_id .. 'x/') _ok = ResourceSetExists('<F>/x/')");
    EXPECT_EQ(Global("_ok"), "true");
}

} // namespace
