// The agent transform script functions on the joints of a skeleton instance that the
// skeleton module built, found through the lookup animation installs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim/AnimSceneHooks.h"
#include "anim/SkeletonInstanceAnim.h"
#include "anim/support/AnimScriptFamilies.h"
#include "anim/support/KnightRoom.h"
#include "core/ThreadScratch.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/AgentAnimationHooks.h"
#include "scene/LuaAgentTransforms.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Skeleton.h"
#include "scene/support/SceneStreams.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

namespace SIA = SkeletonInstanceAnim;

class AgentJointScripts : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(animtest::kScriptFamiliesInstalled);
        ScriptCacheFixture::SetUp();
        ThreadScratch::CreateDefault();
        Put("module_skeleton.prop", PropertySet());
        Put("two.skl", animtest::TwoBones());
        InitModulePropertyHandles(nullptr);
        SIA::InstallHooks();
        InstallAgentAnimationHooks();
        PropertySet knight = animtest::SkeletonClassSet("two.skl");
        Put("knight.prop", knight);

        mRoom = animtest::KeptRoom(mCache);
    }
    void TearDown() override {
        ScriptManager::Shutdown();
        mRoom->DestroyAgents();
        mRoom->LeaveSceneList();
        mRoom.Clear();
        animtest::RemoveSkeletonHooks();
        SetAgentAnimationHooks(nullptr);
        ShutdownModulePropertyHandles();
        ScriptCacheFixture::TearDown();
    }
    template <class T> void Put(const char* name, const T& object) {
        const std::vector<uint8_t> bytes =
            scenetest::StreamBytesOf(const_cast<T*>(&object), GetMetaClassDescription<T>());
        WriteScript(name, std::string(bytes.begin(), bytes.end()));
    }
    // A vector result as "x y z" (nil as "nil").
    std::string VectorText(const std::string& expr) {
        return Eval("(function(v) return v and (v.x .. ' ' .. v.y .. ' ' .. v.z) end)(" + expr + ")");
    }

    Handle<Scene> mRoom;
};

TEST_F(AgentJointScripts, JointsOfTheSkeletonModulesInstanceAreFoundByName) {
    Agent* knight = mRoom->CreateAgent("Knight", Handle<PropertySet>(ResourceAddress("knight.prop")), Vector3(2, 0, 1),
                                       Quaternion(), false);
    ASSERT_TRUE(knight);
    Agent::ProcessPendingSetups();
    ASSERT_TRUE(knight->mpNode->GetObjData<SkeletonInstance>(Symbol(), false));

    EXPECT_EQ(Eval("AgentHasNode('Knight', 'spine')"), "true");
    EXPECT_EQ(Eval("AgentHasNode('Knight', 'elbow')"), "false");
    EXPECT_EQ(VectorText("AgentGetPos('Knight', 'spine')"), "0 2 0");
    EXPECT_EQ(VectorText("AgentGetWorldPos('Knight', 'spine')"), "2 3 1");
    // The hip turns a quarter about z: the spine above it swings to -x.
    ASSERT_TRUE(Run("AgentSetRot('Knight', {x = 0, y = 0, z = 90}, 'hip')"));
    const std::string rot = VectorText("AgentGetRot('Knight', 'hip')");
    float x = NAN, y = NAN, z = NAN;
    ASSERT_EQ(std::sscanf(rot.c_str(), "%f %f %f", &x, &y, &z), 3) << rot;
    EXPECT_NEAR(z, 90.0f, 1e-3f);
    const std::string spine = VectorText("AgentGetWorldPos('Knight', 'spine')");
    ASSERT_EQ(std::sscanf(spine.c_str(), "%f %f %f", &x, &y, &z), 3) << spine;
    EXPECT_NEAR(x, 0.0f, 1e-5f);
    EXPECT_NEAR(y, 1.0f, 1e-5f);
    EXPECT_NEAR(z, 1.0f, 1e-5f);
    EXPECT_EQ(VectorText("AgentGetPos('Knight')"), "2 0 1") << "the root is untouched";
    EXPECT_EQ(VectorText("AgentGetPos('Knight', 'elbow')"), "nil");
}

} // namespace
