// Whole frames of the scene render driver drawn on the OpenGL device: the anti-aliasing copy
// of the main scene, scenes layered over each other, viewport objects (also in a letter-boxed
// window), and a render texture's picture on a textured quad. Scene objects draw plain quads
// with programs of the test's own; the after effects come from the effect archive.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/ObjectId.h"
#include "render/AfterEffectGraph.h"
#include "render/AfterEffectState.h"
#include "renderdevice/EffectArchive.h"
#include "renderdevice/EffectParameters.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/K3VertexArray.h"
#include "render/ParamBlocks.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstance.h"
#include "renderdevice/RenderInstanceLists.h"
#include "render/RenderTexture.h"
#include "render/SceneRenderDriver.h"
#include "renderdevice/ScreenTargets.h"
#include "renderdevice/support/GlDevicePictures.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/RenderObjectInterface.h"
#include "scene/RenderObject_Viewport.h"
#include "scene/support/ModuleWorld.h"
#include "support/PictureRig.h"

namespace {

constexpr int32_t kSceneFramePictureW = 160, kSceneFramePictureH = 90;
const test::Rgba kSceneFrameBackground{0, 255, 255, 255};
const test::Rgba kSceneFrameRed{255, 0, 0, 255};
const test::Rgba kSceneFrameGreen{0, 255, 0, 255};
const test::Rgba kSceneFrameBlue{0, 0, 255, 255};

// The render area: the whole 160 x 90 window, or letter-boxed to 160 x 70 at (0, 10).
bool gSceneFrameLetterBoxed = false;
const CameraHost kSceneFramePictureHost = [] {
    CameraHost h;
    h.getRenderSize = [](int32_t& w, int32_t& hh) {
        w = kSceneFramePictureW;
        hh = gSceneFrameLetterBoxed ? kSceneFramePictureH - 20 : kSceneFramePictureH;
    };
    h.getRenderOffset = [](int32_t& x, int32_t& y) {
        x = 0;
        y = gSceneFrameLetterBoxed ? 10 : 0;
    };
    h.getAspectRatio = [] {
        return float(kSceneFramePictureW) / float(gSceneFrameLetterBoxed ? kSceneFramePictureH - 20 : kSceneFramePictureH);
    };
    return h;
}();

// A program of one pass over position and texture coordinate, drawing what fragment says.
struct SceneFramePictureEffect {
    K3EffectBinaryDataGlsl entry;
    K3EffectBinary binary{16, 0, 0};
    std::unique_ptr<K3Effect> effect;
};

// Two triangles over a pixel rectangle of a target of w x h at depth z; texture (0, 0) at
// the top left.
struct SceneFramePictureQuad {
    K3VertexBuffer_D3D vertices;
    K3VertexArray array;
};

// One quad of a frame, pushed into pass 3 either for the screen (the scene's own lists) or
// for second views (viewport objects and render textures), never both.
class SceneFramePictureObject final : public RenderObjectInterface {
public:
    SceneFramePictureObject(Scene* scene, K3Effect* effect, K3VertexArray* quad, bool secondViews)
        : RenderObjectInterface(scene), mEffect(effect), mQuad(quad), mSecondViews(secondViews) {}
    MetaClassDescription* GetMetaClassDescription() override { return nullptr; }
    void* GetConcreteObject() override { return this; }
    void AddToRenderLists(RenderPassContext& context) override {
        if (context.mbRenderToTexture != mSecondViews || !(context.mPassFlags & 0x8)) return;
        if (mPrepare) mPrepare();
        RenderInstance* instance = NewRenderInstance();
        if (!instance) return;
        instance->mpEffect = mEffect;
        instance->mpVertexArray = mQuad;
        instance->mRenderState.SetField(eRenderState_CullMode, 0);
        instance->mRenderState.SetField(eRenderState_ZEnable, 1);
        instance->mRenderState.SetField(eRenderState_ZWriteEnable, 1);
        if (mTextures) {
            mTextures->mKey = NewObjectId(); // the map may be another target each frame
            instance->mpParamBlocks[eEffectParameterGroup_Texture] = mTextures;
        }
        instance->GatherParamBlocks();
        instance->SetVertexRange(0, 5);
        instance->AddDrawRange(plat::d3d9::kPtTriangleList, 0, 2);
        context.mpLists->Push(3, instance);
    }

