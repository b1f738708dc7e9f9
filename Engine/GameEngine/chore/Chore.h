#pragma once
// Chore: the timeline resource ("chore"). It binds named agents to resources: each
// ChoreResource names one object to play with its blocks and control curves, each
// ChoreAgent lists the indices of the resources acting on it and how it is attached while
// the chore plays. Dialogs, lip sync, text and scripts build chores at run time with the
// editing operations here.
//
// Descriptions (docs/chores.md has the stored form):
//   "Chore"  extension "chore"; members mName, mFlags, mLength, mNumResources, mNumAgents,
//            mEditorProps, mChoreSceneFile, mRenderDelay, mSynchronizedToLocalization,
//            mDependencies, mToolProps (0x20); operations GetLength, LoadDependantResources,
//            SetObjectName, ObjectCrc, Serialize, AttachToHandle, CollectObjectsOfType,
//            PreloadDependantResources.
//   "ChoreAgent"  mpChore (never stored), mAgentName, mFlags, mResources, mAttachment,
//            mAABinding.
//   "ChoreAgent::Attachment", "ActorAgentBinding": plain values.
// The chore owns its resources and agents (created by it, deleted by the last chore that
// holds them); they point back at it without a count. A copy shares the resources, the
// agents and the own-record pointer with its source (holding a reference on that record),
// and copies the rest, mEditorProps as a property-set copy. When the chore that made a
// shared resource or agent goes, its back pointer is cleared. mNumResources and
// mNumAgents always equal the array sizes. Main thread only.
#include <cstdint>

#include "anim/ChoreDialogInstance.h"
#include "chore/ChoreResource.h"
#include "core/Quaternion.h"
#include "core/String.h"
#include "core/Vector.h"
#include "meta/EnumBase.h"
#include "meta/ValueTypes.h"
#include "resource/ToolProps.h"
#include "text/DependencyLoader.h"

class Agent;
class ChoreAgentInst;
class ChoreInst;
class HandleObjectInfo;
class PlaybackController;
struct AddToChoreContext;

struct ActorAgentBinding {
    String mActorName;

    GE_META_CLASS("ActorAgentBinding", 0);
};

class ChoreAgent {
public:
    struct Attachment {
        bool mbDoAttach = false;
        String mAttachTo;
        String mAttachToNode;
        Vector3 mAttachPos;
        Quaternion mAttachQuat;
        bool mbAttachPreserveWorldPos = true;
        bool mbLeaveAttachedWhenComplete = false;

        GE_META_CLASS("ChoreAgent::Attachment", 0);
    };

    // mFlags: the agent stands for the chore itself, not for a scene agent.
    static constexpr uint32_t eChoreAgent = 0x4;

    ChoreAgent() = default;
    ChoreAgent(const ChoreAgent&) = delete;
    ChoreAgent& operator=(const ChoreAgent&) = delete;

    const String& GetAgentName() const { return mAgentName; }
    void SetAgentName(const String& name) { mAgentName = name; }
    Chore* GetChore() const { return mpChore.get(); }
    void SetChore(Chore* chore) { mpChore = chore; }
    int32_t GetNumResources() const { return mResources.GetSize(); }
    int32_t GetResourceIndex(int32_t i) const { return mResources[i]; }
    // Lists index unless it is listed already.
    void AddResource(int32_t index);
    // Drops every entry equal to index and moves the later indices down by one.
    void OnResourceRemoved(int32_t index);
    // The chore's first resource named by this agent's name; null when none.
    ChoreResource* GetAgentResource() const;

    GE_META_CLASS("ChoreAgent", 0);

    Ptr<Chore> mpChore;
    String mAgentName; // compared without regard to case
    Flags mFlags;
    DCArray<int32_t> mResources;
    Attachment mAttachment;
    ActorAgentBinding mAABinding;
    // The chores that hold this agent; kept by Chore, never stored.
    int32_t mChoreOwners = 1;
};

class Chore {
public:
    // mFlags.
    enum : uint32_t {
        eResetNavCamsOnExit = 0x1,
        eBackgroundFade = 0x2,
        eBackgroundLoop = 0x4, // set on every new chore
        eEndPause = 0x8,
    };
    // AddResource flags.
    enum : uint32_t {
        eAddAgentsOfNested = 0x1,    // a nested chore's missing agents are added
        eNestedToItsAgents = 0x2,    // the nested chore's agents here get the new resource
        eReuseNamed = 0x8,           // a resource of that name answers instead of a new one
        eAddAsAgentResource = 0x10,
    };

    // How a chore's extents follow its language resources: kept within them (eLangRes) or
    // allowed past their end (eSpillout). Description "Chore::EnumExtentsMode", an
    // enumeration wrapper stored as its mVal alone.
    struct EnumExtentsMode : EnumBase {
        enum : int32_t { eLangRes = 1, eSpillout = 2 };
        int32_t mVal = eLangRes;
        GE_META_CLASS("Chore::EnumExtentsMode", 0);
    };

