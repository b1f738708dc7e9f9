#include "chore/Chore.h"

#include <algorithm>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/ContainerMeta.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "resource/HandleObjectInfo.h"

// ---- Chore's description, handed to the layers below (they name Handle<Chore>)

MetaClassDescription* Chore::OwnDescription() {
    static MetaClassDescription sDesc;
    if (!sDesc.IsReady())
        MetaClassDescription::BuildOnce(sDesc, &::GetMetaClassDescription<Chore>, &MetaDetail::Build<Chore>);
    return &sDesc;
}

namespace {
[[maybe_unused]] const bool kChoreDescriptionHandedOver = (SetChoreDescriptionGetter(&Chore::OwnDescription), true);
} // namespace

// ---- ChoreAgent

void ChoreAgent::AddResource(int32_t index) {
    for (int32_t listed : mResources)
        if (listed == index) return;
    mResources.PushBack(index);
}

void ChoreAgent::OnResourceRemoved(int32_t index) {
    int32_t kept = 0;
    for (int32_t i = 0; i < mResources.GetSize(); ++i) {
        const int32_t listed = mResources[i];
        if (listed == index) continue;
        mResources[kept++] = listed > index ? listed - 1 : listed;
    }
    mResources.SetSize(kept);
}

ChoreResource* ChoreAgent::GetAgentResource() const {
    Chore* chore = mpChore.get();
    if (!chore) return nullptr;
    const Symbol name(mAgentName);
    for (int32_t i = 0; i < chore->GetNumResources(); ++i)
        if (chore->GetResource(i)->mResName == name) return chore->GetResource(i);
    return nullptr;
}

void ActorAgentBinding::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER(d, ActorAgentBinding, mActorName, 0); }

void ChoreAgent::Attachment::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Attachment, mbDoAttach, 0);
    GE_META_MEMBER(d, Attachment, mAttachTo, 0x1000);
    GE_META_MEMBER(d, Attachment, mAttachToNode, 0);
    GE_META_MEMBER(d, Attachment, mAttachPos, 0);
    GE_META_MEMBER(d, Attachment, mAttachQuat, 0);
    GE_META_MEMBER(d, Attachment, mbAttachPreserveWorldPos, 0);
    GE_META_MEMBER(d, Attachment, mbLeaveAttachedWhenComplete, 0);
}

namespace {
int ChoreAgentLoadDependants(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }
// An agent that does not read fails its chore: the records after it cannot be trusted.
int ChoreAgentSerialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    return Meta::MetaOperation_Serialize(obj, desc, member, arg) == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
}
} // namespace

void ChoreAgent::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ChoreAgent, mpChore, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, ChoreAgent, mAgentName, 0);
    GE_META_MEMBER(d, ChoreAgent, mFlags, 0);
    GE_META_MEMBER(d, ChoreAgent, mResources, 0);
    GE_META_MEMBER(d, ChoreAgent, mAttachment, 0);
    GE_META_MEMBER(d, ChoreAgent, mAABinding, 0);
    d.InstallOperation(::MetaOperation_Serialize, &ChoreAgentSerialize);
    d.InstallOperation(MetaOperation_LoadDependantResources, &ChoreAgentLoadDependants);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
}

// ---- Chore

namespace {
// One chore lets go of a resource or agent: the last holder deletes it; otherwise a back
// pointer to the leaving chore is cleared so that no survivor reaches it.
template <class T> void ChoreReleaseShared(T* record, const Chore* owner) {
    if (!record) return;
    if (--record->mChoreOwners > 0) {
        if (record->GetChore() == owner) record->SetChore(nullptr);
        return;
    }
    delete record;
}
} // namespace

Chore::Chore(const Chore& o)
    : mName(o.mName), mFlags(o.mFlags), mLength(o.mLength), mNumResources(o.mNumResources),
      mNumAgents(o.mNumAgents), mResources(o.mResources), mAgents(o.mAgents), mEditorProps(o.mEditorProps),
      mRenderDelay(o.mRenderDelay), mSynchronizedToLocalization(o.mSynchronizedToLocalization),
      mChoreSceneFile(o.mChoreSceneFile), mpHandle(o.mpHandle), mDependencies(o.mDependencies),
      mToolProps(o.mToolProps), mhSharedRecord(o.mpHandle) {
    // An array the heap refused to copy holds nothing: the counts follow the arrays.
    mNumResources = mResources.GetSize();
    mNumAgents = mAgents.GetSize();
    for (ChoreResource* res : mResources) ++res->mChoreOwners;
    for (ChoreAgent* agent : mAgents) ++agent->mChoreOwners;
}

