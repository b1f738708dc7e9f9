// The cursors as billboards on the fake device: which cursors are drawn, where, with which
// texture and state.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "app/Cursor.h"
#include "app/CursorDrawing.h"
#include "app/GameWinMessageMap.h"
#include "app/GameWindow.h"
#include "renderdevice/BlendMode.h"
#include "render/CameraParameters.h"
#include "render/DebugDraw.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/K3Texture.h"
#include "render/ParamBlocks.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstanceLists.h"
#include "renderdevice/support/FakeDeviceRig.h"
#include "scene/Camera.h"
#include "support/GameFolderCache.h"

namespace {

ObjCacheMgr* gCursorDrawingCache = nullptr;
// The lock count of this record each time a draw asks for its effect.
HandleObjectInfo* gCursorDrawingWatched = nullptr;
std::vector<int32_t> gCursorDrawingLocksSeen;

// Every request finds an in-memory binary whose variants the manager makes.
class CursorDrawingEffects final : public K3EffectManagerImpl {
public:
    Handle<K3EffectBinary> GetEffectBinaryHandle(int32_t type, uint32_t features, int32_t) override {
        if (gCursorDrawingWatched) gCursorDrawingLocksSeen.push_back(gCursorDrawingWatched->GetLockCount());
        Handle<K3EffectBinary>& slot = mBinaries[{type, features}];
        if (slot.GetHandleObjectInfo()) return slot;
        const String name = String("qmcache:cursor_effect_") + std::to_string(type) + "_" + std::to_string(features) + ".k3fxb";
        MetaClassDescription* desc = GetMetaClassDescription<K3EffectBinary>();
        auto* binary = static_cast<K3EffectBinary*>(desc->NewObject());
        binary->mEffectType = type;
        binary->mEffectFeatures = features;
        Ptr<HandleObjectInfo> record = gCursorDrawingCache->CreateHandleObjectInfo(ResourceAddress(name), binary, desc);
        slot = Handle<K3EffectBinary>(record.get());
        return slot;
    }
    K3Effect* CreateEffect(int32_t type, int32_t, uint32_t, uint32_t variance) override {
        return new K3Effect(nullptr, type, variance);
    }
    std::map<std::pair<int32_t, uint32_t>, Handle<K3EffectBinary>> mBinaries;
};

K3EffectManagerImpl* MakeCursorDrawingEffects() { return new CursorDrawingEffects; }

class CursorDrawingTest : public test::GameFolderCache {
protected:
    void SetUp() override {
        GameFolderCache::SetUp();
        K3Texture::RegisterDescription();
        gCursorDrawingCache = mCache;
        GameWindow::ResetForTest(); // also resets the render device: before the device starts
        ASSERT_TRUE(mRig.Start());
        // The device's start made the file-based manager; this one in its place.
        ShutdownEffectSystem();
        SetEffectManagerFactory(&MakeCursorDrawingEffects);
        ASSERT_TRUE(InitEffectSystem());
        GameWindow::SetClientSize(200, 100);
        Cursor::Initialise();
    }
    void TearDown() override {
        gCursorDrawingWatched = nullptr;
        gCursorDrawingLocksSeen.clear();
        Cursor::DestroyAll();
        GameWindow_PlayMode::SetCursorPass(nullptr);
        RewindRenderFrameHeap();
        mTextures.clear();
        mRig.Stop();
        GameWindow::ResetForTest();
        SetEffectManagerFactory(nullptr);
        ResetEffectSystemForTest();
        GameFolderCache::TearDown();
        gCursorDrawingCache = nullptr;
    }
    // A 4 x 4 texture on the device, held in the cache under name.
    Handle<K3Texture> MakeTexture(const char* name) {
        auto* texture = static_cast<K3Texture*>(GetMetaClassDescription<K3Texture>()->NewObject());
        K3TextureDesc desc;
        desc.mFormat = eSurface_ARGB8;
        desc.mWidth = desc.mHeight = 4;
        desc.mNumMips = 1;
        EXPECT_TRUE(texture->CreateFromDescription(desc));
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(String("qmcache:") + name),
                                                                      texture, GetMetaClassDescription<K3Texture>());
        mTextures.emplace_back(record.get());
        return mTextures.back();
    }
    static Handle<K3Texture> Missing() { return Handle<K3Texture>(ResourceAddress(Symbol("no_such_cursor.d3dtx"))); }

    // The drawn instances, first cursor first.
    std::vector<RenderInstance*> Drawn() {
        std::vector<RenderInstance*> out;
        for (RenderInstance* i = mLists.GetHead(4); i; i = i->mpNext) out.insert(out.begin(), i);
        return out;
    }
    static const CameraParams& CameraOf(const RenderInstance* i) {
        return *static_cast<const CameraParams*>(i->mpParamBlocks[0]);
    }
    static K3Texture* TextureOf(const RenderInstance* i) {
        return static_cast<const TextureParams*>(i->mpParamBlocks[3])->mpDiffuseMap;
    }

    test::FakeDeviceRig mRig;
    RenderInstanceLists mLists;
    std::vector<Handle<K3Texture>> mTextures;
};

