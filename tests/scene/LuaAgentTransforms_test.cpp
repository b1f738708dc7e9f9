// The Agents family's local transform functions: positions and rotations of the root and of
// skeleton joints, turns, facing, directions and frames, angles, distances, the pixel scale,
// and what missing agents, missing joints and hostile arguments give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "scene/AgentAnimationHooks.h"
#include "scene/LuaAgentTransforms.h"
#include "scene/Skeleton.h"
#include "scene/SkeletonInstance.h"
#include "scene/support/CameraWorld.h"
#include "scene/support/SceneScriptWorld.h"
#include "support/MathExpect.h"

namespace {

using scenetest::CameraWorld;
using scenetest::SceneScriptWorld;
using scenetest::SceneScriptWorldOf;

const float kHalf = std::sqrt(0.5f);
const Quaternion kQuarterTurnY(0.0f, kHalf, 0.0f, kHalf);

// Degrees go through float trigonometry.
constexpr float kTolerance = 1e-4f;

// The lookups animation answers, over the instance's joints.
SklNodeData* FindJointData(SkeletonInstance& skeleton, Symbol name) {
    for (SklNodeData& joint : skeleton.mNodes)
        if (joint.mNode.mName == name) return &joint;
    return nullptr;
}
Node* FindInstanceNode(SkeletonInstance* skeleton, Symbol name) {
    SklNodeData* joint = skeleton ? FindJointData(*skeleton, name) : nullptr;
    return joint ? &joint->mNode : nullptr;
}

// Script results read back as values.
template <class Base> class TransformScriptsOf : public Base {
protected:
    // A vector result's fields, or NaNs.
    Vector3 VectorOf(const std::string& expr) {
        Vector3 v(NAN, NAN, NAN);
        const std::string text = this->Eval("(function(v) return v.x .. ' ' .. v.y .. ' ' .. v.z end)(" + expr + ")");
        std::sscanf(text.c_str(), "%f %f %f", &v.x, &v.y, &v.z);
        return v;
    }
    Quaternion QuatOf(const std::string& expr) {
        Quaternion q(NAN, NAN, NAN, NAN);
        const std::string text =
            this->Eval("(function(q) return q.x .. ' ' .. q.y .. ' ' .. q.z .. ' ' .. q.w end)(" + expr + ")");
        std::sscanf(text.c_str(), "%f %f %f %f", &q.x, &q.y, &q.z, &q.w);
        return q;
    }
    float NumberOf(const std::string& expr) {
        float f = NAN;
        std::sscanf(this->Eval(expr).c_str(), "%f", &f);
        return f;
    }
};

class AgentTransformScripts : public TransformScriptsOf<SceneScriptWorld> {
protected:
    void SetUp() override {
        SceneScriptWorld::SetUp();
        StartScripts();
        mRoom = MakeScene("room.scene");
        mSavedAgentHooks = GetAgentHooks();
        AgentHooks agentHooks = mSavedAgentHooks;
        agentHooks.skeletonFindNode = &FindInstanceNode;
        SetAgentHooks(&agentHooks);
        AgentAnimationHooks hooks;
        hooks.findSklNodeData = &FindJointData;
        SetAgentAnimationHooks(&hooks);
    }
    void TearDown() override {
        SceneScriptWorld::TearDown();
        SetAgentAnimationHooks(nullptr);
        SetAgentHooks(&mSavedAgentHooks);
    }

