// The LightsShaders family on agents of a scene: light groups through the scene set, the
// lighting groups of a mesh's textures, numbered lightmap series, and the texture, alpha and
// toon-outline changes of a mesh render object. Textures are render's, so these tests live
// with render: a texture that "loads" is a cache record holding a K3Texture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meta/Map.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/D3DMesh.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/LuaLightsShaders.h"
#include "scene/RenderObjectMeshSeam.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/support/SceneScriptWorld.h"
#include "scene/support/ModuleWorld.h"
#include "script/ScriptFunctionList.h"

namespace {

using LightsWorld = scenetest::SceneScriptWorldOf<scenetest::ModuleWorld>;
using LightingGroups = Map<Symbol, Symbol>;
using Overrides = Map<String, String>;

const Symbol kLightGroups("Light Groups");
const Symbol kLighting("Render Lighting Groups");
const Symbol kOverrides("Render LightMap Overrides");

class LightsShadersScriptsTest : public LightsWorld {
protected:
    void SetUp() override {
        LightsWorld::SetUp();
        StartScripts();
        // This program's family table has no LightsShaders family: its list goes in here.
        static const bool added = (AddLightsShadersScriptFunctions(), true);
        (void)added;
        RegisterScriptFunctionList(ScriptManager::GetState(),
                                   *GetScriptFunctionList(kFamilyLightsShaders));
        mRoom = MakeScene("room.scene");
        mLightClass = ModuleClass("cls_light.prop", eModuleFile_Light);
        mPropClass = StoredSet("cls_prop.prop");
    }
    void TearDown() override {
        mLightClass.Clear();
        mPropClass.Clear();
        SetRenderObjectMeshSeam(nullptr);
        LightsWorld::TearDown();
    }

    Agent* Make(const char* name, const Handle<PropertySet>& cls) {
        return mRoom->CreateAgent(name, cls, Vector3(), Quaternion(), false);
    }
    // A texture that loads: a cache record holding a K3Texture.
    Handle<K3Texture> Texture(const char* name) {
        MetaClassDescription* desc = GetMetaClassDescription<K3Texture>();
        Ptr<HandleObjectInfo> record =
            mCache->CreateHandleObjectInfo(ResourceAddress(name), desc->NewObject(), desc);
        record->SetKeepLoaded(true);
        return Handle<K3Texture>(record.get());
    }
    // A mesh resource with kind-0 textures and kind-1 lightmaps (named; they need not load)
    // and one triangle set per entry of triangleTextures (its kind-0 texture index).
    Handle<D3DMesh> MeshResource(const char* name, const std::vector<const char*>& textures,
                                 const std::vector<const char*>& lightmaps,
                                 const std::vector<int32_t>& triangleTextures = {}) {
        MetaClassDescription* desc = GetMetaClassDescription<D3DMesh>();
        auto* mesh = static_cast<D3DMesh*>(desc->NewObject());
        for (const char* t : textures)
            mesh->mTextures[0].PushBack(D3DMesh::Texture())->mName =
                Handle<K3Texture>(ResourceAddress(t));
        for (const char* t : lightmaps)
            mesh->mTextures[1].PushBack(D3DMesh::Texture())->mName =
                Handle<K3Texture>(ResourceAddress(t));
        for (int32_t index : triangleTextures) {
            D3DMesh::TriangleSet* set = mesh->mTriangleSets.PushBack(D3DMesh::TriangleSet());
            set->mTxIndex[0] = index;
            set->mToonOutlineColor = Color(0.1f * float(mesh->mTriangleSets.GetSize()), 0, 0, 1);
        }
        Ptr<HandleObjectInfo> record =
            mCache->CreateHandleObjectInfo(ResourceAddress(name), mesh, desc);
        record->SetKeepLoaded(true);
        return Handle<D3DMesh>(record.get());
    }
    // A mesh render object on the agent, its texture instances mirroring the resource's
    // kinds 0 and 1 (each showing its base texture).
    RenderObject_Mesh* AttachMesh(Agent* agent, const Handle<D3DMesh>& resource) {
        RenderObject_Mesh* mesh = RenderObject_Mesh::Create(mRoom);
        mesh->mBaseMeshInstance.mhD3DMesh = resource;
        if (D3DMesh* m = resource.GetObject())
            for (int kind = 0; kind < 2; ++kind)
                for (const D3DMesh::Texture& t : m->mTextures[kind]) {
                    RenderTextureInstance* instance =
                        mesh->mTextureInstances[kind].PushBack(RenderTextureInstance());
                    instance->mhMeshTexture = t.mName;
                    instance->mhTexture = t.mName;
                    instance->mpOwner = Ptr<RenderObject_Mesh>(mesh);
                }
        agent->mpNode->AddObjData(mesh, Symbol());
        return mesh;
    }
    static LightInstance* LightOf(Agent* a) {
        return a->mpNode->GetObjData<LightInstance>(Symbol(), false);
    }
    static std::string Shown(RenderObject_Mesh* mesh, int kind) {
        std::string out;
        for (const RenderTextureInstance& i : mesh->mTextureInstances[kind])
            out += (out.empty() ? "" : " ") +
                   std::string(i.mhTexture.GetObjectName().DisplayText().c_str()) +
                   (i.mbOverridden ? "*" : "");
        return out;
    }

