#pragma once
// Scene: a set of agents drawn and updated together, loaded from a "scene" resource. It
// carries its name and run-time switches, one record per agent it creates
// (Scene::AgentInfo, in list order and in an index by agent-name Symbol), the scenes it
// references (each kept locked), its camera layer and active camera, and the record of its
// own resource (so a scene can hand out a handle on itself).
//
// Description "Scene", extension "scene", flags 0, members mTimeScale and mbActive (never
// stored), mbHidden, mName, mAgentList (never stored by the member pass: the serialiser
// stores it itself) and mReferencedScenes; operations Serialize (below), GetLength (1.0),
// SetObjectName (nothing), GetObjectName ("Scene: " + mName), AttachToHandle (the own
// record), SetupChoreResource (nothing) and PreloadDependantResources (each record's
// property set, in list order). Delete and Destroy through the virtual destructor. A copy
// takes nothing from its source (it is a fresh, empty scene). See
// docs/scene-data-types.md. Main thread only.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/Color.h"
#include "core/IntrusiveList.h"
#include "core/IntrusiveSet.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/Vector.h"
#include "core/WeakPointerID.h"
#include "core/WeakPtr.h"
#include "meta/DCArray.h"
#include "meta/Set.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/RenderObjectInterface.h"
#include "scene/SceneRenderSeam.h"
#include "scene/SceneRenderSettings.h"
#include "scene/SoundReverbDefinition.h"
#include "scene/SoundReverbPreset.h"
#include "scene/WalkBoxes.h"
#include "stream/ResourceAddress.h"

class Agent;
class Camera;
class CameraLayer;
class HandleObjectInfo;
class MetaStreamInterface;
class RenderObject_Viewport;

class Scene : public WeakPointerID, public ListNode<Scene, 0> {
public:
    enum RuntimeFlag : uint8_t {
        eTransient = 0x1, // the scene's agents are not saved
    };

    struct AgentIndexTag {};

    // One agent the scene creates: its name, the agent once made, and the agent's scene
    // properties. Records come from the engine heap (new / delete).
    //
    // Description "Scene::AgentInfo", flags 0, members mpAgent (never stored), mAgentName,
    // mAgentSceneProps (the property-set stored form), one operation, Serialize (below).
    class AgentInfo : public ListNode<AgentInfo, 0>, public IntrusiveSetHook<AgentIndexTag> {
    public:
        AgentInfo() = default;
        // Agent, name, name Symbol, the whole property set and both handles (one more
        // reference each); the copy is in no list and no index.
        AgentInfo(const AgentInfo& other);
        AgentInfo& operator=(const AgentInfo&) = delete;
        // Leaves the index it is in; the scene unlinks it from the list first.
        ~AgentInfo() = default;

        static void* operator new(size_t size) noexcept;
        static void operator delete(void* block) noexcept;
        static void* operator new(size_t, void* place) noexcept { return place; }
        static void operator delete(void*, void*) noexcept {}

        // Operation 20: writing first takes the inherited parents out of the set (see
        // StripInheritedParents), then the members go through the member pass, then the
        // name Symbol is recomputed, and writing gives the parents back
        // (RestoreInheritedParents). Answers the member pass's result.
        static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

        // When the origin scene is loaded and indexes a record of the same name Symbol,
        // that record is stripped first (and so on down the chain); then every parent of
        // mAgentSceneProps whose set has property flag 0x1 is removed. A record met twice
        // ends the chain.
        void StripInheritedParents();
        // Down the chain of same-named records in the origin scenes: each record's set gets
        // the next record's set back as a parent (unless it already is one). A record met
        // twice ends the chain.
        void RestoreInheritedParents();

        Ptr<Agent> mpAgent; // not counted
        String mAgentName;
        Symbol mAgentNameSymbol; // of mAgentName, recomputed at each serialise
        PropertySet mAgentSceneProps;
        // The agent's runtime set in this scene (not stored).
        Handle<PropertySet> mhRuntimeProps;
        // The referenced scene whose record of the same name this record inherits from
        // (not stored); consulted when the record is written.
        Handle<Scene> mhOriginScene;

        // Makes the seven start keys in mAgentSceneProps, in their order.
        void SetDefaultKeys();
        // Run when the scene closes or the agent is deleted: a transient record's runtime
        // set loses its keys; the set loses its parents; unless its record is locked it is
        // emptied and released for a transient record or a scene left out of saved
        // games. A saved scene's runtime sets stay (docs/scene-agents.md).
        void ReleaseRuntimeProperties(Scene* scene);

