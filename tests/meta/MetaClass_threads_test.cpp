#include "meta/MetaClass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "meta/IntrinsicTypes.h"

namespace {

std::atomic<int> gBuilds{0};

struct RacedType {
    int32_t mA = 0;
    String mB;
    GE_META_CLASS("MetaTest::RacedType", 0);
};

void RacedType::BuildMetaClass(MetaClassDescription& d) {
    ++gBuilds;
    // Slow the builder down so that other threads arrive while it runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    GE_META_MEMBER(d, RacedType, mA, 0);
    GE_META_MEMBER(d, RacedType, mB, 0);
}

} // namespace

TEST(MetaClassThreads, FirstBuildHappensOnceAndEveryCallerSeesItComplete) {
    std::atomic<bool> go{false};
    std::atomic<int> incomplete{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            MetaClassDescription* d = GetMetaClassDescription<RacedType>();
            MetaMemberDescription* b = d->GetMemberDescription("mB");
            if (!b || d->GetTypeName() != "MetaTest::RacedType") ++incomplete;
            // Look-ups may run while other types are being built.
            if (!MetaClassDescription::FindBySymbol(Symbol("int"))) GetMetaClassDescription<int32_t>();
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(gBuilds.load(), 1);
    EXPECT_EQ(incomplete.load(), 0);
}
