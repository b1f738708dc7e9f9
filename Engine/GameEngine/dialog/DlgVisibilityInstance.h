#pragma once
// The running side of an object's visibility conditions: a rule, a one-shot die-off flag kept
// in the dialog state under "vis died off" (key 256), a downstream test and a script
// expression. A base of every node instance and child instance.
#include <cstdint>

#include "core/Ptr.h"
#include "core/WeakPtr.h"
#include "dialog/DlgCondition.h"
#include "dialog/DlgContext.h"
#include "dialog/DlgObjectProps.h"

class DlgVisibilityConditionsOwnerInstance {
public:
    static constexpr int32_t kDiedOffKey = 256;
    static constexpr const char* kDiedOffName = "vis died off";

    explicit DlgVisibilityConditionsOwnerInstance(DlgVisibilityConditions* conditions = nullptr)
        : mpVisConditions(conditions) {}
    DlgVisibilityConditionsOwnerInstance(const DlgVisibilityConditionsOwnerInstance&) = default;
    DlgVisibilityConditionsOwnerInstance& operator=(const DlgVisibilityConditionsOwnerInstance&) = default;
    virtual ~DlgVisibilityConditionsOwnerInstance() = default;

    // Rule, dies-off, downstream test and script, in that order; the script runs whatever
    // the others decided. True when the conditions are gone.
    virtual bool IsVisible(DlgStatePropKeyOwner& owner, const Ptr<DlgContext>& context);
    virtual bool IsDownstreamVisible() { return true; }

    // Key 256 "vis died off" for id, registered with owner.
    static void RegisterDiedOffKey(DlgStatePropKeyOwner& owner, const DlgObjID& id);
    // Whether the state set holds the owner's key 256 as a bool (parents searched).
    bool HasDiedOffKey(DlgStatePropKeyOwner& owner, const Ptr<DlgContext>& context) const;
    void LoadDiedOff(DlgStatePropKeyOwner& owner, const Ptr<DlgContext>& context);
    // Writes mbDiedOff in the state set itself (a key of another type is replaced).
    void SaveDiedOff(DlgStatePropKeyOwner& owner, const Ptr<DlgContext>& context);
    // When the conditions die off: marks them died off and saves it.
    void MarkDiedOff(DlgStatePropKeyOwner& owner, const Ptr<DlgContext>& context);

    // Whether a visibility script's results hide the object: any "nil" or "false".
    static bool ScriptHides(const String& script);

    void SetConditions(DlgVisibilityConditions* conditions) { mpVisConditions = conditions; }
    DlgVisibilityConditions* GetConditions() const { return mpVisConditions.Get(); }

    bool mbDiedOff = false;
    WeakPtr<DlgVisibilityConditions> mpVisConditions;
};