    Scene* mRoom = nullptr;
    Handle<PropertySet> mLightClass, mPropClass;
};

TEST_F(LightsShadersScriptsTest, LightGroupsAreWrittenWholeIntoTheSceneSet) {
    Agent* lamp = Make("lamp", mLightClass);
    Agent* crate = Make("crate", mPropClass);
    ASSERT_TRUE(LightOf(lamp));
    Set<Symbol> inherited;
    ASSERT_TRUE(Props(lamp)->GetKeyValue(kLightGroups, inherited, true));
    ASSERT_EQ(inherited.size(), 1u);
    const Symbol first = *inherited.begin();
    const std::string firstName = first.DisplayText().c_str();

    Run("LightAddGroup('lamp', '" + firstName + "')");
    EXPECT_FALSE(SceneSet(lamp)->HasKey(kLightGroups, false)) << "an inherited name writes nothing";
    Run("LightRemoveGroup('lamp', 'absent')");
    EXPECT_FALSE(SceneSet(lamp)->HasKey(kLightGroups, false));

    Run("LightAddGroup('lamp', 'stage')");
    Set<Symbol> own;
    ASSERT_TRUE(SceneSet(lamp)->GetKeyValue(kLightGroups, own, false));
    EXPECT_EQ(own, (Set<Symbol>{first, Symbol("stage")}));
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(LightOf(lamp)->mGroups, own) << "the light follows the key";
    LightGroup* stage = mRoom->GetLightGroup(Symbol("stage"), false);
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->mLights.size(), 1u);

    Run("LightRemoveGroup('lamp', '" + firstName + "')");
    ASSERT_TRUE(SceneSet(lamp)->GetKeyValue(kLightGroups, own, false));
    EXPECT_EQ(own, Set<Symbol>{Symbol("stage")});

    Run("LightAddGroup('crate', 'stage')");
    ASSERT_TRUE(SceneSet(crate)->GetKeyValue(kLightGroups, own, false));
    EXPECT_EQ(own, Set<Symbol>{Symbol("stage")}) << "without a light the key is only stored";

    for (const char* call : {"LightAddGroup('nobody', 'x')", "LightAddGroup('crate', {})",
                             "LightRemoveGroup('crate', nil)"})
        Run(call);
    ASSERT_TRUE(SceneSet(crate)->GetKeyValue(kLightGroups, own, false));
    EXPECT_EQ(own, Set<Symbol>{Symbol("stage")});
}

