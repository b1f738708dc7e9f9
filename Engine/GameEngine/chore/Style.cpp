#include "chore/Style.h"

#include <utility>

#include "anim/AnimationManager.h"
#include "anim/AnimationValueInterface.h"
#include "chore/ActingPalettePlayback.h"
#include "chore/Chore.h"
#include "chore/StyleGuide.h"
#include "meta/Map.h"
#include "meta/MetaClassDescription.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"

namespace {

bool sStylePersistent[Style::kSlotCount] = {};
bool sStyleManualControl = false;
Style::DialogIDHook sStyleDialogIDHook = nullptr;

const Symbol kStyleIdlesOn("Style Idles On");
const Symbol kStyleBaseIdle("Style Base Idle");
const Symbol kStyleIdleKeys[Style::kSlotCount] = {Symbol("Style Idle"), Symbol("Style Idle2"), Symbol("Style Idle3"),
                                                  Symbol("Style Idle4"), Symbol("Style Idle5")};
const Symbol kStyleGuideKeys[Style::kSlotCount] = {Symbol("Style Guide"), Symbol("Style Guide2"),
                                                   Symbol("Style Guide3"), Symbol("Style Guide4"),
                                                   Symbol("Style Guide5")};
const Symbol kStyleUserIdleKeys[Style::kSlotCount] = {Symbol("User Idle 1"), Symbol("User Idle 2"),
                                                      Symbol("User Idle 3"), Symbol("User Idle 4"),
                                                      Symbol("User Idle 5")};

using StyleBoolCallback = MethodOptimizedImpl<Style, void (*)(const bool&)>;
using StyleStringCallback = MethodOptimizedImpl<Style, void (*)(const String&)>;
using StyleKeyMethod = void (Style::*)(const String&);

constexpr StyleKeyMethod kStyleIdleMethods[Style::kSlotCount] = {&Style::OnIdleKey<0>, &Style::OnIdleKey<1>,
                                                                 &Style::OnIdleKey<2>, &Style::OnIdleKey<3>,
                                                                 &Style::OnIdleKey<4>};
constexpr StyleKeyMethod kStyleGuideMethods[Style::kSlotCount] = {&Style::OnGuideKey<0>, &Style::OnGuideKey<1>,
                                                                  &Style::OnGuideKey<2>, &Style::OnGuideKey<3>,
                                                                  &Style::OnGuideKey<4>};

float StyleBaseIdleFade(float fallback) {
    float value = fallback;
    if (PropertySet* prefs = ResourcePreferences::Get())
        prefs->GetKeyValue(Symbol("Style Base Idle Transition Time"), value, true);
    return value;
}

bool StyleIsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The group text of "class (group)" and the class text with every bracketed span cut out.
void StyleSplitGroup(String& name, String& group) {
    group.clear();
    const size_t open = name.find('(');
    const size_t close = name.find(')');
    if (open == std::string::npos || close == std::string::npos) return;
    if (close > open) group = String(name.substr(open + 1, close - open - 1));
    for (size_t at = name.find('('); at != std::string::npos; at = name.find('(', at)) {
        const size_t end = name.find(')', at);
        if (end == std::string::npos) break;
        name.erase(at, end - at + 1);
    }
    size_t first = 0;
    while (first < name.size() && StyleIsSpace(name[first])) ++first;
    size_t last = name.size();
    while (last > first && StyleIsSpace(name[last - 1])) --last;
    name = String(name.substr(first, last - first));
}

// name with its extension replaced by (or extended with) "style".
String StyleGuideFileName(const String& name) {
    const size_t dot = name.rfind('.');
    String base = name;
    if (dot != std::string::npos) base = String(name.substr(0, dot));
    return base + "." + StyleGuide::kMetaExtension;
}

// slot index (0..4) and whether it is the idle key, for a style key; false otherwise.
bool StyleKeySlot(Symbol key, int& index, bool& idle) {
    for (int n = 0; n < Style::kSlotCount; ++n) {
        if (key == kStyleIdleKeys[n]) {
            index = n;
            idle = true;
            return true;
        }
        if (key == kStyleGuideKeys[n]) {
            index = n;
            idle = false;
            return true;
        }
    }
    return false;
}

// A looping controller at the base idle priority playing idle on agent, fading in over fade.
Ptr<PlaybackController> StylePlayBaseIdle(Agent& agent, const AnimOrChore& idle, float fade) {
    if (Animation* animation = idle.mhAnim.GetObject()) {
        if (!agent.mpNode) return nullptr;
        AnimationManager* manager = agent.mpNode->GetObjData<AnimationManager>(Symbol(), true);
        if (!manager) return nullptr;
        manager->mpAgent = &agent;
        Ptr<PlaybackController> controller(new PlaybackController());
        controller->SetLength(animation->mLength);
        controller->SetPriority(Style::kBaseIdlePriority);
        manager->ApplyAnimation(controller.get(), animation, AnimationManager::kAllTargets);
        controller->SetName(idle.mhAnim.GetObjectName());
        controller->Play();
        controller->FadeIn(fade, PlaybackController::eFadeLinear);
        controller->SetFlags(PlaybackController::eLooping);
        return controller;
    }
    if (Chore* chore = idle.mhChore.GetObject()) {
        Map<String, String> remap;
        for (const char* name : {"default", "Default", "DEFAULT"}) remap[String(name)] = agent.mName;
        Ptr<PlaybackController> controller(new PlaybackController());
        chore->CreateInstance(Style::kBaseIdlePriority, &remap, controller.get(), false);
        controller->Play();
        controller->FadeIn(fade, PlaybackController::eFadeLinear);
        controller->SetFlags(PlaybackController::eLooping);
        return controller;
    }
    return nullptr;
}

} // namespace

