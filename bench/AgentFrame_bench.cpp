// A headless frame over a generated room of N animated agents: each has a 40-bone skeleton
// playing a looping keyframed walk, and a wave that fades in over it. The frame is the
// engine's own per-frame pass without drawing: controllers, mixers, triggers, then every
// skeleton posed and its skinning matrices built. The baseline does the same count of key
// evaluations, quaternion blends and 4x4 products over flat arrays.
//
// Counters: "bytes_per_frame" is what the frame allocated (every operator new and the engine
// heap) averaged over the timed frames, measured after the room has run one second;
// "ns_controllers", "ns_manager", "ns_triggers" and "ns_skeletons" each pass's time per agent
// and frame (wall clock), so that a growth beyond the agents shows which pass it is in.
// The 10,000-agent row runs a fixed 20 frames so that a whole run stays short.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "BenchAllocations.h"
#include "anim/AnimatedValueRegistration.h"
#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/KeyframedValue.h"
#include "anim/LuaAnimations.h"
#include "anim/PlaybackController.h"
#include "anim/SkeletonInstanceAnim.h"
#include "core/BlockPool.h"
#include "core/EngineHeap.h"
#include "core/Matrix4.h"
#include "core/Quaternion.h"
#include "core/ThreadScratch.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceRuntimeHooks.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Skeleton.h"
#include "scene/Trigger.h"

namespace {

using AgentFramePC = PlaybackController;
namespace AgentFrameSIA = SkeletonInstanceAnim;

constexpr int kAgentFrameBones = 40;
constexpr float kAgentFrameStep = 1.0f / 30.0f;

int32_t gAgentFrameNumber = 1;
int32_t AgentFrameNumber() { return gAgentFrameNumber; }

uint64_t AgentFrameAllocatedBytes() {
    return BenchNewBytes() + EngineHeap::GetBytesAllocatedTotal();
}

Quaternion AgentFrameTurn(float radians, int axis) {
    const float s = std::sin(radians * 0.5f);
    Quaternion q{0.0f, 0.0f, 0.0f, std::cos(radians * 0.5f)};
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
    return q;
}

// A spine of 10 bones with three limbs of 10 hanging from it.
int32_t AgentFrameParentOf(int bone) {
    if (bone == 0) return -1;
    if (bone % 10 == 0) return (bone / 10) * 2; // each limb starts at a spine bone
    return bone - 1;
}

// The room and its resources; created once per row, kept by the cache as loading leaves them.
class AgentFrameRoom {
public:
    explicit AgentFrameRoom(int agents) {
        ThreadScratch::CreateDefault();
        StartAnimationSystem();
        GetMetaClassDescription<PropertySet>();
        ResourceRuntimeHooks::SetFrameCounter(&AgentFrameNumber);
        mCache = new ObjCacheMgr;

        Keep<PropertySet>("module_skeleton.prop");
        InitModulePropertyHandles(nullptr);
        AgentFrameSIA::InstallHooks();

        auto* skeleton = Keep<Skeleton>("bench40.skl");
        for (int b = 0; b < kAgentFrameBones; ++b) {
            Skeleton::Entry e;
            e.mJointName = BoneName(b);
            e.mParentIndex = AgentFrameParentOf(b);
            e.mLocalPos = Vector3(b % 10 == 0 && b ? 0.3f : 0.0f, 0.2f, 0.0f);
            skeleton->mEntries.PushBack(e);
        }
        AgentFrameSIA::ComputeDerivedData(*skeleton);

        auto* set = Keep<PropertySet>("bench40.prop");
        set->AddParent(GetModulePropertyHandle(eModuleFile_Skeleton), false);
        set->SetKeyValue(Symbol("Skeleton File"), Handle<Skeleton>(ResourceAddress("bench40.skl")), true);

        mWalk = MakeAnimation("bench_walk.anm", 2.0f, 0.4f);
        mWave = MakeAnimation("bench_wave.anm", 1.0f, 0.9f);

        MetaClassDescription* sceneDesc = GetMetaClassDescription<Scene>();
        auto* scene = static_cast<Scene*>(sceneDesc->NewObject());
        scene->mName = "bench_room.scene";
        Ptr<HandleObjectInfo> record =
            mCache->CreateHandleObjectInfo(ResourceAddress("bench_room.scene"), scene, sceneDesc);
        scene->mpResourceRecord = record.get();
        mRoom = Handle<Scene>(record.get());
        mRoom->EnterSceneList();

        const Handle<PropertySet> props(ResourceAddress("bench40.prop"));
        for (int i = 0; i < agents; ++i) {
            const String name = String("Walker") + String(std::to_string(i).c_str());
            Agent* agent = mRoom->CreateAgent(name, props, Vector3(float(i % 100), 0.0f, float(i / 100)),
                                              Quaternion(), false);
            if (agent) mAgents.push_back(agent);
        }
        Agent::ProcessPendingSetups();
        for (size_t i = 0; i < mAgents.size(); ++i) {
            Agent* agent = mAgents[i];
            if (SkeletonInstance* s = agent->mpNode->GetObjData<SkeletonInstance>(Symbol(), false))
                mSkeletons.push_back(s);
            AgentFramePC* walk = PlayAnimationOnAgent(agent, mWalk, 0, true);
            if (walk) walk->SetTime(float(i % 17) * 0.1f);
            if (AgentFramePC* wave = PlayAnimationOnAgent(agent, mWave, 1, true)) wave->FadeIn(0.5f, 0);
        }
    }
    ~AgentFrameRoom() {
        mRoom->DestroyAgents();
        mRoom->LeaveSceneList();
        mRoom.Clear();
        AgentFramePC::CollectReleased();
        SetModuleAttachHook(eAttach_Skeleton, nullptr);
        AgentHooks hooks = GetAgentHooks();
        hooks.skeletonFindNode = nullptr;
        SetAgentHooks(&hooks);
        ShutdownModulePropertyHandles();
        mCache->ClearAllKeepLoaded();
        mCache->Flush();
        delete mCache;
        ResourceRuntimeHooks::SetFrameCounter(nullptr);
        // What the engine's next frame would do after a scene goes: the pools hand their
        // free chunks back, so the next room's storage lies in creation order again.
        BlockPool::TrimAll();
    }