    K3Effect* mEffect;
    K3VertexArray* mQuad;
    bool mSecondViews;
    TextureParams* mTextures = nullptr;
    std::function<void()> mPrepare; // run before each push (a render texture's preparation)
};

void SceneFramePictureRecord(void* context, const ConsoleBase::Line& line) {
    if (std::string(line.mChannel) == "Render") static_cast<std::vector<std::string>*>(context)->push_back(line.mText);
}

class SceneFramePictures : public test::GlDevicePicturesOver<scenetest::ModuleWorld> {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        ::GetMetaClassDescription<K3EffectBinaryDataGlsl>();
        ASSERT_NO_FATAL_FAILURE(StartWindow("Scene frame pictures", kSceneFramePictureW, kSceneFramePictureH));
        // The render area is known before the device: the full-screen quad is placed for it.
        gSceneFrameLetterBoxed = false;
        SetCameraHost(&kSceneFramePictureHost);
        ASSERT_TRUE(CreateDevice(kSceneFramePictureW, kSceneFramePictureH));
        GetEngineConsole()->AddLineCallback(&SceneFramePictureRecord, &mRenderLines);
        ASSERT_TRUE(MountEffectArchive(GE_EFFECT_ARCHIVE));
        Camera::RegisterModule();
        ASSERT_TRUE(Camera::CreateModuleProperties(Ptr<ResourceConcreteLocation>(mGame)));
        // Only the anti-aliasing copy runs for the main scene: no glow, blur or levels.
        SetEffectQuality(eEffectQuality_Low);
        ResetSceneRenderDriver();
        ResetAfterEffectReportsForTest();
        RenderDevice::SetClearColor(Color(0.0f, 1.0f, 1.0f, 1.0f));
    }
    void TearDown() override {
        mObjects.clear();
        for (Scene* s : mScenes)
            if (s) s->SetActiveCamera(nullptr);
        ResetSceneRenderDriver();
        ClearAfterEffectChains();
        RewindRenderFrameHeap();
        mEffects.clear();
        mQuads.clear();
        ReleaseAfterEffectGraph();
        UnmountEffectArchive();
        SetEffectQuality(eEffectQuality_High);
        SetCameraHost(nullptr);
        gSceneFrameLetterBoxed = false;
        ModuleWorld::TearDown();
        GlDevicePicturesOver::TearDown();
    }

