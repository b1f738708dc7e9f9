#pragma once
// LightGroup: a named set of lights of one scene and the meshes they light. The scene makes
// and names groups on first request (Scene::GetLightGroup / CreateLightGroup) and deletes
// them when it closes. Lights join by naming the group in "Light Groups"; meshes register
// one LightGroupInstance per group they use. Every membership change and every light change
// reaches each registered instance, so it re-chooses its lights.
//
// Blocks of the pool "LightGroup". Weak references clear when the group dies. Main thread
// only.
#include <cstddef>
#include <cstdint>

#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/Symbol.h"
#include "core/WeakPointerID.h"
#include <list>
#include <set>

#include "scene/LightGroupInstance.h"

class BlockPool;
class LightInstance;
class RenderObject_Mesh;
class Scene;

class LightGroup : public WeakPointerID, public ListNode<LightGroup, 0> {
public:
    // mFlags bit 0: the kinds summary (the bits below) is stale.
    static constexpr uint32_t kSummaryStale = 0x1;
    static constexpr uint32_t kHasPointLights = 0x2;       // point, point simple, ambient falloff
    static constexpr uint32_t kHasDirectionalLights = 0x4;
    static constexpr uint32_t kHasLocalAmbientLights = 0x8;
    static constexpr uint32_t kHasShadowLights = 0x10;     // the three shadow kinds
    static constexpr uint32_t kHasActiveShadowLights = 0x20; // such a light turned on
    static constexpr uint32_t kHasSpotLights = 0x40;

    explicit LightGroup(Scene* scene);
    LightGroup(const LightGroup&) = delete;
    LightGroup& operator=(const LightGroup&) = delete;
    // Every registered instance forgets the group (unregistered, reset); the lists empty.
    ~LightGroup() override;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static BlockPool& GetPool();

    // Appended without looking for it first (a light added twice is held twice); the
    // summary goes stale, the scene's lights dirty, every instance is told (kind 3).
    void AddLight(LightInstance* light);
    // Every occurrence leaves, then as AddLight; a light not held changes nothing.
    void RemoveLight(LightInstance* light);
    void ClearLights();
    // A kind above 2 (membership, type, on/off) marks the summary stale and the scene's
    // lights dirty; every kind reaches each instance, in list order.
    void OnLightChanged(int32_t kind, LightInstance* light);
    bool HasLight(const LightInstance* light) const;

    void AddMesh(RenderObject_Mesh* mesh);
    // The number erased (0 or 1); the scene's lights are marked dirty either way.
    int32_t RemoveMesh(RenderObject_Mesh* mesh);
    // out := the group's spot lights (kinds 5 and 6) in group order.
    void CollectSpotLights(std::list<Ptr<LightInstance>>& out) const;

    void AddInstance(LightGroupInstance* instance) { mInstances.PushBack(instance); }
    void RemoveInstance(LightGroupInstance* instance) { mInstances.Remove(instance); }
    // Every instance is told that all its lights changed.
    void InvalidateInstances();

    // The kinds summary: recomputed from the lights when stale. Each query brings it up to
    // date first.
    void UpdateTypeFlags();
    bool HasPointLights() { return HasSummaryBit(kHasPointLights); }
    bool HasSpotLights() { return HasSummaryBit(kHasSpotLights); }
    bool HasShadowLights() { return HasSummaryBit(kHasShadowLights); }
    bool HasActiveShadowLights() { return HasSummaryBit(kHasActiveShadowLights); }
    // A shadow light is on and a member mesh has "Receive Shadows".
    bool HasShadowReceivers();

    Ptr<Scene> mpScene;
    Symbol mName;
    uint32_t mFlags = 0;
    std::list<Ptr<LightInstance>> mLights;
    std::set<Ptr<RenderObject_Mesh>> mMeshes;
    LightGroupInstance::GroupList mInstances;
    int32_t mShadowLayerIndex = 0;
    uint32_t mShadowChannelMask = 0;

private:
    void MembershipChanged(LightInstance* light);
    bool HasSummaryBit(uint32_t bit) {
        UpdateTypeFlags();
        return (mFlags & bit) != 0;
    }
};