        GE_META_CLASS("Scene::AgentInfo", 0);
    };

    struct AgentNameOf {
        using type = Symbol;
        const Symbol& operator()(const AgentInfo& info) const { return info.mAgentNameSymbol; }
    };
    using AgentList = LinkedList<AgentInfo, 0>;
    using AgentIndex = IntrusiveSet<AgentInfo, AgentNameOf, AgentIndexTag>;

    // A pending request to add a scene: its address and the script text given with it.
    struct AddSceneInfo {
        ResourceAddress mAddress;
        String mScript;
    };

    using SceneList = IntrusiveList<Scene, 0>;

    // mTimeScale 1.0, not active, not hidden, empty name, no records, no referenced
    // scenes, no cameras, no record.
    Scene() = default;
    Scene(const Scene&) : Scene() {}
    Scene& operator=(const Scene&) { return *this; }
    // Leaves the scene list; destroys every agent record; gives back the referenced
    // scenes' locks.
    ~Scene() override;

    // ---- the scene list (active scenes by ascending render priority)

    static const SceneList& GetSceneList();
    // Enters the list after every scene of lower or equal priority and becomes active
    // (false when it is in the list already); Leave takes it out and makes it inactive.
    // Opening and closing scenes use these.
    bool EnterSceneList();
    void LeaveSceneList();
    // The first scene of the list that is not hidden, or null.
    static Scene* GetFirstVisible();
    // The first scene of the list whose name has that Symbol, or null.
    static Scene* FindByName(Symbol name);
    // Whether a scene of the list has that name, ASCII case ignored.
    static bool IsNameActive(const String& name);
    // The head's name while any scene of the list is visible, else "".
    static String GetFrontSceneName();

    // ---- names, visibility, priority, time

    const String& GetName() const { return mName; }
    // Renames the scene's own record (and agent) from the old name, then the scene.
    void SetName(const String& name);
    void SetHidden(bool hidden) { mbHidden = hidden; }
    bool IsHidden() const { return mbHidden; }
    int32_t GetRenderPriority() const { return mRenderPriority; }
    // Stores the priority; an active scene moves after the scenes of lower or equal
    // priority.
    void SetRenderPriority(int32_t priority);
    // A new value marks this scene's playback controllers (through the scene hooks);
    // the current value changes nothing.
    void SetTimeScale(float scale);

    // ---- referenced scenes

    // Appends a locked reference to a scene that loads and is not referenced yet (while this
    // scene is active, the locks of LockReferencedScenes on it and the scenes below it), then
    // gives its agents records and agents here. False, with nothing changed, when the scene
    // does not load or would make a loop (this scene itself, or one that reaches this one).
    bool AddReferencedScene(const Handle<Scene>& scene);
    // True when this scene is scene or reaches it through referenced scenes.
    bool ReachesScene(const Scene* scene) const;
    // One more lock on every referenced scene, depth first through theirs; each scene is
    // visited once, so scenes that reference each other (from a stored file) end. The locks
    // are held by this scene until UnlockReferencedScenes gives back exactly those, however
    // the references changed in between.
    void LockReferencedScenes();
    void UnlockReferencedScenes();

    // out := a new handle on the scene's own resource record (one reference taken; empty
    // when the scene has none); returns out.
    Handle<Scene>& GetHandle(Handle<Scene>& out) const;
    bool IsTransient() const { return (mRuntimeFlags & eTransient) != 0; }

    // ---- camera layers and the active camera (SceneCameras.cpp)
    //
    // The scene is seen through the top camera of the most recently pushed layer that has
    // one. Each change of the answer deactivates the old camera, marks the render objects
    // dirty (mask 5), activates the new one and calls the camera-change script functions
    // with its agent's name.

    using CameraLayerList = IntrusiveList<CameraLayer, 0>;