// ---- process-wide switches

void Style::SetPersistentBehavior(bool value, int index) {
    if (index > kSlotCount - 1) return;
    for (int n = 0; n < kSlotCount; ++n)
        if (index < 0 || n == index) sStylePersistent[n] = value;
}

void Style::SetManualControl(bool value) {
    sStyleManualControl = value;
    if (value) SetPersistentBehavior(true, -1);
}

bool Style::GetPersistentBehavior(int index) { return index >= 0 && index < kSlotCount && sStylePersistent[index]; }
bool Style::GetManualControl() { return sStyleManualControl; }

void Style::SetStyleIdlesOn(PropertySet& props, bool value) {
    if (!sStyleManualControl) props.SetKeyValue(kStyleIdlesOn, value, true);
}

void Style::SetCurrentDialogIDHook(DialogIDHook hook) { sStyleDialogIDHook = hook; }
int32_t Style::GetCurrentDialogID() { return sStyleDialogIDHook ? sStyleDialogIDHook() : -1; }

// ---- playback

bool Style::StartStyleIdle(int slot, const String& agent, const Handle<StyleGuide>& guide, ActingPaletteClass* cls,
                           bool flag, int32_t groupID, int32_t dialogID) {
    return ActingPaletteClass::PaletteClassStatus::RequestPaletteClass(slot, agent, guide, guide.IsEmpty() ? nullptr : cls,
                                                                       flag, groupID, dialogID);
}

bool Style::StartStyleIdleResource(int slot, const String& agent, const AnimOrChore& idle, bool flag,
                                   int32_t dialogID) {
    return ActingPaletteClass::PaletteClassStatus::RequestAnimOrChore(slot, agent, idle, flag, dialogID);
}

ActingPaletteClass::PaletteClassStatus* Style::FindStyleIdleStatus(int slot, const String& agent) {
    return ActingPaletteClass::PaletteClassStatus::GetCurrentStatus(slot, agent);
}

// ---- the module

Style::Style(const Style& other) : mpAgent(other.mpAgent), mpBaseIdleController(other.mpBaseIdleController) {
    for (int n = 0; n < kSlotCount; ++n) {
        mStyleGuideNames[n] = other.mStyleGuideNames[n];
        mIdleKeyControllers[n] = other.mIdleKeyControllers[n];
        mGuideKeyControllers[n] = other.mGuideKeyControllers[n];
    }
}