    bool Ready(int agents) const {
        return int(mAgents.size()) == agents && int(mSkeletons.size()) == agents;
    }

    // The first bone's skinning matrix of the first agent (a check that the frame poses).
    Matrix4 FirstSkin() const {
        const Matrix4* m = AgentFrameSIA::GetSkinningMatrices(*mSkeletons.front());
        return m ? m[1] : Matrix4();
    }

    // One headless frame.
    void Frame() {
        using Clock = std::chrono::steady_clock;
        const auto t0 = Clock::now();
        ++gAgentFrameNumber;
        AgentFramePC::UpdateAll(kAgentFrameStep, kAgentFrameStep);
        const auto t1 = Clock::now();
        AnimationManager::UpdateAll(AnimationManager::kFrameTargets);
        const auto t2 = Clock::now();
        Trigger::UpdateAll();
        const auto t3 = Clock::now();
        for (SkeletonInstance* s : mSkeletons) {
            AgentFrameSIA::Update(*s);
            benchmark::DoNotOptimize(AgentFrameSIA::GetSkinningMatrices(*s));
        }
        const auto t4 = Clock::now();
        AgentFramePC::CollectReleased();
        const auto t5 = Clock::now();
        mPassNs[0] += double((t1 - t0).count() + (t5 - t4).count());
        mPassNs[1] += double((t2 - t1).count());
        mPassNs[2] += double((t3 - t2).count());
        mPassNs[3] += double((t4 - t3).count());
    }

    // Nanoseconds each pass took over the frames since the last reset: controllers (update
    // and collection), animation manager, triggers, skeletons. Which pass grows faster than
    // the agents tells where a frame leaves the caches.
    double mPassNs[4] = {};

private:
    static Symbol BoneName(int b) { return Symbol((String("bone") + String(std::to_string(b).c_str())).c_str()); }

    // A new object of T held by a kept record of that name, made as loading makes it.
    template <class T> T* Keep(const char* name) {
        MetaClassDescription* desc = GetMetaClassDescription<T>();
        auto* object = static_cast<T*>(desc->NewObject());
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(name), object, desc);
        record->SetKeepLoaded(true);
        return object;
    }

    Animation* MakeAnimation(const char* name, float length, float swing) {
        auto* animation = Keep<Animation>(name);
        animation->mName = Symbol(name);
        animation->mLength = length;
        for (int b = 0; b < kAgentFrameBones; ++b) {
            // The animation deletes its values through their description.
            auto* keys = static_cast<KeyframedValue<Transform>*>(
                GetMetaClassDescription<KeyframedValue<Transform>>()->NewObject());
            keys->SetName(BoneName(b));
            keys->SetFlagsHighByte(uint32_t(AnimationManager::kClassBoneTransform));
            keys->SetFlags(AnimationValueInterfaceBase::eValueHomogenous);
            for (int k = 0; k <= 4; ++k) {
                const float t = length * float(k) / 4.0f;
                const float a = swing * std::sin(float(k + b) * 1.3f);
                keys->AddSample(t, Transform{AgentFrameTurn(a, b % 3), Vector3(0.0f, 1.0f, 0.0f)}, eTangentKnot);
            }
            animation->AddValue(keys);
        }
        return animation;
    }

    ObjCacheMgr* mCache = nullptr;
    Handle<Scene> mRoom;
    Animation* mWalk = nullptr;
    Animation* mWave = nullptr;
    std::vector<Agent*> mAgents;
    std::vector<SkeletonInstance*> mSkeletons;
};