    // The base layer (the first pushed, the list's tail); null before any is pushed.
    CameraLayer* GetCameraLayer() const { return mCameraLayers.GetTail(); }
    const CameraLayerList& GetCameraLayers() const { return mCameraLayers; }
    // A new empty layer at the head; the active camera does not change. Null when no block
    // could be had.
    CameraLayer* PushCameraLayer(const String& name, int32_t ownerId);
    // The first layer from the head of exactly that name and owner is destroyed; when it
    // held the active camera the scene re-resolves. At least one frame is then not drawn.
    // Nothing when there is no such layer.
    void RemoveCameraLayer(const String& name, int32_t ownerId);
    // Destroys every layer without re-resolving (the scene is closing).
    void DestroyCameraLayers();
    // The cached active camera while it lives, else the top camera of the first layer from
    // the head that has one (cached); null when none has.
    Camera* GetActiveCamera();
    // Sets the cache directly; the layers are not changed (the next re-resolution replaces
    // it).
    void SetActiveCamera(Camera* camera);
    // Re-resolves the active camera and notifies (see above).
    void SetCameraChanged();
    // The base layer's push, first-entry removal and replacement; nothing without one.
    void PushCamera(Camera* camera);
    void PopCamera(Camera* camera);
    void SetCamera(Camera* camera);
    // "Active Camera": "layer:agent" gives that layer the agent's camera, "name" looks for
    // a layer and an agent of that name, "layer:" empties the layer unless it is the base
    // layer; an empty layer part does nothing.
    void SetActiveCameraKey(const String& value);
    // Script functions called, in order, with the new camera agent's name when the active
    // camera changes; emptied when the scene closes.
    void AddCameraChangeCallback(const String& functionName);
    void ClearCameraChangeCallbacks() { mCameraChangeCallbacks.ClearElements(); }
    const DCArray<String>& GetCameraChangeCallbacks() const { return mCameraChangeCallbacks; }

    // ---- agent records

    // Destroys every record's agent and releases its runtime set (the records stay);
    // agents never outlive their scene.
    void DestroyAgents();
    // The record of that name Symbol, or null.
    AgentInfo* FindAgentEntry(Symbol name) { return FindAgentInfo(name); }
    // The agent of the record named as the scene, or null.
    Agent* GetSceneAgent();
    void GetAgentNames(Set<String>& out);
    // A handle on a new unnamed record holding the record's scene set; empty when there
    // is no record of that name.
    Handle<PropertySet> GetAgentSceneProps(const String& name);
    Handle<PropertySet> GetAgentRuntimeProps(const String& name);
    // The record of name: an existing one unchanged unless transient (then it takes the
    // start transform, the transient mark and the parent); a new one with the seven start
    // keys at the tail.
    AgentInfo* AddAgentInfo(const String& name, const Handle<PropertySet>& props, const Vector3& position,
                            const Quaternion& rotation, bool transient);
    AgentInfo* AddAgent(const String& name, const Handle<PropertySet>& props);
    // The record's agent, made when missing, after a set-up pass; null when the name is
    // held by another scene's agent.
    Agent* CreateAgent(const String& name, const Handle<PropertySet>& props, const Vector3& position,
                       const Quaternion& rotation, bool transient);
    // Makes the record's agent and its property chain; false when the name is held.
    bool CreateAgentFromInfo(AgentInfo* info);
    // Flag 0x1: transform and attachment; 0x2: visibility; any of 0xF0000000: one layer
    // down the chain (docs/scene-agents.md).
    void CaptureAgentInfo(Agent* agent, uint32_t flags);
    void RestoreAgent(Agent* agent, uint32_t flags);
    void RestoreAllAgents(uint32_t flags);
    bool RenameAgentInfo(Symbol oldName, const String& newName);
    // Moves name's record before the record named exactly beforeName (case counts).
    void MoveAgentInfoBefore(const String& name, const String& beforeName);
    // Queued once; nothing while the scene closes.
    void QueueAgentDelete(Agent* agent);
    void ProcessPendingAgentDeletes();
    // Records and agents for every agent of the referenced scenes.
    void AddReferencedSceneAgents();
    void AttachInheritedAgentProps(AgentInfo* info) { info->RestoreInheritedParents(); }
    void DetachInheritedAgentProps(AgentInfo* info) { info->StripInheritedParents(); }
    void DetachAllInheritedAgentProps();
    // The names built from an agent name and the scene's name.
    String GetAgentScenePropsName(const String& agent) const;
    String GetAgentRuntimePropsName(const String& agent) const;
    String GetAgentTransientPropsName(const String& agent) const;