    // A visible scene with a camera of its own.
    Scene* Shown(const char* name, bool afterEffects) {
        Scene* scene = MakeScene((std::string(name) + ".scene").c_str());
        scene->mRenderSettings.mbAfterEffectsEnabled = afterEffects;
        scene->mRenderSettings.mbAntiAliasing = false;
        mCameras.push_back(std::make_unique<Camera>());
        scene->SetActiveCamera(mCameras.back().get());
        mScenes.push_back(scene);
        return scene;
    }
    // An agent with a camera in scene, for viewport objects and render textures.
    void CameraAgent(Scene* scene, const char* name) {
        ASSERT_TRUE(scene->CreateAgent(name, ModuleClass("cls_cam.prop", eModuleFile_Camera), Vector3(), Quaternion(),
                                       false));
    }
    K3Effect* Effect(const std::string& fragment, std::vector<uint8_t> fragmentIds = {}, uint32_t needed = 0) {
        auto e = std::make_unique<SceneFramePictureEffect>();
        K3EffectBinaryDataGlsl::Pass pass;
        pass.mVertexProgram = "layout(location = 0) in vec4 aPosition;\n"
                              "layout(location = 6) in vec4 aTexCoord;\n"
                              "out vec4 vTexCoord;\n"
                              "void main() { gl_Position = vec4(aPosition.xyz, 1.0); vTexCoord = aTexCoord; }\n";
        pass.mFragmentProgram = fragment.c_str();
        pass.mStreamFlags = 0x3;
        pass.mNeededInterface = needed;
        pass.mStateMask = K3RenderStateBlock();
        pass.mFragmentParameters = std::move(fragmentIds);
        e->entry.mPasses = {pass};
        e->effect.reset(e->entry.CreateEffect(e->binary));
        EXPECT_TRUE(e->effect && e->effect->GetPassCount() == 1);
        mEffects.push_back(std::move(e));
        return mEffects.back()->effect.get();
    }
    K3Effect* Solid(const char* rgb) { return Effect(std::string("void main() { oC0 = vec4(") + rgb + ", 1.0); }\n"); }
    // Pixels [x0, x1) x [y0, y1) of a w x h target at depth z. Pixel centres lie on whole
    // coordinates, so the edges go half a pixel up and left: every texel is sampled at its
    // centre and no edge crosses a pixel centre.
    K3VertexArray* Quad(float x0, float y0, float x1, float y1, float z = 0.5f, float w = kSceneFramePictureW,
                        float h = kSceneFramePictureH) {
        auto q = std::make_unique<SceneFramePictureQuad>();
        const float l = 2.0f * (x0 - 0.5f) / w - 1.0f, r = 2.0f * (x1 - 0.5f) / w - 1.0f;
        const float t = 1.0f - 2.0f * (y0 - 0.5f) / h, b = 1.0f - 2.0f * (y1 - 0.5f) / h;
        const float v[6][5] = {{l, t, z, 0, 0}, {r, t, z, 1, 0}, {l, b, z, 0, 1},
                               {l, b, z, 0, 1}, {r, t, z, 1, 0}, {r, b, z, 1, 1}};
        q->vertices.SetComponent(K3VertexBuffer::eSlotPosition, 0, 3, K3VertexComponent::eVTypeFloat);
        q->vertices.SetComponent(K3VertexBuffer::eSlotUV1, 12, 2, K3VertexComponent::eVTypeFloat);
        EXPECT_TRUE(q->vertices.Create(6, 20, 1, 0));
        EXPECT_TRUE(q->vertices.Lock(false));
        std::memcpy(q->vertices.GetLockedData(), v, sizeof v);
        EXPECT_TRUE(q->vertices.Unlock());
        q->array.SetVertexBuffer(&q->vertices);
        mQuads.push_back(std::move(q));
        return &mQuads.back()->array;
    }
    SceneFramePictureObject& Object(Scene* scene, K3Effect* effect, K3VertexArray* quad, bool secondViews = false) {
        mObjects.push_back(std::make_unique<SceneFramePictureObject>(scene, effect, quad, secondViews));
        return *mObjects.back();
    }

    // One frame; the back buffer's pixels after it.
    std::vector<test::Rgba> Frame() {
        RenderAllScenes(1.0f / 30.0f);
        mServer.ResumeLeakChecks();
        plat::d3d9::Device* dev = RenderDevice::GetDevice();
        std::vector<uint8_t> bytes;
        uint32_t pitch = 0;
        std::vector<test::Rgba> out;
        EXPECT_EQ(dev->GetRenderTargetData(RenderDevice::GetBackBuffer(), bytes, pitch), plat::d3d9::kOk);
        if (bytes.empty()) return out;
        for (int32_t y = 0; y < kSceneFramePictureH; ++y)
            for (int32_t x = 0; x < kSceneFramePictureW; ++x) {
                const uint8_t* p = bytes.data() + size_t(y) * pitch + size_t(x) * 4;
                out.push_back({p[2], p[1], p[0], 255}); // B, G, R in memory
            }
        return out;
    }
    // A picture whose pixel (x, y) is colour(x, y).
    static std::vector<test::Rgba> Picture(const std::function<test::Rgba(int32_t, int32_t)>& colour) {
        std::vector<test::Rgba> out;
        for (int32_t y = 0; y < kSceneFramePictureH; ++y)
            for (int32_t x = 0; x < kSceneFramePictureW; ++x) out.push_back(colour(x, y));
        return out;
    }
    static bool Inside(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        return x >= x0 && x < x1 && y >= y0 && y < y1;
    }
    ::testing::AssertionResult Same(const std::string& name, const std::vector<test::Rgba>& actual,
                                    const std::vector<test::Rgba>& expected) {
        return test::SamePicture(name, actual, expected, kSceneFramePictureW, kSceneFramePictureH);
    }

    std::vector<std::string> mRenderLines;
    std::vector<std::unique_ptr<Camera>> mCameras;
    std::vector<Scene*> mScenes;
    std::vector<std::unique_ptr<SceneFramePictureEffect>> mEffects;
    std::vector<std::unique_ptr<SceneFramePictureQuad>> mQuads;
    std::vector<std::unique_ptr<SceneFramePictureObject>> mObjects;
};

