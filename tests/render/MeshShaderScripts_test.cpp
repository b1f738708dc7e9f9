// The shader script functions on a mesh render object the renderer built: what their
// changes mark on the object and its triangle sets, and the average alpha they read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderdevice/K3Texture.h"
#include "render/MeshRenderObject.h"
#include "render/support/MeshRenderWorld.h"
#include "scene/LuaLightsShaders.h"
#include "scene/support/SceneScriptWorldOf.h"
#include "script/ScriptFunctionList.h"

namespace {

using MeshShaderScriptsWorld = scenetest::SceneScriptWorldOf<meshrendertest::MeshRenderWorld>;

class MeshShaderScriptsTest : public MeshShaderScriptsWorld {
protected:
    void SetUp() override {
        MeshShaderScriptsWorld::SetUp();
        StartScripts();
        // This program's family table has no LightsShaders family: its list goes in here.
        static const bool added = (AddLightsShadersScriptFunctions(), true);
        (void)added;
        RegisterScriptFunctionList(ScriptManager::GetState(), *GetScriptFunctionList(kFamilyLightsShaders));
    }
    static void Quiet(RenderObject_Mesh& object) {
        object.ClearAllDirtyFlags();
        for (RenderTriangleSetInstance& set : object.mBaseMeshInstance.mTriangleSets) set.mDirty = 0;
    }
    static bool SetsMarked(const RenderObject_Mesh& object, uint32_t bits) {
        for (const RenderTriangleSetInstance& set : object.mBaseMeshInstance.mTriangleSets)
            if ((set.mDirty & bits) != bits) return false;
        return object.mBaseMeshInstance.mTriangleSets.GetSize() > 0;
    }
};

TEST_F(MeshShaderScriptsTest, SettersMarkTheObjectAndReachItsTriangleSets) {
    const Handle<K3Texture> wall = Texture("wall.d3dtx");
    const Handle<K3Texture> lightmap = Texture("lm_000.d3dtx");
    Texture("night_000.d3dtx");
    const Handle<D3DMesh> mesh = Mesh("a.d3dmesh", 3, 0.0f, [&](D3DMesh& m) {
        m.mTextures[D3DMesh::eMeshTexDiffuse].PushBack(Tex(wall, "wall", 0.0f));
        m.mTextures[D3DMesh::eMeshTexLightmap].PushBack(Tex(lightmap, "lm", 0.0f));
        for (int i = 0; i < 2; ++i) m.mTriangleSets.PushBack(D3DMesh::TriangleSet())->mTxIndex[0] = 0;
    });
    Agent* hero = MeshAgent("hero", mesh);
    RenderObject_Mesh* object = Built(hero);
    ASSERT_TRUE(object);

    Quiet(*object);
    Run("ShaderSetMoveU('hero', 'wall.d3dtx', 0.5)");
    EXPECT_EQ(object->mTextureInstances[0][0].mMoveU, 0.5f);
    EXPECT_EQ(object->GetDirtyFlags(), 0x02u);
    EXPECT_TRUE(SetsMarked(*object, 0x02));

    Quiet(*object);
    Run("ShaderSetRenderScale('hero', 'wall.d3dtx', {x = 1, y = 1.00005, z = 1})");
    EXPECT_EQ(object->GetDirtyFlags(), 0u) << "within a squared distance of 1e-8";
    Run("ShaderSetRenderScale('hero', 'wall.d3dtx', {x = 2, y = 1, z = 1})");
    EXPECT_EQ(object->GetDirtyFlags(), 0x09u);
    EXPECT_TRUE(SetsMarked(*object, 0x09));

    // The lightmap swap drops the texture resolved before and marks 0x0e.
    RenderTextureInstance& lm = object->mTextureInstances[D3DMesh::eMeshTexLightmap][0];
    ASSERT_EQ(MeshRenderObject::GetTexture(lm), lightmap.GetObject());
    Quiet(*object);
    Run("ShaderOverrideLightMapTextures('hero', 'lm', 'night')");
    EXPECT_EQ(lm.mhTexture.GetObjectName(), Symbol("night_000.d3dtx"));
    EXPECT_EQ(object->GetDirtyFlags(), 0x0eu);
    EXPECT_TRUE(SetsMarked(*object, 0x0e));
    EXPECT_EQ(lm.mpTexture, nullptr);
    EXPECT_EQ(lightmap.GetObject()->GetClearCallbacks().Count(), 0);
}

TEST_F(MeshShaderScriptsTest, TheAverageAlphaWeighsEachMeshByItsVertices) {
    auto coloured = [this](const char* name, int32_t verts, const std::vector<uint8_t>& alphas) {
        return Mesh(name, verts, 0.0f, [&](D3DMesh& m) {
            std::vector<uint8_t> bytes;
            for (int32_t v = 0; v < verts; ++v) bytes.insert(bytes.end(), {255, 255, 255, alphas[size_t(v) % alphas.size()]});
            meshdevicetest::MeshDeviceAddStream(m, D3DMesh::eColorStream, verts, 4,
                                                {{K3VertexBuffer::eSlotColor, 0, 4, K3VertexComponent::eVTypeU8N}},
                                                bytes);
        });
    };
    DCArray<Handle<D3DMesh>> list;
    list.PushBack(coloured("half.d3dmesh", 30, {255, 0}));
    MeshAgent("pair", coloured("solid.d3dmesh", 10, {255}), list);
    EXPECT_EQ(Eval("ShaderGetAverageAlphaBuffer('pair')"), "0.625");
}

} // namespace
