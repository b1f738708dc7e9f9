#pragma once
// Rules: the "rules" resource, a named collection of rules (scene/Rule.h) that a script
// executes as a whole. The set owns its rules (engine heap), keyed and run in ascending
// byte order of their names.
//
// Stored form: the default members (mFlags, then mhLogicProps), then a block holding the
// Set<String> of rule names and one Rule per name in that order. Bit 0 of mFlags
// ("inactive") is set at construction and after every serialisation and cleared by
// SetActive(true); nothing here consults it. A loaded rule is bound to the game-logic set
// current when it is read, not to the stored mhLogicProps. See docs/game-logic.md. Main
// thread only.
#include <cstdint>

#include "core/String.h"
#include "meta/Flags.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "scene/Rule.h"

// The element type of the rule map: named, never stored, no lifecycle of its own.
template <> struct MetaClassTraits<Rule*> {
    static constexpr const char* kName = "Rule*";
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) { d.mLifecycle = MetaLifecycleTable(); }
};

class Rules {
public:
    enum : uint32_t { eInactive = 0x1 };

    // Bound to the current game-logic set, flagged inactive.
    Rules();
    // A copy owns copies of the rules.
    Rules(const Rules& other);
    Rules& operator=(const Rules&) = delete;
    ~Rules();

    // Destroys every rule; the map empties.
    void ClearRules();
    void SetActive(bool active);
    // mhLogicProps := h, and every rule is bound to it.
    void SetLogicProps(const Handle<PropertySet>& h);
    // Each rule in name order: its else actions unless its conditions hold, in which case
    // its actions. Each rule is tested just before it runs.
    void Execute();
    // The rule of name, or a new one of that name bound to mhLogicProps.
    Rule* GetOrCreateRule(const String& name);
    // Nothing for a name not present.
    void DeleteRule(const String& name);
    // Nothing for an old name not present; a rule displaced from the new name is destroyed.
    void RenameRule(const String& oldName, const String& newName);
    void ToggleRuleDeactivateAfterActions(const String& name);
    void CollectRuleNames(Set<String>& out) const;

    // Operation 20 (see the stored form above). Fails when a nested part did not
    // serialise; bit 0 of mFlags is set either way.
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    Flags mFlags;
    Handle<PropertySet> mhLogicProps;
    Map<String, Rule*> mRuleMap;

    GE_META_CLASS("Rules", 0);
    static constexpr const char* kMetaExtension = "rules";
};

// Builds the descriptions of the game-logic types up front, so a stored "rules" file finds
// its type from the first read. Running it again changes nothing.
void RegisterGameLogicMetaClasses();
