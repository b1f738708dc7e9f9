// The shadow grid's caster jobs on the thread pool: counted before they are queued, merged
// under the result's lock, the same result whatever the number of workers or the order
// jobs finish in, and run at once on the calling thread when the pool cannot take them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/CompletionEvent.h"
#include "core/LinearHeap.h"
#include "core/ThreadPool.h"
#include "render/ShadowCasterJobs.h"
#include "scene/Camera.h"
#include "render/support/ShadowCasterBox.h"

namespace {

bool CasterJobRefuse(ThreadPool::Batch&, ThreadPool::JobFunction, void*) { return false; }

// A camera at the origin looking along +z over receivers filling the view, and a light
// slanting down and to the side, so casters spread over several cells each.
class ShadowCasterJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        mCamera.mHFOV = 60.0f;
        mCamera.mAspectRatio = 2.0f;
        mCamera.mNearClip = 1.0f;
        mCamera.mFarClip = 100.0f;
        mGrid.Setup(&mHeap, 20, 10, &mCamera);
        ASSERT_TRUE(mReceivers.Init(&mGrid));
        mReceivers.AddReceiver(Vector3(0, -3, 20), 18.0f);
        mReceivers.ComputeCellCorners();
    }
    void Init(ShadowGridResult& result) { ASSERT_TRUE(result.Init(&mReceivers, Vector3(0.3f, -1.0f, 0.2f))); }
    static void ExpectSame(const ShadowGridResult& a, const ShadowGridResult& b, const char* what) {
        for (int k = 0; k < 200; ++k)
            ASSERT_EQ(std::memcmp(&a.mpCells[k], &b.mpCells[k], sizeof(ShadowCasterBounds)), 0) << what << " cell " << k;
    }
    LinearHeap mHeap;
    Camera mCamera;
    ShadowGrid mGrid;
    ShadowReceiverGrid mReceivers;
};

// Two casters sharing cells give the union of what each gives alone; many casters give the
// same cells whether one worker or eight run them.
TEST_F(ShadowCasterJobsTest, TheResultIsTheUnionWithOneWorkerAndWithEight) {
    std::vector<ShadowCasterRecord> casters = {rendertest::ShadowCasterBox(Vector3(0.2f, 1, 10), 0.5f),
                                               rendertest::ShadowCasterBox(Vector3(-0.3f, 0.5f, 11), 0.7f)};
    ShadowGridResult alone[2], unionOfTwo;
    Init(alone[0]), Init(alone[1]), Init(unionOfTwo);
    alone[0].AddCaster(casters[0]);
    alone[1].AddCaster(casters[1]);
    int shared = 0;
    for (int k = 0; k < 200; ++k) {
        const ShadowCasterBounds &a = alone[0].mpCells[k], &b = alone[1].mpCells[k];
        ShadowCasterBounds& u = unionOfTwo.mpCells[k];
        u.mMinX = std::min(a.mMinX, b.mMinX), u.mMinY = std::min(a.mMinY, b.mMinY);
        u.mMaxX = std::max(a.mMaxX, b.mMaxX), u.mMaxY = std::max(a.mMaxY, b.mMaxY);
        u.mMinDepth = std::min(a.mMinDepth, b.mMinDepth), u.mMaxDepth = std::max(a.mMaxDepth, b.mMaxDepth);
        shared += a.mMaxDepth >= 0.0f && b.mMaxDepth >= 0.0f;
    }
    ASSERT_GT(shared, 0) << "the two casters must share cells";

    // Forty more casters scattered ahead; sequential adds give the reference.
    for (int i = 0; i < 40; ++i)
        casters.push_back(rendertest::ShadowCasterBox(Vector3(float(i % 8) - 3.5f, float(i % 5) - 1.0f, 6.0f + float(i)), 0.4f));
    ShadowGridResult sequential;
    Init(sequential);
    for (const ShadowCasterRecord& c : casters) sequential.AddCaster(c);

    for (unsigned workers : {1u, 8u}) {
        ThreadPool pool(workers);
        ShadowGridResult two, all;
        Init(two), Init(all);
        CompletionEvent done;
        std::vector<ShadowCasterJob> jobs(casters.size() + 2);
        {
            ShadowCasterJobQueue queue(&pool);
            for (size_t i = 0; i < casters.size(); ++i) {
                jobs[i] = ShadowCasterJob{casters[i], &all, &done};
                queue.Add(&jobs[i]);
            }
            for (size_t i = 0; i < 2; ++i) {
                jobs[casters.size() + i] = ShadowCasterJob{casters[i], &two, &done};
                queue.Add(&jobs[casters.size() + i]);
            }
            EXPECT_EQ(queue.GetGatheredCount(), int(jobs.size()));
            EXPECT_EQ(done.GetPendingCount(), int(jobs.size())); // counted before queued
            queue.Submit();
            EXPECT_EQ(queue.GetGatheredCount(), 0);
        }
        ASSERT_TRUE(done.Wait());
        EXPECT_EQ(ShadowCasterJobQueue::GetRunningCount(), 0);
        ExpectSame(two, unionOfTwo, workers == 1 ? "two, 1 worker" : "two, 8 workers");
        ExpectSame(all, sequential, workers == 1 ? "all, 1 worker" : "all, 8 workers");
    }
}

// A job the pool cannot take (its work item refused, or no pool) runs before Add returns,
// on the calling thread; the event never waits for a job that cannot end.
TEST_F(ShadowCasterJobsTest, AJobThePoolCannotQueueRunsOnTheCallingThread) {
    ThreadPool pool(2);
    const ShadowCasterRecord caster = rendertest::ShadowCasterBox(Vector3(0, 1, 10), 0.5f);
    ShadowGridResult reference;
    Init(reference);
    reference.AddCaster(caster);
    const struct {
        const char* what;
        ThreadPool* pool;
        ShadowCasterJobQueue::AddWorkItemFunction add;
    } cases[] = {{"refused work item", &pool, &CasterJobRefuse}, {"no pool", nullptr, &ThreadPool::AddWorkItem}};
    for (const auto& c : cases) {
        ShadowGridResult result;
        Init(result);
        CompletionEvent done;
        ShadowCasterJob job{caster, &result, &done};
        ShadowCasterJobQueue queue(c.pool, c.add);
        queue.Add(&job);
        EXPECT_EQ(queue.GetGatheredCount(), 0) << c.what;
        EXPECT_EQ(done.GetPendingCount(), 0) << c.what;
        ExpectSame(result, reference, c.what);
        EXPECT_TRUE(done.Wait());
    }
}

// Jobs gathered and never submitted by hand still reach the pool when the queue goes, so
// the frame's wait ends.
TEST_F(ShadowCasterJobsTest, AQueueHandsOverItsJobsWhenItGoes) {
    ThreadPool pool(3);
    ShadowGridResult result, reference;
    Init(result), Init(reference);
    CompletionEvent done;
    std::vector<ShadowCasterJob> jobs;
    for (int i = 0; i < 6; ++i) {
        jobs.push_back(ShadowCasterJob{rendertest::ShadowCasterBox(Vector3(float(i) - 2.5f, 0, 12), 0.5f), &result, &done});
        reference.AddCaster(jobs.back().mCaster);
    }
    {
        ShadowCasterJobQueue queue(&pool);
        for (ShadowCasterJob& job : jobs) queue.Add(&job);
    }
    ASSERT_TRUE(done.Wait());
    ExpectSame(result, reference, "handed over at the end");
}

} // namespace
