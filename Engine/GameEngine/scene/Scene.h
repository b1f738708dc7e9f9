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

#include "core/IntrusiveList.h"
#include "core/IntrusiveSet.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/WeakPointerID.h"
#include "core/WeakPtr.h"
#include "meta/DCArray.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "scene/CameraLayer.h"
#include "stream/ResourceAddress.h"

class Agent;
class Camera;
class HandleObjectInfo;
class MetaStreamInterface;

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
        Handle<PropertySet> mhTransientProps;
        // The scene whose index is consulted when the record is written.
        Handle<Scene> mhOriginScene;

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

    // mTimeScale 1.0, not active, not hidden, empty name, no records, no referenced
    // scenes, no cameras, no record.
    Scene() = default;
    Scene(const Scene&) : Scene() {}
    Scene& operator=(const Scene&) { return *this; }
    // Destroys every agent record; gives back the referenced scenes' locks.
    ~Scene() override;

    // out := a new handle on the scene's own resource record (one reference taken; empty
    // when the scene has none); returns out.
    Handle<Scene>& GetHandle(Handle<Scene>& out) const;
    // The camera layer cameras register with.
    CameraLayer* GetCameraLayer() { return &mCameraLayer; }
    // The active camera when one is set and alive, else the first camera of the camera
    // layer; null when the scene has none.
    Camera* GetActiveCamera() const;
    void SetActiveCamera(Camera* camera);
    bool IsTransient() const { return (mRuntimeFlags & eTransient) != 0; }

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

    String mName;
    float mTimeScale = 1.0f;
    bool mbActive = false;
    bool mbHidden = false;
    uint8_t mRuntimeFlags = 0;
    AgentList mAgentList;
    DCArray<HandleLock<Scene>> mReferencedScenes;
    // The record that holds this scene as its object (set when the resource attaches it);
    // not counted: the record outlives the object it holds.
    HandleObjectInfo* mpResourceRecord = nullptr;

    GE_META_CLASS("Scene", 0);
    static constexpr const char* kMetaExtension = "scene";

private:
    bool SerializeAgentList(MetaStreamInterface* s);
    void RemoveTransientAgentInfos();

    AgentIndex mAgentIndex;
    CameraLayer mCameraLayer;
    WeakPtr<Camera> mActiveCamera;
};

// The agent list is stored by the scene's serialiser, never by the member pass
// ("LinkedList<Scene::AgentInfo,0>", flag 0x1); its one operation, ObjectCrc, folds each
// record's CRC in list order. A copy made through the description is an empty list.
template <> struct MetaClassTraits<Scene::AgentList> {
    static constexpr const char* kName = "LinkedList<Scene::AgentInfo,0>";
    static constexpr uint32_t kFlags = MetaFlag_NotSerialized;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d);
};