    Agent* Make(const char* name, Vector3 pos = Vector3(), Quaternion rot = Quaternion()) {
        return mRoom->CreateAgent(name, Handle<PropertySet>(), pos, rot, false);
    }
    // The stored skeleton has the joints "hip" and "hand"; the instance holds those and
    // "tail", which the skeleton lacks. hip hangs under the root, hand under hip, tail under
    // the root, each one unit up.
    SkeletonInstance* GiveSkeleton(Agent* a) {
        Skeleton skeleton;
        for (const char* joint : {"hip", "hand"}) {
            Skeleton::Entry e;
            e.mJointName = Symbol(joint);
            skeleton.mEntries.PushBack(e);
        }
        mGame->Put("body.skl", scenetest::StreamBytesOf(&skeleton, GetMetaClassDescription<Skeleton>()));
        auto* instance = a->mpNode->GetObjData<SkeletonInstance>(Symbol(), true);
        instance->mhSkeleton = Handle<Skeleton>(ResourceAddress("body.skl"));
        const char* names[] = {"hip", "hand", "tail"};
        EXPECT_TRUE(instance->mNodes.Reserve(3)); // no moves once the nodes are linked
        for (int i = 0; i < 3; ++i) instance->mNodes.EmplaceBack()->mNode.AdjustRefCount(1);
        for (int i = 0; i < 3; ++i) {
            Node& node = instance->mNodes[i].mNode;
            node.SetAgent(a);
            node.mName = Symbol(names[i]);
            node.mLocalXform.mTrans = Vector3(0, 1, 0);
            node.AttachToParent(i == 1 ? instance->mNodes[0].mNode : *a->mpNode, false);
        }
        return instance;
    }
    static Node* Joint(SkeletonInstance* s, const char* name) { return FindInstanceNode(s, Symbol(name)); }