    // Appends info (the scene's from now) at the tail of the agent list; not indexed.
    // False for null or a record already in a list.
    bool AddAgentInfo(AgentInfo* info);
    // Indexes every listed record not yet indexed, unless its name Symbol is indexed
    // already.
    void IndexAgentInfos();
    // The indexed record of that name Symbol, or null.
    AgentInfo* FindAgentInfo(Symbol name);
    // Unlinks info from the list and, when indexed, from the index, then deletes it.
    void RemoveAgentInfo(AgentInfo* info);
    // Removes every record, head first.
    void ClearAgentInfos();

    // Operation 20, both ways: the member pass (mbHidden, mName, mReferencedScenes), then
    // inside a property-set change batch the agent list in a block (count, then each
    // record's own serialise; reading appends new records at the tail). Reading then
    // indexes the records and removes every record whose set (with its parents) holds
    // "Scene: Transient" = true. A record whose set cannot be read stays listed. Answers 0
    // when a part failed (every step still runs), else 1.
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    // The engine-wide pending scene adds, oldest first.
    static DCArray<AddSceneInfo>& GetPendingAdds();
    // Appends a request unless one for an equal address is pending (its script is then
    // ignored); whether it was appended.
    static bool RequestAdd(const ResourceAddress& address, const String& script);

    // ---- opening, adding and removing (SceneOpening.cpp, docs/scene-opening.md)

    // The pending open: a later request replaces an earlier one, script included.
    static void RequestOpen(const ResourceAddress& address, const String& script);
    static const ResourceAddress& GetPendingOpen();
    static const String& GetPendingOpenScript();
    // Appended even when the name is pending already.
    static void RequestRemove(Symbol name);
    static const DCArray<Symbol>& GetPendingRemovals();
    // Calls "EngineOnScenePreOpen" (name) when it exists, then delivers the pending
    // property changes.
    static void CallPreOpenCallback(const String& name);
    // The frame's step: pending deletes, then the open, the adds and the removals.
    static void ProcessPendingScenes();
    // Deactivates every scene after the higher folders' resets; deferred inside a walk.
    static void RemoveAll();
    void Activate();
    void Deactivate();
    // Operation 54 on every attachment of every agent's root (nothing unless preloadable).
    void PreloadAgents();
    // Destroys the record of that name and its agent at once; deferred inside a walk.
    void DeleteAgentInfo(Symbol name);

    // ---- lights, light groups and shadow layers (SceneLights.cpp)

    using LightList = IntrusiveList<LightInstance, 0>;
    using LightGroupList = IntrusiveList<LightGroup, 0>;
    // The shadow-casting lights that share one shadow channel.
    using ShadowLayer = std::set<Ptr<LightInstance>>;

    // Marks the lights dirty, then appends the light to the scene's list.
    void AddLightInstance(LightInstance* light);
    // Marks the lights dirty, unlinks the light, takes it out of every group it names
    // (a named group that does not exist yet is made) and out of every shadow layer.
    void RemoveLightInstance(LightInstance* light);
    // The group of that name; when missing, a new one with create, else null.
    LightGroup* GetLightGroup(Symbol name, bool create);
    // A new group of that name at the end of the scene's groups.
    LightGroup* CreateLightGroup(Symbol name);
    // Deletes every group (the scene closes or dies).
    void DeleteLightGroups();
    void SetLightsDirty() { mbLightsDirty = true; }
    // Rebuilds the shadow layers first when the lights are dirty; whether there are any.
    bool HasShadowLayers();
    // Groups with the same active shadow casters share a layer; each group gets its layer
    // index (-1 without casters) and channel mask (docs/scene-lights.md).
    void UpdateShadowLayers();
    const LightList& GetLightInstances() const { return mLightInstances; }
    const LightGroupList& GetLightGroups() const { return mLightGroups; }
    const std::vector<ShadowLayer>& GetShadowLayers() const { return mShadowLayers; }
    int32_t GetShadowChannelBits() const { return miShadowChannelBits; }

    // ---- render registration and per-frame preparation (SceneRender.cpp)

    using RenderObjectList = IntrusiveList<RenderObjectInterface, 0>;
    using ViewportList = IntrusiveList<RenderObject_Viewport, 0>;
    using RenderTextureList = IntrusiveList<RenderToTexture, 0>;