Chore::~Chore() {
    for (int32_t i = mResources.GetSize(); i-- > 0;) ChoreReleaseShared(mResources[i], this);
    mResources.SetSize(0);
    for (int32_t i = mAgents.GetSize(); i-- > 0;) ChoreReleaseShared(mAgents[i], this);
    mAgents.SetSize(0);
    mNumResources = mNumAgents = 0;
}

ChoreAgent* Chore::GetAgent(int32_t index) const {
    return index >= 0 && index < mAgents.GetSize() ? mAgents[index] : nullptr;
}

int32_t Chore::FindAgentIndex(const String& name) const {
    for (int32_t i = 0; i < mAgents.GetSize(); ++i)
        if (mAgents[i]->mAgentName.IsEqualNoCase(name)) return i;
    return -1;
}

bool Chore::FindResourcesByName(Symbol name, DCArray<int32_t>& out) const {
    out.SetSize(0);
    for (int32_t i = 0; i < mResources.GetSize(); ++i)
        if (mResources[i]->mResName == name) out.PushBack(i);
    return !out.IsEmpty();
}

void Chore::GetAgentNames(DCArray<String>& out) const {
    for (ChoreAgent* agent : mAgents) out.PushBack(agent->mAgentName);
}

int32_t Chore::AddAgent(const String& name) {
    const int32_t found = FindAgentIndex(name);
    if (found >= 0) return found;
    auto* agent = new ChoreAgent;
    agent->SetChore(this);
    agent->mAgentName = name;
    if (!mAgents.PushBack(agent)) {
        delete agent;
        return -1;
    }
    mNumAgents = mAgents.GetSize();
    return mNumAgents - 1;
}

void Chore::RemoveAgent(int32_t index) {
    if (index < 0 || index >= mAgents.GetSize()) return;
    ChoreAgent* agent = mAgents[index];
    mAgents.RemoveElement(index);
    mNumAgents = mAgents.GetSize();
    ChoreReleaseShared(agent, this);
}

int32_t Chore::AddResource(Symbol name, MetaClassDescription* type, uint32_t flags) {
    DCArray<int32_t> named;
    int32_t index = -1;
    if (FindResourcesByName(name, named) && (flags & eReuseNamed)) {
        index = named[0];
    } else {
        auto* res = new ChoreResource;
        res->SetChore(this);
        res->mbIsAgentResource = (flags & eAddAsAgentResource) != 0;
        if (!mResources.PushBack(res)) {
            delete res;
            return -1;
        }
        mNumResources = mResources.GetSize();
        index = mNumResources - 1;
        res->SetResource(name, type);
    }
    if ((flags & (eAddAgentsOfNested | eNestedToItsAgents)) && type == ::GetMetaClassDescription<Chore>()) {
        Handle<Chore> nested;
        nested.SetObject(ResourceAddress(name));
        if (Chore* other = nested.GetObject(); other && other != this) {
            for (ChoreAgent* agent : other->mAgents) {
                int32_t here = FindAgentIndex(agent->mAgentName);
                if (here < 0 && (flags & eAddAgentsOfNested)) AddAgent(agent->mAgentName);
                if (flags & eNestedToItsAgents) {
                    here = FindAgentIndex(agent->mAgentName);
                    if (here >= 0) mAgents[here]->AddResource(index);
                }
            }
        }
    }
    return index;
}

void Chore::RemoveResource(int32_t index) {
    if (index < 0 || index >= mResources.GetSize()) return;
    ChoreResource* res = mResources[index];
    mResources.RemoveElement(index);
    for (ChoreAgent* agent : mAgents) agent->OnResourceRemoved(index);
    ChoreReleaseShared(res, this);
    mNumResources = mResources.GetSize();
}

void Chore::RemoveAll() {
    while (!mResources.IsEmpty()) RemoveResource(0);
    while (!mAgents.IsEmpty()) RemoveAgent(0);
}

float Chore::ComputeLength() const {
    float length = 0.0f;
    for (ChoreResource* res : mResources) {
        if (!res->mBlocks.IsEmpty()) length = std::max(length, res->mBlocks[res->mBlocks.GetSize() - 1].mEndTime);
        for (int32_t i = 0; i < res->mControlAnimation.GetNumValues(); ++i)
            length = std::max(length, res->mControlAnimation.GetValue(i)->GetLastKeyTime());
    }
    return length;
}

void Chore::SetLength(float length) {
    if (length > 0.0f) {
        mLength = length;
        return;
    }
    const float old = mLength;
    mLength = ComputeLength();
    if (length == -2.0f && old > mLength) mLength = old;
}

