#pragma once
// The world of the palette playback and Style module tests: a room with agents, kept
// animations and chores, preferences the test fills, the palette playback installed and
// every status deleted at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/Animation.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/PlaybackController.h"
#include "chore/ActingPalettePlayback.h"
#include "chore/ChoreMetaClasses.h"
#include "chore/Style.h"
#include "chore/support/KeptObjects.h"
#include "core/Periodic.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/AgentWorld.h"

namespace palettetest {

using PaletteStatus = ActingPaletteClass::PaletteClassStatus;
using PalettePC = PlaybackController;

inline PropertySet* sPaletteWorldPrefs = nullptr;
inline PropertySet* PaletteWorldPrefs() { return sPaletteWorldPrefs; }

class PaletteWorld : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        RegisterChoreMetaClasses();
        StartAnimationSystem();
        sPaletteWorldPrefs = &mPrefs;
        ResourcePreferences::SetGetter(&PaletteWorldPrefs);
        InstallPalettePlayback();
        PalettePC::CollectReleased();
        mBaseline = PalettePC::GetCount();
        mRoom = MakeScene("room.scene");
    }
    void TearDown() override {
        PaletteStatus::DeleteAllStatuses();
        mRoom->DestroyAgents();
        PalettePC::KillAll();
        PalettePC::CollectReleased();
        EXPECT_EQ(PalettePC::GetCount(), mBaseline) << "a test left controllers behind";
        UninstallPalettePlayback();
        Style::SetManualControl(false);
        Style::SetPersistentBehavior(false, -1);
        Style::SetCurrentDialogIDHook(nullptr);
        mRecords.clear();
        ResourcePreferences::SetGetter(nullptr);
        sPaletteWorldPrefs = nullptr;
        PropertySet::ProcessPendingChanges();
        HandleObjectInfo::DestroyUnreferenced();
        AgentWorld::TearDown();
    }

    Animation* NewAnimation(const char* name, float length = 2.0f) {
        return choretest::KeptAnimation(mRecords, name, length);
    }
    Chore* NewChore(const char* name, std::initializer_list<const char*> agents = {}) {
        return choretest::KeptChore(mRecords, name, 2.0f, agents);
    }
    static AnimOrChore Anim(const char* name) {
        AnimOrChore a;
        a.mhAnim = Handle<Animation>(ResourceAddress(name));
        return a;
    }
    // A plain agent of its own class set (filled by fill).
    template <class Fill> Agent* Actor(const char* name, Fill fill) {
        const std::string props = std::string(name) + ".prop";
        return mRoom->CreateAgent(name, StoredSet(props.c_str(), fill), Vector3(), Quaternion(), false);
    }
    Agent* Actor(const char* name) {
        return Actor(name, [](PropertySet&) {});
    }
    // One frame of step seconds: the controllers, then the periodic objects.
    static void Frame(float step) {
        PalettePC::UpdateAll(step, step);
        Periodic::UpdateAll();
    }
    static float Contribution(const PaletteStatus* s) {
        return s && s->mpController ? s->mpController->GetListenerContribution() : -1.0f;
    }

    PropertySet mPrefs;
    int32_t mBaseline = 0;
    Scene* mRoom = nullptr;
    std::vector<HandleBase> mRecords;
};

} // namespace palettetest