    // Appends the object, marks the render objects changed and the lights dirty (it may
    // cast or take shadows).
    void AddRenderObject(RenderObjectInterface* object);
    void RemoveRenderObject(RenderObjectInterface* object);
    void AddViewport(RenderObject_Viewport* viewport);
    void RemoveViewport(RenderObject_Viewport* viewport);
    // A render texture is in one scene's list at most: adding takes it from another's.
    void AddRenderTexture(RenderToTexture* texture);
    // Nothing for one this scene does not hold.
    void RemoveRenderTexture(RenderToTexture* texture);
    // Unless the scene's mask holds every bit already, every render object gets mask and
    // the scene's mask takes it: each bit reaches each object once per frame.
    void SetRenderDirty(uint32_t mask);
    // SetRenderDirty without the call log: the scene's own handlers use it.
    void SendRenderDirty(uint32_t mask);
    // The same for every scene of the scene list.
    static void SetAllScenesRenderDirty(uint32_t mask);
    // The frame's post-effect values (RenderPostEffectGlobals): the levels, radial blur and
    // motion blur of the active camera where its switches are on, else the scene's own
    // levels and no blur. The frame driver publishes those of the scene whose after effects
    // run, every frame.
    void PublishPostEffects();
    // The frame driver's, once a frame for a shown scene after its objects were gathered:
    // the next SetRenderDirty of each bit reaches the objects again. A hidden scene keeps
    // its mask until it is shown.
    void ClearRenderDirty();
    // Prepares every shown object with the active camera.
    void PrepareRenderObjects();
    // The renderer's reset of the scene's block, viewports and render textures.
    void ResetRenderState();
    const RenderObjectList& GetRenderObjects() const { return mRenderObjects; }
    const ViewportList& GetViewports() const { return mViewports; }
    const RenderTextureList& GetRenderTextures() const { return mRenderTextures; }

    // ---- settings of the scene keys (SceneSettings.cpp, SceneInstData.h)

    // The scene's FX colour switch or the camera's.
    bool IsFXColorEnabled() const;
    // The camera's while its switch is on, else the scene's.
    Color GetFXColor() const;
    float GetFXColorOpacity() const;
    // The active camera's FX colour (its activation sets them); changed values send 0x11
    // (switch) and 0x1 (tint, opacity), as the scene's own keys do.
    void SetFXColorEnabled(bool enabled);
    void SetFXColor(const Color& color);
    void SetFXColorOpacity(float opacity);
    // The active camera's reverb override when it loads, else the scene's definition.
    Handle<SoundReverbDefinition> GetReverbDefinition();
    // The camera's listener override, else the scene's listener, else the camera's agent,
    // else null.
    Ptr<Agent> GetAudioListener();
    // The camera's player-origin override, else the scene's (may be null).
    Ptr<Agent> GetAudioPlayerOrigin();

    // Key handlers (SceneInstData registers them with the scene agent's property set).
    template <class T, T SceneRenderSettings::*Field, uint32_t Mask> void OnRenderSetting(T value) {
        if (mRenderSettings.*Field == value) return;
        mRenderSettings.*Field = value;
        if (Mask) SendRenderDirty(Mask);
    }
    template <Color SceneRenderSettings::*Field, uint32_t Mask> void OnRenderColor(const Color& value) {
        OnRenderSetting<Color, Field, Mask>(value);
    }
    void OnAmbientColor(const Color& color);
    void OnShadowColor(const Color& color);
    void OnWalkBoxes(Handle<WalkBoxes> boxes);
    void OnFootstepWalkBoxes(Handle<WalkBoxes> boxes);
    void OnExcludeFromSaveGames(bool exclude);
    void OnInputEnabled(bool enabled) { mbInputEnabled = enabled; }
    void OnAudioListener(String name);
    void OnAudioPlayerOrigin(String name);
    void OnReverbDefinition(Handle<SoundReverbDefinition> definition) { mhReverbDefinition = definition; }
    void OnPreloadable(bool preloadable) { mbPreloadable = preloadable; }
    // The process-wide audio setting (SceneAudioSettings::Setting) takes a value of 0 or more.
    template <int Setting> void OnAudioSetting(float value);
    void OnReverbPreset(SoundReverbPreset preset);

    enum SceneFlag : uint32_t {
        eExcludeFromSaveGames = 0x1,
    };

