// The texture and light-group instances of a mesh render object: sharing textures over
// meshes and kinds, resolving a texture and following its clearing, the per-texture keys
// (render-to-texture ones included), light-group bounds, flags and membership, and the
// light-group step of taking over the agent's transform.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "renderdevice/BlendMode.h"
#include "renderdevice/K3Texture.h"
#include "render/MeshRenderObject.h"
#include "render/RenderTexture.h"
#include "render/support/MeshRenderWorld.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"

namespace {

using meshrendertest::MeshRenderWorld;

class MeshTextureInstancesTest : public MeshRenderWorld {
protected:
    // A mesh whose kind-0 textures are diffuse and one triangle set per entry of sets (its
    // diffuse texture index).
    Handle<D3DMesh> TexturedMesh(const char* name, const std::vector<D3DMeshTexture>& diffuse,
                                 const std::vector<int32_t>& sets, int32_t verts = 3) {
        return Mesh(name, verts, 0.0f, [&](D3DMesh& m) {
            for (const D3DMeshTexture& t : diffuse) m.mTextures[D3DMesh::eMeshTexDiffuse].PushBack(t);
            for (int32_t index : sets) m.mTriangleSets.PushBack(D3DMesh::TriangleSet())->mTxIndex[0] = index;
        });
    }
    static bool IsMember(LightGroup* group, RenderObject_Mesh* object) {
        return group && group->mMeshes.count(Ptr<RenderObject_Mesh>(object)) == 1;
    }
    template <class T> static void SetTextureKey(Agent* agent, const char* prefix, const char* key, const T& value) {
        Props(agent)->SetKeyValue(MakePropertyKey(Symbol(prefix), key), value, true);
        PropertySet::ProcessPendingChanges();
    }
};

TEST_F(MeshTextureInstancesTest, MeshesShareOneInstancePerTextureAndKindAndTheirLightGroup) {
    const Handle<K3Texture> wood = Texture("wood.d3dtx");
    // a: wood as diffuse and as detail map; its sets: wood, none, an index past the list.
    const Handle<D3DMesh> a = Mesh("a.d3dmesh", 3, 0.0f, [&](D3DMesh& m) {
        m.mTextures[D3DMesh::eMeshTexDiffuse].PushBack(Tex(wood, "wood a", 0.0f, 0x1));
        m.mTextures[D3DMesh::eMeshTexDetailMap].PushBack(Tex(wood, "wood detail", 0.0f));
        for (int32_t index : {0, -1, 7}) m.mTriangleSets.PushBack(D3DMesh::TriangleSet())->mTxIndex[0] = index;
    });
    const Handle<D3DMesh> b = TexturedMesh("b.d3dmesh", {Tex(wood, "wood b", 5.0f, 0x4)}, {0});
    DCArray<Handle<D3DMesh>> list;
    list.PushBack(b);
    Agent* hero = MeshAgent("hero", a, list);
    RenderObject_Mesh* object = Built(hero);
    ASSERT_TRUE(object);

    ASSERT_EQ(object->GetTextureInstanceCount(D3DMesh::eMeshTexDiffuse), 1);
    EXPECT_EQ(object->GetTextureInstanceCount(D3DMesh::eMeshTexDetailMap), 1) << "one instance per kind";
    EXPECT_EQ(object->mBaseMeshInstance.mTextureIndices[0].GetSize(), 1);
    EXPECT_EQ(object->mBaseMeshInstance.mTextureIndices[0][0], 0);
    EXPECT_EQ(object->mMeshInstanceList[0].mTextureIndices[0].GetSize(), 1);
    EXPECT_EQ(object->mMeshInstanceList[0].mTextureIndices[0][0], 0);
    const RenderTextureInstance& t = object->mTextureInstances[0][0];
    EXPECT_EQ(t.mNameSymbol, Symbol("wood a")) << "the first mesh's key prefix is kept";
    EXPECT_EQ(t.mTextureName, Symbol("wood.d3dtx"));
    EXPECT_EQ(t.mpOwner, object);
    EXPECT_EQ(t.mBoundingBox.mMin, Vector3(-1, -1, -1));
    EXPECT_EQ(t.mBoundingBox.mMax, Vector3(6, 1, 1));
    EXPECT_NEAR(t.mBoundingSphere.mRadius, 3.5f, 1e-5f) << "the sphere encloses both";
    EXPECT_TRUE(t.mbHasLightmap && t.mbHasSpecular) << "flags of both meshes";

    // An empty "Render Lighting Groups": one instance, "default", the object a member.
    ASSERT_EQ(object->mLightGroupInstances.GetSize(), 1);
    LightGroup* group = mRoom->GetLightGroup(Symbol("default"), false);
    EXPECT_EQ(object->mLightGroupInstances[0].mGroupName, Symbol("default"));
    EXPECT_EQ(object->mLightGroupInstances[0].GetGroup(), group);
    EXPECT_TRUE(IsMember(group, object));
    EXPECT_EQ(t.mLightGroupInstanceIndex, 0);
    std::vector<int32_t> lit;
    for (const RenderTriangleSetInstance& set : object->mBaseMeshInstance.mTriangleSets)
        lit.push_back(set.mLightGroupInstanceIndex);
    EXPECT_EQ(lit, (std::vector<int32_t>{0, -1, -1})) << "no diffuse texture, and one the set-up check refused";
    EXPECT_EQ(object->mMeshInstanceList[0].mTriangleSets[0].mLightGroupInstanceIndex, 0);
    EXPECT_EQ(object->GetDirtyFlags() & 0x22u, 0x22u);

    // Destruction leaves the group.
    hero->mpNode->RemoveObjData<RenderObject_Mesh>(Symbol());
    EXPECT_TRUE(group->mMeshes.empty());
}

TEST_F(MeshTextureInstancesTest, ResolvingListensToTheTextureUntilEitherSideGoes) {
    const Handle<K3Texture> wood = Texture("wood.d3dtx", false);
    const Handle<K3Texture> stone = Texture("stone.d3dtx");
    Agent* hero = MeshAgent("hero", TexturedMesh("a.d3dmesh", {Tex(wood, "wood", 0.0f)}, {0, 0}));
    RenderObject_Mesh* object = Built(hero);
    ASSERT_TRUE(object);
    RenderTextureInstance& t = object->mTextureInstances[0][0];
    K3Texture* texture = wood.GetObject();
    ASSERT_TRUE(texture);

    EXPECT_EQ(MeshRenderObject::GetTexture(t), texture);
    EXPECT_EQ(MeshRenderObject::GetTexture(t), texture);
    EXPECT_EQ(texture->GetClearCallbacks().Count(), 1) << "registered once, then cached";

    // The texture clears: the cache goes, 0x02 reaches the triangle sets.
    object->ClearAllDirtyFlags();
    for (RenderTriangleSetInstance& set : object->mBaseMeshInstance.mTriangleSets) set.mDirty = 0;
    texture->Clear();
    EXPECT_EQ(t.mpTexture, nullptr);
    EXPECT_EQ(object->GetDirtyFlags(), 0x02u);
    for (const RenderTriangleSetInstance& set : object->mBaseMeshInstance.mTriangleSets) EXPECT_EQ(set.mDirty, 0x02u);

    // A rebuild releases the old instances: their keys and texture callbacks go.
    EXPECT_EQ(MeshRenderObject::GetTexture(object->mTextureInstances[0][0]), texture);
    MeshRenderObject::ReleaseTextureInstances(*object);
    EXPECT_EQ(texture->GetClearCallbacks().Count(), 0);
    EXPECT_FALSE(Props(hero)->HasKeyCallback(MakePropertyKey(Symbol("wood"), "Alpha")));
    MeshRenderObject::BuildTextureInstances(*object);
    EXPECT_TRUE(Props(hero)->HasKeyCallback(MakePropertyKey(Symbol("wood"), "Alpha")));
    RenderTextureInstance& u = object->mTextureInstances[0][0];

    // The same record marks nothing; another drops the resolved texture and marks 0x0e.
    ASSERT_EQ(MeshRenderObject::GetTexture(u), texture);
    object->ClearAllDirtyFlags();
    MeshRenderObject::SetTextureHandle(u, Handle<K3Texture>(ResourceAddress("wood.d3dtx")));
    EXPECT_EQ(object->GetDirtyFlags(), 0u);
    MeshRenderObject::SetTextureHandle(u, stone);
    EXPECT_EQ(object->GetDirtyFlags(), 0x0eu);
    EXPECT_EQ(u.mpTexture, nullptr);
    EXPECT_EQ(texture->GetClearCallbacks().Count(), 0);

    // A movie binding marks 0x12 on a change only.
    int movie = 0;
    MoviePlayer* player = reinterpret_cast<MoviePlayer*>(&movie);
    object->ClearAllDirtyFlags();
    MeshRenderObject::SetMovieTexture(u, player);
    EXPECT_EQ(object->GetDirtyFlags(), 0x12u);
    object->ClearAllDirtyFlags();
    MeshRenderObject::SetMovieTexture(u, player);
    EXPECT_EQ(object->GetDirtyFlags(), 0u);
    MeshRenderObject::SetMovieTexture(u, nullptr);
    EXPECT_EQ(object->GetDirtyFlags(), 0x12u);

    // The texture dies first: the instance hears it and asks again next time (the record
    // cannot load it back).
    MeshRenderObject::SetTextureHandle(u, wood);
    ASSERT_EQ(MeshRenderObject::GetTexture(u), texture);
    ASSERT_TRUE(wood.GetHandleObjectInfo()->Unload());
    EXPECT_EQ(u.mpTexture, nullptr);
    EXPECT_EQ(MeshRenderObject::GetTexture(u), nullptr);
    EXPECT_EQ(MeshRenderObject::GetTexture(u), nullptr);

    // The object dies first: the texture no longer lists it.
    MeshRenderObject::SetTextureHandle(u, stone);
    ASSERT_TRUE(MeshRenderObject::GetTexture(u));
    hero->mpNode->RemoveObjData<RenderObject_Mesh>(Symbol());
    EXPECT_EQ(stone.GetObject()->GetClearCallbacks().Count(), 0);
    stone.GetObject()->Clear();
}

TEST_F(MeshTextureInstancesTest, PerTextureKeysDependOnTheKind) {
    const std::vector<const char*> transform = {"Alpha", "Move U", "Move V", "Scale U", "Scale V",
                                                "Scale Origin U", "Scale Origin V", "Shear U", "Shear V",
                                                "Shear Origin U", "Shear Origin V", "Rotate Origin U",
                                                "Rotate Origin V", "Rotate"};
    const std::vector<const char*> diffuseOnly = {"Alpha Mode", "Alpha Ref", "Glow Intensity", "Light Intensity",
                                                  "Light Intensity Diffuse", "Light Intensity Specular",
                                                  "Light Color Diffuse", "Visible", "Render Scene", "Render Camera",
                                                  "Render Size", "Render Clear Color"};
    std::vector<const char*> all = {"Texture", "Bump Scale"};
    all.insert(all.end(), transform.begin(), transform.end());
    all.insert(all.end(), diffuseOnly.begin(), diffuseOnly.end());
    auto expected = [&](int32_t kind) {
        std::set<std::string> keys;
        if (kind == 1) return keys;
        keys.insert("Texture");
        if (kind == 0 || kind == 4) keys.insert(transform.begin(), transform.end());
        if (kind == 2 || kind == 5) keys.insert("Bump Scale");
        if (kind == 0) keys.insert(diffuseOnly.begin(), diffuseOnly.end());
        return keys;
    };
    for (int32_t kind = 0; kind < D3DMesh::kTextureKindCount; ++kind) {
        PropertySet set;
        RenderTextureInstance t;
        t.mNameSymbol = Symbol("tex");
        MeshRenderObject::RegisterTextureCallbacks(t, kind, set);
        std::set<std::string> bound;
        for (const char* key : all)
            if (set.HasKeyCallback(MakePropertyKey(t.mNameSymbol, key))) bound.insert(key);
        EXPECT_EQ(bound, expected(kind)) << "kind " << kind;
        set.RemoveAllCallbacks(&t);
    }
}

// One row: a per-texture key written, what the diffuse instance then holds, the bits marked.
struct MeshTexKeyRow {
    const char* what;
    std::function<void(Agent*)> write;
    std::function<bool(const RenderTextureInstance&)> holds;
    uint32_t dirty;
};

TEST_F(MeshTextureInstancesTest, DiffuseKeysStoreAndMarkAsTheirTableSays) {
    const Handle<K3Texture> wood = Texture("wood.d3dtx");
    const Handle<K3Texture> stone = Texture("stone.d3dtx");
    using T = MeshTextureInstancesTest;
    const std::vector<MeshTexKeyRow> rows = {
        {"alpha", [](Agent* a) { T::SetTextureKey(a, "wood", "Alpha", 0.5f); },
         [](const RenderTextureInstance& t) { return t.mAlpha == 0.5f; }, 0x01},
        {"move u", [](Agent* a) { T::SetTextureKey(a, "wood", "Move U", 0.25f); },
         [](const RenderTextureInstance& t) { return t.mMoveU == 0.25f; }, 0x02},
        {"move u again", [](Agent* a) { T::SetTextureKey(a, "wood", "Move U", 0.25f); },
         [](const RenderTextureInstance& t) { return t.mMoveU == 0.25f; }, 0},
        {"shear origin v", [](Agent* a) { T::SetTextureKey(a, "wood", "Shear Origin V", 2.0f); },
         [](const RenderTextureInstance& t) { return t.mShearOriginV == 2.0f; }, 0x02},
        {"alpha mode", [](Agent* a) { T::SetTextureKey(a, "wood", "Alpha Mode", EnumBlendMode(eBlendMode_Alpha)); },
         [](const RenderTextureInstance& t) { return t.mAlphaMode == eBlendMode_Alpha; }, 0x28},
        {"alpha ref", [](Agent* a) { T::SetTextureKey(a, "wood", "Alpha Ref", 0.5f); },
         [](const RenderTextureInstance& t) { return t.mAlphaRef == 0.5f; }, 0x09},
        {"glow", [](Agent* a) { T::SetTextureKey(a, "wood", "Glow Intensity", 2.0f); },
         [](const RenderTextureInstance& t) { return t.mGlowIntensity == 2.0f; }, 0x01},
        {"light intensity specular", [](Agent* a) { T::SetTextureKey(a, "wood", "Light Intensity Specular", 0.0f); },
         [](const RenderTextureInstance& t) { return t.mLightIntensitySpecular == 0.0f; }, 0x04},
        {"light colour with alpha 0.3",
         [](Agent* a) { T::SetTextureKey(a, "wood", "Light Color Diffuse", Color(0.5f, 0.5f, 0.5f, 0.3f)); },
         [](const RenderTextureInstance& t) { return t.mLightColorDiffuse == Color(0.5f, 0.5f, 0.5f, 1.0f); }, 0x04},
        {"hidden", [](Agent* a) { T::SetTextureKey(a, "wood", "Visible", false); },
         [](const RenderTextureInstance& t) { return t.mbHidden; }, 0},
        {"a texture that does not load", [](Agent* a) {
             T::SetTextureKey(a, "wood", "Texture", Handle<K3Texture>(ResourceAddress("missing.d3dtx")));
         },
         [](const RenderTextureInstance& t) { return t.mhTexture.GetObjectName() == Symbol("wood.d3dtx"); }, 0},
        {"a texture that loads", [&stone](Agent* a) { T::SetTextureKey(a, "wood", "Texture", stone); },
         [](const RenderTextureInstance& t) { return t.mhTexture.GetObjectName() == Symbol("stone.d3dtx"); }, 0x0e},
        {"bump scale of a kind-2 texture", [](Agent* a) { T::SetTextureKey(a, "bump", "Bump Scale", 3.0f); },
         [](const RenderTextureInstance&) { return true; }, 0x01},
    };
    const Handle<D3DMesh> mesh = Mesh("a.d3dmesh", 3, 0.0f, [&](D3DMesh& m) {
        m.mTextures[D3DMesh::eMeshTexDiffuse].PushBack(Tex(wood, "wood", 0.0f));
        m.mTextures[D3DMesh::eMeshTexNormalMap].PushBack(Tex(stone, "bump", 0.0f));
    });
    Agent* hero = MeshAgent("hero", mesh);
    RenderObject_Mesh* object = Built(hero);
    ASSERT_TRUE(object);
    const RenderTextureInstance& t = object->mTextureInstances[0][0];
    for (const MeshTexKeyRow& row : rows) {
        object->ClearAllDirtyFlags();
        row.write(hero);
        EXPECT_TRUE(row.holds(t)) << row.what;
        EXPECT_EQ(object->GetDirtyFlags(), row.dirty) << row.what;
    }
    EXPECT_EQ(object->mTextureInstances[D3DMesh::eMeshTexNormalMap][0].mBumpScale, 3.0f);
}

TEST_F(MeshTextureInstancesTest, RenderToTextureKeysMakeTheObjectOnlyForValuesOffTheirDefaults) {
    const Handle<K3Texture> wood = Texture("wood.d3dtx");
    Agent* hero = MeshAgent("hero", TexturedMesh("a.d3dmesh", {Tex(wood, "wood", 0.0f)}, {0}));
    RenderObject_Mesh* object = Built(hero);
    ASSERT_TRUE(object);
    const RenderTextureInstance& t = object->mTextureInstances[0][0];

    SetTextureKey(hero, "wood", "Render Size", int32_t(512));
    SetTextureKey(hero, "wood", "Render Clear Color", Color(0, 0, 0, 1));
    SetTextureKey(hero, "wood", "Render Scene", Symbol());
    SetTextureKey(hero, "wood", "Render Camera", Symbol());
    EXPECT_EQ(t.mpRenderTexture, nullptr) << "values at their defaults make nothing";

    SetTextureKey(hero, "wood", "Render Size", int32_t(256));
    ASSERT_NE(t.mpRenderTexture, nullptr);
    RenderTexture* target = t.mpRenderTexture;
    EXPECT_EQ(target->GetSize(), 256);
    SetTextureKey(hero, "wood", "Render Clear Color", Color(1, 0, 0, 1));
    SetTextureKey(hero, "wood", "Render Scene", Symbol("nowhere.scene"));
    SetTextureKey(hero, "wood", "Render Camera", Symbol("nobody"));
    SetTextureKey(hero, "wood", "Render Size", int32_t(512));
    EXPECT_EQ(t.mpRenderTexture, target) << "made once, then it follows every value";
    EXPECT_EQ(target->GetClearColor(), Color(1, 0, 0, 1));
    EXPECT_EQ(target->GetSceneName(), Symbol("nowhere.scene"));
    EXPECT_EQ(target->GetCameraName(), Symbol("nobody"));
    EXPECT_EQ(target->GetSize(), 512);
    // A scene and camera the game lacks: no target is taken, nothing is collected.
    target->Prepare(mRoom);
    EXPECT_EQ(target->GetTarget(), nullptr);
    target->CollectInstances(mRoom);
    EXPECT_EQ(target->GetLists().CountInstances(RenderInstanceLists::kAllPasses), 0u);
    // Released with the instances (ASan would see a leak or a second delete).
    MeshRenderObject::BuildTextureInstances(*object);
    EXPECT_EQ(object->mTextureInstances[0][0].mpRenderTexture, nullptr);
}

TEST_F(MeshTextureInstancesTest, LightGroupBoundsMembershipAndAMissingGroup) {
    const Handle<K3Texture> wood = Texture("wood.d3dtx");
    const Handle<K3Texture> stone = Texture("stone.d3dtx");
    const Handle<D3DMesh> mesh =
        TexturedMesh("a.d3dmesh", {Tex(wood, "wood", 50.0f, 0x2), Tex(stone, "stone", 0.0f)}, {0, 1});
    ASSERT_EQ(mRoom->GetLightGroup(Symbol("stage"), false), nullptr);
    Agent* hero = MeshAgent("hero", mesh);
    SetKey(hero, "Render Lighting Groups", Map<Symbol, Symbol>{{Symbol("wood.d3dtx"), Symbol("stage")}});
    RenderObject_Mesh* object = Built(hero);
    ASSERT_TRUE(object);

    ASSERT_EQ(object->mLightGroupInstances.GetSize(), 2);
    LightGroup* stage = mRoom->GetLightGroup(Symbol("stage"), false);
    LightGroup* fallback = mRoom->GetLightGroup(Symbol("default"), false);
    ASSERT_TRUE(stage) << "the build makes a group the scene lacks";
    EXPECT_EQ(object->mLightGroupInstances[0].GetGroup(), stage);
    EXPECT_EQ(object->mLightGroupInstances[1].GetGroup(), fallback);
    EXPECT_EQ(object->mTextureInstances[0][0].mLightGroupName, Symbol("stage"));
    EXPECT_EQ(object->mBaseMeshInstance.mTriangleSets[1].mLightGroupInstanceIndex, 1);

    // Far-off textures: the box still reaches the origin after a reset.
    LightGroupInstance& g = object->mLightGroupInstances[0];
    g.mbNeedsUpdate = false;
    object->SetDirtyFlags(0x20);
    MeshRenderObject::ResetLightGroupBounds(*object);
    EXPECT_EQ(g.mBoundsMin, Vector3(0, -1, -1));
    EXPECT_EQ(g.mBoundsMax, Vector3(51, 1, 1));
    EXPECT_TRUE(g.mbNeedsUpdate);
    EXPECT_TRUE(g.mTextureFlags[1] && !g.mTextureFlags[0]);
    EXPECT_EQ(object->GetDirtyFlags() & 0x20u, 0u);

    // Clearing leaves each group, also one the instance had not resolved yet.
    object->mLightGroupInstances[1].SetGroup(nullptr);
    ASSERT_TRUE(IsMember(fallback, object));
    MeshRenderObject::ClearLightGroupInstances(*object);
    EXPECT_FALSE(IsMember(stage, object));
    EXPECT_FALSE(IsMember(fallback, object));
    EXPECT_EQ(object->mLightGroupInstances.GetSize(), 0);
}

TEST(MeshTexLightGroupAlpha, TheBlendModeOrTheSixthFlagGivesAlpha) {
    // Modes -1 .. 14: whether the mode alone gives alpha.
    const bool byMode[] = {false, false, true, true, true, true, false, false, false,
                           true,  true,  true, true, true, true, true};
    for (int32_t mode = -1; mode <= 14; ++mode) {
        for (const bool sixth : {false, true}) {
            RenderTextureInstance t;
            t.mAlphaMode = mode;
            t.mbFlag5 = sixth;
            LightGroupInstance g;
            MeshRenderObject::MergeTextureIntoLightGroup(g, t);
            EXPECT_EQ(g.mbHasAlpha, byMode[mode + 1] || sixth) << "mode " << mode << " sixth " << sixth;
        }
    }
}

TEST_F(MeshTextureInstancesTest, TakingOverTheTransformInvalidatesOnlyTheGroupsItConcerns) {
    const Handle<K3Texture> wood = Texture("wood.d3dtx");
    const Handle<K3Texture> stone = Texture("stone.d3dtx");
    Agent* hero = MeshAgent("hero", TexturedMesh("a.d3dmesh", {Tex(wood, "wood", 0), Tex(stone, "stone", 0)}, {0, 1}));
    SetKey(hero, "Render Lighting Groups", Map<Symbol, Symbol>{{Symbol("wood.d3dtx"), Symbol("lamps")}});
    RenderObject_Mesh* object = Built(hero);
    ASSERT_TRUE(object);
    ASSERT_EQ(object->mLightGroupInstances.GetSize(), 2);
    LightInstance bulb(nullptr);
    bulb.mLightType.mLightType = LightType::ePoint;
    mRoom->GetLightGroup(Symbol("lamps"), false)->AddLight(&bulb);

    auto take = [&](const Transform& to) {
        for (LightGroupInstance& g : object->mLightGroupInstances) g.mbNeedsUpdate = false;
        object->mbTransformDirty = true;
        MeshRenderObject::UpdateWorldTransform(*object, to);
        EXPECT_FALSE(object->mbTransformDirty);
        return std::vector<bool>{object->mLightGroupInstances[0].mbNeedsUpdate,
                                 object->mLightGroupInstances[1].mbNeedsUpdate};
    };
    const Transform here = object->mWorldTransform;
    EXPECT_EQ(take(here), (std::vector<bool>{false, false})) << "the same transform again";
    Transform moved = here;
    moved.mTrans = Vector3(1, 0, 0);
    EXPECT_EQ(take(moved), (std::vector<bool>{true, false})) << "a move: only the group with point lights";
    Transform turned = moved;
    turned.mRot = Quaternion(0, 0.7071068f, 0, 0.7071068f);
    EXPECT_EQ(take(turned), (std::vector<bool>{true, true})) << "a turn: every group";
    mRoom->GetLightGroup(Symbol("lamps"), false)->RemoveLight(&bulb);
}

} // namespace
