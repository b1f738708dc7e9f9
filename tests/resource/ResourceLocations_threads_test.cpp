#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/support/ScratchFolder.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceLogicalRegistry.h"

namespace {

class ResourceLocationsThreads : public test::ScratchFolder {
protected:
    void TearDown() override {
        ResourceLogicalLocation::DestroyAll();
        ForgetMasterLocation();
        ResourceDirectory::ReleaseCached();
        ScratchFolder::TearDown();
    }
};

// Nested mounts (master -> "<Set>" -> folder A, which carries folder B as a mount) change
// on one thread while others look names up through every entry point: the registry
// operations, a concrete location directly, address resolution and folder refreshes. The
// locks are always taken logical, concrete, folder, so nothing deadlocks, and every
// answer is one the mounts could give at some moment.
TEST_F(ResourceLocationsThreads, LookupsRunWhileNestedMountsChange) {
    std::filesystem::create_directories(Path("a"));
    std::filesystem::create_directories(Path("b"));
    WriteText(Path("a/InA.txt"), "a");
    WriteText(Path("b/InB.txt"), "b");
    WriteText(Path("a/Both.txt"), "a");
    WriteText(Path("b/Both.txt"), "b");
    ResourceLogicalLocation::InitializeRegistry();
    Ptr<ResourceConcreteLocation> a = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("A"), Path("a"), false);
    Ptr<ResourceConcreteLocation> b = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("<B>/"), Path("b"), false);
    Ptr<ResourceLogicalLocation> set = new ResourceLogicalLocation(Symbol("<Set>"));
    ASSERT_TRUE(set->AddSubLocation(Symbol("S"), 0, a));
    Ptr<ResourceLogicalLocation> master = GetMasterLocation();
    const ResourceAddress folderA(String(Path("a/")), kAddressFile);
    const ResourceAddress folderB(String(Path("b/")), kAddressFile);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<long> lookups{0};
    std::vector<std::thread> threads;
    const Symbol both("both.txt"), inB("inb.txt"), inA("ina.txt");
    for (int t = 0; t < 7; ++t) {
        threads.emplace_back([&, t] {
            while (!stop.load()) {
                switch (t % 4) {
                case 0: {
                    Ptr<ResourceConcreteLocation> found = FindResourceLocation(both);
                    if (found && found != a && found != b) ++wrong;
                    if (IsResourceLocated(inB) && FindResourceLocation(inA) == b) ++wrong;
                    break;
                }
                case 1: {
                    Ptr<ResourceConcreteLocation> found = a->LocateResource(both);
                    if (found != a && found != b) ++wrong;
                    ResourceAddressMap addresses;
                    a->GetResourceAddresses(addresses, nullptr);
                    if (addresses.size() < 2) ++wrong;
                    break;
                }
                case 2: {
                    const ResourceAddress resolved = ResourceAddress("ina.txt").Resolve();
                    if (!resolved.IsEmpty() && resolved != folderA.MakeChildAddress(inA)) ++wrong;
                    if (ResourceAddress("logical:<B>/").Resolve() != folderB) ++wrong;
                    break;
                }
                default: {
                    ResourceDirectory::RefreshAll();
                    Set<String> names;
                    EnumerateResourceNameStrings(names, nullptr);
                    ResourceLocationMap locations;
                    CollectResourceLocations(locations, nullptr);
                    break;
                }
                }
                ++lookups;
            }
        });
    }
    for (int round = 0; round < 300; ++round) {
        if (!master->AddSubLocation(Symbol("Game"), round % 3, set)) ++wrong;
        if (!a->AddSubLocation(Symbol("Patch"), 1, b)) ++wrong;
        if (b->AddSubLocation(Symbol("Loop"), 0, set)) ++wrong;  // set -> a -> b -> set
        a->RemoveSubLocation(Symbol("Patch"), b);
        master->RemoveSubLocation(Symbol("Game"), set);
        std::this_thread::yield();
    }
    while (lookups.load() < 200) std::this_thread::yield();
    stop = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(master->GetSubLocations().empty());
}

} // namespace
