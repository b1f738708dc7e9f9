#include "core/ThreadLocalBlock.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/EngineHeap.h"
#include "core/ThreadLocalSlot.h"

namespace {

struct Node {
    ThreadLocalBlock mBlock;
    Node* mpNext;
};

struct Registry {
    std::mutex mLock;
    Node* mpHead = nullptr;
    size_t mCount = 0;
    // Bumped by Shutdown, so a thread's cached block from before it is not used again.
    std::atomic<unsigned long> mGeneration{1};
};

Registry& GetRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

void RunDestructors(ThreadLocalBlock& block) {
    for (int i = 0; i < ThreadLocalBlock::kMaxSlots; ++i) {
        void* value = block.mValues[i];
        if (!value) continue;
        block.mValues[i] = nullptr;
        if (ThreadLocalSlot::Destructor d = ThreadLocalSlot::GetDestructor(i)) d(value);
    }
}

void Unlink(Registry& r, Node* node) {
    for (Node** n = &r.mpHead; *n; n = &(*n)->mpNext) {
        if (*n == node) {
            *n = node->mpNext;
            --r.mCount;
            return;
        }
    }
}

struct ThreadState {
    Node* mpNode = nullptr;
    unsigned long mGeneration = 0;

    bool Valid() const {
        return mpNode && mGeneration == GetRegistry().mGeneration.load(std::memory_order_acquire);
    }

    // Thread exit: the block goes unless Shutdown took it already.
    ~ThreadState() {
        Registry& r = GetRegistry();
        Node* node = nullptr;
        {
            std::lock_guard<std::mutex> guard(r.mLock);
            if (Valid()) {
                node = mpNode;
                Unlink(r, node);
            }
            mpNode = nullptr;
        }
        if (node) {
            RunDestructors(node->mBlock);
            EngineHeap::Free(node);
        }
    }
};

thread_local ThreadState tState;

} // namespace

ThreadLocalBlock* ThreadLocalBlock::GetCurrent(bool create) {
    if (tState.Valid()) return &tState.mpNode->mBlock;
    if (!create) return nullptr;
    auto* node = static_cast<Node*>(EngineHeap::Alloc(sizeof(Node), 16));
    if (!node) return nullptr;
    std::memset(node, 0, sizeof(Node));
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.mLock);
    node->mpNext = r.mpHead;
    r.mpHead = node;
    ++r.mCount;
    tState.mpNode = node;
    tState.mGeneration = r.mGeneration.load(std::memory_order_relaxed);
    return &node->mBlock;
}

void ThreadLocalBlock::Initialize() { GetCurrent(true); }

void ThreadLocalBlock::Shutdown() {
    Registry& r = GetRegistry();
    Node* list;
    {
        std::lock_guard<std::mutex> guard(r.mLock);
        list = r.mpHead;
        r.mpHead = nullptr;
        r.mCount = 0;
        r.mGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    while (list) {
        Node* next = list->mpNext;
        RunDestructors(list->mBlock);
        EngineHeap::Free(list);
        list = next;
    }
}

size_t ThreadLocalBlock::GetLiveCount() {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.mLock);
    return r.mCount;
}
