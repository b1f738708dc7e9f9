// The Agents family's controller, skeleton, alpha, camera and mover functions on the scene
// side: what they read of the agent's records, what they hand to anim through
// AgentAnimationHooks (recorded here by a stand-in), and what every hostile argument gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/AgentAnimationHooks.h"
#include "renderdevice/D3DMesh.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/Skeleton.h"
#include "scene/SkeletonInstance.h"
#include "scene/support/CameraWorld.h"
#include "scene/support/SceneScriptWorld.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptObject.h"

namespace {

using AgentScriptWorld = scenetest::SceneScriptWorldOf<scenetest::CameraWorld>;

// What anim would be asked, one line per call.
std::vector<std::string> gAnimCalls;

std::string RecordName(const HandleBase& handle) {
    return handle.IsEmpty() ? std::string("-") : std::string(handle.GetObjectName().DisplayText().c_str());
}

class AgentControllerScripts : public AgentScriptWorld {
protected:
    void SetUp() override {
        AgentScriptWorld::SetUp();
        gAnimCalls.clear();
        AgentAnimationHooks hooks;
        hooks.resetSkeletonHomogenousInfo = [](SkeletonInstance&, const Handle<Skeleton>& skeleton) {
            gAnimCalls.push_back("reset " + RecordName(skeleton));
        };
        hooks.enableMover = [](Agent& agent, bool enable) {
            gAnimCalls.push_back("mover " + std::string(agent.mName.c_str()) + (enable ? " on" : " off"));
        };
        SetAgentAnimationHooks(&hooks);
        StartScripts();
        mRoom = ActiveScene("room.scene");
        mA = Make("a");
    }
    void TearDown() override {
        SetAgentAnimationHooks(nullptr);
        AgentScriptWorld::TearDown();
    }

    Agent* Make(const char* name) { return mRoom->CreateAgent(name, Handle<PropertySet>(), Vector3(), Quaternion(), false); }

    // A cache record holding a new object of T, kept loaded.
    template <class T> Handle<T> Resource(const char* name, T** out = nullptr) {
        MetaClassDescription* desc = GetMetaClassDescription<T>();
        auto* object = static_cast<T*>(desc->NewObject());
        if (out) *out = object;
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(name), object, desc);
        record->SetKeepLoaded(true);
        return Handle<T>(record.get());
    }
    // A mesh resource with one triangle set per alpha mode.
    Handle<D3DMesh> Mesh(const char* name, const std::vector<int32_t>& alphaModes) {
        D3DMesh* mesh = nullptr;
        Handle<D3DMesh> handle = Resource<D3DMesh>(name, &mesh);
        for (int32_t mode : alphaModes) mesh->mTriangleSets.PushBack(D3DMesh::TriangleSet())->mAlphaMode = mode;
        return handle;
    }
    RenderObject_Mesh* AttachMesh(Agent* agent, const Handle<D3DMesh>& mesh) {
        RenderObject_Mesh* object = RenderObject_Mesh::Create(mRoom);
        object->mBaseMeshInstance.mhD3DMesh = mesh;
        agent->mpNode->AddObjData(object, Symbol());
        return object;
    }
    static SkeletonInstance* AttachSkeleton(Agent* agent) {
        return agent->mpNode->GetObjData<SkeletonInstance>(Symbol(), true);
    }

    Scene* mRoom = nullptr;
    Agent* mA = nullptr;
};

