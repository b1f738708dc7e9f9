// The Meshes family on mesh resources in the object cache: vertex counts, triangle-set alpha
// modes and the diffuse texture, and what arguments that name no mesh give. Textures are
// render's, so these tests live with render: a texture that "loads" is a cache record
// holding a K3Texture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "renderdevice/K3Texture.h"
#include "renderdevice/D3DMesh.h"
#include "scene/LuaMeshes.h"
#include "renderdevice/SystemMemoryMeshDevice.h"
#include "scene/support/HostileArguments.h"
#include "scene/support/SceneScriptWorld.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"

namespace {

std::string MeshScriptsJoined(const std::vector<std::string>& values) {
    std::string out;
    for (const std::string& v : values) out += (out.empty() ? "" : ",") + v;
    return out;
}

using MeshScriptsWorld = scenetest::SceneScriptWorld;

class MeshScriptsTest : public MeshScriptsWorld {
protected:
    void SetUp() override {
        MeshScriptsWorld::SetUp();
        StartScripts();
        // This program's family table has no Meshes family: its list goes in here.
        static const bool added = (AddMeshScriptFunctions(), true);
        (void)added;
        RegisterScriptFunctionList(ScriptManager::GetState(), *GetScriptFunctionList(kFamilyMeshes));

        mWall = Texture("wall.d3dtx");
        mFloor = Texture("floor.d3dtx");
        // hero: 300 vertices, three sets (alpha modes 1, 5, 6), its first set showing floor.
        mHero = Mesh("hero.d3dmesh", 300, {{1, 1}, {-1, 5}, {0, 6}}, {"wall.d3dtx", "floor.d3dtx"});
        Mesh("bare.d3dmesh", 0, {}, {});
        Mesh("later.d3dmesh", 10, {{-1, 0}, {0, 0}}, {"wall.d3dtx"});   // only a later set has one
        Mesh("lost.d3dmesh", 10, {{0, 0}}, {"missing.d3dtx"});           // a texture that cannot load
        Mesh("past.d3dmesh", 10, {{3, 0}}, {"wall.d3dtx"});              // an index past the list
        mGame->Put("broken.d3dmesh", {1, 2, 3});
        lua_State* L = ScriptManager::GetState();
        ScriptPushHandle(L, mFloor);
        lua_setglobal(L, "floor");
        ScriptPushHandle(L, mHero);
        lua_setglobal(L, "hero");
        ClearReports();
    }
    void TearDown() override {
        mHero.Clear();
        mWall.Clear();
        mFloor.Clear();
        MeshScriptsWorld::TearDown();
    }

    Handle<K3Texture> Texture(const char* name) {
        MetaClassDescription* desc = GetMetaClassDescription<K3Texture>();
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(name), desc->NewObject(), desc);
        record->SetKeepLoaded(true);
        return Handle<K3Texture>(record.get());
    }
    // A loaded mesh of verts vertices (a position stream; none for 0) with one triangle set
    // per (diffuse texture index, alpha mode) and the named kind-0 textures.
    Handle<D3DMesh> Mesh(const char* name, int32_t verts, const std::vector<std::pair<int32_t, int32_t>>& sets,
                         const std::vector<const char*>& textures) {
        MetaClassDescription* desc = GetMetaClassDescription<D3DMesh>();
        auto* mesh = static_cast<D3DMesh*>(desc->NewObject());
        if (verts) {
            auto* positions = new SystemMemoryVertexBuffer;
            positions->mNumVerts = verts;
            positions->mVertSize = 12;
            positions->SetComponent(K3VertexBuffer::eSlotPosition, 0, 3, K3VertexComponent::eVTypeFloat);
            mesh->SetVertexStream(D3DMesh::ePosStream, positions);
        }
        for (const auto& [index, mode] : sets) {
            D3DMesh::TriangleSet* set = mesh->mTriangleSets.PushBack(D3DMesh::TriangleSet());
            set->mTxIndex[D3DMesh::eMeshTexDiffuse] = index;
            set->mAlphaMode = mode;
        }
        for (const char* t : textures)
            mesh->mTextures[D3DMesh::eMeshTexDiffuse].PushBack(D3DMesh::Texture())->mName =
                Handle<K3Texture>(ResourceAddress(t));
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(name), mesh, desc);
        record->SetKeepLoaded(true);
        return Handle<D3DMesh>(record.get());
    }
    std::string Modes() {
        std::string out;
        for (const D3DMesh::TriangleSet& set : mHero->mTriangleSets)
            out += (out.empty() ? "" : " ") + std::to_string(set.mAlphaMode);
        return out;
    }
    std::string LastReport() {
        ConsoleBase* c = GetEngineConsole();
        return c->GetLineCount() ? std::string(c->GetLine(c->GetLineCount() - 1).mText.c_str()) : "";
    }

    Handle<K3Texture> mWall, mFloor;
    Handle<D3DMesh> mHero;
};

