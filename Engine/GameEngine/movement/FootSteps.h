#pragma once
// FootSteps: the footsteps module of an agent. It watches named nodes of the agent (the
// feet); a foot that rose above the upper height and falls back below the lower one is a
// step. Each frame with at least one step plays one sound: the ground material under the
// agent comes from its scene's walk boxes, and the selected bank's sounds for that material
// (its "Default" sounds when it has none) are taken in turn. Keys of the agent's property
// set configure it (docs/movement.md lists them and the module file's defaults).
//
// Description "FootSteps": member mpAgent (never stored); not copyable. A bank's
// description "FootSteps::FootstepBank" reflects mSounds and mMaterialFootsteps; its copy
// owns its own arrays and maps. Main thread only.
#include <cstdint>

#include "audio/SoundData.h"
#include "core/Periodic.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/Vector.h"
#include "meta/DCArray.h"
#include "meta/Map.h"
#include "resource/Handle.h"
#include "scene/SoundFootsteps.h"

class Agent;
class Node;
class PropertySet;
class ResourceConcreteLocation;

class FootSteps : public Periodic {
public:
    using SoundList = DCArray<Handle<SoundData>>;
    using MaterialSounds = Map<SoundFootsteps::EnumMaterial, SoundList>;

    // The sounds of one bank: "Default" ones and per material, each list with its own turn.
    struct FootstepBank {
        SoundList mSounds;
        MaterialSounds mMaterialFootsteps;
        int32_t mNextSound = 0;
        Map<SoundFootsteps::EnumMaterial, int> mNextMaterialSound;

        // mMaterialFootsteps := value; every material's turn starts again at 0.
        void SetMaterialFootsteps(const MaterialSounds& value);

        GE_META_CLASS("FootSteps::FootstepBank", 0);
    };

    // One watched foot. A counted reference keeps the node alive while it is watched.
    struct FootStepMonitor {
        Ptr<Node> mpNode;
        float mMinHeight = 0.05f;
        float mMaxHeight = 0.075f;
        bool mbDown = true;
        Vector3 mLastPos;

        GE_META_CLASS("FootSteps::FootStepMonitor", 0);
    };

    FootSteps() = default;
    FootSteps(const FootSteps&) = delete;
    FootSteps& operator=(const FootSteps&) = delete;
    // Unbinds the key callbacks, releases the created audio of every loaded sound that no
    // instance plays and lets the feet go; leaving the Periodic list comes with the base.
    ~FootSteps() override;

    // The module's attach step: a FootSteps on the agent's node (empty name), bound to the
    // agent, when the agent's set is the module file or has it as a parent.
    static void Attach(Agent* agent, const Handle<PropertySet>& moduleFile);
    // The agent's module, or null.
    static FootSteps* Get(Agent* agent);

    // Binds the 11 key handlers on the agent's set and runs each once; null unbinds.
    void SetAgent(Agent* agent);
    // Per frame: updates every monitor; any step plays one footstep.
    void Update() override;

    // Rebuilds the monitors from names (names without a node are skipped); each foot
    // starts planted at its current place.
    void SetFootNodes(const DCArray<String>& names);
    // Turning it on loads every sound of every bank, held in memory, its audio created.
    void SetPreload(bool on);
    // One footstep for the ground material under the agent.
    void PlayFootstep();
    // One footstep of bank (empty or unknown: the default bank) for material.
    void PlayFootstepSound(Symbol bank, int32_t material);

    // Key handlers.
    void SetSoundFiles(const SoundList& value);
    void SetMaterialSoundFiles(const MaterialSounds& value);
    void SetVolumeAdjust(float value) { mVolumeAdjust = value; }
    void SetMinHeight(float value);
    void SetMaxHeight(float value);
    void SetUseWalkAnimator(bool value) { mbUseWalkAnimator = value; }
    void SetBus(Symbol value) { mBus = value; }
    void SetSelectedBank(Symbol value) { mSelectedBank = value; }
    void SetFootstepBanks(const Map<Symbol, FootstepBank>& value);

    Ptr<Agent> mpAgent; // not counted
    bool mbUseWalkAnimator = true;
    bool mbPreload = false;
    Symbol mBus;
    float mVolumeAdjust = 0.5f;
    float mMinHeight = 0.05f;
    float mMaxHeight = 0.075f;
    DCArray<String> mFootNodeNames;
    FootstepBank mDefaultBank;
    Symbol mSelectedBank;
    Map<Symbol, FootstepBank> mBanks;
    DCArray<FootStepMonitor> mMonitors;

    GE_META_CLASS("FootSteps", 0);

private:
    // Whether game time passes for the agent and its walk animator (if used) walks fully.
    bool CountsSteps();
    // The foot's position in the agent's frame; whether it came down.
    bool UpdateMonitor(FootStepMonitor& monitor);
    template <class Fn> void ForEachSound(Fn fn);
};

// The module file's name, its 11 keys with their defaults (docs/movement.md).
constexpr const char* kFootStepsModuleFile = "module_footsteps.prop";
void MakeFootStepsModuleDefaults(PropertySet& set);
// Writes the defaults into the module file of location; false when it could not be written.
bool WriteFootStepsModuleDefaults(const Ptr<ResourceConcreteLocation>& location);
// Fills the footsteps attach step and its module file's defaults writer, and builds the
// descriptions of the keys' value types.
void RegisterFootStepsModule();