    Color mAmbientColor{0.0f, 0.0f, 0.0f, 1.0f};
    Color mShadowColor{0.0f, 0.0f, 0.0f, 1.0f};
    HandleLock<WalkBoxes> mhWalkBoxes;
    HandleLock<WalkBoxes> mhFootstepWalkBoxes;
    Handle<SoundReverbDefinition> mhReverbDefinition;
    // Weak: audio reads them every frame, and they clear when their agent dies.
    WeakPtr<Agent> mpAudioListener;
    WeakPtr<Agent> mpAudioPlayerOrigin;
    uint32_t mSceneFlags = 0;
    bool mbInputEnabled = true;
    bool mbPreloadable = false;
    SceneRenderSettings mRenderSettings;
    // The active camera's FX colour (only the camera writes them).
    bool mbCameraFXColorEnabled = false;
    Color mCameraFXColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mCameraFXColorOpacity = 0.0f;
    uint32_t mRenderDirtyMask = 0;
    bool mbLightsDirty = false;
    // Set when a render object joins; the renderer clears it once it has taken the change.
    bool mbRenderObjectsChanged = false;
    SceneRenderData mRenderData;

    String mName;
    float mTimeScale = 1.0f;
    bool mbActive = false;
    bool mbHidden = false;
    // Set while the scene closes: agent deletions are not queued then.
    bool mbClosing = false;
    // Set while Activate runs: referenced agents are made then.
    bool mbActivating = false;
    uint8_t mRuntimeFlags = 0;
    int32_t mRenderPriority = 0;
    AgentList mAgentList;
    DCArray<HandleLock<Scene>> mReferencedScenes;
    // The locks LockReferencedScenes took (run time only).
    std::vector<HandleLock<Scene>> mHeldReferenceLocks;
    // The record that holds this scene as its object (set when the resource attaches it);
    // not counted: the record outlives the object it holds.
    HandleObjectInfo* mpResourceRecord = nullptr;

    GE_META_CLASS("Scene", 0);
    static constexpr const char* kMetaExtension = "scene";

private:
    // A new empty record of name at the tail of the list, indexed.
    AgentInfo* NewAgentInfo(const String& name);
    void SetAgentInfoParent(AgentInfo* info, const Handle<PropertySet>& props);
    bool SerializeAgentList(MetaStreamInterface* s);
    void RemoveTransientAgentInfos();
    // After reading: a reference to the scene named self, or to a loaded scene whose
    // references lead back to it, is removed with a report; its lock would keep both
    // scenes loaded for ever.
    void DropLoopingReferences(Symbol self);
    // Every render texture leaves the list (the scene is dying).
    void UnlinkRenderTextures();

    LightList mLightInstances;
    LightGroupList mLightGroups;
    std::vector<ShadowLayer> mShadowLayers;
    int32_t miShadowChannelBits = 0;
    RenderObjectList mRenderObjects;
    ViewportList mViewports;
    RenderTextureList mRenderTextures;
    AgentIndex mAgentIndex;
    CameraLayerList mCameraLayers; // new layers at the head
    WeakPtr<Camera> mActiveCamera;
    DCArray<String> mCameraChangeCallbacks;
    std::vector<WeakPtr<Agent>> mAgentsToDelete;
};

// What scenes need of the folders above scene; each unset entry does nothing.
struct SceneHooks {
    // Sets flag 0x100000 (time scale changed) on every playback controller of scene.
    void (*markControllersTimeScaled)(Scene* scene) = nullptr;
};
// Copies the hooks; null removes them all.
void SetSceneHooks(const SceneHooks* hooks);
const SceneHooks& GetSceneHooks();

// Tests: while set, the scene's dirty and camera-tint setters append one line per call, in
// call order and before their own rules apply ("SetRenderDirty 5", "SetFXColorEnabled 1",
// "SetFXColorOpacity 0.5", "SetFXColor 1 0 0 1"); null stops.
void SetSceneRenderRecorder(std::vector<std::string>* lines);

// The agent list is stored by the scene's serialiser, never by the member pass
// ("LinkedList<Scene::AgentInfo,0>", flag 0x1); its one operation, ObjectCrc, folds each
// record's CRC in list order. A copy made through the description is an empty list.
template <> struct MetaClassTraits<Scene::AgentList> {
    static constexpr const char* kName = "LinkedList<Scene::AgentInfo,0>";
    static constexpr uint32_t kFlags = MetaFlag_NotSerialized;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d);
};