    Scene* mRoom = nullptr;
    AgentHooks mSavedAgentHooks;
};

TEST_F(AgentTransformScripts, LocalPlacementOfTheRootAndOfJoints) {
    Agent* parent = Make("p", Vector3(10, 0, 0), kQuarterTurnY);
    Agent* a = Make("a");
    SkeletonInstance* body = GiveSkeleton(a);

    Run("AgentSetPos('a', {x = 1, y = 2, z = 3})");
    ExpectNear(VectorOf("AgentGetPos('a')"), Vector3(1, 2, 3));
    ExpectNear(VectorOf("AgentGetWorldPos('a')"), Vector3(1, 2, 3)); // without parent the world is the local
    ExpectNear(VectorOf("AgentGetPos('a', 'hand')"), Vector3(0, 1, 0));
    ExpectNear(VectorOf("AgentGetWorldPos('a', 'hand')"), Vector3(1, 4, 3));

    a->mpNode->AttachToParent(*parent->mpNode, false);
    ExpectNear(VectorOf("AgentGetPos('a')"), Vector3(1, 2, 3));
    ExpectNear(VectorOf("AgentGetWorldPos('a')"), Vector3(13, 2, -1), kTolerance);
    Run("AgentSetPos('a', {x = 0, y = 0, z = 1})"); // the world transform read above goes stale
    ExpectNear(VectorOf("AgentGetWorldPos('a')"), Vector3(11, 0, 0), kTolerance);

    Run("AgentSetRot('a', {x = 0, y = 90, z = 0})");
    ExpectNear(VectorOf("AgentGetForwardVec('a')"), Vector3(1, 0, 0), kTolerance);
    ExpectNear(VectorOf("AgentGetRightVec('a')"), Vector3(0, 0, 1), kTolerance);
    ExpectNear(VectorOf("AgentGetRot('a')"), Vector3(0, 90, 0), kTolerance);
    ExpectRotation(QuatOf("AgentGetQuat('a')"), kQuarterTurnY);

    // A joint turns on its own; what hangs below it follows at once.
    ExpectNear(VectorOf("AgentGetWorldPos('a', 'hand')"), Vector3(11, 2, 0), kTolerance);
    Run("AgentSetRot('a', {x = 0, y = 0, z = 90}, 'hip')");
    ExpectNear(VectorOf("AgentGetRot('a', 'hip')"), Vector3(0, 0, 90), kTolerance);
    ExpectNear(VectorOf("AgentGetRot('a')"), Vector3(0, 90, 0), kTolerance);
    ExpectNear(VectorOf("AgentGetWorldPos('a', 'hand')"), Vector3(12, 1, 0), kTolerance);
    // A quaternion is stored as given.
    Run("AgentSetRotFromQuat('a', {x = 0, y = 0, z = 0, w = 2}, 'hand')");
    EXPECT_EQ(Joint(body, "hand")->mLocalXform.mRot, Quaternion(0, 0, 0, 2));
    EXPECT_EQ(QuatOf("AgentGetQuat('a', 'hand')"), Quaternion(0, 0, 0, 2));
    Run("AgentSetRotFromQuat('a', {x = 0, y = 0, z = 0, w = 3})");
    EXPECT_EQ(a->mpNode->mLocalXform.mRot, Quaternion(0, 0, 0, 3));
    EXPECT_EQ(Reports("ScriptError"), 0);
}

TEST_F(AgentTransformScripts, AJointTheSkeletonLacksIsReportedOnceAndChangesNothing) {
    Agent* a = Make("a", Vector3(1, 2, 3), kQuarterTurnY);
    Make("b", Vector3(4, 5, 6));
    SkeletonInstance* body = GiveSkeleton(a);
    Node* nodes[] = {a->mpNode, Joint(body, "hip"), Joint(body, "hand"), Joint(body, "tail")};
    std::vector<Transform> before;
    for (Node* node : nodes) before.push_back(node->mLocalXform);

    const std::string vec = "(function(v) return v and (v.x .. ' ' .. v.y .. ' ' .. v.z) end)";
    struct Case {
        std::string expression;
        const char* want;
        int reports;
    } cases[] = {
        {"AgentGetPos('a', 'nose')", "nil", 1},
        {"AgentGetPos('a', 'tail')", "nil", 1}, // the instance has it, the skeleton does not
        {"AgentGetPos('b', 'hand')", "nil", 1}, // no skeleton at all
        {vec + "(AgentGetRot('a', 'nose'))", "0 0 0", 1},
        {"select('#', AgentGetQuat('a', 'nose'))", "0", 1},
        {"AgentGetWorldPos('a', 'nose')", "nil", 1},
        {"AgentGetWorldPos('b', 'hand')", "nil", 1},
        {"select('#', AgentSetRot('a', {x = 0, y = 30, z = 0}, 'nose'))", "0", 1},
        {"select('#', AgentSetRotFromQuat('a', {x = 0, y = 1, z = 0, w = 0}, 'tail'))", "0", 1},
        // The world position asks the instance, which names its every node.
        {vec + "(AgentGetWorldPos('a', 'tail'))", "1 3 3", 0},
        // No string, an empty name or nil: the root.
        {vec + "(AgentGetPos('a', ''))", "1 2 3", 0},
        {vec + "(AgentGetPos('a', nil))", "1 2 3", 0},
        {vec + "(AgentGetPos('a', {}))", "1 2 3", 0},
        {"AgentHasNode('a', 'hand')", "true", 0},
        {"AgentHasNode('a', 'hip')", "true", 0},
        {"AgentHasNode('a', 'tail')", "false", 0},
        {"AgentHasNode('a', 'nose')", "false", 0},
        {"AgentHasNode('a', '')", "false", 0},
        {"AgentHasNode('a')", "false", 0},
        {"AgentHasNode('b', 'hand')", "false", 0},
        {"AgentHasNode('nobody', 'hand')", "false", 1},
        {"AgentGetPos('nobody', 'nose')", "nil", 1}, // the unknown agent, not its node
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ClearReports();
        EXPECT_EQ(Eval(c.expression), c.want);
        EXPECT_EQ(Reports("ScriptError"), c.reports);
    }
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(nodes[i]->mLocalXform, before[i]) << i;
}

TEST_F(AgentTransformScripts, TurnsComposeOnTheAgentsOwnAxes) {
    Agent* a = Make("a");
    Quaternion& rot = a->mpNode->mLocalXform.mRot;

    Run("AgentIncYRot('a', 90)");
    ExpectNear(VectorOf("AgentGetForwardVec('a')"), Vector3(1, 0, 0), kTolerance);
    Run("AgentIncYRot('a', 90) AgentIncYRot('a', 90) AgentIncYRot('a', 90)");
    ExpectRotation(rot, Quaternion(), kTolerance);

    struct Case {
        const char* what;
        Quaternion start;
        const char* call;
        Vector3 forward;
    } cases[] = {
        // (0, 2 sin 45, 0, cos 45) normalised turns by 2 atan 2, not 90 degrees.
        {"a long axis", Quaternion(), "AgentIncRot('a', {x = 0, y = 2, z = 0}, 90)", Vector3(0.8f, 0, -0.6f)},
        {"a unit axis", Quaternion(), "AgentIncRot('a', {x = 0, y = 1, z = 0}, 90)", Vector3(1, 0, 0)},
        {"a zero axis", Quaternion(), "AgentIncRot('a', {x = 0, y = 0, z = 0}, 90)", Vector3(0, 0, 1)},
        // Pitched down first: the turn is about the pitched agent's own up axis.
        {"after a pitch", Quaternion(kHalf, 0, 0, kHalf), "AgentIncYRot('a', 90)", Vector3(1, 0, 0)},
        {"facing a point", Quaternion(kHalf, 0, 0, kHalf), "AgentFacePos('a', {x = 6, y = 0, z = 0})",
         Vector3(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rot = c.start;
        a->mpNode->InvalidateWorldTransform();
        Run(c.call);
        ExpectNear(VectorOf("AgentGetForwardVec('a', true)"), c.forward, kTolerance);
    }
}

TEST_F(AgentTransformScripts, TurnTowardsTurnsAtMostOneStepOfTheFrame) {
    Agent* a = Make("a");
    const float s = std::sin(0.25f * float(M_PI)), c = std::cos(0.25f * float(M_PI));
    struct Case {
        const char* what;
        float frameTime;
        Quaternion start;
        const char* target;
        const char* want;
        Vector3 forward;
    } cases[] = {
        {"no time: straight ahead", 0.0f, Quaternion(), "{x = 0, y = 0, z = 5}", "false", Vector3(0, 0, 1)},
        {"no time: to the side", 0.0f, Quaternion(), "{x = 5, y = 0, z = 0}", "false", Vector3(0, 0, 1)},
        {"straight ahead", 0.5f, Quaternion(), "{x = 0, y = 0, z = 5}", "true", Vector3(0, 0, 1)},
        {"within the step", 0.5f, Quaternion(), "{x = 1, y = 3, z = 5}", "true",
         Vector3(1, 0, 5) / std::sqrt(26.0f)},
        {"beyond the step", 0.5f, Quaternion(), "{x = 5, y = 0, z = 0}", "false", Vector3(s, 0, c)},
        {"beyond the step leftward", 0.5f, Quaternion(), "{x = -5, y = 0, z = 0}", "false", Vector3(-s, 0, c)},
        {"ahead of a turned agent", 0.5f, kQuarterTurnY, "{x = 5, y = 0, z = 0}", "true", Vector3(1, 0, 0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        a->mpNode->mLocalXform.mRot = k.start;
        a->mpNode->InvalidateWorldTransform();
        mHost.mFrameTime = k.frameTime; // 90 degrees a second: a step of 45 in half a second
        EXPECT_EQ(Eval(std::string("AgentTurnTowards('a', 90, ") + k.target + ")"), k.want);
        ExpectNear(VectorOf("AgentGetForwardVec('a', true)"), k.forward, kTolerance);
    }
    // Straight behind the yaw is a half turn: the full step, whichever side.
    a->mpNode->mLocalXform.mRot = Quaternion();
    a->mpNode->InvalidateWorldTransform();
    EXPECT_EQ(Eval("AgentTurnTowards('a', 90, {x = 0, y = 0, z = -5})"), "false");
    const Vector3 forward = VectorOf("AgentGetForwardVec('a')");
    EXPECT_NEAR(std::fabs(forward.x), s, kTolerance);
    EXPECT_NEAR(forward.z, c, kTolerance);
}

TEST_F(AgentTransformScripts, DirectionsAndFramesOfAnAttachedAgent) {
    Agent* parent = Make("p", Vector3(10, 0, 0), kQuarterTurnY);
    Agent* child = Make("c", Vector3(0, 0, 1));
    child->mpNode->AttachToParent(*parent->mpNode, false);
    struct Case {
        const char* call;
        Vector3 want;
    } cases[] = {
        {"AgentGetForwardVec('c')", Vector3(0, 0, 1)},
        {"AgentGetForwardVec('c', true)", Vector3(1, 0, 0)},
        {"AgentGetForwardVec('c', true, nil)", Vector3(0, 0, 1)}, // three arguments: the flag is not read
        {"AgentGetForwardVec('c', false)", Vector3(0, 0, 1)},
        {"AgentGetRightVec('c')", Vector3(-1, 0, 0)},
        {"AgentGetRightVec('c', true)", Vector3(0, 0, 1)},
        {"AgentLocalToWorld('c', {x = 0, y = 0, z = 1})", Vector3(12, 0, 0)},
        {"AgentWorldToLocal('c', {x = 12, y = 0, z = 0})", Vector3(0, 0, 1)},
        {"AgentWorldToLocal('c', {x = 11, y = 3, z = 2})", Vector3(-2, 3, 0)},
        {"AgentRotateToWorld('c', {x = 0, y = 0, z = 1})", Vector3(1, 0, 0)},
        {"AgentRotateToLocal('c', {x = 1, y = 0, z = 0})", Vector3(0, 0, 1)},
        {"AgentGetWorldPos('c')", Vector3(11, 0, 0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.call);
        ExpectNear(VectorOf(k.call), k.want, kTolerance);
    }
}

TEST_F(AgentTransformScripts, AnglesAndDistances) {
    Make("a", Vector3(0, 0, 0));
    Make("b", Vector3(3, 4, 0));
    Make("t", Vector3(1, 1, 1), kQuarterTurnY); // faces +x
    struct Case {
        const char* call;
        std::vector<float> want;
    } cases[] = {
        {"AgentGetAnglesTo('a', {x = 0, y = 0, z = 5})", {0, 0}},
        {"AgentGetAnglesTo('a', {x = 5, y = 0, z = 5})", {45, 0}},
        {"AgentGetAnglesTo('a', {x = 0, y = 5, z = 5})", {0, -45}},
        {"AgentGetAnglesTo('a', {x = 0, y = -5, z = 5})", {0, 45}},
        {"AgentGetAnglesTo('a', {x = 0, y = 3, z = 0})", {0, -90}}, // straight above
        {"AgentGetAnglesTo('a', {x = 0, y = 0, z = 0})", {0, 0}},   // at the agent itself
        {"AgentGetAnglesTo('a', {x = 0, y = 5, z = 5}, {x = 0, y = 5, z = 0})", {0, 0}},
        {"AgentGetAnglesTo('t', {x = 6, y = 1, z = 1})", {0, 0}},
        {"AgentGetAnglesTo('t', {x = 1, y = 1, z = -4})", {90, 0}},
        {"AgentGetAnglesTo('nobody', {x = 0, y = 5, z = 5})", {0, 0}},
        {"AgentDistanceToAgent('a', 'b')", {5}},
        {"AgentDistanceToAgent('b', 'a')", {5}},
        {"AgentDistanceToAgent('a', nil)", {0}},
        {"AgentDistanceToAgent(nil, 'a')", {0}},
        {"AgentGetPixelScale('a')", {1}}, // a scene without camera
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::vector<std::string> got = Exec(std::string("return ") + c.call);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(std::stof(got[i]), c.want[i], kTolerance) << i;
    }
}

TEST_F(AgentTransformScripts, NoArgumentRaisesAnErrorAndMissingAgentsGiveTheirResults) {
    Make("a");
    const char* functions[] = {
        "AgentSetPos",        "AgentGetPos",         "AgentGetWorldPos",     "AgentGetRot",       "AgentGetQuat",
        "AgentSetRot",        "AgentSetRotFromQuat", "AgentIncYRot",         "AgentIncRot",       "AgentFacePos",
        "AgentTurnTowards",   "AgentGetForwardVec",  "AgentGetRightVec",     "AgentLocalToWorld", "AgentWorldToLocal",
        "AgentRotateToWorld", "AgentRotateToLocal",  "AgentGetAnglesTo",     "AgentDistanceToAgent",
        "AgentGetPixelScale", "AgentHasNode",
    };
    const char* argumentLists[] = {
        "",
        "nil",
        "true",
        "{}",
        "print",
        "'a', 'x', 'y', 'z'",
        "'a', true, false, true",
        "'a', {}, {}, {}",
        "'a', print, print, print",
        "'a', 'nose', 'nose', 'nose'",
        "'a', {x = 'q'}, 1e308, -1e308",
        "'a', nil, nil, nil, nil, nil, nil",
        "{}, {x = 1, y = 2, z = 3}, 'hip'",
    };
    for (const char* f : functions)
        for (const char* args : argumentLists)
            EXPECT_EQ(Eval(std::string("(pcall(") + f + (*args ? ", " : "") + args + "))"), "true")
                << f << "(" << args << ")";

    ClearReports();
    struct Case {
        const char* call;
        const char* want;
    } cases[] = {
        {"AgentGetPos('nobody')", "nil"},
        {"AgentGetWorldPos('nobody')", "nil"},
        {"AgentGetRot('nobody')", "nil"},
        {"AgentGetQuat('nobody')", "nil"},
        {"AgentGetForwardVec('nobody', true)", "nil"},
        {"AgentGetRightVec('nobody')", "nil"},
        {"AgentLocalToWorld('nobody', {x = 1})", "nil"},
        {"AgentWorldToLocal('nobody', {x = 1})", "nil"},
        {"AgentRotateToWorld('nobody', {x = 1})", "nil"},
        {"AgentRotateToLocal('nobody', {x = 1})", "nil"},
        {"AgentTurnTowards('nobody', 90, {x = 1})", "false"},
        {"AgentDistanceToAgent('nobody', 'a')", "0"},
        {"AgentGetPixelScale('nobody')", "1"},
        {"AgentHasNode('nobody', 'hip')", "false"},
        {"select('#', AgentSetPos('nobody', 'not a vector'))", "0"}, // the vector is not even read
        {"select('#', AgentSetRot('nobody', {y = 1}))", "0"},
        {"select('#', AgentSetRotFromQuat('nobody', {w = 1}))", "0"},
        {"select('#', AgentIncYRot('nobody', 90))", "0"},
        {"select('#', AgentIncRot('nobody', {y = 1}, 90))", "0"},
        {"select('#', AgentFacePos('nobody', {x = 1}))", "0"},
    };
    for (const Case& c : cases) {
        ClearReports();
        EXPECT_EQ(Eval(c.call), c.want) << c.call;
        EXPECT_EQ(Reports("ScriptError"), 1) << c.call << ": the unknown agent, once";
    }
}

class AgentPixelScale : public TransformScriptsOf<SceneScriptWorldOf<CameraWorld>> {};

TEST_F(AgentPixelScale, GrowsWithTheDepthBeforeTheActiveCamera) {
    StartScripts();
    Scene* room = ActiveScene("room.scene");
    Agent* viewer = CameraAgent(room, "viewer");
    SetKey(viewer, "Camera Push", true);
    Camera* camera = CameraOf(viewer);
    ASSERT_EQ(room->GetActiveCamera(), camera);
    room->CreateAgent("near", Handle<PropertySet>(), Vector3(0, 0, 10), Quaternion(), false);
    room->CreateAgent("far", Handle<PropertySet>(), Vector3(3, -2, 20), Quaternion(), false);

    const float nearScale = NumberOf("AgentGetPixelScale('near')");
    EXPECT_NEAR(nearScale, camera->GetViewScaleAt(Vector3(0, 0, 10)), 1e-5f);
    EXPECT_GT(nearScale, 0.0f);
    EXPECT_NE(nearScale, 1.0f);
    EXPECT_NEAR(NumberOf("AgentGetPixelScale('far')"), 2.0f * nearScale, 1e-4f) << "the depth counts, not the distance";

    Scene* dark = MakeScene("dark.scene");
    dark->CreateAgent("alone", Handle<PropertySet>(), Vector3(0, 0, 10), Quaternion(), false);
    EXPECT_EQ(NumberOf("AgentGetPixelScale('alone')"), 1.0f);
}

} // namespace
