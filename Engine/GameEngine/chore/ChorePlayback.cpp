// Playing chores: instances on controllers, agent instances, the resource controllers with
// their control-curve links, a chore nested as another chore's resource, the default
// agent remap.
#include <vector>

#include "anim/AddToChore.h"
#include "anim/PlaybackController.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreNavCamServices.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/EventLog.h"
#include "core/Transform.h"
#include "meta/CallbackImplBase.h"
#include "meta/Meta.h"
#include "resource/HandleObjectInfo.h"

namespace {

Map<String, String>& ChoreDefaultRemap() {
    static Map<String, String> sRemap;
    return sRemap;
}

// A callback on a chore controller that carries one of its resource controllers (held)
// along: completion completes it, a play-state change gives it the parent's activity.
class ChoreResourceFollower final : public CallbackImplBase<PlaybackController*> {
public:
    enum Kind { eComplete, ePlayState };
    ChoreResourceFollower(PlaybackController* child, Kind kind) : mpChild(child), mKind(kind) {}
    bool Equals(const FunctionBase& other) const override {
        auto* o = dynamic_cast<const ChoreResourceFollower*>(&other);
        return o && o->mpChild == mpChild && o->mKind == mKind;
    }
    void* GetTarget() const override { return mpChild.get(); }

protected:
    void Invoke(const CallbackValues& values) override {
        auto* parent = static_cast<PlaybackController*>(values.v[0]);
        // Held across the call: completing may drop the last other reference.
        Ptr<PlaybackController> child = mpChild;
        if (!child) return;
        if (mKind == eComplete) child->Complete();
        else if (parent) child->SetPlaying(parent->HasFlags(PlaybackController::eActive));
    }

private:
    Ptr<PlaybackController> mpChild;
    Kind mKind;
};

// The chores being nested on this thread, outermost first: a chore met again would nest
// itself without end.
std::vector<Chore*>& ChoreNestingPath() {
    static thread_local std::vector<Chore*> sPath;
    return sPath;
}

void ReportChoreNestsItself(const Chore& chore) {
    if (ConsoleBase* console = GetEngineConsole()) {
        const String text = "Chore " + chore.mName + " nests itself; the inner one plays nothing";
        console->WriteLine(0, "Chore", text.c_str());
    }
}

} // namespace

void Chore::SetDefaultAgentRemap(const Map<String, String>& remap) {
    Map<String, String>& current = ChoreDefaultRemap();
    if (&remap == &current) return;
    current.clear();
    current.insert(remap.begin(), remap.end());
}

const Map<String, String>& Chore::GetDefaultAgentRemap() { return ChoreDefaultRemap(); }

ChoreInst* Chore::CreateInstance(int32_t priority, const Map<String, String>* remap, PlaybackController* controller,
                                 bool createMissingAgents, ChoreDialogInstance dialog) {
    if (!controller) return nullptr;
    EventLog::AddSymbolItem(Symbol("Create Chore"), Symbol(mName), 10, eEventItem_Add);
    auto* inst = static_cast<ChoreInst*>(::GetMetaClassDescription<ChoreInst>()->NewObject());
    if (!inst) return nullptr;
    controller->AddObjData(inst, Symbol());
    inst->SetChore(mpHandle);
    inst->SetController(controller);
    inst->SetDialogInstance(dialog);
    if (!remap || remap->empty()) remap = &ChoreDefaultRemap();
    inst->BindAgents(remap, createMissingAgents);
    controller->SetName(Symbol(mName));
    controller->SetPriority(priority);
    controller->SetLength(mLength);
    if (mFlags.Test(eEndPause)) controller->SetFlags(PlaybackController::eEndPause);
    else controller->ClearFlags(PlaybackController::eEndPause);
    return inst;
}

ChoreAgentInst* Chore::CreateAgentInst(ChoreAgent* choreAgent, Agent* agent, PlaybackController* controller,
                                       ChoreDialogInstance dialog) {
    // From the description, so that an owner's attachment list can delete it too.
    auto* inst = static_cast<ChoreAgentInst*>(::GetMetaClassDescription<ChoreAgentInst>()->NewObject());
    if (!inst) return nullptr;
    inst->GetAnimation().mLength = mLength;
    inst->SetAgent(choreAgent, agent);
    CreateResourceControllers(inst, choreAgent, controller, dialog);
    return inst;
}