TEST_F(AgentControllerScripts, NoArgumentRaisesAnErrorAndEachGivesItsStatedResult) {
    // Agent arguments that resolve to none; "rec" is a resource record's proxy.
    const char* const agents[] = {"nil", "'nobody'", "42", "{}", "true", "function() end", "rec"};
    struct Function {
        const char* call; // %s: the agent argument
        const char* result;
    } functions[] = {
        {"#AgentGetControllers(%s)", "0"},
        {"type(AgentGetControllers(%s))", "table"},
        {"AgentGetPriorityOfHighestPriorityContoller(%s)", "-2147483648"},
        {"AgentHasAlphaBlendedTexture(%s)", "false"},
        {"AgentGetCamera(%s)", "nil"},
        {"select('#', AgentResetSkeletonHomogenousInfo(%s, 'two.skl'))", "0"},
        {"select('#', AgentEnableMover(%s, true))", "0"},
    };
    Resource<Skeleton>("two.skl");
    Run("rec = AgentGetScene('a')");
    for (const Function& f : functions)
        for (const char* agent : agents) {
            char call[160];
            std::snprintf(call, sizeof call, f.call, agent);
            SCOPED_TRACE(call);
            EXPECT_EQ(Exec("return " + std::string(call)), std::vector<std::string>{f.result});
        }
    EXPECT_TRUE(gAnimCalls.empty());

    // An unknown name is reported once, by the reader; the mover switch adds nothing.
    for (const char* call : {"AgentGetControllers('nobody')", "AgentGetPriorityOfHighestPriorityContoller('nobody')",
                             "AgentHasAlphaBlendedTexture('nobody')", "AgentGetCamera('nobody')",
                             "AgentResetSkeletonHomogenousInfo('nobody', 'two.skl')"}) {
        ClearReports();
        Run(call);
        EXPECT_EQ(Reports("ScriptError"), 1) << call;
    }
    ClearReports();
    Run("AgentEnableMover('nobody', false)");
    EXPECT_EQ(Reports("ScriptError"), 1);
    EXPECT_TRUE(gAnimCalls.empty());
}

TEST_F(AgentControllerScripts, AnAgentNeverAnimatedHasNoControllers) {
    // Unset hooks answer as for an agent that never played anything: {} and the lowest
    // integer, never nil or 0.
    EXPECT_EQ(Eval("#AgentGetControllers('a')"), "0");
    EXPECT_EQ(Eval("AgentGetPriorityOfHighestPriorityContoller('a')"), "-2147483648");
    EXPECT_EQ(Eval("AgentGetControllers('a') ~= AgentGetControllers('a')"), "true") << "a new table each call";
}

TEST_F(AgentControllerScripts, AlphaBlendedMeansForcedOrOneTriangleSetInAlphaMode) {
    enum { kNone, kMesh, kMissing, kOtherClass };
    struct Case {
        const char* what;
        bool renderObject;
        int mesh;
        std::vector<int32_t> modes;
        bool forced;
        const char* result;
    } cases[] = {
        {"forced with no alpha set", true, kMesh, {0, 3}, true, "true"},
        {"forced without a mesh", true, kNone, {}, true, "true"},
        {"alpha-alpha-test alone", true, kMesh, {D3DMesh::TriangleSet::eBlendModeAlphaAlphaTest}, false, "false"},
        {"alpha after others", true, kMesh, {0, 2, 1}, false, "true"},
        {"every other mode", true, kMesh, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false, "false"},
        {"no triangle sets", true, kMesh, {}, false, "false"},
        {"a mesh that does not load", true, kMissing, {}, false, "false"},
        {"a record of another class", true, kOtherClass, {}, false, "false"},
        {"no render object", false, kMesh, {1}, false, "false"},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "m" + std::to_string(++made);
        Agent* agent = Make(name.c_str());
        Handle<D3DMesh> mesh;
        if (c.mesh == kMesh) mesh = Mesh((name + ".d3dmesh").c_str(), c.modes);
        if (c.mesh == kMissing) mesh = Handle<D3DMesh>(ResourceAddress("missing.d3dmesh"));
        if (c.mesh == kOtherClass)
            mesh = Handle<D3DMesh>(Resource<PropertySet>((name + ".prop").c_str()).GetHandleObjectInfo());
        if (c.renderObject) AttachMesh(agent, mesh)->mbForceAsAlpha = c.forced;
        EXPECT_EQ(Eval("AgentHasAlphaBlendedTexture('" + name + "')"), c.result);
    }
}

