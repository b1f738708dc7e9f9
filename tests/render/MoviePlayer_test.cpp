// The movie player of an agent: its module keys and defaults, binding to a diffuse texture
// instance of the agent's mesh render object, the controller it holds, and the binding
// cleared from either side.
#include <gtest/gtest.h>

#include "anim/PlaybackController.h"
#include "renderdevice/K3Texture.h"
#include "render/MeshRenderObject.h"
#include "render/MoviePlayer.h"
#include "render/support/MeshRenderWorld.h"

namespace {

using meshrendertest::MeshRenderWorld;

class MoviePlayerTest : public MeshRenderWorld {
protected:
    void SetUp() override {
        MeshRenderWorld::SetUp();
        ASSERT_TRUE(MoviePlayer::AddModulePropertyDefaults(Ptr<ResourceConcreteLocation>(mGame)));
        mWall = Texture("wall.d3dtx");
        mFloor = Texture("floor.d3dtx");
        mMesh = Mesh("a.d3dmesh", 3, 0.0f, [&](D3DMesh& m) {
            m.mTextures[D3DMesh::eMeshTexDiffuse].PushBack(Tex(mWall, "wall", 0.0f));
            m.mTextures[D3DMesh::eMeshTexDiffuse].PushBack(Tex(mFloor, "floor", 0.0f));
            for (int i = 0; i < 2; ++i) m.mTriangleSets.PushBack(D3DMesh::TriangleSet())->mTxIndex[0] = i;
        });
    }
    // An agent whose class set inherits the movie player module (and the renderable one
    // with mesh when withMesh), its texture name key set to texture.
    Agent* MovieAgent(const char* name, bool withMesh, const char* texture = "") {
        const std::string cls = std::string("movie_") + name + ".prop";
        Handle<PropertySet> set = StoredSet(cls.c_str(), [&](PropertySet& s) {
            s.AddParent(GetModulePropertyHandle(eModuleFile_MoviePlayer), false);
            if (withMesh) {
                s.AddParent(GetModulePropertyHandle(eModuleFile_Renderable), false);
                s.SetKeyValue(Symbol("D3D Mesh"), mMesh, true);
            }
            s.SetKeyValue(Symbol("Movie texture name"), String(texture), true);
        });
        return mRoom->CreateAgent(name, set, Vector3(), Quaternion(), false);
    }
    RenderTextureInstance& Diffuse(RenderObject_Mesh* o, int i) { return o->mTextureInstances[0][i]; }

    Handle<K3Texture> mWall, mFloor;
    Handle<D3DMesh> mMesh;
};

TEST_F(MoviePlayerTest, NewPlayersAndTheModuleDefaults) {
    MoviePlayer fresh;
    EXPECT_EQ(fresh.mVolumeScale, 2.0f);
    EXPECT_FALSE(fresh.mbLooping);
    EXPECT_EQ(fresh.mpTextureInstance, nullptr);

    PropertySet* module = GetModulePropertyHandle(eModuleFile_MoviePlayer).GetObject();
    ASSERT_NE(module, nullptr);
    float volume = 0.0f;
    EXPECT_TRUE(module->GetKeyValue(Symbol("Movie volume scale"), volume, false));
    EXPECT_EQ(volume, 2.0f);
    for (const char* key : {"Movie name", "Movie texture name", "Movie looping", "Movie playing"})
        EXPECT_TRUE(module->HasKey(Symbol(key), false)) << key;

    Agent* agent = MovieAgent("screen", false);
    MoviePlayer* player = MoviePlayer::Of(agent);
    ASSERT_NE(player, nullptr);
    SetKey(agent, "Movie looping", true);
    SetKey(agent, "Movie volume scale", 0.5f);
    EXPECT_TRUE(player->mbLooping);
    EXPECT_EQ(player->mVolumeScale, 0.5f);
    // Without a mesh object the player stays unbound.
    SetKey(agent, "Movie texture name", String("wall.d3dtx"));
    EXPECT_EQ(player->mpTextureInstance, nullptr);
    EXPECT_EQ(player->mTextureName, "wall.d3dtx");
}

TEST_F(MoviePlayerTest, TheTextureNameBindsOnceAndUnbindsOnAMiss) {
    Agent* agent = MovieAgent("tv", true, "wall.d3dtx");
    MoviePlayer* player = MoviePlayer::Of(agent);
    RenderObject_Mesh* object = ObjectOf(agent);
    ASSERT_TRUE(player && object);
    ASSERT_EQ(object->mTextureInstances[0].GetSize(), 2);
    EXPECT_EQ(Diffuse(object, 0).mMovieTexture, player);
    EXPECT_EQ(player->mpTextureInstance, &Diffuse(object, 0));
    EXPECT_EQ(object->GetDirtyFlags() & 0x12u, 0x12u);

    object->ClearAllDirtyFlags();
    SetKey(agent, "Movie texture name", String("wall.d3dtx"));
    EXPECT_EQ(object->GetDirtyFlags(), 0u) << "the same name binds once";

    SetKey(agent, "Movie texture name", String("floor.d3dtx"));
    EXPECT_EQ(Diffuse(object, 0).mMovieTexture, nullptr);
    EXPECT_EQ(Diffuse(object, 1).mMovieTexture, player);

    SetKey(agent, "Movie texture name", String("poster.d3dtx"));
    EXPECT_EQ(Diffuse(object, 1).mMovieTexture, nullptr);
    EXPECT_EQ(player->mpTextureInstance, nullptr);

    // "Movie playing" and "Movie name" change no field.
    SetKey(agent, "Movie playing", true);
    SetKey(agent, "Movie name", String("intro.bik"));
    EXPECT_TRUE(player->mMovieName.empty());
    EXPECT_EQ(player->mTextureName, "poster.d3dtx");
    EXPECT_FALSE(player->mbLooping);
}

TEST_F(MoviePlayerTest, TheControllerIsHeldWithOneUse) {
    Ptr<PlaybackController> first(new PlaybackController), second(new PlaybackController);
    const int32_t base = first->GetRefCount();
    {
        MoviePlayer player;
        player.SetController(first.get());
        EXPECT_EQ(first->GetRefCount(), base + 1);
        player.SetController(second.get());
        EXPECT_EQ(first->GetRefCount(), base);
        EXPECT_EQ(second->GetRefCount(), base + 1);
    }
    EXPECT_EQ(second->GetRefCount(), base) << "the player's destruction lets go";
}

TEST_F(MoviePlayerTest, TheBindingIsClearedFromEitherSide) {
    Agent* agent = MovieAgent("tv", true, "wall.d3dtx");
    MoviePlayer* player = MoviePlayer::Of(agent);
    RenderObject_Mesh* object = ObjectOf(agent);
    ASSERT_TRUE(player && object);
    ASSERT_EQ(player->mpTextureInstance, &Diffuse(object, 0));

    // Rebuilding the texture instances leaves the player unbound; a later name change
    // writes through nothing stale.
    MeshRenderObject::BuildTextureInstances(*object);
    EXPECT_EQ(player->mpTextureInstance, nullptr);
    EXPECT_EQ(Diffuse(object, 0).mMovieTexture, nullptr);
    SetKey(agent, "Movie texture name", String("floor.d3dtx"));
    ASSERT_EQ(Diffuse(object, 1).mMovieTexture, player);

    // Destroying the player clears its instance's movie.
    ASSERT_TRUE(agent->mpNode->RemoveObjData(Symbol(), GetMetaClassDescription<MoviePlayer>()));
    EXPECT_EQ(Diffuse(object, 1).mMovieTexture, nullptr);
}

} // namespace