TEST_F(MeshScriptsTest, FunctionsReadAndSetTheMeshResource) {
    struct Case {
        const char* mCall;
        const char* mResults;
        const char* mModesAfter; // hero's alpha modes after the call
    };
    const Case cases[] = {
        // The arguments stay, then the count.
        {"MeshGetVertCount('hero')", "hero,300", "1 5 6"},
        {"MeshGetVertCount('hero.d3dmesh')", "hero.d3dmesh,300", "1 5 6"},
        {"MeshGetVertCount(hero) == hero", "true", "1 5 6"},
        {"MeshGetVertCount('hero', 7)", "hero,7,300", "1 5 6"},
        {"MeshGetVertCount('absent')", "absent,0", "1 5 6"},
        {"MeshGetVertCount('broken')", "broken,0", "1 5 6"},
        {"MeshGetVertCount('bare')", "bare,0", "1 5 6"},
        // Set number index, truncated; nil outside the sets or without a mesh.
        {"MeshGetAlphaMode('hero', 0)", "1", "1 5 6"},
        {"MeshGetAlphaMode('hero', 1.7)", "5", "1 5 6"},
        {"MeshGetAlphaMode(hero, 2)", "6", "1 5 6"},
        {"MeshGetAlphaMode('hero', 3)", "nil", "1 5 6"},
        {"MeshGetAlphaMode('hero', -1)", "nil", "1 5 6"},
        {"MeshGetAlphaMode('hero')", "nil", "1 5 6"},
        {"MeshGetAlphaMode('bare', 0)", "nil", "1 5 6"},
        {"MeshGetAlphaMode('absent', 0)", "nil", "1 5 6"},
        // Every set takes the mode; with any argument count but two, 0.
        {"MeshSetAlphaMode('hero', 2.9)", "", "2 2 2"},
        {"MeshSetAlphaMode('hero')", "", "0 0 0"},
        {"MeshSetAlphaMode('hero', -3.9)", "", "-3 -3 -3"},
        {"MeshSetAlphaMode('hero', 4, 9)", "", "0 0 0"},
        // The lowest int is a mode like any other (no value stands for "no number").
        {"MeshSetAlphaMode('hero', -2147483648)", "", "-2147483648 -2147483648 -2147483648"},
        {"MeshSetAlphaMode(hero, '7')", "", "7 7 7"},
        {"MeshSetAlphaMode('absent', 3)", "", "7 7 7"},
        {"MeshSetAlphaMode('bare', 3)", "", "7 7 7"},
        // Changes nothing, returns nothing.
        {"MeshSetDiffuseTexture('hero', 'wall.d3dtx')", "", "7 7 7"},
        // The first set's texture only; nil for no set, no index, a texture past the list or
        // one that cannot load.
        {"MeshGetDiffuseTexture('hero') == floor", "true", "7 7 7"},
        {"MeshGetDiffuseTexture('later')", "nil", "7 7 7"},
        {"MeshGetDiffuseTexture('bare')", "nil", "7 7 7"},
        {"MeshGetDiffuseTexture('lost')", "nil", "7 7 7"},
        {"MeshGetDiffuseTexture('past')", "nil", "7 7 7"},
        {"MeshGetDiffuseTexture('absent')", "nil", "7 7 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mCall);
        EXPECT_EQ(MeshScriptsJoined(Exec(std::string("return ") + c.mCall)), c.mResults);
        EXPECT_EQ(Modes(), c.mModesAfter);
    }
    EXPECT_EQ(Reports("ScriptError"), 0);
    // The texture setter left the lists and indices alone.
    EXPECT_EQ(mHero->mTriangleSets[0].mTxIndex[D3DMesh::eMeshTexDiffuse], 1);
    ASSERT_EQ(mHero->mTextures[D3DMesh::eMeshTexDiffuse].GetSize(), 2);
    EXPECT_EQ(mHero->mTextures[D3DMesh::eMeshTexDiffuse][0].mName.GetObjectName(), Symbol("wall.d3dtx"));
}

TEST_F(MeshScriptsTest, ArgumentsThatNameNoMeshAreReportedNamingTheFunction) {
    struct Case {
        const char* mCall;
        const char* mResults;
        int mReports;
        const char* mNamed; // the function the last report names ("": not checked)
    };
    const Case cases[] = {
        {"MeshGetVertCount(5)", "5,0", 1, "MeshGetVertCount"},
        {"MeshGetVertCount(nil)", "nil,0", 1, "MeshGetVertCount"},
        {"MeshGetVertCount()", "0", 1, "MeshGetVertCount"},
        {"select(2, MeshGetVertCount({}))", "0", 1, "MeshGetVertCount"},
        {"MeshGetVertCount('wall.d3dtx')", "wall.d3dtx,0", 1, "MeshGetVertCount"},
        {"MeshGetVertCount('ghost.d3dtx')", "ghost.d3dtx,0", 1, "MeshGetVertCount"},
        {"MeshGetVertCount(floor) == floor", "true", 1, "MeshGetVertCount"},
        {"MeshGetAlphaMode(5, 0)", "nil", 1, "MeshGetAlphaMode"},
        {"MeshGetAlphaMode(nil, 0)", "nil", 1, "MeshGetAlphaMode"},
        {"MeshGetAlphaMode({}, 0)", "nil", 1, "MeshGetAlphaMode"},
        {"MeshGetAlphaMode('wall.d3dtx', 0)", "nil", 1, "MeshGetAlphaMode"},
        {"MeshGetAlphaMode(floor, 0)", "nil", 1, "MeshGetAlphaMode"},
        {"MeshGetAlphaMode('hero', 0/0)", "nil", 1, "MeshGetAlphaMode"},
        {"MeshGetAlphaMode('hero', 1e300)", "nil", 1, "MeshGetAlphaMode"},
        {"MeshGetAlphaMode('hero', {})", "nil", 0, ""},
        {"MeshSetAlphaMode(5, 2)", "", 1, "MeshSetAlphaMode"},
        {"MeshSetAlphaMode(nil, 2)", "", 1, "MeshSetAlphaMode"},
        {"MeshSetAlphaMode({}, 2)", "", 1, "MeshSetAlphaMode"},
        {"MeshSetAlphaMode('wall.d3dtx', 2)", "", 1, "MeshSetAlphaMode"},
        {"MeshSetAlphaMode(floor, 2)", "", 1, "MeshSetAlphaMode"},
        {"MeshSetAlphaMode('hero', 0/0)", "", 1, "MeshSetAlphaMode"},
        {"MeshSetAlphaMode('hero', -1/0)", "", 1, "MeshSetAlphaMode"},
        {"MeshSetDiffuseTexture(5, 'wall.d3dtx')", "", 1, "MeshSetDiffuseTexture"},
        {"MeshSetDiffuseTexture({}, floor)", "", 1, "MeshSetDiffuseTexture"},
        {"MeshSetDiffuseTexture('hero', {})", "", 1, ""},
        {"MeshGetDiffuseTexture(5)", "nil", 1, "MeshGetDiffuseTexture"},
        {"MeshGetDiffuseTexture(nil)", "nil", 1, "MeshGetDiffuseTexture"},
        {"MeshGetDiffuseTexture({})", "nil", 1, "MeshGetDiffuseTexture"},
        {"MeshGetDiffuseTexture('floor.d3dtx')", "nil", 1, "MeshGetDiffuseTexture"},
        {"MeshGetDiffuseTexture(floor)", "nil", 1, "MeshGetDiffuseTexture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mCall);
        ClearReports();
        EXPECT_EQ(MeshScriptsJoined(Exec(std::string("return ") + c.mCall)), c.mResults);
        EXPECT_EQ(Reports("ScriptError"), c.mReports);
        if (*c.mNamed) {
            EXPECT_NE(LastReport().find(c.mNamed), std::string::npos) << LastReport();
        }
        EXPECT_EQ(Modes(), "1 5 6");
    }
    // Another resource's name made no record of it, and the texture stays a texture.
    EXPECT_EQ(mCache->FindHandleObjectInfo(ResourceAddress("ghost.d3dtx")).get(), mCache->GetEmptyRecord());
    EXPECT_EQ(mFloor.GetHandleObjectInfo()->GetObjectDescription(), GetMetaClassDescription<K3Texture>());
}

// Hostile values in every position raise no Lua error and harm no mesh.
TEST_F(MeshScriptsTest, HostileArgumentsRaiseNothing) {
    EXPECT_EQ(Eval(scenetest::HostileCallFailures("'MeshGetVertCount', 'MeshGetAlphaMode', 'MeshSetAlphaMode', "
                                                  "'MeshSetDiffuseTexture', 'MeshGetDiffuseTexture'")),
              "");
    EXPECT_EQ(Modes(), "1 5 6");
}

// The mesh's texture-type numbers are the texture resource's.
TEST(MeshTextureKindTypes, EachKindNamesTheTextureTypeItIsDrawnAs) {
    const int32_t types[D3DMesh::kTextureKindCount] = {
        eTxStandard,          eTxLightmapHDR,   eTxNormalMap,
        eTxEnvMap,            eTxDetailMap,     eTxNormalMap,
        eTxSpecularColor,     eTxSubsurfaceScatteringMap, eTxToonLookup,
        eTxOutlineDiscontinuity, eTxStaticShadowMap,
    };
    for (int32_t kind = 0; kind < D3DMesh::kTextureKindCount; ++kind)
        EXPECT_EQ(D3DMesh::GetTextureTypeForKind(kind), types[kind]) << kind;
}

} // namespace