void BM_AgentFrame(benchmark::State& state) {
    const int agents = int(state.range(0));
    const uint64_t beforeRoom = AgentFrameAllocatedBytes();
    AgentFrameRoom room(agents);
    if (!room.Ready(agents) || AgentFrameAllocatedBytes() == beforeRoom) {
        state.SkipWithError("the room did not get its agents and skeletons, or allocations are not counted");
        return;
    }
    for (int i = 0; i < 30; ++i) room.Frame(); // the first second: fades, lazy mixers
    const Matrix4 posed = room.FirstSkin();
    room.Frame();
    if (room.FirstSkin() == posed) {
        state.SkipWithError("the frame does not move the skeletons");
        return;
    }
    uint64_t frames = 0;
    for (double& ns : room.mPassNs) ns = 0.0;
    const uint64_t before = AgentFrameAllocatedBytes();
    for (auto _ : state) {
        room.Frame();
        ++frames;
    }
    const uint64_t allocated = AgentFrameAllocatedBytes() - before;
    state.counters["bytes_per_frame"] = frames ? double(allocated) / double(frames) : 0.0;
    state.counters["agents"] = agents;
    const double perAgent = frames ? 1.0 / (double(frames) * agents) : 0.0;
    const char* const passes[] = {"ns_controllers", "ns_manager", "ns_triggers", "ns_skeletons"};
    for (int p = 0; p < 4; ++p) state.counters[passes[p]] = room.mPassNs[p] * perAgent;
}
BENCHMARK(BM_AgentFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgentFrame)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same arithmetic in a plain loop: per bone two keyframe evaluations (segment search,
// slerp, lerp), one weighted blend, the local matrix, the product with the parent's and the
// product with the inverse rest matrix.
struct AgentFrameFlatKeys {
    float times[5];
    Quaternion rots[5];
    Vector3 trans[5];
};

void AgentFrameEvaluate(const AgentFrameFlatKeys& k, float length, float t, Quaternion& q, Vector3& p) {
    t = std::fmod(t, length);
    int i = 0;
    while (i < 3 && k.times[i + 1] <= t) ++i;
    const float u = (t - k.times[i]) / (k.times[i + 1] - k.times[i]);
    k.rots[i].Slerp(k.rots[i + 1], u, q);
    p = k.trans[i] + (k.trans[i + 1] - k.trans[i]) * u;
}

void BM_Baseline_AgentFrame_PlainLoop(benchmark::State& state) {
    const int agents = int(state.range(0));
    std::vector<AgentFrameFlatKeys> walk(kAgentFrameBones), wave(kAgentFrameBones);
    for (int b = 0; b < kAgentFrameBones; ++b)
        for (int k = 0; k <= 4; ++k) {
            walk[b].times[k] = 2.0f * float(k) / 4.0f;
            wave[b].times[k] = 1.0f * float(k) / 4.0f;
            walk[b].rots[k] = AgentFrameTurn(0.4f * std::sin(float(k + b) * 1.3f), b % 3);
            wave[b].rots[k] = AgentFrameTurn(0.9f * std::sin(float(k + b) * 1.3f), b % 3);
            walk[b].trans[k] = wave[b].trans[k] = Vector3(0.0f, 1.0f, 0.0f);
        }
    std::vector<Matrix4> inverseRest(kAgentFrameBones);
    for (int b = 0; b < kAgentFrameBones; ++b) MatrixTranslation(inverseRest[b], Vector3(0.0f, -0.2f * float(b), 0.0f));
    std::vector<float> clock(agents);
    for (int i = 0; i < agents; ++i) clock[i] = float(i % 17) * 0.1f;
    std::vector<Matrix4> global(size_t(agents) * kAgentFrameBones), skin(global.size());
    for (auto _ : state) {
        for (int a = 0; a < agents; ++a) {
            clock[a] += kAgentFrameStep;
            Matrix4* g = &global[size_t(a) * kAgentFrameBones];
            Matrix4* s = &skin[size_t(a) * kAgentFrameBones];
            for (int b = 0; b < kAgentFrameBones; ++b) {
                Quaternion qa, qb, q;
                Vector3 pa, pb;
                AgentFrameEvaluate(walk[b], 2.0f, clock[a], qa, pa);
                AgentFrameEvaluate(wave[b], 1.0f, clock[a], qb, pb);
                qa.Slerp(qb, 0.5f, q);
                Matrix4 local;
                MatrixRotationTranslation(local, q, pa + (pb - pa) * 0.5f);
                const int32_t parent = AgentFrameParentOf(b);
                g[b] = parent < 0 ? local : local * g[parent];
                s[b] = inverseRest[b] * g[b];
            }
        }
        benchmark::DoNotOptimize(skin.data());
        benchmark::ClobberMemory();
    }
    state.counters["agents"] = agents;
}
BENCHMARK(BM_Baseline_AgentFrame_PlainLoop)->Arg(1000)->Unit(benchmark::kMillisecond);
// Its own growth from 1,000 to 10,000 agents: what the matrices alone cost once they leave the caches.
BENCHMARK(BM_Baseline_AgentFrame_PlainLoop)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
