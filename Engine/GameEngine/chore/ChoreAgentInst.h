#pragma once
// ChoreAgentInst: the part of a playing chore that belongs to one agent. It holds the chore
// agent it plays, the scene agent (or none), the chore's controller, the agent's skeleton
// (locked), the sync links that drive each resource controller's time, contribution and
// additive mix from the resource's control curves, and an Animation whose values are the
// mixers through which the chore's values reach the agent (AddAnimatedValue routes them).
// While the chore plays it attaches the agent as its chore agent asks and gives a scene's
// own agent a camera layer named after the chore.
//
// Description "ChoreAgentInst": lifecycle only. A copy takes the chore agent, the agent,
// the skeleton handle and the load entries; it starts with no links, group entries, mixers
// or controller (those belong to the source's playback). Owned by its ChoreInst (or
// by whoever made it stand-alone). Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "anim/AddToChore.h"
#include "anim/Animation.h"
#include "anim/PlaybackController.h"
#include "core/Ptr.h"
#include "core/WeakPtr.h"
#include "meta/DCArray.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "scene/Skeleton.h"

class Agent;
class ChoreAgent;
class ChoreInst;
class ChoreResource;
class Scene;

class ChoreAgentInst final : public ChoreAgentInstInterface {
public:
    // A deferred resource addition: kept and copied with the instance, never filled yet.
    struct ResourceLoadEntry {
        HandleBase mhResource; // any resource type
        Ptr<PlaybackController> mpController;
        int32_t mFirst = 0;
        int32_t mSecond = 0;
        float mStartTime = 0.0f;

        GE_META_CLASS("ChoreAgentInst::ResourceLoadEntry", 0) { (void)d; }
    };

    // One control curve driving one resource controller.
    struct SyncValue {
        Ptr<PlaybackController> mpController;
        AnimationValueInterfaceBase* mpValue = nullptr; // the resource's curve, not owned
    };

    // Partial weights made by routing: one weight, or one per skeleton entry (padded with
    // zeros to a multiple of 4). Mixers hold the pointer, so the entry lives as long as
    // the instance.
    struct ResourceGroupEntry {
        float mWeight = 0.0f;
        std::vector<float> mWeights;
        const float* GetWeights() const { return mWeights.empty() ? &mWeight : mWeights.data(); }
    };

    // The chore agent's mFlags bits routing reads.
    static constexpr uint32_t eAgentDropsNodeValues = 0x1;
    static constexpr uint32_t eAgentGroupsIncludeOthers = 0x2;

    ChoreAgentInst() = default;
    ChoreAgentInst(const ChoreAgentInst& other);
    ChoreAgentInst& operator=(const ChoreAgentInst&) = delete;
    ~ChoreAgentInst() override;

    // Stores both; a scene's own agent gets the chore's camera layer, an agent with a
    // skeleton instance lends its skeleton (locked).
    void SetAgent(ChoreAgent* choreAgent, Agent* agent);
    // Leaves the old controller's callbacks; with a new one, registers the completion and
    // play-state callbacks and brings the syncs to its time at once.
    void SetController(PlaybackController* controller);
    // UpdateSyncs at the controller's time (0 without one).
    void Update();
    // Each time curve sets its controller's time to value x length, each contribution
    // curve its contribution, each additive curve its additive mix to 1 - value.
    void UpdateSyncs(float time);
    // Routes value into the mixers of the instance's animation; true when a mixer took it.
    bool AddAnimatedValue(AddToChoreContext& context, AnimationValueInterfaceBase* value);

    void OnControllerComplete(PlaybackController* controller);
    void OnControllerPlayState(PlaybackController* controller);

    // ---- ChoreAgentInstInterface
    void AddValue(AddToChoreContext& context, AnimationValueInterfaceBase* value) override;
    Agent* GetAgent() override;

    enum SyncKind { eSyncTime = 0, eSyncContribution = 1, eSyncAdditive = 2 };
    // New links go to the front of their list.
    void PushSync(SyncKind kind, PlaybackController* controller, AnimationValueInterfaceBase* value);
    const std::vector<SyncValue>& GetSyncs(SyncKind kind) const { return mSyncs[kind]; }
    void ClearSyncs();
    int32_t GetGroupEntryCount() const { return static_cast<int32_t>(mGroupEntries.size()); }
    const ResourceGroupEntry* GetGroupEntry(int32_t i) const { return mGroupEntries[size_t(i)].get(); }

    ChoreAgent* GetChoreAgent() const { return mpChoreAgent; }
    ChoreInst* GetChoreInst() const { return mpChoreInst; }
    void SetChoreInst(ChoreInst* owner) { mpChoreInst = owner; }
    PlaybackController* GetController() const { return mpController.get(); }
    Animation& GetAnimation() { return mAnimation; }
    const Handle<Skeleton>& GetSkeletonHandle() const { return mhSkeleton; }
    // The owner id of the camera layer this instance pushes (unique per instance).
    int32_t GetCameraLayerOwner() const { return mCameraLayerOwner; }

    // The "Chore Agent Group Filter Includes Nonskeleton" preference: whether values that
    // are neither bones, poses nor mesh values play for a resource with group includes.
    static void SetGroupFilterIncludesNonskeleton(bool on);
    static bool GetGroupFilterIncludesNonskeleton();
    // Called for a "Movie name" or "Movie playing" value routed to an agent, with the root
    // of the resource controller (the movie player takes it). Null: nothing.
    using MovieHook = void (*)(Agent* agent, PlaybackController* root);
    static void SetMovieHook(MovieHook hook);

    DCArray<ResourceLoadEntry> mResourceLoads;

    GE_META_CLASS("ChoreAgentInst", 0) { (void)d; }

private:
    void RemoveCameraLayer();
    ResourceGroupEntry* NewGroupEntry();

    ChoreInst* mpChoreInst = nullptr;
    ChoreAgent* mpChoreAgent = nullptr;
    WeakPtr<Agent> mpAgent;
    Ptr<PlaybackController> mpController;
    HandleLock<Skeleton> mhSkeleton;
    std::vector<SyncValue> mSyncs[3];
    std::vector<std::unique_ptr<ResourceGroupEntry>> mGroupEntries;
    Animation mAnimation;
    int32_t mCameraLayerOwner = 0;
    bool mbHasCameraLayer = false;
    WeakPtr<Scene> mpLayerScene;
};
