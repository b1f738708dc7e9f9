// The frame's caster jobs on the default thread pool: while workers fill the grid results
// the main thread goes on building passes and gathering casters; once prepared, every pass
// holds what the same frame gives with the jobs run one by one on the main thread.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/ThreadPool.h"
#include "render/support/ShadowPassWorld.h"

namespace {

using ShadowPassesThreadsTest = shadowpasstest::ShadowPassWorld;

struct ShadowFrameResult {
    std::vector<int32_t> cells;
    std::vector<std::vector<ShadowCasterBounds>> bounds;
};

ShadowFrameResult ShadowFrame(Scene* scene) {
    ShadowFrameResult out;
    ShadowPassList list;
    BuildShadowPasses(scene, list);
    PrepareShadowPasses(list, false);
    for (ShadowPass* p = list.mpFirst; p; p = p->mpNext) {
        out.cells.push_back(p->mCellCount);
        const ShadowGridResult& r = *p->mpGridResult;
        out.bounds.emplace_back(r.mpCells, r.mpCells + r.mCols * r.mRows);
    }
    RewindRenderFrameHeap();
    return out;
}

TEST_F(ShadowPassesThreadsTest, PoolJobsGiveWhatTheMainThreadGives) {
    Floor();
    const char* names[] = {"a", "b", "c", "d", "e", "f"};
    for (int i = 0; i < 6; ++i) Caster(names[i], Vector3(float(i % 3) * 2.0f - 2.0f, 0, 8.0f + float(i) * 6.0f));
    Light("sun", LightType::eDirectionalShadows, shadowpasstest::kShadowDown);
    Light("sky", LightType::eDirectionalSceneShadows, Vector3(-0.3f, -1.0f, 0.2f));
    ThreadPool::DestroyDefault();
    const ShadowFrameResult alone = ShadowFrame(mRoom);
    ASSERT_GT(alone.cells.size(), 6u);

    ASSERT_TRUE(ThreadPool::CreateDefault());
    for (int frame = 0; frame < 4; ++frame) {
        const ShadowFrameResult pooled = ShadowFrame(mRoom);
        ASSERT_EQ(pooled.cells, alone.cells) << frame;
        for (size_t p = 0; p < alone.bounds.size(); ++p)
            ASSERT_EQ(std::memcmp(pooled.bounds[p].data(), alone.bounds[p].data(),
                                  alone.bounds[p].size() * sizeof(ShadowCasterBounds)),
                      0)
                << "pass " << p << ", frame " << frame;
        EXPECT_EQ(ShadowCasterJobQueue::GetRunningCount(), 0);
    }
    ThreadPool::DestroyDefault();
}

} // namespace