Style::~Style() {
    if (mbOwnsCallbacks) {
        for (int n = 0; n < kSlotCount; ++n) {
            if (Ptr<PlaybackController> c = mIdleKeyControllers[n]) ReleaseController(*c);
            if (Ptr<PlaybackController> c = mGuideKeyControllers[n]) ReleaseController(*c);
        }
        if (PropertySet* props = Props()) props->RemoveAllCallbacks(this);
    }
    mpBaseIdleController = nullptr;
    for (int n = 0; n < kSlotCount; ++n) {
        mIdleKeyControllers[n] = nullptr;
        mGuideKeyControllers[n] = nullptr;
    }
    mpAgent = nullptr;
}

void Style::BuildMetaClass(MetaClassDescription&) {}

PropertySet* Style::Props() const { return mpAgent ? ModuleAgentProperties(mpAgent.get()) : nullptr; }

void Style::AddSlotCallbacks(PropertySet& props, int n) {
    props.AddKeyCallback(kStyleIdleKeys[n], new StyleStringCallback(this, kStyleIdleMethods[n]));
    props.AddKeyCallback(kStyleGuideKeys[n], new StyleStringCallback(this, kStyleGuideMethods[n]));
    props.AddKeyCallback(kStyleUserIdleKeys[n], new StyleStringCallback(this, &Style::OnUserIdle));
}

void Style::AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || !agent->mpNode || !AgentUsesModule(agent, moduleFile)) return;
    PropertySet* props = ModuleAgentProperties(agent);
    if (!props) return;
    auto* module = static_cast<Style*>(MetaLifecycle::New<Style>());
    if (!module) return;
    module->mpAgent = agent;
    module->mbOwnsCallbacks = true;
    props->AddKeyCallback(kStyleIdlesOn, new StyleBoolCallback(module, &Style::OnStyleIdlesOn));
    for (int n = 0; n < kSlotCount; ++n)
        if (sStylePersistent[n]) module->AddSlotCallbacks(*props, n);
    agent->mpNode->AddObjData<Style>(module, Symbol());
    props->CallAllKeyCallbacksForTarget(module);
}

Style* Style::Get(Agent* agent) {
    if (!agent || !agent->mpNode) return nullptr;
    return agent->mpNode->GetObjData<Style>(Symbol(), false);
}

void Style::RegisterModule() { SetModuleAttachHook(eAttach_Style, &Style::AttachToAgent); }

void Style::OnStyleIdlesOn(const bool& on) {
    if (on) {
        RefreshSlots();
        StartBaseIdle();
        return;
    }
    for (int n = 0; n < kSlotCount; ++n)
        if (sStylePersistent[n]) StopSlot(n + 1);
    StopBaseIdle();
}

void Style::OnUserIdle(const String&) { RefreshSlots(); }

void Style::RefreshSlots() {
    PropertySet* props = Props();
    if (!props) return;
    for (int n = 0; n < kSlotCount; ++n) {
        if (!sStylePersistent[n]) continue;
        String value;
        props->GetKeyValue(kStyleIdleKeys[n], value, true);
        ApplySlot(n + 1, value, true);
    }
}

String Style::ResolveIdleName(const String& value) const {
    PropertySet* props = Props();
    if (!props || value.empty()) return value;
    String resolved;
    if (props->GetKeyValue(Symbol(value), resolved, true)) return resolved;
    return value;
}

void Style::ApplySlot(int slot, const String& idleName, bool refresh) {
    if (slot < 1 || slot > kSlotCount || !mpAgent) return;
    PropertySet* props = Props();
    if (!props || mStyleGuideNames[slot - 1].empty()) return;
    bool on = false;
    if (!props->GetKeyValue(kStyleIdlesOn, on, true) || !on) return;
    // Held: starting an idle may run callbacks that drop the module's agent.
    Ptr<Agent> agent = mpAgent;
    const String agentName = agent->mName;
    String name = ResolveIdleName(idleName);
    const size_t dot = name.rfind('.');
    MetaClassDescription* type =
        dot == std::string::npos ? nullptr : MetaClassDescription::FindByExtension(std::string_view(name).substr(dot + 1));
    if (type && (type == GetMetaClassDescription<Chore>() || type == GetMetaClassDescription<Animation>())) {
        AnimOrChore idle;
        idle.SetFromAddress(ResourceAddress(name), type);
        StartStyleIdleResource(slot, agentName, idle, refresh, GetCurrentDialogID());
        return;
    }
    Handle<StyleGuide> guide(ResourceAddress(StyleGuideFileName(mStyleGuideNames[slot - 1])));
    StyleGuide* loaded = guide.GetObject();
    if (!loaded) {
        // Nothing found: the slot starts with nothing, which stops what it plays.
        StartStyleIdle(slot, agentName, Handle<StyleGuide>(), nullptr, refresh, -1, GetCurrentDialogID());
        return;
    }
    HandleLock<StyleGuide> lock(guide);
    String group;
    StyleSplitGroup(name, group);
    ActingPaletteClass* cls = loaded->FindPaletteClassByName(name);
    int32_t groupID = -1;
    if (cls && !group.empty())
        if (ActingPaletteGroup* found = cls->FindGroupByName(group)) groupID = found->GetUniqueID();
    StartStyleIdle(slot, agentName, guide, cls, refresh, groupID, GetCurrentDialogID());
}