TEST_F(CursorDrawingTest, VisibleCursorsAreClampedIntoTheClientAreaWithTheirLook) {
    Cursor& first = *Cursor::GetFirst();
    first.SetTexture(MakeTexture("arrow.d3dtx"));
    first.SetVisible(true);
    first.SetPosition(-5, 50);
    first.SetSize(16);
    first.SetOffset(2, 3);
    first.SetColor(Color(1, 0, 0, 1));
    Cursor* beyond = Cursor::Create();
    beyond->SetTexture(first.GetTexture());
    beyond->SetVisible(true);
    beyond->SetPosition(500, 700);
    beyond->SetOffset(0, 0);
    Cursor* hidden = Cursor::Create();
    hidden->SetTexture(first.GetTexture());
    hidden->SetVisible(false);

    CursorDrawing::DrawCursors(mLists);
    const std::vector<RenderInstance*> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    // x -5 is drawn at 0; the offsets move it right and up.
    Matrix4 want;
    MatrixScalingTranslation(want, Vector3(16, 16, 1), Vector3(2, 47, 0));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(CameraOf(drawn[0]).mWorldMatrix.m[r][c], want.m[r][c], 1e-4f);
    EXPECT_FLOAT_EQ(static_cast<const ShadingParams*>(drawn[0]->mpParamBlocks[4])->mSH[0].r, 1.0f);
    // Beyond the client area: the bottom-right corner.
    EXPECT_NEAR(CameraOf(drawn[1]).mWorldMatrix.m[3][0], 200.0f, 1e-3f);
    EXPECT_NEAR(CameraOf(drawn[1]).mWorldMatrix.m[3][1], 100.0f, 1e-3f);
    // Screen space of the client size; alpha blended, no culling, no depth.
    Matrix4 projection;
    MatrixOrthoOffCenter(projection, 0, 200, 100, 0, 0, 1);
    EXPECT_EQ(CameraOf(drawn[0]).mpCamera->GetProjectionMatrix(), projection);
    K3RenderStateBlock state = K3RenderStateBlock::GetDefault();
    state.SetBlendMode(eBlendMode_Alpha);
    state.SetField(eRenderState_CullMode, 0);
    state.SetField(eRenderState_ZEnable, 0);
    state.SetField(eRenderState_ZWriteEnable, 0);
    state.SetField(eRenderState_ZFunc, 3);
    EXPECT_EQ(drawn[0]->mRenderState, state);
    EXPECT_EQ(TextureOf(drawn[0]), first.GetTexture().GetObject());
}

TEST_F(CursorDrawingTest, AnUnloadableTextureFallsBackToCursorZerosOrIsSkipped) {
    Cursor& first = *Cursor::GetFirst();
    Handle<K3Texture> arrow = MakeTexture("arrow.d3dtx");
    first.SetTexture(arrow);
    first.SetVisible(true);
    Cursor* second = Cursor::Create();
    second->SetTexture(Missing());
    second->SetVisible(true);
    CursorDrawing::DrawCursors(mLists);
    std::vector<RenderInstance*> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(TextureOf(drawn[1]), arrow.GetObject());

    // Without cursor 0's texture neither is drawn.
    first.SetTexture(Missing());
    mLists.Reset();
    CursorDrawing::DrawCursors(mLists);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(CursorDrawingTest, TheTextureIsHeldLockedWhileDrawnAndThePlayModeRunsThePass) {
    Cursor& first = *Cursor::GetFirst();
    first.SetTexture(MakeTexture("arrow.d3dtx"));
    first.SetVisible(true);
    HandleObjectInfo* record = first.GetTexture().GetHandleObjectInfo();
    const int32_t locks = record->GetLockCount();
    // A lock taken for the draw is let go after it.
    CursorDrawing::DrawCursors(mLists);
    EXPECT_EQ(record->GetLockCount(), locks);

    // Installed, the play mode's render draws into the lists it is given.
    CursorDrawing::Install();
    GameWindow_PlayMode mode;
    mLists.Reset();
    mode.OnRender(&mLists);
    EXPECT_EQ(Drawn().size(), 1u);
    mode.OnRender(nullptr); // no lists: nothing, no crash
}

TEST_F(CursorDrawingTest, TheDrawnTextureIsLockedWhileItsBillboardIsMade) {
    Cursor& first = *Cursor::GetFirst();
    first.SetTexture(MakeTexture("arrow.d3dtx"));
    first.SetVisible(true);
    Cursor* second = Cursor::Create();
    second->SetTexture(Missing()); // drawn with cursor 0's texture
    second->SetVisible(true);
    gCursorDrawingWatched = first.GetTexture().GetHandleObjectInfo();
    const int32_t locks = gCursorDrawingWatched->GetLockCount();
    CursorDrawing::DrawCursors(mLists);
    ASSERT_EQ(Drawn().size(), 2u);
    EXPECT_EQ(gCursorDrawingLocksSeen, (std::vector<int32_t>{locks + 1, locks + 1}));
    EXPECT_EQ(gCursorDrawingWatched->GetLockCount(), locks);
}

} // namespace