    Chore() { mFlags.Set(eBackgroundLoop); }
    // Shares the resources, agents and own record; copies everything else.
    Chore(const Chore& other);
    Chore& operator=(const Chore&) = delete;
    // Resources last to first, then agents last to first (each deleted when no other
    // chore holds it).
    ~Chore();

    int32_t GetNumAgents() const { return mAgents.GetSize(); }
    int32_t GetNumResources() const { return mResources.GetSize(); }
    // Null outside the array.
    ChoreAgent* GetAgent(int32_t index) const;
    // index must be below GetNumResources().
    ChoreResource* GetResource(int32_t index) const { return mResources[index]; }
    // The first agent named name, letters compared without case; -1 when none.
    int32_t FindAgentIndex(const String& name) const;
    // Empties out and lists every resource named name in array order; whether any is.
    bool FindResourcesByName(Symbol name, DCArray<int32_t>& out) const;
    void GetAgentNames(DCArray<String>& out) const;
    // The index of the agent named name, appended when there is none. -1 only when the
    // array cannot grow.
    int32_t AddAgent(const String& name);
    void RemoveAgent(int32_t index);
    // See docs/chores.md (flags above). -1 only when the array cannot grow.
    int32_t AddResource(Symbol name, MetaClassDescription* type, uint32_t flags);
    void RemoveResource(int32_t index);
    void RemoveAll();
    // The end of the last block of every resource and the last key of every control
    // value, whichever is latest; never negative.
    float ComputeLength() const;
    // A positive length is kept; otherwise computed, and -2 never shortens the chore.
    void SetLength(float length);
    float GetLength() const { return mLength; }
    // The first agent flagged eChoreAgent; -1 when none.
    int32_t FindChoreAgentIndex() const;
    static float GetBackgroundFadeTime() { return 0.25f; }
    // The record MetaOperation_AttachToHandle kept (uncounted); null until then.
    HandleObjectInfo* GetHandle() const { return mpHandle; }

    // ---- playback (chore/ChorePlayback.cpp)

    // A new instance bound on controller (which owns it): the chore's name, length and
    // priority go to the controller, its end pause (0x20000) follows eEndPause; the
    // controller is not played. A null or empty remap takes the default remap. The chore
    // is reached through its own record (GetHandle), so a chore built at run time is given
    // one first. dialog is the dialog instance the chore plays for (its lines are tagged
    // with it); empty outside dialogs.
    ChoreInst* CreateInstance(int32_t priority, const Map<String, String>* remap, PlaybackController* controller,
                              bool createMissingAgents, ChoreDialogInstance dialog = {});
    // A new agent instance for choreAgent on agent (null: none), its resources given
    // controllers under controller.
    ChoreAgentInst* CreateAgentInst(ChoreAgent* choreAgent, Agent* agent, PlaybackController* controller,
                                    ChoreDialogInstance dialog = {});
    // One child controller of parent per enabled resource of choreAgent, its control
    // curves linked to the instance's syncs, the resource's object and control animation
    // added to the chore (meta operation 3) for dialog.
    void CreateResourceControllers(ChoreAgentInst* inst, ChoreAgent* choreAgent, PlaybackController* parent,
                                   ChoreDialogInstance dialog = {});
    // Meta operation 3 of a chore nested as another chore's resource.
    int AddToChore(AddToChoreContext& context);
    // The remap CreateInstance uses when given none: a copy of remap.
    static void SetDefaultAgentRemap(const Map<String, String>& remap);
    static const Map<String, String>& GetDefaultAgentRemap();

    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member,
                                       void* arg);
    // The one description "Chore"; GetMetaClassDescription<Chore>() answers it once this
    // layer is in the program (anim/ResourceStandIns.h).
    static MetaClassDescription* OwnDescription();

    GE_META_CLASS("Chore", 0);
    static constexpr const char* kMetaExtension = "chore";

    String mName;
    Flags mFlags;
    float mLength = 0.0f;
    int32_t mNumResources = 0;
    int32_t mNumAgents = 0;
    DCArray<ChoreResource*> mResources;
    DCArray<ChoreAgent*> mAgents;
    PropertySet mEditorProps;
    int32_t mRenderDelay = 0;
    Symbol mSynchronizedToLocalization;
    String mChoreSceneFile;
    HandleObjectInfo* mpHandle = nullptr;
    // A chore made at run time in an anonymous record of its own keeps that record here
    // while it plays; empty otherwise. Never stored, never copied.
    HandleBase mhSelf;
    DependencyLoader<1> mDependencies;
    ToolProps mToolProps;

private:
    // A copy's reference on the own record it shares with its source, which may go first.
    HandleBase mhSharedRecord;

    bool SerializeRecords(MetaStreamInterface& stream);
    void DropBadResourceIndices(MetaStreamInterface& stream);
};
