#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/support/ScratchFolder.h"
#include "stream/DataStream.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceLocationInfo.h"
#include "resource/ResourceLogicalRegistry.h"
#include "support/FakeLocation.h"

namespace {

using test::FakeLocation;

// The registries over a scratch folder: a game folder "Game" and a user folder, neither
// mounted yet. Everything is torn down as at shutdown.
class ResourceLocationsTest : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        mGameFolder = Path("game") + "/";
        mUserFolder = Path("user") + "/";
        std::filesystem::create_directories(mGameFolder);
        WriteText(mGameFolder + "Prefs.PROP", "game prefs");
        WriteText(mGameFolder + "Scene.scene", "scene");
        WriteText(mGameFolder + "Locked.txt", "locked");
        ::chmod((mGameFolder + "Locked.txt").c_str(), 0444);
        ResourceLogicalLocation::InitializeRegistry();
    }
    void TearDown() override {
        ResourceLogicalLocation::DestroyAll();
        ForgetMasterLocation();
        ResourceDirectory::ReleaseCached();
        ScratchFolder::TearDown();
    }

    Ptr<ResourceConcreteLocation> Game() {
        return ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Game"), mGameFolder, false);
    }
    Ptr<ResourceConcreteLocation> User() {
        return ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<User>/"), mUserFolder, true);
    }
    static void Mount(const char* set, int32_t priority, const Ptr<ResourceLogicalLocation>& location) {
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol(set), priority, location));
    }
    static ResourceAddress Folder(const std::string& path) { return ResourceAddress(String(path), kAddressFile); }

    std::string mGameFolder, mUserFolder;
};

TEST_F(ResourceLocationsTest, AddressesResolveThroughTheRegistries) {
    Mount("Game", 0, Game());
    ASSERT_TRUE(CreateUserLogicalLocation(User()));
    WriteText(mUserFolder + "Saved.bundle", "save");
    ResourceDirectory::RefreshAll();

    const ResourceAddress prefs = ResourceAddress("prefs.prop").Resolve();
    EXPECT_EQ(prefs.GetKind(), kAddressFile);
    EXPECT_EQ(prefs, Folder(mGameFolder + "Prefs.PROP"));
    EXPECT_EQ(*ResourceAddress("prefs.prop").GetResolvedLocation(), Folder(mGameFolder));

    EXPECT_EQ(ResourceAddress("logical:<User>/").Resolve(), Folder(mUserFolder));
    EXPECT_EQ(ResourceAddress("logical:<User>/saved.bundle").Resolve(), Folder(mUserFolder + "Saved.bundle"));
    EXPECT_EQ(ResourceAddress("saved.bundle").Resolve(), Folder(mUserFolder + "Saved.bundle"));

    EXPECT_TRUE(ResourceAddress("unknown.prop").Resolve().IsEmpty());
    EXPECT_TRUE(ResourceAddress("logical:<Nowhere>/").Resolve().IsEmpty());
    EXPECT_EQ(LocateResourceAddress(Symbol("scene.scene")), Folder(mGameFolder + "Scene.scene"));
    EXPECT_TRUE(LocateResourceAddress(Symbol("unknown")).IsEmpty());
}

TEST_F(ResourceLocationsTest, UserDataWinsOverLowerSetsAndTempStaysApart) {
    Ptr<ResourceConcreteLocation> low = new FakeLocation("Low", "/fake/low/", {"prefs.prop", "only.low"});
    Mount("Resources", 50, low);
    Ptr<ResourceConcreteLocation> user = User();
    WriteText(mUserFolder + "prefs.prop", "user prefs");
    ResourceDirectory::RefreshAll();
    ASSERT_TRUE(CreateUserLogicalLocation(user));

    Ptr<ResourceConcreteLocation> temp =
        ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<Temp>/"), Path("tmp/engine"), true);
    ASSERT_TRUE(temp);
    WriteText(Path("tmp/engine/scratch.tmp"), "t");
    ResourceDirectory::RefreshAll();
    ASSERT_TRUE(CreateTempLogicalLocation(temp));

    EXPECT_EQ(FindResourceLocation(Symbol("prefs.prop")), user);
    EXPECT_EQ(FindResourceLocation(Symbol("only.low")), low.get());
    EXPECT_EQ(FindResourceLocation(Symbol("scratch.tmp")), nullptr);
    EXPECT_FALSE(IsResourceLocated(Symbol("scratch.tmp")));
    EXPECT_EQ(ResourceLogicalLocation::Find(Symbol("<Temp>"))->LocateResource(Symbol("scratch.tmp")), temp);

    const auto mounts = GetMasterLocation()->GetSubLocations();
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].mSetName, Symbol("User"));
    EXPECT_EQ(mounts[0].mPriority, kUserLocationPriority);
    EXPECT_EQ(mounts[0].mpLocation, ResourceLogicalLocation::Find(Symbol("<User>")));
    EXPECT_EQ(CreateUserLogicalLocation(nullptr), false);
    EXPECT_EQ(CreateTempLogicalLocation(nullptr), false);
}