TEST_F(LightsShadersScriptsTest, ShaderSetLightGroupAssignsEveryTextureAndKeepsOtherEntries) {
    LightingGroups start;
    start[Symbol("other.d3dtx")] = Symbol("g0");
    start[Symbol("wall.d3dtx")] = Symbol("old");
    Handle<PropertySet> lit =
        StoredSet("cls_lit.prop", [&](PropertySet& s) { s.SetKeyValue(kLighting, start, true); });
    Agent* bare = Make("bare", lit);
    Agent* broken = Make("broken", lit);
    AttachMesh(broken, Handle<D3DMesh>(ResourceAddress("missing.d3dmesh")));
    Agent* a = Make("a", lit);
    AttachMesh(a, MeshResource("room.d3dmesh", {"wall.d3dtx", "floor.d3dtx"}, {"lm.d3dtx"}));

    for (const char* call :
         {"ShaderSetLightGroup('bare', 'sun')", "ShaderSetLightGroup('broken', 'sun')",
          "ShaderSetLightGroup('a', {})"})
        Run(call);
    for (Agent* agent : {bare, broken, a}) {
        EXPECT_FALSE(SceneSet(agent)->HasKey(kLighting, false));
        EXPECT_FALSE(Runtime(agent)->HasKey(kLighting, false));
    }

    Run("ShaderSetLightGroup('a', 'sun')");
    LightingGroups got;
    ASSERT_TRUE(SceneSet(a)->GetKeyValue(kLighting, got, false));
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(got[Symbol("other.d3dtx")], Symbol("g0"));
    EXPECT_EQ(got[Symbol("wall.d3dtx")], Symbol("sun"));
    EXPECT_EQ(got[Symbol("floor.d3dtx")], Symbol("sun"));
    EXPECT_FALSE(Runtime(a)->HasKey(kLighting, false));

    Run("ShaderSetLightGroup('a', 'moon', false)");
    ASSERT_TRUE(Runtime(a)->GetKeyValue(kLighting, got, false))
        << "the agent set forwards to the runtime set";
    EXPECT_EQ(got[Symbol("other.d3dtx")], Symbol("g0"));
    EXPECT_EQ(got[Symbol("wall.d3dtx")], Symbol("moon"));
    EXPECT_EQ(got[Symbol("floor.d3dtx")], Symbol("moon"));
}

