#include "chore/LinePlayback.h"

#include <cstdio>

#include "anim/AddToChore.h"
#include "anim/AnimOrChore.h"
#include "anim/Animation.h"
#include "anim/KeyframedValue.h"
#include "anim/PlaybackController.h"
#include "audio/SoundData.h"
#include "chore/ActingPaletteClass.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreResource.h"
#include "chore/LipSync2.h"
#include "chore/StyleGuide.h"
#include "meta/Meta.h"
#include "meta/MetaOperation.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "text/DialogInstanceID.h"
#include "text/LanguageDB.h"
#include "text/LanguageRes.h"
#include "text/LanguageResSlots.h"
#include "text/LanguageResource.h"
#include "text/Subtitle.h"

namespace {

constexpr int32_t kLinePlaybackPriority = 10000;
// Chore resource flags a line reads.
constexpr uint32_t kLineNoMouth = 0x2;
constexpr uint32_t kLineNoMouthToo = 0x400;
constexpr uint32_t kLineBeginsSequence = 0x100;
constexpr uint32_t kLineEndsSequence = 0x200;

// Operation 3 of the object a handle names, with the same context; nothing when it names
// nothing or does not load. The nested result is not used.
void LinePlaybackAddObject(const HandleBase& handle, AddToChoreContext& context) {
    void* object = handle.GetObject();
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    if (!object || !record) return;
    MetaClassDescription* desc = record->GetObjectDescription();
    if (!desc) return;
    MetaClassDescription::CastToConcrete(&object, &desc);
    Meta::PerformOperation(object, desc, nullptr, MetaOperation_AddToChore, &context);
}

// The agent instance, the controller (held) and the chore resource the line plays in.
struct LinePlaybackFrame {
    AddToChoreContext* mpContext = nullptr;
    ChoreAgentInst* mpInst = nullptr;
    Ptr<PlaybackController> mpController;
    uint32_t mResourceFlags = 0;

