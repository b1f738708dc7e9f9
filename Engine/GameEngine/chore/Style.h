#pragma once
// Style: an agent's base idle and its five style idle slots, driven by the agent's
// properties. The base idle ("Style Base Idle", an AnimOrChore) loops at priority -999
// while "Style Idles On" is true. Slot n pairs a style guide name ("Style Guide",
// "Style Guide2" ...) with an idle name ("Style Idle", "Style Idle2" ...): an idle name with
// the extension "chore" or "anm" plays that resource; any other names a palette class of
// the guide, optionally with a group in brackets ("laugh (happy)"); an idle name that names
// a String key of the agent stands for that key's value. Slots 1 to 4 play through the
// palette playback tables; slot 5 has none and only ever stops.
//
// A slot follows its keys always (persistent behaviour, a process-wide flag per slot) or
// only while an animation that animates the key claims it; the process-wide manual
// control keeps the module from turning "Style Idles On" by itself.
//
// Attached by the agent set-up to agents inheriting "module_style.prop", as an ObjOwner
// entry of the agent's node under the empty name. See docs/acting-palette-playback.md.
// Main thread only.
#include <cstdint>

#include "anim/PlaybackController.h"
#include "chore/ActingPaletteClass.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"

class Agent;
class AnimationValueInterfaceBase;
class PropertySet;
class StyleGuide;

class Style {
public:
    static constexpr int kSlotCount = 5;
    static constexpr int32_t kBaseIdlePriority = -999;
    static constexpr const char* kModulePropsName = "module_style.prop";

    Style() = default;
    // Shares the agent, controllers and guide names (one reference more each); registers no
    // callbacks, so its destruction releases only its references.
    Style(const Style& other);
    Style& operator=(const Style&) = delete;
    // Releases every claim (as ReleaseController), removes the module's key callbacks; the
    // base idle keeps playing.
    ~Style();

    // ---- process-wide switches
    // index 0 to 4: that slot; below 0: all five; above 4: nothing.
    static void SetPersistentBehavior(bool value, int index);
    // true also makes every slot persistent.
    static void SetManualControl(bool value);
    static bool GetPersistentBehavior(int index);
    static bool GetManualControl();
    // "Style Idles On" := value (made when missing), unless under manual control.
    static void SetStyleIdlesOn(PropertySet& props, bool value);

    // The running dialog's id (-1 when none) comes through this hook; -1 without one.
    using DialogIDHook = int32_t (*)();
    static void SetCurrentDialogIDHook(DialogIDHook hook);
    static int32_t GetCurrentDialogID();

    // ---- the slots' playback (slot 1 to 5)
    static bool StartStyleIdle(int slot, const String& agent, const Handle<StyleGuide>& guide,
                               ActingPaletteClass* cls, bool flag, int32_t groupID, int32_t dialogID);
    static bool StartStyleIdleResource(int slot, const String& agent, const AnimOrChore& idle, bool flag,
                                       int32_t dialogID);
    static ActingPaletteClass::PaletteClassStatus* FindStyleIdleStatus(int slot, const String& agent);

    // ---- the module
    // The attach step: a module for an agent using moduleFile.
    static void AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleFile);
    // The module on the agent's node, or null.
    static Style* Get(Agent* agent);
    // Fills the attach slot.
    static void RegisterModule();

    void OnStyleIdlesOn(const bool& on);
    void RefreshSlots();
    void ApplySlot(int slot, const String& idleName, bool refresh);
    void StopSlot(int slot);
    void StartBaseIdle();
    void StopBaseIdle();
    // An animated value of controller: false when its style key is already claimed.
    bool ClaimStyleKey(PlaybackController& controller, AnimationValueInterfaceBase& value);
    void ReleaseController(PlaybackController& controller);

    // The idle name a value stands for: the value of the agent's String key of that name, or
    // the value itself.
    String ResolveIdleName(const String& value) const;

    template <int N> void OnIdleKey(const String& value) { ApplySlot(N + 1, value, false); }
    template <int N> void OnGuideKey(const String& value);
    void OnUserIdle(const String& value);

    Ptr<Agent> mpAgent;
    Ptr<PlaybackController> mpBaseIdleController;
    String mStyleGuideNames[kSlotCount];
    Ptr<PlaybackController> mIdleKeyControllers[kSlotCount];
    Ptr<PlaybackController> mGuideKeyControllers[kSlotCount];

    GE_META_CLASS("Style", 0);

private:
    PropertySet* Props() const;
    void AddSlotCallbacks(PropertySet& props, int index);
    bool mbOwnsCallbacks = false;
};

template <int N> void Style::OnGuideKey(const String& value) {
    if (value == mStyleGuideNames[N]) return;
    mStyleGuideNames[N] = value;
    if (GetPersistentBehavior(N)) RefreshSlots();
}
