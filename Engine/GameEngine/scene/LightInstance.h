#pragma once
// LightInstance: the light module of an agent whose property chain holds
// "module_light.prop". It mirrors 32 keys of the agent into typed fields (see the key table
// in LightInstance.cpp), derives a final colour, follows its agent node's transform, sits in
// its scene's list of lights and in the light groups "Light Groups" names, and tells those
// groups what changed: kind 1 for shading values, 2 for range and placement, 3 for what
// changes which lights act (type, turned on).
//
// Blocks of the pool "LightInstance"; attached to the agent's root node under the empty
// Symbol and deleted through its description with the node's attachments. Description
// "LightInstance" (no extension, no flags) with the members mpAgent, mColor, mIntensity,
// mDiffuseIntensity, mSpecularIntensity, mMaxDistance, mDimmer, mColorCorrection,
// mLightType, mGroups, mbDynamicOnLightMap; nothing stores one. Main thread only.
#include <cstddef>
#include <cstdint>

#include "core/Color.h"
#include "core/IntrusiveList.h"
#include "core/ObjectId.h"
#include "core/Ptr.h"
#include "core/Symbol.h"
#include "core/Transform.h"
#include "core/Vector.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "renderdevice/K3Texture.h"
#include "scene/LightType.h"
#include "scene/NodeListener.h"

class Agent;
class BlockPool;
class ResourceConcreteLocation;
class Scene;

class LightInstance : public NodeListener, public ListNode<LightInstance, 0> {
public:
    // Light Wrap Around is raised to at least this (bits 0xbf7fffef).
    static const float kMinWrapAround;

    // Registers the 32 key callbacks, applies the agent's current values (which joins the
    // groups), joins the scene's list of lights and listens to the agent's node.
    explicit LightInstance(Agent* agent);
    LightInstance(const LightInstance&) = delete;
    LightInstance& operator=(const LightInstance&) = delete;
    // Leaves the scene (its list, groups and shadow layers) and the agent's callbacks.
    ~LightInstance() override;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static BlockPool& GetPool();

    // The light module's attach step: a light for an agent whose property set is
    // moduleFile or has it as an ancestor; nothing otherwise.
    static void AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleFile);

    void NodeInvalidated() override;
    // Each named group the scene has (none is created) hears OnLightChanged(kind, this).
    void NotifyGroups(int32_t kind);
    // Directional kinds: 1000 units behind the node along the direction; point-like: the
    // node's world position; spot and unknown kinds: zero.
    Vector3 GetPosition();
    // Directional kinds: the node's world rotation applied to (0, 0, 1); others: zero.
    Vector3 GetDirection();
    bool CastsShadows() const { return LightType::IsShadowKind(mLightType.mLightType); }
    bool CastsActiveShadows() const { return CastsShadows() && mbTurnedOn; }
    Ptr<Agent> GetAgent() const { return mpAgent; }
    Symbol GetAgentName() const;
    Scene* GetScene() const;

    // Leaves the groups of mGroups, joins those of groups (created when missing; a name in
    // both moves to the end of that group), takes groups and marks the scene's lights dirty.
    void SetGroups(const Set<Symbol>& groups);
    void UpdateFinalColor();

    Transform mCachedWorldTransform;
    LightType mLightType{LightType::ePoint};
    float mIntensity = 1.0f;
    float mDimmer = 1.0f;
    float mToonPriority = 1.0f;
    float mToonOpacity = 1.0f;
    float mColorCorrection = 0.0f;
    float mDiffuseIntensity = 1.0f;
    float mSpecularIntensity = 1.0f;
    float mAmbientOcclusion = 0.0f;
    float mSpotInnerRadius = 0.2f;
    float mSpotOuterRadius = 0.9f;
    Handle<K3Texture> mhSpotTexture;
    Vector2 mSpotTextureTranslate;
    Vector2 mSpotTextureScale;
    Vector2 mSpotTextureShear;
    Vector2 mSpotTextureShearOrigin;
    float mSpotTextureRotate = 0.0f;
    Vector2 mSpotTextureRotateOrigin;
    bool mbTurnedOn = true;
    bool mbDynamicOnLightMap = false;
    bool mbKeyLight = false;
    bool mbTransformDirty = true;
    bool mbStatic = false;
    Ptr<Agent> mpAgent;
    Color mColor{0.0f, 0.0f, 0.0f, 1.0f};
    Color mColorDark{0.0f, 0.0f, 0.0f, 1.0f};
    Color mFinalColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mMaxDistance = 2.0f;
    float mMinDistance = 1.0f;
    float mWrapAround = 0.0f;
    float mShadowMaxDistance = 0.0f;
    float mShadowDistanceFalloff = 0.0f;
    int32_t mShadowCascades = 1;
    float mShadowBias = 0.0f;
    Set<Symbol> mGroups;
    // What sort keys and parameter hashes take for this light (never its address).
    ObjectId mObjectId;

    GE_META_CLASS("LightInstance", 0);

    // ---- key callbacks (one per key)
    void SetColor(const Color& c);
    void SetColorDark(const Color& c);
    void SetKeyLight(bool on);
    void SetIntensity(float v);
    void SetDiffuseIntensity(float v);
    void SetSpecularIntensity(float v);
    void SetMaxDistance(float v);
    void SetMinDistance(float v);
    void SetShadowMaxDistance(float v);
    void SetShadowDistanceFalloff(float v);
    void SetShadowCascades(int32_t n);
    void SetShadowBias(float v);
    void SetDimmer(float v);
    void SetColorCorrection(float v);
    void SetToonPriority(float v);
    void SetToonOpacity(float v);
    void SetType(LightType type);
    void SetGroupsKey(const Set<Symbol>& groups) { SetGroups(groups); }
    void SetTurnedOn(bool on);
    void SetWrapAround(float v);
    void SetDynamicOnLightMap(bool on);
    void SetSpotInnerRadius(float v);
    void SetSpotOuterRadius(float v);
    void SetAmbientOcclusion(float v);
    void SetSpotTexture(Handle<K3Texture> texture);
    void SetSpotTextureTranslate(Vector2 v) { mSpotTextureTranslate = v; }
    void SetSpotTextureScale(Vector2 v) { mSpotTextureScale = v; }
    void SetSpotTextureShear(Vector2 v) { mSpotTextureShear = v; }
    void SetSpotTextureShearOrigin(Vector2 v) { mSpotTextureShearOrigin = v; }
    void SetSpotTextureRotate(float v) { mSpotTextureRotate = v; }
    void SetSpotTextureRotateOrigin(Vector2 v) { mSpotTextureRotateOrigin = v; }
    void SetStatic(bool on);

private:
    void RefreshTransform();
    void SetLightsDirty();
    PropertySet* AgentProperties() const;
};

// Writes "module_light.prop"'s 32 keys into location: a missing file is made, an existing
// one gains the keys it lacks. False when it could not be written.
bool RegisterLightModuleDefaults(const Ptr<ResourceConcreteLocation>& location);