    bool Take(void* arg) {
        mpContext = static_cast<AddToChoreContext*>(arg);
        if (!mpContext) return false;
        mpInst = dynamic_cast<ChoreAgentInst*>(mpContext->mpAgentInst);
        mpController = mpContext->mpController;
        mResourceFlags = mpContext->mpResource ? mpContext->mpResource->mFlags.mFlags : mpContext->mResourceFlags;
        return mpInst && mpController;
    }
    Chore* GetChore() const {
        ChoreAgent* agent = mpInst->GetChoreAgent();
        if (agent && agent->GetChore()) return agent->GetChore();
        ChoreInst* owner = mpInst->GetChoreInst();
        return owner ? owner->GetChore() : nullptr;
    }
    // Priority, voice flag, the dialog instance tag; then the subtitle, displayed with
    // record and attached under a name of its own.
    template <class Record> void ShowSubtitle(const Handle<Record>& record, int32_t dialogInstance) {
        PlaybackController* controller = mpController.get();
        controller->SetPriority(kLinePlaybackPriority);
        controller->SetFlags(PlaybackController::eVoice);
        if (dialogInstance != -1)
            controller->SetObjData(Symbol(kDialogInstanceObjName), DialogInstanceID(dialogInstance));
        auto* subtitle = new Subtitle();
        if (mResourceFlags & kLineBeginsSequence) subtitle->mFlags |= Subtitle::kBeginsSequence;
        if (mResourceFlags & kLineEndsSequence) subtitle->mFlags |= Subtitle::kEndsSequence;
        if (Chore* chore = GetChore()) subtitle->mChoreName = chore->mName;
        subtitle->Display(mpController, record);
        char name[40];
        std::snprintf(name, sizeof name, "anon%p", static_cast<void*>(subtitle));
        controller->AddObjData(subtitle, Symbol(name));
    }
};

// The index of the sample in effect at t for the mumble value: the last whose time is not
// greater than t, the first when t lies before all.
int32_t LinePlaybackSampleAtOrBefore(const float* times, int32_t count, float t) {
    int32_t found = 0;
    for (int32_t i = 0; i < count; ++i)
        if (times[i] <= t) found = i;
    return found;
}

// The "Style Idle" sample in effect at t: the first whose time is not less than t, or the
// one before it when that lies after t and is not the first; the last when all lie before
// t; -1 without samples.
int32_t LinePlaybackStyleSample(const float* times, int32_t count, float t) {
    if (count <= 0) return -1;
    for (int32_t i = 0; i < count; ++i) {
        if (times[i] < t) continue;
        return (times[i] > t && i > 0) ? i - 1 : i;
    }
    return count - 1;
}

template <class T> std::vector<float> LinePlaybackTimes(KeyframedValue<T>& value) {
    std::vector<float> times(static_cast<size_t>(value.GetNumKeys()));
    if (!times.empty()) value.GetSampleData(times.data(), nullptr, nullptr);
    return times;
}

AnimOrChore LinePlaybackAgentAnimOrChore(Agent* agent, const char* key) {
    AnimOrChore out;
    Handle<PropertySet> props;
    agent->GetProperties(props);
    if (PropertySet* set = props.GetObject()) set->GetKeyValue(Symbol(key), out, true);
    return out;
}

// The mouth of a line without an animation of its own. False ends the line at once.
bool LinePlaybackFallbackMouth(LinePlaybackFrame& frame, Agent* agent, Handle<Animation>& anim) {
    ChoreAgent* choreAgent = frame.mpInst->GetChoreAgent();
    ChoreResource* own = choreAgent ? choreAgent->GetAgentResource() : nullptr;
    ChoreResource* line = frame.mpContext->mpResource;
    const bool oneBlock = line && line->mBlocks.GetSize() == 1;
    AnimOrChore mouth;
    if (KeyframedValue<AnimOrChore>* mumble =
            own ? own->GetControlKeyframedValue<AnimOrChore>(Symbol("Mumble Mouth Animation")) : nullptr) {
        if (!oneBlock) return false;
        std::vector<float> times = LinePlaybackTimes(*mumble);
        if (times.empty()) return false;
        const int32_t at = LinePlaybackSampleAtOrBefore(times.data(), static_cast<int32_t>(times.size()),
                                                        line->mBlocks[0].mStartTime);
        mouth = *static_cast<AnimOrChore*>(mumble->GetSampleValue(at));
    } else {
        mouth = LinePlaybackAgentAnimOrChore(agent, "Mumble Mouth Animation");
        if (KeyframedValue<String>* idle =
                own ? own->GetControlKeyframedValue<String>(Symbol("Style Idle")) : nullptr) {
            if (!oneBlock) return false;
            std::vector<float> times = LinePlaybackTimes(*idle);
            const int32_t at = LinePlaybackStyleSample(times.data(), static_cast<int32_t>(times.size()),
                                                       line->mBlocks[0].mStartTime);
            Handle<StyleGuide> guide = GetActorStyleGuide(choreAgent->mAABinding.mActorName, String());
            StyleGuide* style = guide.GetObject();
            if (!style) return false;
            if (at >= 0) {
                const String& className = *static_cast<String*>(idle->GetSampleValue(at));
                ActingPaletteClass* paletteClass = style->FindPaletteClassByName(className);
                ActingPaletteGroup* group = paletteClass ? paletteClass->GetDefaultGroup() : nullptr;
                if (group && group->mMumbleMouth.HasObject()) mouth = group->mMumbleMouth;
            }
        }
    }
    if (mouth.mhAnim.HasObject()) anim = mouth.mhAnim;
    else if (mouth.mhChore.GetObject()) LinePlaybackAddObject(mouth.mhChore, *frame.mpContext);
    return true;
}

void LinePlaybackFollowAlias(LanguageRes*& record) {
    if (record && record->mIDAlias != 0) record = LanguageDB::FindLanguageResByID(record->mIDAlias, nullptr, true);
}

const LanguageResPlaybackSlot kLinePlaybackSlot = {
    &LinePlaybackSetupChoreResource,
    &LinePlaybackAddToChore,
    &LinePlaybackLoadDependants,
    &LinePlaybackAddOlderLineToChore,
};

} // namespace

