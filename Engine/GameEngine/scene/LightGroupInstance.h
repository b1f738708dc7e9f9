#pragma once
// LightGroupInstance: how one light group lights one render object. It names the group it
// wants ("default" when new), is registered with that group (in the group's instance list)
// or with none, and caches which of the group's lights reach the object: four lit directly
// and two arrays of lights folded into spherical-harmonic lighting. The renderer chooses
// the lights and fills the entries; the group tells the instance when a light changes.
//
// A copy or an assignment takes the values and the SH arrays, never the source's list links
// and group: a copy is in no group; an assigned-to instance keeps its own.
//
// Descriptions: "LightGroupInstance" (flags 0, no members, no operations; Delete and
// Destroy through the virtual destructor) and "LightGroupInstance::SHLightEntry" (plain,
// no members). Main thread only.
#include <cstdint>

#include "core/IntrusiveList.h"
#include "core/Sphere.h"
#include "core/Symbol.h"
#include "core/Vector.h"
#include "meta/DCArray.h"
#include "meta/MetaClass.h"

class LightGroup;
class LightInstance;

struct LightGroupInstanceSHLightEntry {
    LightInstance* mpLight = nullptr;
    float mRefresh = 0.0f;
    bool mbValid = false;

    GE_META_CLASS("LightGroupInstance::SHLightEntry", 0) { (void)d; }
};

class LightGroupInstance : public ListNode<LightGroupInstance, 0> {
public:
    using SHLightEntry = LightGroupInstanceSHLightEntry;
    using GroupList = IntrusiveList<LightGroupInstance, 0>;
    static constexpr int32_t kDirectLights = 4;
    // An entry's refresh is raised to at least this when its light changes.
    static constexpr float kRefreshOnChange = 5.0f;
    // A light newly chosen by the renderer starts with this refresh (fading in).
    static constexpr float kRefreshOnNew = 2.0f;
    // The texture flag bytes the renderer's light choice reads: order the direct lights by
    // "Light Toon Priority" (no per-object fade), and never fade the first key light.
    static constexpr int32_t kToonPriorityFlag = 2;
    static constexpr int32_t kFirstLightRuleFlag = 4;

    struct LightEntry {
        LightInstance* mpLight = nullptr;
        float mWeight = 0.0f; // at most 1.0, the renderer's
        float mRefresh = 0.0f;
        bool mbValid = false;
    };

    LightGroupInstance();
    LightGroupInstance(const LightGroupInstance& o);
    LightGroupInstance& operator=(const LightGroupInstance& o);
    // Leaves its group (Detach); the SH arrays free their storage.
    virtual ~LightGroupInstance();

    // Leaves the group it is in (as Detach), then joins group (null: none). No reset
    // follows the join.
    void SetGroup(LightGroup* group);
    LightGroup* GetGroup() const { return mpGroup; }
    // Unlinks from the group, forgets it and resets; nothing when in no group.
    void Detach();
    // Forgets the group and resets without unlinking: the dying group empties its own list.
    void ForgetGroup();
    // Clears the four entries, empties both SH arrays (capacity kept), forgets the ambient
    // light and asks for an update; mbChanged stays.
    void Reset();

    // Asks for an update and refreshes the light's entry (null: every entry). The kind
    // is not looked at.
    void OnLightChanged(int32_t kind, LightInstance* light);
    // The first entry holding light (the four, then the point array, then the directional
    // one): refresh raised to 5.0, and a valid entry turns invalid and marks mbChanged.
    void RefreshLight(LightInstance* light);
    // The same on every entry, cleared ones too.
    void RefreshAll();

    // out := the entry holding light, which is cleared (direct) or removed with the later
    // entries moving down (SH); false when none holds it.
    bool TakeLightEntry(LightInstance* light, LightEntry& out);
    bool TakeSHPointEntry(LightInstance* light, SHLightEntry& out);
    bool TakeSHDirectionalEntry(LightInstance* light, SHLightEntry& out);
    bool HasValidEntries() const;
    // The first directCount (at most 4) entries are copied, the rest of the four cleared;
    // each SH array takes exactly its count of entries.
    void SetEntries(const LightEntry* direct, const SHLightEntry* point, const SHLightEntry* directional,
                    int32_t directCount, int32_t pointCount, int32_t directionalCount);

    LightEntry mDirectLights[kDirectLights];
    DCArray<SHLightEntry> mSHPointLights;
    DCArray<SHLightEntry> mSHDirectionalLights;
    LightInstance* mpAmbientLight = nullptr;
    Symbol mGroupName{"default"};
    Vector3 mLocalCenter;
    float mRadius = 0.0f;
    Vector3 mBoundsMin;
    Vector3 mBoundsMax;
    // What the mesh's diffuse textures lit by this instance cover (a renderer-built mesh
    // object keeps its box in mBoundsMin / mBoundsMax), their first five flag bytes OR-ed
    // and whether any of them draws with alpha.
    Sphere mBoundingSphere;
    bool mTextureFlags[5] = {};
    bool mbHasAlpha = false;
    // Weighs ten times when the renderer ranks the group's point lights.
    LightInstance* mpPreferredLight = nullptr;
    // Set by the renderer's light choice when a kept entry is still valid (fading).
    bool mbStillFading = false;
    bool mbChanged = false;
    bool mbNeedsUpdate = true;
    // A mesh render object's dirty bits (RenderObject_Mesh::DirtyBits) that its triangle
    // sets lit by this instance must take on.
    uint32_t mDirtyFlags = 0;

    GE_META_CLASS("LightGroupInstance", 0) { (void)d; }

private:
    void CopyValues(const LightGroupInstance& o);

    LightGroup* mpGroup = nullptr;
};
