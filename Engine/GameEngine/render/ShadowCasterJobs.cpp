#include "render/ShadowCasterJobs.h"

#include <atomic>

#include "core/CompletionEvent.h"

namespace {

std::atomic<int> gShadowCasterJobsRunning{0};

} // namespace

ShadowCasterJobQueue::ShadowCasterJobQueue(ThreadPool* pool, AddWorkItemFunction addWorkItem)
    : mpPool(pool), mpAddWorkItem(addWorkItem) {}

ShadowCasterJobQueue::~ShadowCasterJobQueue() { Submit(); }

void ShadowCasterJobQueue::Add(ShadowCasterJob* job) {
    if (!job) return;
    gShadowCasterJobsRunning.fetch_add(1, std::memory_order_relaxed);
    if (job->mpDone) job->mpDone->BeginPending();
    if (!mpPool || !mpAddWorkItem(mBatch, &ShadowCasterJobQueue::Run, job)) Run(job);
}

void ShadowCasterJobQueue::Submit() {
    if (mpPool && mBatch.GetCount() > 0) mpPool->SubmitBatch(mBatch);
}

void ShadowCasterJobQueue::Run(void* argument) {
    auto* job = static_cast<ShadowCasterJob*>(argument);
    if (job->mpResult) job->mpResult->AddCaster(job->mCaster);
    // The event may let the frame go on (and free the job) as soon as the count drops.
    CompletionEvent* done = job->mpDone;
    gShadowCasterJobsRunning.fetch_sub(1, std::memory_order_relaxed);
    if (done) done->EndPending(true);
}

int ShadowCasterJobQueue::GetRunningCount() { return gShadowCasterJobsRunning.load(std::memory_order_relaxed); }