void Chore::CreateResourceControllers(ChoreAgentInst* inst, ChoreAgent* choreAgent, PlaybackController* parent,
                                      ChoreDialogInstance dialog) {
    if (!inst || !choreAgent) return;
    const Symbol kTime("time"), kContribution("contribution"), kAdditive("additive"), kAbsoluteNode("absoluteNode");
    for (int32_t i = 0; i < choreAgent->GetNumResources(); ++i) {
        const int32_t index = choreAgent->GetResourceIndex(i);
        if (index < 0 || index >= GetNumResources()) continue;
        ChoreResource* res = GetResource(index);
        if (!res->mbEnabled) continue;
        Ptr<PlaybackController> controller(new PlaybackController());
        if (!controller) continue;
        controller->SetFlags(PlaybackController::eOwnerDriven);
        controller->SetParent(parent);
        controller->SetLength(res->mResLength);
        controller->SetPriority(res->mPriority);
        if (res->mbNoPose) controller->SetFlags(PlaybackController::eNoPose);
        controller->SetName(res->mResName);
        if (res->mFlags.Test(ChoreResource::eControllerFlag)) controller->SetFlags(PlaybackController::eMusic);

        Animation& control = res->mControlAnimation;
        Ptr<AnimationValueInterfaceBase> time = control.FindValue(kTime);
        if (time) inst->PushSync(ChoreAgentInst::eSyncTime, controller.get(), time.get());
        else if (parent) controller->SetTimeFromParent();
        if (Ptr<AnimationValueInterfaceBase> v = control.FindValue(kContribution))
            inst->PushSync(ChoreAgentInst::eSyncContribution, controller.get(), v.get());
        if (Ptr<AnimationValueInterfaceBase> v = control.FindValue(kAdditive))
            inst->PushSync(ChoreAgentInst::eSyncAdditive, controller.get(), v.get());
        Ptr<AnimationValueInterfaceBase> absoluteNode =
            control.FindValue(kAbsoluteNode, ::GetMetaClassDescription<Transform>(), 7);

        AddToChoreContext context;
        context.mpAgentInst = inst;
        context.mResourceFlags = res->mFlags.mFlags;
        context.mpResourceProperties = &res->mResourceProperties;
        context.mpController = controller.get();
        context.mpResource = res;
        context.mpTimeValue = time.get();
        context.mpAbsoluteNodeValue = absoluteNode.get();
        context.mDialogInstance = dialog;
        if (!res->mbIsAgentResource) {
            void* object = res->mhObject.GetObject();
            HandleObjectInfo* record = res->mhObject.GetHandleObjectInfo();
            if (object && record) {
                MetaClassDescription* desc = record->GetObjectDescription();
                MetaClassDescription::CastToConcrete(&object, &desc);
                Meta::PerformOperation(object, desc, nullptr, MetaOperation_AddToChore, &context);
            }
        }
        control.AddToChore(context);

        if (parent) {
            parent->GetCompletionCallbacks().Add(
                new ChoreResourceFollower(controller.get(), ChoreResourceFollower::eComplete));
            parent->GetPlayStateCallbacks().Add(
                new ChoreResourceFollower(controller.get(), ChoreResourceFollower::ePlayState));
        }
    }
}

int Chore::AddToChore(AddToChoreContext& context) {
    PlaybackController* controller = context.mpController;
    if (!controller) return eMetaOp_Succeed;
    std::vector<Chore*>& path = ChoreNestingPath();
    for (Chore* on : path) {
        if (on != this) continue;
        ReportChoreNestsItself(*this);
        return eMetaOp_Succeed;
    }
    if (mpHandle) controller->AddHandleLock(mpHandle);
    auto* nested = static_cast<ChoreInst*>(::GetMetaClassDescription<ChoreInst>()->NewObject());
    if (!nested) return eMetaOp_Succeed;
    controller->AddObjData(nested, Symbol());
    nested->SetChore(mpHandle);
    nested->SetController(controller);
    // A dialog's line inside a nested chore still belongs to that dialog.
    nested->SetDialogInstance(context.mDialogInstance);

    auto* outer = dynamic_cast<ChoreAgentInst*>(context.mpAgentInst);
    ChoreAgent* outerAgent = outer ? outer->GetChoreAgent() : nullptr;
    if (!outerAgent) return eMetaOp_Succeed;
    int32_t index = FindAgentIndex(outerAgent->mAgentName);
    for (const char* fallback : {"default", "Default", "DEFAULT"})
        if (index < 0) index = FindAgentIndex(fallback);
    if (index < 0) return eMetaOp_Succeed;

    path.push_back(this);
    Agent* agent = outer->GetAgent();
    nested->AddAgentInst(GetAgent(index), agent);
    if (ChoreAgentInst* inner = nested->FindAgentInst(agent)) {
        AddToChoreContext handed = context;
        handed.mpNestedAgentInst = inner;
        inner->GetAnimation().AddToChore(handed);
    }
    path.pop_back();
    return eMetaOp_Succeed;
}

// ---- the navigation camera's chores

int ChoreNavCamServices::ChoreGetNumAgents(Chore* chore) {
    return chore ? chore->GetNumAgents() : 0;
}

int ChoreNavCamServices::ChoreFindAgentIndex(Chore* chore, const String& name) {
    return chore ? chore->FindAgentIndex(name) : -1;
}

Animation* ChoreNavCamServices::AttachChoreAgentInstance(ObjOwner& owner, Chore* c, int index, Agent* agent,
                                                         PlaybackController* controller) {
    ChoreAgent* choreAgent = c ? c->GetAgent(index) : nullptr;
    if (!choreAgent) return nullptr;
    ChoreAgentInst* inst = c->CreateAgentInst(choreAgent, agent, controller);
    if (!inst) return nullptr;
    owner.AddObjData(inst, Symbol());
    return &inst->GetAnimation();
}

void ChoreNavCamServices::RemoveChoreAgentInstance(ObjOwner& owner) { owner.RemoveObjData<ChoreAgentInst>(Symbol()); }
