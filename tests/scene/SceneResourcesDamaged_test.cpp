// Damaged scene resources: counts their bytes cannot hold are refused before anything is
// allocated, and seeded mutations of every resource type read without a fault (the
// sanitizer builds watch).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "scene/Scene.h"
#include "scene/SkeletonInstance.h"
#include "scene/SoundReverbDefinition.h"
#include "scene/WalkBoxes.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneRecord.h"
#include "scene/support/SceneStreams.h"

using namespace scenetest;

namespace {

class SceneResourcesDamagedTest : public SceneFixture {};

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

TEST_F(SceneResourcesDamagedTest, OversizedCountsAreRefusedBeforeAllocating) {
    const uint32_t huge = 0x7FFFFFFF;
    {
        // Empty name block, then the triangles' block with a count it cannot hold.
        WalkBoxes box;
        std::vector<uint8_t> b = ByteBuilder().U32(8).U32(0).U32(8).U32(huge).Bytes(std::vector<uint8_t>(24, 0)).Get();
        EXPECT_EQ(ReadSection(&box, GetMetaClassDescription<WalkBoxes>(), b), eMetaOp_Fail);
        EXPECT_EQ(box.mTris.GetCapacity(), 0);
    }
    {
        Skeleton skeleton;
        EXPECT_EQ(ReadSection(&skeleton, GetMetaClassDescription<Skeleton>(), ByteBuilder().U32(8).U32(huge).Get()),
                  eMetaOp_Fail);
        EXPECT_EQ(skeleton.mEntries.GetCapacity(), 0);
    }
    {
        Scene scene;
        std::vector<uint8_t> refs =
            ByteBuilder().U8('0').U32(8).U32(0).U32(8).U32(huge).U32(8).U32(0).Get();
        EXPECT_EQ(ReadSection(&scene, GetMetaClassDescription<Scene>(), refs), eMetaOp_Fail);
        EXPECT_EQ(scene.mReferencedScenes.GetCapacity(), 0);
        std::vector<uint8_t> agents =
            ByteBuilder().U8('0').U32(8).U32(0).U32(8).U32(0).U32(8 + 27).U32(huge).Bytes(std::vector<uint8_t>(27, 0)).Get();
        EXPECT_EQ(ReadSection(&scene, GetMetaClassDescription<Scene>(), agents), eMetaOp_Fail);
        EXPECT_EQ(scene.mAgentList.GetCount(), 0) << "27 bytes cannot hold one record";
        // One record's smallest form fits where 28 bytes are left.
        std::vector<uint8_t> one = ByteBuilder()
                                       .U8('0').U32(8).U32(0).U32(8).U32(0)
                                       .U32(8 + 28).U32(1)
                                       .U32(8).U32(0)                     // the agent name
                                       .U32(20).U32(1).U32(0).U32(0).U32(0) // the property set
                                       .Get();
        EXPECT_EQ(ReadSection(&scene, GetMetaClassDescription<Scene>(), one), eMetaOp_Succeed);
        EXPECT_EQ(scene.mAgentList.GetCount(), 1);
    }
}

// A scene's main section whose referenced-scene list names these (name, class) pairs.
std::vector<uint8_t> SceneReferencing(std::initializer_list<std::pair<const char*, MetaClassDescription*>> refs) {
    ByteBuilder list;
    list.U32(uint32_t(refs.size()));
    for (const auto& [name, cls] : refs) list.Sym(name).U64(cls->GetNameSymbol().GetCRC());
    return ByteBuilder().U8('0').U32(8).U32(0).Block(list).U32(8).U32(0).Get();
}

size_t SceneRefReportsNaming(const char* name) {
    size_t n = 0;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
        n += GetEngineConsole()->GetLine(i).mText.find(name) != std::string::npos;
    return n;
}

// A reference read under the wrong class, to the scene itself or back to a scene that
// references it is left out with one report: none binds a name to a wrong class or holds
// a lock that would keep a scene loaded for ever.
TEST_F(SceneResourcesDamagedTest, WrongClassSelfAndCyclicReferencesAreLeftOutOnRead) {
    ASSERT_TRUE(CreateEngineConsole(false));
    MetaClassDescription* sceneClass = GetMetaClassDescription<Scene>();
    PropertySet stored;
    stored.SetKeyValue<int32_t>(Symbol("k"), 5, true);
    mGame->Put("x.prop", StreamBytesOf(&stored, GetMetaClassDescription<PropertySet>()));
    // "here" references "there", which is loaded; "far" is not.
    Handle<Scene> there = SceneOfNewRecord(mCache, "there.scene");
    there->mReferencedScenes.PushBack(HandleLock<Scene>(Handle<Scene>(ResourceAddress("here.scene"))));
    const int32_t thereLocks = there.GetHandleObjectInfo()->GetLockCount();
    {
        Scene here;
        GetEngineConsole()->ClearLines();
        const std::vector<uint8_t> section = SceneReferencing(
            {{"x.prop", sceneClass}, {"here.scene", sceneClass}, {"far.scene", sceneClass}, {"there.scene", sceneClass}});
        EXPECT_EQ(ReadSection(&here, sceneClass, section, MetaStream::kTagVersion5, Symbol("here.scene")),
                  eMetaOp_Succeed);
        int kept = 0;
        for (const HandleLock<Scene>& ref : here.mReferencedScenes) {
            if (ref.IsEmpty()) continue;
            ++kept;
            EXPECT_EQ(ref.GetObjectName(), Symbol("far.scene"));
        }
        EXPECT_EQ(kept, 1);
        EXPECT_EQ(GetEngineConsole()->GetLineCount(), 3u);
        EXPECT_EQ(SceneRefReportsNaming("x.prop"), 1u);
        EXPECT_EQ(SceneRefReportsNaming("here.scene"), 2u); // itself, and the cycle through "there"
        EXPECT_EQ(there.GetHandleObjectInfo()->GetLockCount(), thereLocks);
    }
    Handle<PropertySet> props(ResourceAddress("x.prop"));
    ASSERT_NE(props.GetObject(), nullptr) << "x.prop is still a property set";
    int32_t k = 0;
    EXPECT_TRUE(props->GetKeyValue(Symbol("k"), k, false));
    EXPECT_EQ(k, 5);
    props.Clear();
    there->mReferencedScenes.ClearElements();
    there.Clear();
    DestroyEngineConsole();
}

struct Sample {
    const char* mName;
    MetaClassDescription* mpClass;
    std::vector<uint8_t> mBytes;
};

std::vector<Sample> Samples() {
    std::vector<Sample> samples;
    {
        SoundReverbDefinition r;
        r.mfDensity = 42.0f;
        samples.push_back({"reverb", GetMetaClassDescription<SoundReverbDefinition>(),
                           StreamBytesOf(&r, GetMetaClassDescription<SoundReverbDefinition>())});
    }
    {
        WalkBoxes b;
        b.mName = "floor";
        for (float x : {0.0f, 1.0f, 2.0f}) {
            WalkBoxes::Vert v;
            v.mPos = Vector3(x, 0, x * x);
            b.mVerts.PushBack(v);
        }
        WalkBoxes::Vert v;
        v.mPos = Vector3(5, 5, 5);
        b.mVerts.PushBack(v);
        WalkBoxes::Tri t;
        t.mVerts[0] = 0, t.mVerts[1] = 1, t.mVerts[2] = 2;
        b.mTris.PushBack(t);
        b.mNormals.PushBack(Vector3(0, 1, 0));
        samples.push_back({"wbox", GetMetaClassDescription<WalkBoxes>(), StreamBytesOf(&b, GetMetaClassDescription<WalkBoxes>())});
        // The quad is written before it becomes triangles.
        WalkBoxes q = b;
        WalkBoxes::Quad quad;
        for (int32_t i = 0; i < 4; ++i) quad.mVerts[i] = 3 - i;
        q.mQuads.PushBack(quad);
        samples.push_back({"wbox quad", GetMetaClassDescription<WalkBoxes>(), StreamBytesOf(&q, GetMetaClassDescription<WalkBoxes>())});
    }
    {
        Skeleton s;
        for (const char* joint : {"root", "hip", "knee"}) {
            Skeleton::Entry e;
            e.mJointName = Symbol(joint);
            e.mParentIndex = s.mEntries.GetSize() - 1;
            e.mResourceGroupMembership[joint] = 0.5f;
            s.mEntries.PushBack(e);
        }
        samples.push_back({"skl", GetMetaClassDescription<Skeleton>(), StreamBytesOf(&s, GetMetaClassDescription<Skeleton>())});
    }
    {
        Scene s;
        s.mName = "Yard";
        s.mReferencedScenes.PushBack(HandleLock<Scene>(Handle<Scene>(ResourceAddress("near.scene"))));
        for (const char* name : {"hero", "dog", "gate"}) {
            auto* info = new Scene::AgentInfo;
            info->mAgentName = name;
            info->mAgentSceneProps.SetKeyValue<int32_t>(Symbol("n"), 3, true);
            info->mAgentSceneProps.SetKeyValue<String>(Symbol("s"), String(name), true);
            info->mAgentSceneProps.SetKeyValue<bool>(Symbol("Scene: Transient"), name[0] == 'd', true);
            s.AddAgentInfo(info);
        }
        samples.push_back({"scene", GetMetaClassDescription<Scene>(), StreamBytesOf(&s, GetMetaClassDescription<Scene>())});
    }
    return samples;
}

TEST_F(SceneResourcesDamagedTest, SeededMutationsOfEveryResourceTypeReadCleanly) {
    const std::vector<Sample> samples = Samples();
    for (const Sample& sample : samples) {
        // The undamaged sample reads.
        void* object = sample.mpClass->NewObject();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(ReadStream(object, sample.mpClass, sample.mBytes), eMetaOp_Succeed) << sample.mName;
        sample.mpClass->DeleteObject(object);
    }
    std::mt19937 rng(20261215);
    const uint32_t interesting[] = {0, 1, 2, 3, 4, 8, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFC, 28, 148, 176};
    int read = 0;
    for (int i = 0; i < 8000; ++i) {
        const Sample& sample = samples[size_t(i / 2) % samples.size()];
        std::vector<uint8_t> b = sample.mBytes;
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits && !b.empty(); ++e) {
            const size_t at = rng() % b.size();
            switch (rng() % 5) {
            case 0: b[at] ^= uint8_t(1u << (rng() % 8)); break;
            case 1: b[at] = uint8_t(rng()); break;
            case 2:
                if (at + 4 <= b.size()) PutU32(b, at, interesting[rng() % std::size(interesting)]);
                break;
            case 3: b.resize(at); break;
            case 4: b.insert(b.begin() + long(at), uint8_t(rng())); break;
            }
        }
        void* object = sample.mpClass->NewObject();
        ASSERT_NE(object, nullptr);
        // Every other read skips the version check, so damaged records reach the readers.
        if (ReadStream(object, sample.mpClass, b, i % 2 == 1) == eMetaOp_Succeed) ++read;
        sample.mpClass->DeleteObject(object);
    }
    EXPECT_GT(read, 100) << "some mutations leave a readable resource";
}

} // namespace