int32_t Chore::FindChoreAgentIndex() const {
    for (int32_t i = 0; i < mAgents.GetSize(); ++i)
        if (mAgents[i]->mFlags.Test(ChoreAgent::eChoreAgent)) return i;
    return -1;
}

// ---- Stored form and operations

namespace {
void ReportChoreIndices(const String& chore, int32_t dropped) {
    if (ConsoleBase* console = GetEngineConsole()) {
        const String text = "Chore " + chore + ": " + std::to_string(dropped).c_str() +
                            " resource index(es) of its agents name no resource and are left out";
        console->WriteLine(0, "Chore", text.c_str());
    }
}

// Reads count records of desc, each made by make and appended to list, or writes list.
template <class T>
bool SerializeChoreRecords(MetaStreamInterface& s, const char* name, DCArray<T*>& list, int32_t count, Chore* chore) {
    MetaClassDescription* desc = ::GetMetaClassDescription<T>();
    bool ok = true;
    s.BeginObject(name);
    s.SetObjectAsArrayType();
    if (s.IsWrite()) {
        for (T* record : list) {
            void* cookie = s.BeginAnonObject(record);
            ok &= Meta::PerformOperation(record, desc, nullptr, ::MetaOperation_Serialize, &s) != eMetaOp_Fail;
            s.EndAnonObject(cookie);
        }
    } else if (count < 0 || !ContainerMeta::CountFits(&s, count, ContainerMeta::ElementUnits(&s, desc))) {
        ok = false;
    } else {
        // The first record that fails ends the read: what follows it cannot be trusted.
        for (int32_t i = 0; i < count && ok; ++i) {
            void* cookie = s.BeginAnonObject(nullptr);
            auto* record = new T;
            ok = Meta::PerformOperation(record, desc, nullptr, ::MetaOperation_Serialize, &s) != eMetaOp_Fail;
            record->SetChore(chore);
            if (!list.PushBack(record)) {
                delete record;
                ok = false;
            }
            s.EndAnonObject(cookie);
        }
    }
    s.EndObject(name);
    return ok;
}
} // namespace

bool Chore::SerializeRecords(MetaStreamInterface& s) {
    if (s.IsRead()) {
        // A chore read again starts without records.
        RemoveAll();
    }
    bool ok = SerializeChoreRecords(s, "mResources", mResources, mNumResources, this);
    ok = ok && SerializeChoreRecords(s, "mAgents", mAgents, mNumAgents, this);
    mNumResources = mResources.GetSize();
    mNumAgents = mAgents.GetSize();
    if (ok && s.IsRead()) DropBadResourceIndices(s);
    return ok;
}

void Chore::DropBadResourceIndices(MetaStreamInterface& s) {
    int32_t dropped = 0;
    for (ChoreAgent* agent : mAgents) {
        int32_t kept = 0;
        for (int32_t i = 0; i < agent->mResources.GetSize(); ++i) {
            const int32_t index = agent->mResources[i];
            if (index < 0 || index >= mNumResources) {
                ++dropped;
                continue;
            }
            agent->mResources[kept++] = index;
        }
        agent->mResources.SetSize(kept);
    }
    if (dropped == 0) return;
    String name = mName;
    if (name.empty()) name = s.GetAddressSymbol().DisplayText();
    ReportChoreIndices(name, dropped);
}