void Style::StopSlot(int slot) {
    if (!mpAgent) return;
    StartStyleIdle(slot, mpAgent->mName, Handle<StyleGuide>(), nullptr, true, -1, -1);
}

void Style::StartBaseIdle() {
    if (mpBaseIdleController || !mpAgent) return;
    PropertySet* props = Props();
    AnimOrChore idle;
    if (!props || !props->GetKeyValue(kStyleBaseIdle, idle, true)) return;
    mpBaseIdleController = StylePlayBaseIdle(*mpAgent, idle, StyleBaseIdleFade(0.5f));
}

void Style::StopBaseIdle() {
    Ptr<PlaybackController> controller = std::move(mpBaseIdleController);
    if (controller) controller->FadeOut(StyleBaseIdleFade(1.5f), PlaybackController::eFadeLinear);
}

bool Style::ClaimStyleKey(PlaybackController& controller, AnimationValueInterfaceBase& value) {
    const Symbol key = value.GetName();
    int n = 0;
    bool idle = false;
    if (!StyleKeySlot(key, n, idle)) return true;
    Ptr<PlaybackController>& claim = idle ? mIdleKeyControllers[n] : mGuideKeyControllers[n];
    if (claim) return false;
    claim = &controller;
    PropertySet* props = Props();
    if (!props) return true;
    if (!props->HasKey(key, true)) props->AddKey(key, GetMetaClassDescription<String>());
    if (idle) SetStyleIdlesOn(*props, true);
    if (!sStylePersistent[n])
        props->AddKeyCallback(key, new StyleStringCallback(this, idle ? kStyleIdleMethods[n] : kStyleGuideMethods[n]));
    return true;
}

void Style::ReleaseController(PlaybackController& controller) {
    Ptr<Agent> agent = mpAgent;
    PropertySet* props = Props();
    for (int n = 0; n < kSlotCount; ++n) {
        const bool persistent = sStylePersistent[n];
        if (mIdleKeyControllers[n].get() == &controller) {
            Ptr<PlaybackController> claim = std::move(mIdleKeyControllers[n]);
            if (props && !persistent) props->RemoveKeyCallback(kStyleIdleKeys[n], StyleStringCallback(this, kStyleIdleMethods[n]));
            ActingPaletteClass::PaletteClassStatus* status = agent ? FindStyleIdleStatus(n + 1, agent->mName) : nullptr;
            if (!status || status->mOwnerID == -1) {
                if (props) SetStyleIdlesOn(*props, false);
                if (props && !persistent) props->SetKeyValue(kStyleIdleKeys[n], String(), true);
                if (status && !persistent) StopSlot(n + 1);
            }
        }
        if (mGuideKeyControllers[n].get() == &controller) {
            Ptr<PlaybackController> claim = std::move(mGuideKeyControllers[n]);
            if (props && !persistent) {
                props->RemoveKeyCallback(kStyleGuideKeys[n], StyleStringCallback(this, kStyleGuideMethods[n]));
                props->SetKeyValue(kStyleGuideKeys[n], String(), true);
                ActingPaletteClass::PaletteClassStatus* status =
                    agent ? FindStyleIdleStatus(n + 1, agent->mName) : nullptr;
                if (!status || status->mOwnerID == -1) props->SetKeyValue(kStyleGuideKeys[n], String(), true);
            }
        }
    }
}