TEST_F(SceneFramePictures, TheCopyRootLeavesTheMainScenesPictureUnchanged) {
    ASSERT_FALSE(RenderDevice::IsFxAntiAliasingOn());
    Scene* room = Shown("room", true);
    // Stripes one pixel wide over the upper part: a shifted, filtered or flipped copy shows.
    Object(room,
           Effect("void main() { oC0 = int(gl_FragCoord.x) % 2 == 0 ? vec4(1.0, 0.0, 0.0, 1.0)"
                  " : vec4(0.0, 0.0, 1.0, 1.0); }\n"),
           Quad(20, 10, 140, 40));
    const std::vector<test::Rgba> expected = Picture([](int32_t x, int32_t y) {
        if (!Inside(x, y, 20, 10, 140, 40)) return kSceneFrameBackground;
        return x % 2 == 0 ? kSceneFrameRed : kSceneFrameBlue;
    });
    // Through slot 0 and the copy root, then straight on the back buffer.
    EXPECT_TRUE(Same("frame-copy-root", Frame(), expected));
    EXPECT_TRUE(DidLastSceneRenderDrawGroups());
    room->mRenderSettings.mbAfterEffectsEnabled = false;
    EXPECT_TRUE(Same("frame-copy-direct", Frame(), expected));
    EXPECT_FALSE(DidLastSceneRenderDrawGroups());
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

TEST_F(SceneFramePictures, ASecondSceneKeepsColourAndStartsAFreshDepth) {
    Scene* room = Shown("room", false);
    Scene* hall = Shown("hall", false);
    // The hall's quad lies behind the room's; only a fresh depth lets it cover it.
    Object(room, Solid("1.0, 0.0, 0.0"), Quad(0, 0, 100, 90, 0.2f));
    Object(hall, Solid("0.0, 1.0, 0.0"), Quad(60, 20, 160, 70, 0.8f));
    const std::vector<test::Rgba> expected = Picture([](int32_t x, int32_t y) {
        if (Inside(x, y, 60, 20, 160, 70)) return kSceneFrameGreen;
        return x < 100 ? kSceneFrameRed : kSceneFrameBackground;
    });
    EXPECT_TRUE(Same("frame-layered-scenes", Frame(), expected));
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

TEST_F(SceneFramePictures, AViewportObjectClearsAndDrawsOnlyItsRectangle) {
    Scene* room = Shown("room", false);
    ASSERT_NO_FATAL_FAILURE(CameraAgent(room, "cam_pip"));
    Object(room, Solid("1.0, 0.0, 0.0"), Quad(0, 0, 120, 90));
    // Seen through the viewport object: the left half of its rectangle.
    Object(room, Solid("0.0, 1.0, 0.0"), Quad(0, 0, 40, 50, 0.5f, 80, 50), true);
    RenderObject_Viewport viewport(room);
    viewport.SetRelative(false);
    viewport.SetOrigin(Vector2(60, 20));
    viewport.SetSize(Vector2(80, 50));
    viewport.SetCamera(String("cam_pip"));
    const std::vector<test::Rgba> expected = Picture([](int32_t x, int32_t y) {
        if (Inside(x, y, 60, 20, 140, 70)) return x < 100 ? kSceneFrameGreen : kSceneFrameBackground;
        return x < 120 ? kSceneFrameRed : kSceneFrameBackground;
    });
    EXPECT_TRUE(Same("frame-viewport-object", Frame(), expected));
    // The frame's later draws are not clipped to the viewport object's rectangle.
    const RenderViewport& after = RenderDevice::GetCurrentViewport();
    EXPECT_EQ(after.mWidth, kSceneFramePictureW);
    EXPECT_EQ(after.mHeight, kSceneFramePictureH);
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

TEST_F(SceneFramePictures, InALetterBoxedWindowAViewportObjectLandsAtItsRectangle) {
    // A new render area resets the device: the screen targets and the full-screen quad take
    // its size.
    gSceneFrameLetterBoxed = true;
    ASSERT_TRUE(CreateDevice(kSceneFramePictureW, kSceneFramePictureH));
    Scene* room = Shown("room", true);
    ASSERT_NO_FATAL_FAILURE(CameraAgent(room, "cam_pip"));
    // The render area starts at window row 10: the room's band covers window rows 10 to 79.
    Object(room, Solid("0.0, 0.0, 1.0"), Quad(0, 0, 30, 70, 0.5f, kSceneFramePictureW, kSceneFramePictureH - 20));
    Object(room, Solid("0.0, 1.0, 0.0"), Quad(0, 0, 40, 30, 0.5f, 40, 30), true);
    RenderObject_Viewport viewport(room);
    viewport.SetRelative(false);
    viewport.SetOrigin(Vector2(60, 30)); // window pixels
    viewport.SetSize(Vector2(40, 30));
    viewport.SetCamera(String("cam_pip"));
    // The render area only: the bars are not the frame's.
    auto area = [](const std::vector<test::Rgba>& picture) {
        return std::vector<test::Rgba>(picture.begin() + 10 * kSceneFramePictureW,
                                       picture.begin() + 80 * kSceneFramePictureW);
    };
    const std::vector<test::Rgba> expected = area(Picture([](int32_t x, int32_t y) {
        if (Inside(x, y, 60, 30, 100, 60)) return kSceneFrameGreen;
        return x < 30 ? kSceneFrameBlue : kSceneFrameBackground;
    }));
    // Slot 0 is the render area's size: the rectangle less the offset there, then the copy
    // root puts it back at the offset.
    const std::vector<test::Rgba> throughSlot0 = Frame();
    EXPECT_TRUE(DidLastSceneRenderDrawGroups());
    ASSERT_EQ(throughSlot0.size(), size_t(kSceneFramePictureW * kSceneFramePictureH));
    EXPECT_TRUE(test::SamePicture("frame-letterbox-slot0", area(throughSlot0), expected, kSceneFramePictureW, 70));
    room->mRenderSettings.mbAfterEffectsEnabled = false;
    const std::vector<test::Rgba> onBackBuffer = Frame();
    ASSERT_EQ(onBackBuffer.size(), size_t(kSceneFramePictureW * kSceneFramePictureH));
    EXPECT_TRUE(test::SamePicture("frame-letterbox-back-buffer", area(onBackBuffer), expected, kSceneFramePictureW, 70));
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

TEST_F(SceneFramePictures, ARenderTextureFillsItsTargetAndShowsOnATexturedQuad) {
    Scene* hall = Shown("hall", false);
    hall->SetHidden(true);
    ASSERT_NO_FATAL_FAILURE(CameraAgent(hall, "cam_tv"));
    // The hall through its camera: red over the upper half, the texture's blue clear below.
    Object(hall, Solid("1.0, 0.0, 0.0"), Quad(0, 0, 128, 36, 0.5f, 128, 72), true);
    Scene* room = Shown("room", false);
    RenderTexture texture;
    texture.SetSceneName(Symbol("hall.scene"));
    texture.SetCameraName(Symbol("cam_tv"));
    texture.SetSize(128);
    texture.SetClearColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
    TextureParams maps;
    int32_t width = 0, height = 0;
    const int32_t diffuse = FindEffectParameterByName("sDiffuseMap");
    ASSERT_GE(diffuse, kEffectParameterFirstTexture);
    // One texel a pixel: the quad is the target's size, and each pixel fetches the texel at
    // its texture coordinate, so the sampler's filtering does not enter the picture.
    SceneFramePictureObject& screen =
        Object(room,
               Effect("uniform sampler2D s0; in vec4 vTexCoord;\n"
                      "void main() { oC0 = texelFetch(s0, ivec2(vTexCoord.xy * vec2(textureSize(s0, 0))), 0); }\n",
                      {uint8_t(diffuse)}, 1u << eEffectParameterGroup_Texture),
               Quad(16, 9, 144, 81));
    screen.mTextures = &maps;
    screen.mPrepare = [&] {
        texture.Prepare(room);
        K3RenderTarget* target = texture.GetTarget();
        maps.mpDiffuseMap = target ? &target->mTexture : nullptr;
        width = target ? target->GetWidth() : 0;
        height = target ? target->GetHeight() : 0;
    };
    const std::vector<test::Rgba> expected = Picture([](int32_t x, int32_t y) {
        if (!Inside(x, y, 16, 9, 144, 81)) return kSceneFrameBackground;
        return y < 45 ? kSceneFrameRed : kSceneFrameBlue;
    });
    EXPECT_TRUE(Same("frame-render-texture", Frame(), expected));
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 72);
    EXPECT_EQ(texture.GetTarget(), nullptr); // given back with the frame
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
    mObjects.clear(); // the preparation refers to this test's locals
}

} // namespace