int Chore::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    auto* chore = static_cast<Chore*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!chore || !s) return eMetaOp_Fail;
    if (s->IsWrite()) {
        chore->mNumResources = chore->mResources.GetSize();
        chore->mNumAgents = chore->mAgents.GetSize();
    }
    bool ok = Meta::MetaOperation_Serialize(obj, desc, member, arg) != eMetaOp_Fail;
    ok = ok && chore->SerializeRecords(*s);
    if (!ok && s->IsRead()) {
        chore->mNumResources = chore->mResources.GetSize();
        chore->mNumAgents = chore->mAgents.GetSize();
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

namespace {
Chore* AsChore(void* obj) { return static_cast<Chore*>(obj); }

int ChoreGetLength(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<float*>(arg) = AsChore(obj)->mLength;
    return eMetaOp_Succeed;
}

int ChoreLoadDependants(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    Chore* chore = AsChore(obj);
    if (!chore) return eMetaOp_Fail;
    HandleObjectInfo* record = chore->GetHandle();
    if (record) record->ModifyLockCount(1);
    for (int32_t i = 0; i < chore->GetNumResources(); ++i) chore->GetResource(i)->LoadDependants();
    if (record) record->ModifyLockCount(-1);
    return eMetaOp_Succeed;
}

int ChoreSetObjectName(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    AsChore(obj)->mName = *static_cast<const String*>(arg);
    return eMetaOp_Succeed;
}

int ChoreObjectCrc(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    Chore* chore = AsChore(obj);
    if (!chore) return eMetaOp_Fail;
    bool ok = Meta::MetaOperation_ObjectCrc(obj, desc, member, arg) != eMetaOp_Fail;
    MetaClassDescription* resDesc = ::GetMetaClassDescription<ChoreResource>();
    for (int32_t i = 0; i < chore->GetNumResources(); ++i)
        ok &= Meta::PerformOperation(chore->GetResource(i), resDesc, nullptr, MetaOperation_ObjectCrc, arg) != eMetaOp_Fail;
    MetaClassDescription* agentDesc = ::GetMetaClassDescription<ChoreAgent>();
    for (int32_t i = 0; i < chore->GetNumAgents(); ++i)
        ok &= Meta::PerformOperation(chore->GetAgent(i), agentDesc, nullptr, MetaOperation_ObjectCrc, arg) != eMetaOp_Fail;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int ChoreAttachToHandle(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj) return eMetaOp_Fail;
    AsChore(obj)->mpHandle = static_cast<HandleObjectInfo*>(arg);
    return eMetaOp_Succeed;
}

int ChoreCollectObjects(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    Chore* chore = AsChore(obj);
    if (!chore) return eMetaOp_Fail;
    Meta::CollectObjectsOfTypeDefault(obj, desc, member, arg);
    MetaClassDescription* resDesc = ::GetMetaClassDescription<ChoreResource>();
    for (int32_t i = 0; i < chore->GetNumResources(); ++i)
        Meta::PerformOperation(chore->GetResource(i), resDesc, nullptr, MetaOperation_CollectObjectsOfType, arg);
    MetaClassDescription* agentDesc = ::GetMetaClassDescription<ChoreAgent>();
    for (int32_t i = 0; i < chore->GetNumAgents(); ++i)
        Meta::PerformOperation(chore->GetAgent(i), agentDesc, nullptr, MetaOperation_CollectObjectsOfType, arg);
    return eMetaOp_Succeed;
}

int ChoreAddToChore(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return AsChore(obj)->AddToChore(*static_cast<AddToChoreContext*>(arg));
}

int ChorePreload(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    Chore* chore = AsChore(obj);
    if (!chore) return eMetaOp_Fail;
    const float time = arg ? *static_cast<const float*>(arg) : 0.0f;
    for (int32_t i = 0; i < chore->GetNumResources(); ++i) chore->GetResource(i)->Preload(time);
    return eMetaOp_Succeed;
}
} // namespace

void Chore::EnumExtentsMode::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumExtentsMode>(d).AddEnum("eLangRes", eLangRes).AddEnum("eSpillout", eSpillout);
}

void Chore::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Chore, mName, 0);
    GE_META_MEMBER(d, Chore, mFlags, 0);
    GE_META_MEMBER(d, Chore, mLength, 0);
    GE_META_MEMBER(d, Chore, mNumResources, 0);
    GE_META_MEMBER(d, Chore, mNumAgents, 0);
    GE_META_MEMBER(d, Chore, mEditorProps, 0);
    GE_META_MEMBER(d, Chore, mChoreSceneFile, 0);
    GE_META_MEMBER(d, Chore, mRenderDelay, 0);
    GE_META_MEMBER(d, Chore, mSynchronizedToLocalization, 0);
    GE_META_MEMBER(d, Chore, mDependencies, 0);
    GE_META_MEMBER(d, Chore, mToolProps, MemberFlag_NoEquivalence);
    d.InstallOperation(MetaOperation_GetLength, &ChoreGetLength);
    d.InstallOperation(MetaOperation_LoadDependantResources, &ChoreLoadDependants);
    d.InstallOperation(MetaOperation_SetObjectName, &ChoreSetObjectName);
    d.InstallOperation(MetaOperation_ObjectCrc, &ChoreObjectCrc);
    d.InstallOperation(::MetaOperation_Serialize, &Chore::MetaOperation_Serialize);
    d.InstallOperation(MetaOperation_AttachToHandle, &ChoreAttachToHandle);
    d.InstallOperation(MetaOperation_CollectObjectsOfType, &ChoreCollectObjects);
    d.InstallOperation(MetaOperation_PreloadDependantResources, &ChorePreload);
    d.InstallOperation(MetaOperation_AddToChore, &ChoreAddToChore);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
}