int LinePlaybackAddToChore(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    LinePlaybackFrame frame;
    auto* record = static_cast<LanguageRes*>(obj);
    if (!frame.Take(arg) || !record) return eMetaOp_NotApplicable;
    frame.ShowSubtitle(Handle<LanguageRes>(ResourceAddress(record->mResName)),
                       frame.mpContext->mDialogInstance.IDFor(ChoreDialogInstance::System::eGraph));

    LinePlaybackFollowAlias(record);
    Agent* agent = frame.mpInst->GetAgent();
    if (!record || !agent) return eMetaOp_Succeed;
    const bool silent = record->mFlags.Test(LanguageRes::eIsSilent);
    if (!(frame.mResourceFlags & (kLineNoMouth | kLineNoMouthToo))) {
        Handle<Animation> anim = record->GetAnimation();
        if (!anim.GetObject() && !LinePlaybackFallbackMouth(frame, agent, anim)) return eMetaOp_Succeed;
        if (IsLipSync2Enabled()) {
            LipSync2* lipSync = anim.GetObject() ? LipSync2::Get(agent) : nullptr;
            if (lipSync) lipSync->PlayLine(anim, frame.mpController.get());
        } else {
            LinePlaybackAddObject(anim, *frame.mpContext);
            AnimOrChore base = LinePlaybackAgentAnimOrChore(agent, "Phoneme Base Animation");
            if (base.mhAnim.GetObject()) LinePlaybackAddObject(base.mhAnim, *frame.mpContext);
            else if (base.mhChore.GetObject()) LinePlaybackAddObject(base.mhChore, *frame.mpContext);
        }
    }
    Handle<SoundData> voice = record->GetVoiceData(true);
    if (voice.GetObject() && !silent) LinePlaybackAddObject(voice, *frame.mpContext);
    return eMetaOp_Succeed;
}

int LinePlaybackAddOlderLineToChore(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    LinePlaybackFrame frame;
    auto* line = static_cast<LanguageResource*>(obj);
    if (!frame.Take(arg) || !line) return eMetaOp_NotApplicable;
    frame.ShowSubtitle(Handle<LanguageResource>(ResourceAddress(line->GetResourceName())),
                       frame.mpContext->mDialogInstance.IDFor(ChoreDialogInstance::System::eOlder));
    if (line->mFlags.Test(LanguageResource::eIsSilent)) return eMetaOp_Succeed;
    if (!(frame.mResourceFlags & (kLineNoMouth | kLineNoMouthToo))) {
        Handle<Animation> anim = line->GetAnimation();
        if (anim.GetObject()) LinePlaybackAddObject(anim, *frame.mpContext);
    }
    Handle<SoundData> voice = line->GetVoiceData();
    if (voice.GetObject()) LinePlaybackAddObject(voice, *frame.mpContext);
    return eMetaOp_Succeed;
}

int LinePlaybackSetupChoreResource(void*, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    ChoreResource::SetupChoreResourceDefault(nullptr, desc, member, arg);
    ChoreResource::SetupChoreResourceDefault(nullptr, ::GetMetaClassDescription<Animation>(), member, arg);
    MetaClassDescription* sound = ::GetMetaClassDescription<SoundData>();
    if (MetaOperationFn fn = sound->FindOperation(MetaOperation_SetupChoreResource)) fn(nullptr, sound, member, arg);
    return eMetaOp_Succeed;
}

int LinePlaybackLoadDependants(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    auto* record = static_cast<LanguageRes*>(obj);
    LinePlaybackFollowAlias(record);
    if (!record) return eMetaOp_Succeed;
    Handle<Animation> anim = record->GetAnimation();
    if (!anim.IsEmpty()) anim.GetObject();
    Handle<SoundData> voice = record->GetVoiceData(true);
    if (!voice.IsEmpty()) voice.GetObject();
    return eMetaOp_Succeed;
}

void InstallLinePlayback() { SetLanguageResPlaybackSlot(&kLinePlaybackSlot); }
