#pragma once
// Navigation cameras over CameraWorld: the nav-camera module registered and its file written,
// a class set "navcam.prop" holding both camera module files, an active scene "room.scene"
// with its base layer, a camera agent "cam" (position (0, 0, -5)) and a plain agent "hero"
// at the origin, and the engine console capturing lines. FakeNavCamServices answers chores from a table, sets the mean frame time
// and records every call (through the recording default); mMovers records the movers' calls.
#include <map>
#include <string>
#include <vector>

#include "anim/AnimationManager.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/NavCam.h"
#include "anim/NavCamServices.h"
#include "anim/PlaybackController.h"
#include "anim/support/RecordingAgentMovers.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "scene/support/CameraWorld.h"

namespace animtest {

struct FakeNavCamServices : NavCamServices {
    std::vector<std::string> choreAgents; // the chore agents' names, by index
    std::vector<Animation*> instances;    // animation each index's instance embeds
    std::vector<int> made;                // indices of the instances made
    int removed = 0;
    float frameTime = 1.0f / 60.0f;

    int ChoreGetNumAgents(Chore* chore) override {
        NavCamServices::ChoreGetNumAgents(chore);
        return int(choreAgents.size());
    }
    int ChoreFindAgentIndex(Chore* chore, const String& name) override {
        NavCamServices::ChoreFindAgentIndex(chore, name);
        for (size_t i = 0; i < choreAgents.size(); ++i)
            if (Symbol(choreAgents[i].c_str()) == Symbol(name)) return int(i);
        return -1;
    }
    Animation* AttachChoreAgentInstance(ObjOwner& owner, Chore* chore, int index, Agent* agent,
                                        PlaybackController* controller) override {
        NavCamServices::AttachChoreAgentInstance(owner, chore, index, agent, controller);
        made.push_back(index);
        return index < int(instances.size()) ? instances[size_t(index)] : nullptr;
    }
    void RemoveChoreAgentInstance(ObjOwner&) override { ++removed; }
    float GetAverageFrameTime() override { return frameTime; }
};

class NavCamWorld : public scenetest::CameraWorld {
protected:
    void SetUp() override {
        CameraWorld::SetUp();
        ASSERT_TRUE(CreateEngineConsole(false));
        StartAnimationSystem(); // the full weights the samples are weighed by
        GetNavCamServiceLog().clear();
        SetNavCamServices(&mServices);
        SetAgentMovers(&mMovers);
        NavCam::RegisterModule();
        ASSERT_TRUE(NavCam::InitModuleProperties(Ptr<ResourceConcreteLocation>(mGame)));
        mNavClass = StoredSet("navcam.prop", [](PropertySet& set) {
            set.AddParent(GetModulePropertyHandle(eModuleFile_Camera), false);
            set.AddParent(GetModulePropertyHandle(eModuleFile_NavCam), false);
        });
        mRoom = ActiveScene("room.scene");
        mCam = mRoom->CreateAgent("cam", mNavClass, Vector3(0, 0, -5), Quaternion(), false);
        mHero = mRoom->CreateAgent("hero", StoredSet("hero.prop"), Vector3(), Quaternion(), false);
        ASSERT_TRUE(mCam && mHero);
        mNav = NavOf(mCam);
        ASSERT_TRUE(mNav);
    }
    void TearDown() override {
        mNavClass.Clear();
        SetModuleAttachHook(eAttach_NavCam, nullptr);
        CameraWorld::TearDown();
        PlaybackController::CollectReleased();
        SetNavCamServices(nullptr);
        SetAgentMovers(nullptr);
        GetNavCamServiceLog().clear();
        DestroyEngineConsole();
    }
    // Whether the engine console holds a line of that text.
    static bool ConsoleSaid(const std::string& text) {
        ConsoleBase* console = GetEngineConsole();
        for (size_t i = 0; console && i < console->GetLineCount(); ++i)
            if (console->GetLine(i).mText == text) return true;
        return false;
    }

    static NavCam* NavOf(Agent* agent) {
        return agent && agent->mpNode ? agent->mpNode->GetObjData<NavCam>(Symbol(), false) : nullptr;
    }
    // The camera of "cam" becomes the scene's active camera.
    void Activate() { mRoom->SetCamera(CameraOf(mCam)); }
    static bool Logged(const std::string& line) {
        for (const std::string& l : GetNavCamServiceLog())
            if (l == line) return true;
        return false;
    }
    const Transform& Goal() const { return mNav->mpTransformValue->mValue; }

    FakeNavCamServices mServices;
    RecordingAgentMovers mMovers;
    Handle<PropertySet> mNavClass;
    Scene* mRoom = nullptr;
    Agent* mCam = nullptr;
    Agent* mHero = nullptr;
    NavCam* mNav = nullptr;
};

} // namespace animtest
