#pragma once
// LipSync2: the agent module that moves a speaking agent's mouth during voice lines. The
// voice-line code hands it each line's lip-sync Animation (its "Phoneme" track of
// PhonemeKey samples) and the line's controller (PlayLine); the module builds a chore from
// the agent's phoneme table (BuildPhonemeChore) and plays it on a child of the line's
// controller. When the agent's "Phoneme Table" changes, every playing line fades the old
// table's chore out over 0.25 s and shows the new table's chore at once (a table used
// before during the line fades in again, without a rebuild).
//
// One record per line (PhonemeAnimationData), keyed by the line controller's address. A
// record registers on the line's completion (which also follows a kill): its chore
// instances go at once, the record at the next update. A record whose line has ended is
// replaced by a new line on a controller at the same address, never reused.
//
// A table controller is paused at the end of its fades, so the module steps them itself
// (the Periodic step) by the frame's game-time step.
//
// Set-up: an agent whose property set is or inherits "module_lipsync.prop" gets one on its
// node under the empty Symbol (attach slot eAttach_LipSync2). The project switch "Enable
// LipSync 2.0" ("project_lipsync2.prop", true there) decides whether the voice-line code
// uses the module; IsEnabled mirrors the preferences (scene/AgentModules.h).
// Descriptions: "LipSync2" (members mpAgent as Ptr<PtrBase>, mhPhonemeTable) and
// "LipSync2::PhonemeAnimationData" (lifecycle only). Main thread only.
#include <cstdint>

#include "anim/Animation.h"
#include "chore/PhonemeTable.h"
#include "core/Periodic.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"

class Agent;
class Chore;
class PlaybackController;
class ResourceConcreteLocation;

class LipSync2 : public Periodic {
public:
    static constexpr const char* kProjectPropsName = "project_lipsync2.prop";
    static constexpr float kTableFadeTime = 0.25f;
    static constexpr int32_t kChorePriority = 11000;

    // One voice line.
    class PhonemeAnimationData {
    public:
        using TableControllers = Map<Handle<PhonemeTable>, Ptr<PlaybackController>>;

        // Takes the line controller and registers End on its completion (once per
        // controller); a record's first agent and animation stay.
        void Begin(Agent* agent, PlaybackController* line, const Handle<Animation>& animation);
        // Fades from's chore out and shows to's (built when the line has none yet); nothing
        // once the line has ended.
        void SwitchTable(const Handle<PhonemeTable>& from, const Handle<PhonemeTable>& to);
        // Builds table's chore and plays it at priority 11000 on a new child of the line's
        // controller, its time following the line; the controller, or null when the table or
        // the chore cannot be had.
        PlaybackController* PlayTable(const Handle<PhonemeTable>& table);
        // The completion callback: deletes the chore instances, lets the table controllers
        // go and leaves the line (controller may be null).
        void End(PlaybackController* controller);
        // Steps every fading table controller by the frame's game-time step.
        void UpdateFades();
        // The chore of this line's animation played with table, from the object cache when
        // built before (remap untouched), else built and registered there (remap maps
        // "default" to the speaker when an animation entry plays). Empty without a table, a
        // "Phoneme" track of PhonemeKey or samples. See docs/chore-types.md.
        Handle<Chore> BuildPhonemeChore(const Handle<PhonemeTable>& table, Map<String, String>& remap);

        Ptr<Agent> mpAgent; // not counted
        Ptr<PlaybackController> mpController;
        Handle<Animation> mhAnimation;
        TableControllers mTableControllers;

        GE_META_CLASS("LipSync2::PhonemeAnimationData", 0) { (void)d; }
    };
    using Lines = Map<PlaybackController*, PhonemeAnimationData>;

    LipSync2() = default;
    // Copies agent, table and records; binds no callbacks of its own.
    LipSync2(const LipSync2& other);
    LipSync2& operator=(const LipSync2&) = delete;
    // Drops the callbacks and ends every record.
    ~LipSync2() override;

    // "project_lipsync2.prop": "Enable LipSync 2.0" = true.
    static bool RegisterProjectProperties(const Ptr<ResourceConcreteLocation>& location);
    // The mirrored preference "Enable LipSync 2.0".
    static bool IsEnabled();
    // The attach step: a new LipSync2 for an agent using moduleFile.
    static void AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleFile);
    // The LipSync2 on the agent's node, or null.
    static LipSync2* Get(Agent* agent);

    // Binds "Phoneme Table" and takes the agent's current table.
    void SetAgent(Agent* agent);
    void DetachAgent();
    // An empty or unloadable table, or the current one, changes nothing.
    void OnPhonemeTableChanged(const Handle<PhonemeTable>& table);
    // Starts the mouth of a line (nothing for an empty or unloadable animation).
    void PlayLine(const Handle<Animation>& animation, PlaybackController* line);
    // Steps the fades of live lines and forgets ended ones.
    void Update() override;

    const Lines& GetLines() const { return mLines; }

    Ptr<Agent> mpAgent; // not counted
    Handle<PhonemeTable> mhPhonemeTable;

    GE_META_CLASS("LipSync2", 0);

private:
    Lines mLines;
    // Whether this object bound the agent's callback (a copy binds none).
    bool mbCallbacksBound = false;
};

// Fills the second lip-sync attach slot and the writer of "project_lipsync2.prop".
void InstallLipSync2Module();