TEST_F(ResourceLocationsTest, EqualPrioritiesAnswerInMountOrder) {
    Ptr<ResourceConcreteLocation> first = new FakeLocation("First", "/fake/1/", {"shared"});
    Ptr<ResourceConcreteLocation> second = new FakeLocation("Second", "/fake/2/", {"shared"});
    Ptr<ResourceConcreteLocation> higher = new FakeLocation("Higher", "/fake/3/", {"other"});
    Mount("A", 5, first);
    Mount("B", 5, second);
    Mount("C", 6, higher);
    EXPECT_EQ(FindResourceLocation(Symbol("shared")), first.get());

    const auto mounts = GetMasterLocation()->GetSubLocations();
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].mpLocation, higher.get());
    EXPECT_EQ(mounts[1].mpLocation, first.get());
    EXPECT_EQ(mounts[2].mpLocation, second.get());

    ResourceAddressMap addresses;
    ResourceLocationMap locations;
    EXPECT_TRUE(CollectResourceAddresses(addresses, nullptr));
    EXPECT_TRUE(CollectResourceLocations(locations, nullptr));
    EXPECT_EQ(addresses[Symbol("shared")], Folder("/fake/1/shared"));
    EXPECT_EQ(locations[Symbol("shared")], first.get());
    EXPECT_EQ(addresses.size(), 2u);
}

TEST_F(ResourceLocationsTest, SubLocationsComeBeforeTheLocationsOwnNames) {
    Ptr<ResourceConcreteLocation> outer = new FakeLocation("Outer", "/fake/outer/", {"both", "outer.only"});
    Ptr<ResourceConcreteLocation> inner = new FakeLocation("Inner", "/fake/inner/", {"both", "inner.only"});
    ASSERT_TRUE(outer->AddSubLocation(Symbol("Patch"), 0, inner));

    EXPECT_EQ(outer->LocateResource(Symbol("both")), inner);
    EXPECT_EQ(outer->LocateResource(Symbol("outer.only")), outer);
    EXPECT_EQ(outer->GetResourceAddress(Symbol("both")), Folder("/fake/inner/both"));
    ResourceAddressMap addresses;
    EXPECT_TRUE(outer->GetResourceAddresses(addresses, nullptr));
    EXPECT_EQ(addresses.size(), 3u);
    EXPECT_EQ(addresses[Symbol("both")], Folder("/fake/inner/both"));
    EXPECT_EQ(addresses[Symbol("outer.only")], Folder("/fake/outer/outer.only"));
    ResourceLocationMap locations;
    const String mask("*.only");
    EXPECT_TRUE(outer->GetResourceLocations(locations, &mask));
    EXPECT_EQ(locations.size(), 2u);
    EXPECT_EQ(locations[Symbol("inner.only")], inner);

    Set<String> texts;
    EXPECT_TRUE(outer->GetResourceNameStrings(texts, nullptr));
    EXPECT_EQ(texts, (Set<String>{"both", "outer.only"}));
}