TEST_F(LightsShadersScriptsTest, NumberedLightmapsAreReplacedUntilAPairIsMissing) {
    for (const char* t :
         {"a_000.d3dtx", "a_001.d3dtx", "b_000.d3dtx", "b_001.d3dtx", "b_002.d3dtx", "x.d3dtx"})
        Texture(t);
    struct Case {
        const char* what;
        std::vector<const char*> lightmaps;
        const char* call; // on agent 'a'
        const char* shown;
        const char* recorded; // "" for no key
    } cases[] = {
        {"two replaced, a_002 missing",
         {"a_000.d3dtx", "a_001.d3dtx"},
         "'a', 'b'",
         "b_000 b_001",
         ""},
        {"recorded pairs",
         {"a_000.d3dtx", "a_001.d3dtx"},
         "'a', 'b', true",
         "b_000 b_001",
         "a_000.d3dtx=b_000.d3dtx a_001.d3dtx=b_001.d3dtx"},
        {"the later of two entries",
         {"a_000.d3dtx", "x.d3dtx", "a_000.d3dtx"},
         "'a', 'b', true",
         "a_000 x b_000",
         "a_000.d3dtx=b_000.d3dtx"},
        {"a missing _000 texture",
         {"a_000.d3dtx", "a_001.d3dtx"},
         "'c', 'b', true",
         "a_000 a_001",
         ""},
        {"a prefix that is no text is empty", {"a_000.d3dtx"}, "'a', {}, true", "a_000", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "a" + std::to_string(n);
        Agent* agent = Make(name.c_str(), mPropClass);
        RenderObject_Mesh* mesh = AttachMesh(
            agent, MeshResource(("m" + std::to_string(n++) + ".d3dmesh").c_str(), {}, c.lightmaps));
        Run("ShaderOverrideLightMapTextures('" + name + "', " + c.call + ")");
        std::string shown = Shown(mesh, 1);
        for (size_t at; (at = shown.find(".d3dtx")) != std::string::npos;)
            shown.erase(at, 6);
        EXPECT_EQ(shown, c.shown);
        Overrides pairs;
        std::string recorded;
        if (SceneSet(agent)->GetKeyValue(kOverrides, pairs, false))
            for (const auto& [from, to] : pairs)
                recorded +=
                    (recorded.empty() ? "" : " ") + std::string(from.c_str()) + "=" + to.c_str();
        EXPECT_EQ(recorded, c.recorded);
    }
}

TEST_F(LightsShadersScriptsTest, LightmapPairsInASceneAreRecordedAndSaved) {
    for (const char* t : {"a_000.d3dtx", "a_001.d3dtx", "b_000.d3dtx", "b_001.d3dtx"})
        Texture(t);
    {
        Scene source;
        source.mName = "stage.scene";
        source.AddAgent("crate", Handle<PropertySet>());
        mGame->Put("stage.scene",
                   scenetest::StreamBytesOf(&source, GetMetaClassDescription<Scene>()));
    }
    Handle<Scene> stage(ResourceAddress("stage.scene"));
    ASSERT_TRUE(stage.GetObject());
    mScenes.push_back(stage);
    const std::vector<uint8_t> before = *mGame->Get("stage.scene");

    Run("ShaderOverrideLightMapTexturesInScene('stage.scene', 'nobody', 'a', 'b')");
    EXPECT_EQ(*mGame->Get("stage.scene"), before) << "an unknown agent: no write, no save";
    EXPECT_FALSE(
        stage->FindAgentEntry(Symbol("crate"))->mAgentSceneProps.HasKey(kOverrides, false));

    Run("ShaderOverrideLightMapTexturesInScene('stage.scene', 'crate', 'a', 'b')");
    Overrides pairs;
    ASSERT_TRUE(stage->FindAgentEntry(Symbol("crate"))
                    ->mAgentSceneProps.GetKeyValue(kOverrides, pairs, false));
    EXPECT_EQ(pairs.size(), 2u) << "every pair until a texture is missing, no mesh consulted";
    EXPECT_EQ(Reports("ScriptError"), 0);
    Scene reread;
    ASSERT_EQ(scenetest::ReadStream(&reread, GetMetaClassDescription<Scene>(),
                                    *mGame->Get("stage.scene")),
              eMetaOp_Succeed);
    ASSERT_TRUE(reread.FindAgentEntry(Symbol("crate")));
    EXPECT_TRUE(reread.FindAgentEntry(Symbol("crate"))
                    ->mAgentSceneProps.GetKeyValue(kOverrides, pairs, false));
    reread.ClearAgentInfos();

    // A location that refuses writes (as an archive does): reported, nothing written.
    mGame->mbWritable = false;
    const std::vector<uint8_t> saved = *mGame->Get("stage.scene");
    Run("ShaderOverrideLightMapTexturesInScene('stage.scene', 'crate', 'b', 'a')");
    EXPECT_EQ(*mGame->Get("stage.scene"), saved);
    EXPECT_EQ(Reports("ScriptError"), 1);
}

TEST_F(LightsShadersScriptsTest, OneLightmapIsOverriddenOnlyWithALoadableReplacement) {
    Texture("lm.d3dtx");
    Texture("lm2.d3dtx");
    Agent* a = Make("a", mPropClass);
    RenderObject_Mesh* mesh =
        AttachMesh(a, MeshResource("m.d3dmesh", {"lm.d3dtx"}, {"lm.d3dtx", "other.d3dtx"}));
    Run("ShaderOverrideLightMapTexture('a', 'lm.d3dtx', 'missing.d3dtx')");
    EXPECT_EQ(Shown(mesh, 1), "lm.d3dtx other.d3dtx");
    Run("ShaderOverrideLightMapTexture('a', 'lm.d3dtx', 'lm2.d3dtx')");
    EXPECT_EQ(Shown(mesh, 1), "lm2.d3dtx* other.d3dtx");
    EXPECT_EQ(Shown(mesh, 0), "lm.d3dtx") << "only the lightmap instance";
    EXPECT_FALSE(Runtime(a)->HasKey(kOverrides, true));
    EXPECT_FALSE(SceneSet(a)->HasKey(kOverrides, true));
}

TEST_F(LightsShadersScriptsTest, TextureInstancesAreFoundByTheTextureTheyShowOrByTheirBaseName) {
    for (const char* t : {"wall.d3dtx", "floor.d3dtx", "paint.d3dtx", "hidden.d3dtx"})
        Texture(t);
    Agent* a = Make("a", mPropClass);
    RenderObject_Mesh* mesh =
        AttachMesh(a, MeshResource("m.d3dmesh", {"wall.d3dtx", "floor.d3dtx"}, {}));
    RenderTextureInstance& wall = mesh->mTextureInstances[0][0];

    Run("ShaderSetMoveU('a', 'paint.d3dtx', 0.5)");
    Run("ShaderSwapTexture('a', 'wall.d3dtx', 'missing.d3dtx')");
    Run("ShaderSwapTexture('a', 'wall.d3dtx', AgentGetScene('a'))"); // another resource's record
    EXPECT_EQ(Shown(mesh, 0), "wall.d3dtx floor.d3dtx")
        << "not shown, or a swap to a texture that does not load";
    Run("ShaderSwapTexture('a', 'wall.d3dtx', 'paint.d3dtx')");
    EXPECT_EQ(Shown(mesh, 0), "paint.d3dtx* floor.d3dtx");
    Run("ShaderSetMoveU('a', 'wall.d3dtx', 0.5)");
    EXPECT_EQ(wall.mMoveU, 0.0f) << "an overridden texture is no longer shown";
    Run("ShaderSetMoveU('a', 'paint.d3dtx', 0.5) ShaderSetMoveV('a', 'paint.d3dtx', 0.25) "
        "ShaderSetScaleU('a', 'paint.d3dtx', 2) ShaderSetScaleV('a', 'paint.d3dtx', 3) "
        "ShaderSetRotate('a', 'paint.d3dtx', 45)");
    EXPECT_EQ(wall.mMoveU, 0.5f);
    EXPECT_EQ(wall.mMoveV, 0.25f);
    EXPECT_EQ(wall.mScaleU, 2.0f);
    EXPECT_EQ(wall.mScaleV, 3.0f);
    EXPECT_EQ(wall.mRotate, 45.0f);

    Run("ShaderSwapTexture('a', 'wall.d3dtx', 'hidden.d3dtx')");
    EXPECT_EQ(Shown(mesh, 0), "paint.d3dtx* floor.d3dtx") << "a swap finds only the texture shown";
    Run("ShaderOverrideTexture('a', 'wall.d3dtx', 'hidden.d3dtx')");
    EXPECT_EQ(Shown(mesh, 0), "hidden.d3dtx* floor.d3dtx") << "an override finds the base name";

    Run("ShaderHideTexture('a', 'floor.d3dtx', false)");
    EXPECT_FALSE(mesh->mTextureInstances[0][1].mbHidden);
    EXPECT_TRUE(mesh->mTextureInstances[0][1].mbOverridden)
        << "hiding sets the overridden flag, also when showing";

    Run("ShaderOverrideAllTextures('a', 'paint.d3dtx')");
    EXPECT_EQ(Shown(mesh, 0), "paint.d3dtx* paint.d3dtx*");
    Run("ShaderRestoreAllTextures('a')");
    EXPECT_EQ(Shown(mesh, 0), "wall.d3dtx floor.d3dtx");

    // A table restores in iteration order, cut at the resource's texture count; flags stay.
    Run("ShaderOverrideAllTextures('a', 'paint.d3dtx')");
    Run("ShaderRestoreAllTexturesFromTable('a', {'hidden.d3dtx'})");
    EXPECT_EQ(Shown(mesh, 0), "hidden.d3dtx* paint.d3dtx*");
    Run("ShaderRestoreAllTexturesFromTable('a', {'wall.d3dtx', 'floor.d3dtx', 'paint.d3dtx'})");
    EXPECT_EQ(Shown(mesh, 0), "wall.d3dtx* floor.d3dtx*");
    Run("ShaderRestoreAllTexturesFromTable('a', {AgentGetScene('a')})");
    EXPECT_TRUE(wall.mhTexture.IsEmpty()) << "another resource's record shows as no texture";
}

TEST_F(LightsShadersScriptsTest, RenderScaleAndTheRenderersStandIn) {
    Texture("wall.d3dtx");
    Agent* a = Make("a", mPropClass);
    RenderObject_Mesh* mesh = AttachMesh(a, MeshResource("m.d3dmesh", {"wall.d3dtx"}, {}));
    RenderTextureInstance& wall = mesh->mTextureInstances[0][0];
    std::vector<std::string> calls;
    SetSceneRenderRecorder(&calls);
    Run("ShaderSetRenderScale('a', 'wall.d3dtx', {x = 1, y = 1.00005, z = 1})");
    EXPECT_EQ(wall.mShaderScale, Vector3(1, 1, 1)) << "within a squared distance of 1e-8";
    Run("ShaderSetRenderScale('a', 'wall.d3dtx', {x = 2, y = 1, z = 1})");
    EXPECT_EQ(wall.mShaderScale, Vector3(2, 1, 1));
    Run("ShaderSetMoveU('a', 'wall.d3dtx', 0)");
    SetSceneRenderRecorder(nullptr);
    EXPECT_EQ(calls, std::vector<std::string>{"MeshTextureChanged 4"})
        << "only a stored change tells the renderer";
}

TEST_F(LightsShadersScriptsTest, AlphaBuffers) {
    Agent* bare = Make("bare", mPropClass);
    Agent* a = Make("a", mPropClass);
    RenderObject_Mesh* mesh = AttachMesh(a, MeshResource("m.d3dmesh", {}, {}));
    mesh->mAlphaMultiply = 0.25f;
    EXPECT_EQ(Eval("ShaderGetAverageAlphaBuffer('bare')"), "0.89999997615814");
    EXPECT_EQ(Eval("ShaderGetAverageAlphaBuffer('nobody')"), "0.89999997615814");
    EXPECT_EQ(Eval("ShaderGetAverageAlphaBuffer('a')"), "0.25");
    RenderObjectMeshSeam seam;
    seam.getAverageAlpha = [](RenderObject_Mesh&) { return 0.5f; };
    SetRenderObjectMeshSeam(&seam);
    EXPECT_EQ(Eval("ShaderGetAverageAlphaBuffer('a')"), "0.5");

    Run("ShaderSetAlphaBuffer('bare', 0.5) ShaderSetAlphaBuffer('a', 0.5)");
    EXPECT_FALSE(Props(bare)->HasKey(Symbol("Render Constant Alpha"), true));
    float alpha = 0;
    EXPECT_TRUE(Runtime(a)->GetKeyValue(Symbol("Render Constant Alpha"), alpha, false));
    EXPECT_EQ(alpha, 0.5f);
    const int keys = Runtime(a)->GetNumKeys(false);
    Run("ShaderAdjustAlphaBuffer('a', {x = 1, y = 2, z = 3}, 0.5, 0.5)");
    EXPECT_EQ(Runtime(a)->GetNumKeys(false), keys);
}

TEST_F(LightsShadersScriptsTest, ToonOutlineColoursRoundTrip) {
    Texture("wall.d3dtx");
    Texture("floor.d3dtx");
    Agent* a = Make("a", mPropClass);
    Make("bare", mPropClass);
    Handle<D3DMesh> resource =
        MeshResource("m.d3dmesh", {"wall.d3dtx", "floor.d3dtx"}, {}, {0, -1, 1, 0});
    AttachMesh(a, resource);
    auto colours = [&] {
        std::string out;
        for (const D3DMesh::TriangleSet& s : resource->mTriangleSets)
            out += (out.empty() ? "" : " ") +
                   std::to_string(int(s.mToonOutlineColor.r * 10 + 0.5f)) +
                   std::to_string(int(s.mToonOutlineColor.g * 10 + 0.5f));
        return out;
    };
    EXPECT_EQ(colours(), "10 20 30 40");
    Run("ShaderSetToonOutlineColor('a', 'wall.d3dtx', {r = 0, g = 0.9, b = 0, a = 1})");
    EXPECT_EQ(colours(), "09 20 30 09") << "sets without a texture or with another keep theirs";

    Run("saved = ShaderOverrideAllToonOutlineColors('a', {r = 0.5, g = 0.5})");
    EXPECT_EQ(colours(), "55 55 55 55");
    EXPECT_EQ(Eval("#saved .. ' ' .. saved[2].r .. ' ' .. saved[4].g"),
              "4 0.20000000298023 0.89999997615814");
    Run("ShaderRestoreAllToonOutlineColorsFromTable('a', saved)");
    EXPECT_EQ(colours(), "09 20 30 09");
    EXPECT_EQ(Eval("next(ShaderOverrideAllToonOutlineColors('bare', {r = 1}))"), "nil")
        << "no mesh: an empty table";
}

TEST_F(LightsShadersScriptsTest, NoFunctionRaisesAnErrorOnAnyArgument) {
    Texture("wall.d3dtx");
    AttachMesh(Make("a", mPropClass),
               MeshResource("m.d3dmesh", {"wall.d3dtx"}, {"wall.d3dtx"}, {0}));
    Run(R"(
        failures = ''
        local f = function() end
        local argLists = {{n = 0}, {n = 1}, {n = 1, {}}, {n = 3, true, {}, {}}, {n = 4, 'a', f, 1, 2},
            {n = 4, 'a', 'wall.d3dtx', {}, f}, {n = 3, 'a', {x = 'q'}, coroutine.create(f)},
            {n = 5, 'a', 'wall.d3dtx'}, {n = 4, 'a', 'wall.d3dtx', {f, {}, 3}, 'x'}, {n = 2, 'room.scene', 'a'}}
        local count = 0
        for name, fn in pairs(_G) do
            if type(name) == 'string' and type(fn) == 'function' and (name:find('^Shader') or name:find('^Light')) then
                count = count + 1
                for i, args in ipairs(argLists) do
                    local ok, e = pcall(fn, unpack(args, 1, args.n))
                    if not ok then failures = failures .. name .. '#' .. i .. ': ' .. tostring(e) .. '; ' end
                end
            end
        end
        failures = failures .. count
    )");
    EXPECT_EQ(Eval("failures"), "24");
}

} // namespace