TEST_F(AgentControllerScripts, CameraIsTheAgentCarryingTheScenesActiveCamera) {
    Scene* hall = ActiveScene("hall.scene");
    hall->CreateAgent("guest", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    EXPECT_EQ(Eval("AgentGetCamera('a')"), "nil") << "a scene without cameras";
    Agent* viewer = CameraAgent(mRoom, "viewer");
    SetKey(viewer, "Camera Push", true);
    ASSERT_NE(mRoom->GetActiveCamera(), nullptr);
    EXPECT_EQ(Eval("AgentGetName(AgentGetCamera('a'))"), "viewer");
    EXPECT_EQ(Eval("AgentGetCamera(AgentFind('viewer')) == AgentFind('viewer')"), "true");
    EXPECT_EQ(Eval("AgentGetCamera('guest')"), "nil") << "another scene's camera";
}

TEST_F(AgentControllerScripts, ResetSkeletonRefreshesTheInstanceAndSetsTheMeshOffAndOn) {
    const Handle<Skeleton> skeleton = Resource<Skeleton>("two.skl");
    AttachSkeleton(mA);
    RenderObject_Mesh* object = AttachMesh(mA, Mesh("a.d3dmesh", {}));
    mCalls.clear();
    Run("AgentResetSkeletonHomogenousInfo('a', 'two.skl')");
    EXPECT_EQ(gAnimCalls, std::vector<std::string>{"reset two.skl"});
    EXPECT_EQ(mCalls, (std::vector<std::string>{"MeshSetMesh 0", "MeshSetMesh 1"}));
    EXPECT_EQ(RecordName(object->GetResourceHandle()), "a.d3dmesh") << "the same mesh again";

    // The name without its extension and the proxy of the skeleton's record find it too;
    // a render object without a mesh is set to the same empty handle, which changes nothing.
    object->mBaseMeshInstance.mhD3DMesh = Handle<D3DMesh>();
    lua_State* L = ScriptManager::GetState();
    ScriptObjectFromHandle(skeleton)->Push(L, true);
    lua_setglobal(L, "skl");
    gAnimCalls.clear();
    mCalls.clear();
    Run("AgentResetSkeletonHomogenousInfo('a', 'two')");
    Run("AgentResetSkeletonHomogenousInfo('a', skl)");
    EXPECT_EQ(gAnimCalls, (std::vector<std::string>{"reset two.skl", "reset two.skl"}));
    EXPECT_TRUE(mCalls.empty());

    // Only what the agent carries is touched.
    Make("bare");
    Agent* meshOnly = Make("meshOnly");
    AttachMesh(meshOnly, Mesh("b.d3dmesh", {}));
    gAnimCalls.clear();
    mCalls.clear();
    Run("AgentResetSkeletonHomogenousInfo('bare', 'two.skl')");
    Run("AgentResetSkeletonHomogenousInfo('meshOnly', 'two.skl')");
    EXPECT_TRUE(gAnimCalls.empty());
    EXPECT_EQ(mCalls, (std::vector<std::string>{"MeshSetMesh 0", "MeshSetMesh 1"}));
}

TEST_F(AgentControllerScripts, ASkeletonThatCannotBeLoadedDoesNothing) {
    AttachSkeleton(mA);
    AttachMesh(mA, Mesh("a.d3dmesh", {}));
    Resource<PropertySet>("other.prop");
    Run("scene = AgentGetScene('a')");
    // A missing file, a resource of another class named or handed over as its record's
    // proxy, and values that name nothing.
    for (const char* skeleton : {"'missing.skl'", "'other.prop'", "scene", "nil", "{}", "true", "42"}) {
        SCOPED_TRACE(skeleton);
        mCalls.clear();
        EXPECT_EQ(Exec(std::string("AgentResetSkeletonHomogenousInfo('a', ") + skeleton + ")"),
                  std::vector<std::string>{});
        EXPECT_TRUE(gAnimCalls.empty());
        EXPECT_TRUE(mCalls.empty());
    }
}

TEST_F(AgentControllerScripts, EnableMoverReadsItsSwitchByTheTruthRule) {
    struct Case {
        const char* call;
        const char* asked;
    } cases[] = {
        {"AgentEnableMover('a', false)", "mover a off"},
        {"AgentEnableMover('a')", "mover a off"},
        {"AgentEnableMover('a', nil)", "mover a off"},
        {"AgentEnableMover('a', true)", "mover a on"},
        {"AgentEnableMover('a', 0)", "mover a on"},
        {"AgentEnableMover(AgentFind('a'), 'no')", "mover a on"},
    };
    for (const Case& c : cases) {
        gAnimCalls.clear();
        ClearReports();
        Run(c.call);
        EXPECT_EQ(gAnimCalls, std::vector<std::string>{c.asked}) << c.call;
        EXPECT_EQ(Reports("ScriptError"), 0) << c.call;
    }
    // Without anim's hooks a present agent is not reported.
    SetAgentAnimationHooks(nullptr);
    ClearReports();
    Run("AgentEnableMover('a', true)");
    EXPECT_EQ(Reports("ScriptError"), 0);
}

} // namespace