TEST_F(ResourceLocationsTest, MountsNeedSetAndLocationToGoAndRefuseCycles) {
    Ptr<ResourceLogicalLocation> a = new ResourceLogicalLocation(Symbol("<A>"));
    Ptr<ResourceLogicalLocation> b = new ResourceLogicalLocation(Symbol("<B>"));
    Ptr<ResourceConcreteLocation> c = new FakeLocation("C", "/fake/c/", {"x"});
    EXPECT_TRUE(a->AddSubLocation(Symbol("S"), 0, b));
    EXPECT_TRUE(b->AddSubLocation(Symbol("S"), 0, c));
    EXPECT_FALSE(b->AddSubLocation(Symbol("S"), 0, a));   // a -> b -> a
    EXPECT_FALSE(c->AddSubLocation(Symbol("S"), 0, a));   // a -> b -> c -> a
    EXPECT_FALSE(a->AddSubLocation(Symbol("S"), 0, a));   // itself
    EXPECT_FALSE(a->AddSubLocation(Symbol("S"), 0, nullptr));
    EXPECT_TRUE(a->AddSubLocation(Symbol("T"), 0, c));    // a second path is no cycle
    EXPECT_EQ(a->LocateResource(Symbol("x")), c);

    a->RemoveSubLocation(Symbol("Wrong"), b);
    a->RemoveSubLocation(Symbol("S"), c);
    EXPECT_EQ(a->GetSubLocations().size(), 2u);
    a->RemoveSubLocation(Symbol("S"), b);
    a->RemoveSubLocation(Symbol("S"), b);
    ASSERT_EQ(a->GetSubLocations().size(), 1u);
    EXPECT_EQ(a->GetSubLocations()[0].mSetName, Symbol("T"));
    EXPECT_TRUE(b->AddSubLocation(Symbol("S"), 0, a));    // a now leads only to c
    a->ClearSubLocations();
    EXPECT_TRUE(a->GetSubLocations().empty());
}

TEST_F(ResourceLocationsTest, EmptyLogicalLocationAnswersTrueWithNothing) {
    Ptr<ResourceLogicalLocation> empty = new ResourceLogicalLocation(Symbol("<Empty>"));
    Set<Symbol> names;
    Set<String> texts;
    ResourceAddressMap addresses;
    ResourceLocationMap locations;
    EXPECT_TRUE(empty->GetResourceNames(names, nullptr));
    EXPECT_TRUE(empty->GetResourceNameStrings(texts, nullptr));
    EXPECT_TRUE(empty->GetResourceAddresses(addresses, nullptr));
    EXPECT_TRUE(empty->GetResourceLocations(locations, nullptr));
    EXPECT_TRUE(names.empty() && texts.empty() && addresses.empty() && locations.empty());
    EXPECT_EQ(empty->LocateResource(Symbol("x")), nullptr);
    EXPECT_TRUE(empty->GetResourceAddress(Symbol("x")).IsEmpty());
}

TEST_F(ResourceLocationsTest, ConcreteRegistryFindsByNameAndByAddress) {
    Ptr<ResourceConcreteLocation> older = new FakeLocation("Dup", "/fake/older/", {});
    Ptr<ResourceConcreteLocation> newer = new FakeLocation("Dup", "/fake/newer/", {});
    Ptr<ResourceConcreteLocation> listZero = new FakeLocation("Zero", "/fake/zero/", {}, 0);
    EXPECT_EQ(ResourceConcreteLocation::FindByName(Symbol("dup")), newer);
    EXPECT_EQ(ResourceConcreteLocation::FindByName(Symbol("zero")), listZero);
    EXPECT_EQ(ResourceConcreteLocation::FindByAddress(Folder("/fake/zero/")), nullptr);
    EXPECT_EQ(ResourceConcreteLocation::FindByAddress(Folder("/fake/older/")), older);
    EXPECT_EQ(ResourceConcreteLocation::FindByName(Symbol("none")), nullptr);
    EXPECT_EQ(ResourceLogicalLocation::Find(Symbol("Dup")), newer.get());

    // The directory location of a file's folder is found by that folder's address.
    Ptr<ResourceConcreteLocation> game = Game();
    const ResourceAddress file(String(mGameFolder + "Prefs.PROP"), kAddressFile);
    EXPECT_EQ(ResourceConcreteLocation::FindByAddress(*file.GetParent()), game);

    Set<Symbol> names;
    ResourceConcreteLocation::EnumerateNames(names);
    EXPECT_EQ(names, (Set<Symbol>{Symbol("Dup"), Symbol("Zero"), Symbol("Game")}));

    // Counts are bookkeeping: dropping the last Ptr leaves the location registered.
    ResourceConcreteLocation* raw = older.get();
    const int32_t held = raw->GetRegistryRefCount();
    older = nullptr;
    EXPECT_EQ(raw->GetRegistryRefCount(), held - 1);
    EXPECT_EQ(ResourceConcreteLocation::FindByAddress(Folder("/fake/older/")), raw);
}

TEST_F(ResourceLocationsTest, DirectoryLocationsShareFoldersAndKeepTheirNames) {
    Ptr<ResourceConcreteLocation> game = Game();
    ASSERT_TRUE(game);
    EXPECT_EQ(ResourceConcreteLocation_Directory::FindOrCreate(Symbol("game"), Path("elsewhere"), true), game);
    EXPECT_FALSE(std::filesystem::exists(Path("elsewhere")));
    Ptr<ResourceConcreteLocation> alias = ResourceConcreteLocation_Directory::FindOrCreate(
        Symbol("Alias"), mGameFolder.substr(0, mGameFolder.size() - 1), false);
    ASSERT_TRUE(alias);
    EXPECT_NE(alias, game);
    EXPECT_EQ(static_cast<ResourceConcreteLocation_Directory*>(alias.get())->GetDirectory(),
              static_cast<ResourceConcreteLocation_Directory*>(game.get())->GetDirectory());
    EXPECT_EQ(ResourceConcreteLocation_Directory::Create(Symbol("Alias"), nullptr), alias);
    EXPECT_EQ(ResourceConcreteLocation_Directory::Create(Symbol("NoFolder"), nullptr), nullptr);
    EXPECT_EQ(ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Bad"), Path("a:b"), true), nullptr);
}

TEST_F(ResourceLocationsTest, StorageOperationsOfAFolderLocation) {
    Ptr<ResourceConcreteLocation> game = Game();
    const Symbol prefs("prefs.prop"), locked("locked.txt"), absent("absent.txt");
    EXPECT_EQ(game->GetResourceAccess(prefs), 3);
    EXPECT_EQ(game->GetResourceAccess(locked), 1);
    EXPECT_EQ(game->GetResourceAccess(absent), 0);
    EXPECT_FALSE(game->ReservedResourceQuery(prefs));

    EXPECT_TRUE(game->MakeResourceWritable(locked));
    EXPECT_EQ(game->GetResourceAccess(locked), 3);
    EXPECT_TRUE(game->SetResourceAccess(locked, 1));
    EXPECT_EQ(game->GetResourceAccess(locked), 1);
    // Made on disk after the listing: not writable through the location until a refresh.
    WriteText(mGameFolder + "Late.txt", "late");
    ::chmod((mGameFolder + "Late.txt").c_str(), 0444);
    EXPECT_FALSE(game->MakeResourceWritable(Symbol("late.txt")));
    ResourceDirectory::RefreshAll();
    EXPECT_TRUE(game->MakeResourceWritable(Symbol("late.txt")));

    EXPECT_EQ(game->OpenResource(prefs, 0, 0), nullptr);
    EXPECT_EQ(game->OpenResource(absent, 1, 0), nullptr);
    EXPECT_EQ(game->OpenResource(absent, 2, 1), nullptr);
    Ptr<DataStream> reader = game->OpenResource(prefs, 1, 0);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->mResourceAddress, game->GetAddress().MakeChildAddress(prefs));
    EXPECT_EQ(reader->GetSize(), 10u);

    EXPECT_EQ(game->CreateResource("Made.bin", 1), nullptr);
    Ptr<DataStream> writer = game->CreateResource("Made.bin", 2);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->mResourceAddress, game->GetAddress().MakeChildAddress(Symbol("made.bin")));
    EXPECT_TRUE(game->HasResource(Symbol("MADE.BIN")));
    EXPECT_EQ(game->GetResourceName(Symbol("made.bin")), "Made.bin");

    ResourceLocationInfo info;
    EXPECT_TRUE(game->GetResourceInfo(prefs, info));
    EXPECT_EQ(info.mSize, 10u);
    EXPECT_TRUE(game->DeleteResource(Symbol("made.bin")));
    EXPECT_FALSE(game->DeleteResource(Symbol("made.bin")));

    Set<String> texts;
    const String mask("*.txt");
    EXPECT_TRUE(game->GetResourceNameStrings(texts, &mask));
    EXPECT_EQ(texts, (Set<String>{"Late.txt", "Locked.txt"}));
}

TEST_F(ResourceLocationsTest, EnumerationsThroughTheMaster) {
    Mount("Game", 0, Game());
    Set<Symbol> symbols;
    Set<String> texts;
    EXPECT_TRUE(EnumerateResourceSymbols(symbols, nullptr));
    EXPECT_TRUE(EnumerateResourceNameStrings(texts, nullptr));
    EXPECT_EQ(symbols, (Set<Symbol>{Symbol("prefs.prop"), Symbol("scene.scene"), Symbol("locked.txt")}));
    EXPECT_EQ(texts, (Set<String>{"Prefs.PROP", "Scene.scene", "Locked.txt"}));

    Set<Symbol> all;
    ResourceLogicalLocation::EnumerateNames(all);
    EXPECT_TRUE(all.count(Symbol("<>")) && all.count(Symbol("Game")));
}

TEST_F(ResourceLocationsTest, DefaultLocationIsForgottenWithTheLocation) {
    EXPECT_EQ(GetDefaultConcreteLocation(), nullptr);
    Ptr<ResourceConcreteLocation> game = Game();
    SetDefaultConcreteLocation(game);
    EXPECT_EQ(GetDefaultConcreteLocation(), game);
    ResourceConcreteLocation* raw = game.get();
    game = nullptr;
    delete raw;
    EXPECT_EQ(GetDefaultConcreteLocation(), nullptr);
}

TEST_F(ResourceLocationsTest, LocationDestroyedEarlyLeavesNoMountBehind) {
    FakeLocation* fake = new FakeLocation("Gone", "/fake/gone/", {"x"});
    Mount("Set", 0, fake);
    EXPECT_EQ(FindResourceLocation(Symbol("x")), fake);
    delete fake;
    EXPECT_TRUE(GetMasterLocation()->GetSubLocations().empty());
    EXPECT_EQ(FindResourceLocation(Symbol("x")), nullptr);
}

TEST_F(ResourceLocationsTest, TeardownClearsEveryMountThenDeletesNewestFirst) {
    std::vector<std::string> order;
    bool mountsLeft = false;
    auto record = [&](test::FakeLocation& gone) {
        order.push_back(gone.GetName() == Symbol("One") ? "One" : "Two");
        Set<Symbol> names;
        ResourceLogicalLocation::EnumerateNames(names);
        for (const Symbol& name : names)
            if (!ResourceLogicalLocation::Find(name)->GetSubLocations().empty()) mountsLeft = true;
    };
    auto* one = new FakeLocation("One", "/fake/one/", {"a"});
    auto* two = new FakeLocation("Two", "/fake/two/", {"b"});
    one->mOnDestroy = record;
    two->mOnDestroy = record;
    Mount("S", 0, one);
    ASSERT_TRUE(two->AddSubLocation(Symbol("S"), 0, Ptr<ResourceLogicalLocation>(one)));
    Mount("S", 1, two);

    ResourceLogicalLocation::DestroyAll();
    EXPECT_EQ(order, (std::vector<std::string>{"Two", "One"}));
    EXPECT_FALSE(mountsLeft);
    EXPECT_EQ(ResourceLogicalLocation::GetCount(), 0);
    EXPECT_EQ(GetMasterLocation(), nullptr);
    EXPECT_EQ(ResourceConcreteLocation::FindByName(Symbol("One")), nullptr);
    EXPECT_TRUE(ResourceAddress("a").Resolve().IsEmpty());
    Set<Symbol> names;
    EXPECT_TRUE(EnumerateResourceSymbols(names, nullptr));
    EXPECT_TRUE(names.empty());
}

TEST_F(ResourceLocationsTest, CopyContentsCountsFilesThatMovedBytes) {
    Ptr<ResourceConcreteLocation> game = Game();
    WriteText(mGameFolder + "Empty.txt", "");
    std::filesystem::create_directories(Path("copy"));
    WriteText(Path("copy/Empty.txt"), "old");
    WriteText(Path("copy/Extra.txt"), "extra");
    ResourceDirectory::RefreshAll();
    Ptr<ResourceConcreteLocation> copy =
        ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Copy"), Path("copy"), false);
    EXPECT_EQ(ResourceConcreteLocation::CopyContents(copy, game, true), 3);
    EXPECT_EQ(ReadText(Path("copy/Prefs.PROP")), "game prefs");
    EXPECT_FALSE(std::filesystem::exists(Path("copy/Extra.txt")));
    EXPECT_FALSE(std::filesystem::exists(Path("copy/Empty.txt")));
}

} // namespace
