// The full-screen after effects drawn on the OpenGL device with the archive's programs, run as
// the frame runs them (chain roots and post effects over the screen slots), their inputs
// written into the slots by the test. Each picture is checked against the effect's formula
// (docs/effects.md) computed here from the slots' stored contents.
// The tests share one server, window and device (the suite's rig).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "render/AfterEffectGraph.h"
#include "render/AfterEffectState.h"
#include "render/DebugDraw.h"
#include "renderdevice/EffectArchive.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/RenderTargetSet.h"
#include "render/ScreenParameters.h"
#include "renderdevice/ScreenTargets.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/Scene.h"
#include "scene/SceneRenderSeam.h"
#include "stream/AsyncStreamManager.h"
#include "renderdevice/support/GlDevicePictures.h"
#include "support/PictureRig.h"

namespace {

namespace d3d = plat::d3d9;

constexpr int32_t kFxW = 160, kFxH = 90;

const CameraHost kFxHost = [] {
    CameraHost h;
    h.getRenderSize = [](int32_t& w, int32_t& hh) {
        w = kFxW;
        hh = kFxH;
    };
    h.getAspectRatio = [] { return float(kFxW) / float(kFxH); };
    return h;
}();

// A picture of floats, four channels a pixel, top row first.
struct FxImage {
    int32_t w = 0, h = 0;
    std::vector<float> px;
    float At(int32_t x, int32_t y, int32_t c) const {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return px[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)];
    }
    float& Ref(int32_t x, int32_t y, int32_t c) { return px[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)]; }
    // Linear between texel centres (integers), clamped at the edges.
    float Bilinear(double tx, double ty, int32_t c) const {
        const double fx = std::floor(tx), fy = std::floor(ty);
        const double wx = tx - fx, wy = ty - fy;
        const int32_t ix = int32_t(fx), iy = int32_t(fy);
        const double top = At(ix, iy, c) * (1 - wx) + At(ix + 1, iy, c) * wx;
        const double bottom = At(ix, iy + 1, c) * (1 - wx) + At(ix + 1, iy + 1, c) * wx;
        return float(top * (1 - wy) + bottom * wy);
    }
};

float FxHalf(uint16_t h) {
    const uint32_t sign = h >> 15, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    float v = exponent == 0    ? std::ldexp(float(mantissa), -24)
              : exponent == 31 ? (mantissa ? NAN : INFINITY)
                               : std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
    return sign ? -v : v;
}

std::string FxGlsl(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9e", v);
    return text;
}

const double kFxBinomial[5] = {0.0625, 0.25, 0.375, 0.25, 0.0625};

double FxLuma(const FxImage& im, int32_t x, int32_t y) {
    return im.At(x, y, 0) * 0.299 + im.At(x, y, 1) * 0.587 + im.At(x, y, 2) * 0.114;
}

// The suite's one server, window and device with the effect archive mounted: started before
// the first test, shared by all, ended after the last.
class ScreenFxRig final : public test::GlDevicePictures {
public:
    void TestBody() override {}
    void Start() {
        SetCameraHost(&kFxHost);
        ASSERT_NO_FATAL_FAILURE(StartWindow("Screen effect pictures", kFxW, kFxH));
        ASSERT_TRUE(CreateDevice(kFxW, kFxH));
        ResourceLogicalLocation::InitializeRegistry();
        ASSERT_TRUE(AsyncStreamManager::Create());
        mCache = new ObjCacheMgr;
        ::GetMetaClassDescription<K3EffectBinaryDataGlsl>();
        GetEngineConsole()->AddLineCallback(&ScreenFxRig::Record, &mRenderLines);
        ASSERT_TRUE(MountEffectArchive(GE_EFFECT_ARCHIVE));
        d3d::Device* dev = RenderDevice::GetDevice();
        const char* pass = test::PassThroughShaderText();
        ASSERT_EQ(dev->CreateVertexShader(pass, std::strlen(pass), mVertex), d3d::kOk);
        const d3d::VertexElement elements[] = {
            {0, 0, d3d::kDeclFloat4, 0, d3d::kUsagePosition, 0},
            {0, 16, d3d::kDeclColor, 0, d3d::kUsageColor, 0},
            {0, 20, d3d::kDeclFloat2, 0, d3d::kUsageTexCoord, 0},
            d3d::VertexElement::DeclEnd(),
        };
        ASSERT_EQ(dev->CreateVertexDeclaration(elements, mDeclaration), d3d::kOk);
        mOk = true;
    }
    void Stop() {
        mVertex.reset();
        mDeclaration.reset();
        UnmountEffectArchive();
        if (mCache) test::TearDownResourceRuntime(mCache);
        test::GlDevicePictures::TearDown();
        SetCameraHost(nullptr);
    }
    static void Record(void* context, const ConsoleBase::Line& line) {
        if (std::string(line.mChannel) == "Render") static_cast<std::vector<std::string>*>(context)->push_back(line.mText);
    }

    using test::GlDevicePictures::mPrefs;
    ObjCacheMgr* mCache = nullptr;
    std::vector<std::string> mRenderLines;
    std::unique_ptr<d3d::VertexShader> mVertex;
    std::unique_ptr<d3d::VertexDeclaration> mDeclaration;
    bool mOk = false;
};

class ScreenEffectPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sRig = new ScreenFxRig;
        sRig->Start();
    }
    static void TearDownTestSuite() {
        sRig->Stop();
        delete sRig;
        sRig = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(sRig->mOk) << "the picture rig did not start";
        mRenderLines.clear();
        ResetAfterEffectStateForTest();
        ResetAfterEffectReportsForTest();
        ASSERT_TRUE(CreateAfterEffectGraph());
        ClearScreenTargetsWritten();
        RenderPostEffectGlobals::Get() = RenderPostEffectGlobals();
        SetScreenFrameTime(1.0f / 60.0f);
    }
    void TearDown() override {
        ClearAfterEffectChains();
        ReleaseAfterEffectGraph();
        EndScreenTargetPingPong(0);
        ReleaseScreenTargets();
        ClearScreenTargetsWritten();
        SetupAfterEffectScene(nullptr);
        ResetAfterEffectStateForTest();
        ResetAfterEffectReportsForTest();
        RenderPostEffectGlobals::Get() = RenderPostEffectGlobals();
        SetScreenFrameTime(0.0f);
        SetEffectQuality(0);
        mPrefs.SetKeyValue(Symbol("FX anti-aliasing"), false, true);
        PropertySet::ProcessPendingChanges();
        if (mScene) mScene->SetActiveCamera(nullptr);
        mScene.reset();
        mCamera.reset();
    }

    // The after-effect scene: a camera 1..100 with a 60 degree field of view.
    Camera& UseCamera() {
        mScene = std::make_unique<Scene>();
        mCamera = std::make_unique<Camera>();
        mCamera->mHFOV = 60.0f;
        mCamera->mNearClip = 1.0f;
        mCamera->mFarClip = 100.0f;
        mScene->SetActiveCamera(mCamera.get());
        mScene->mRenderSettings.mAmbientOcclusionRadius = 1.0f;
        SetupAfterEffectScene(mScene.get());
        return *mCamera;
    }

    // Draws into the slot's write target, every pixel from a GLSL expression of p (the pixel,
    // integer coordinates) and size: a colour, or with depth a depth written to the slot's
    // depth surface. The slot counts as written.
    void Fill(int32_t slot, const std::string& expression, bool depth = false) {
        K3RenderTarget* target = GetScreenTargetForWrite(slot);
        ASSERT_NE(target, nullptr) << slot;
        const int32_t w = target->GetWidth(), h = target->GetHeight();
        K3RenderStateBlock state;
        state.SetField(eRenderState_CullMode, 0);
        state.SetField(eRenderState_ZEnable, depth ? 1 : 0);
        state.SetField(eRenderState_ZWriteEnable, depth ? 1 : 0);
        state.SetField(eRenderState_ZFunc, 7); // always
        state.SetField(eRenderState_ColorWriteMask, depth ? 0 : 0xF);
        if (depth) {
            RenderTargetSet set;
            set.SetDepthTarget(target);
            ClearParams clear = ClearParams::All(0, 0, 0, 0, 1.0f, 0);
            clear.mbClearColor = false;
            RenderDevice::SetRenderTargets(set, clear);
        } else {
            RenderDevice::SetColorTargets(RenderTargetSet(target), ClearParams::None());
        }
        RenderDevice::ApplyRenderStateBlock(state);
        const std::string text = "in vec4 vTexCoord;\nvoid main() {\n    vec2 size = vec2(" + std::to_string(w) + ".0, " +
                                 std::to_string(h) + ".0);\n    vec2 p = floor(vTexCoord.xy * size);\n" +
                                 (depth ? "    oC0 = vec4(0.0);\n    gl_FragDepth = " : "    oC0 = ") + expression +
                                 ";\n}\n";
        d3d::Device* dev = RenderDevice::GetDevice();
        std::unique_ptr<d3d::PixelShader> pixel;
        ASSERT_EQ(dev->CreatePixelShader(text.data(), text.size(), pixel), d3d::kOk) << text;
        const float dx = 1.0f / float(w), dy = 1.0f / float(h);
        const float x0 = -1 - dx, x1 = 1 - dx, y0 = -1 + dy, y1 = 1 + dy;
        const test::PictureVertex v[4] = {
            {x0, y1, 0.5f, 1, 0, 0, 0}, {x1, y1, 0.5f, 1, 0, 1, 0}, {x0, y0, 0.5f, 1, 0, 0, 1}, {x1, y0, 0.5f, 1, 0, 1, 1}};
        std::unique_ptr<d3d::VertexBuffer> buffer;
        ASSERT_EQ(dev->CreateVertexBuffer(sizeof v, d3d::kUsageWriteOnly, d3d::kPoolManaged, buffer), d3d::kOk);
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), d3d::kOk);
        std::memcpy(data, v, sizeof v);
        buffer->Unlock();
        dev->SetVertexDeclaration(sRig->mDeclaration.get());
        dev->SetVertexShader(sRig->mVertex.get());
        dev->SetPixelShader(pixel.get());
        dev->SetStreamSource(0, buffer.get(), 0, sizeof(test::PictureVertex));
        EXPECT_EQ(dev->DrawPrimitive(d3d::kPtTriangleStrip, 0, 2), d3d::kOk);
        dev->SetStreamSource(0, nullptr, 0, 0);
        // The effects bind their own program, arrays and textures again.
        ResetEffectDeviceCaches();
        SetScreenTargetWritten(slot, true);
    }

    // A target's pixels as floats: ARGB8 as bytes / 255, R32F in red, RGBA16F as halves.
    static FxImage Read(K3RenderTarget* target) {
        FxImage im;
        if (!target) {
            ADD_FAILURE() << "no target";
            return im;
        }
        std::vector<uint8_t> bytes;
        uint32_t pitch = 0;
        EXPECT_EQ(RenderDevice::GetDevice()->GetRenderTargetData(target->GetSurface(), bytes, pitch), d3d::kOk);
        im.w = target->GetWidth();
        im.h = target->GetHeight();
        im.px.assign(size_t(im.w) * size_t(im.h) * 4, 0.0f);
        if (bytes.size() < size_t(pitch) * size_t(im.h)) {
            ADD_FAILURE() << "short read";
            return im;
        }
        const int32_t kind = target->mKind;
        for (int32_t y = 0; y < im.h; ++y)
            for (int32_t x = 0; x < im.w; ++x) {
                const uint8_t* row = bytes.data() + size_t(y) * pitch;
                if (kind == 9) {
                    float f;
                    std::memcpy(&f, row + size_t(x) * 4, 4);
                    im.Ref(x, y, 0) = f;
                } else if (kind == 8 || kind == 10) {
                    for (int32_t c = 0; c < 4; ++c) {
                        uint16_t hbits;
                        std::memcpy(&hbits, row + size_t(x) * 8 + size_t(c) * 2, 2);
                        im.Ref(x, y, c) = FxHalf(hbits);
                    }
                } else {
                    const uint8_t* p = row + size_t(x) * 4; // B, G, R, A in memory
                    im.Ref(x, y, 0) = p[2] / 255.0f, im.Ref(x, y, 1) = p[1] / 255.0f;
                    im.Ref(x, y, 2) = p[0] / 255.0f, im.Ref(x, y, 3) = p[3] / 255.0f;
                }
            }
        return im;
    }
    static FxImage ReadSlot(int32_t slot) { return Read(GetScreenTargetForRead(slot)); }

    // Queues the effects as primary roots and builds the chains.
    static void Request(std::initializer_list<const char*> names, bool post = false) {
        for (const char* name : names) ASSERT_TRUE(RequestAfterEffect(AfterEffectTypeByName(name), post)) << name;
        ASSERT_TRUE(BuildAfterEffectChains());
    }
    // Slot 0 ping-pongs over the roots as in a frame: the scene drawn, the roots read it.
    static void BeginScene() { ASSERT_TRUE(BeginScreenTargetPingPong(0, 2)); }
    static bool RunRoot(int32_t index = 0) {
        bool writesScene = false;
        return RunAfterEffectChainNode(index, false, writesScene);
    }
    // The result of a root that wrote slot 0.
    static FxImage SceneResult() { return Read(GetScreenTargetForWrite(0)); }

    // Each channel of actual within tolerance (in bytes) of expected where the mask holds;
    // the first few differences are named.
    static ::testing::AssertionResult Matches(const char* what, const FxImage& actual,
                                              const std::function<float(int32_t, int32_t, int32_t)>& expected,
                                              double tolerance, int32_t channels = 3,
                                              const std::function<bool(int32_t, int32_t)>& mask = nullptr) {
        int32_t bad = 0;
        std::string text;
        for (int32_t y = 0; y < actual.h; ++y)
            for (int32_t x = 0; x < actual.w; ++x) {
                if (mask && !mask(x, y)) continue;
                for (int32_t c = 0; c < channels; ++c) {
                    const double e = expected(x, y, c), a = actual.At(x, y, c);
                    if (std::fabs(a - e) * 255.0 <= tolerance + 1e-3) continue;
                    if (++bad <= 8)
                        text += " (" + std::to_string(x) + "," + std::to_string(y) + ")." + std::to_string(c) +
                                " is " + std::to_string(a * 255.0) + " not " + std::to_string(e * 255.0) + ";";
                }
            }
        if (bad == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what << ": " << bad << " channel values differ:" << text;
    }

    static float Quantised(double v) { return float(std::lround(std::clamp(v, 0.0, 1.0) * 255.0) / 255.0); }

    static inline ScreenFxRig* sRig = nullptr;
    std::vector<std::string>& mRenderLines = sRig->mRenderLines;
    PropertySet& mPrefs = sRig->mPrefs;
    std::unique_ptr<Scene> mScene;
    std::unique_ptr<Camera> mCamera;
};

// One blur level of source into a d x d level, as the program computes it.
FxImage FxBlurLevel(const FxImage& source, int32_t d) {
    FxImage out{d, d, std::vector<float>(size_t(d) * size_t(d) * 4)};
    const double rx = double(source.w) / d, ry = double(source.h) / d;
    for (int32_t y = 0; y < d; ++y)
        for (int32_t x = 0; x < d; ++x) {
            const double tx = (x + 0.5) * rx - 0.5, ty = (y + 0.5) * ry - 0.5;
            for (int32_t c = 0; c < 4; ++c) {
                double sum = 0;
                for (int32_t j = 0; j < 5; ++j)
                    for (int32_t i = 0; i < 5; ++i)
                        sum += kFxBinomial[i] * kFxBinomial[j] * source.Bilinear(tx + (i - 2) * rx, ty + (j - 2) * ry, c);
                out.Ref(x, y, c) = float(sum);
            }
        }
    return out;
}

// A level read where texture coordinate (u, v) of the screen falls.
double FxLevelAt(const FxImage& level, int32_t x, int32_t y, int32_t c) {
    return level.Bilinear((x + 0.5) / kFxW * level.w - 0.5, (y + 0.5) / kFxH * level.h - 0.5, c);
}

TEST_F(ScreenEffectPictures, LevelsMapTheGreyRampBetweenBlackAndWhiteWithTheIntensity) {
    Fill(0, "vec4(vec3(floor(p.x * 255.0 / 159.0 + 0.5) / 255.0), 1.0)");
    RenderPostEffectGlobals& post = RenderPostEffectGlobals::Get();
    post.mLevels[0] = 0.2f, post.mLevels[1] = 0.8f, post.mLevels[2] = 1.5f;
    Request({"FX_Levels"});
    BeginScene();
    ASSERT_TRUE(RunRoot());
    const FxImage out = SceneResult();
    EXPECT_TRUE(Matches("levels", out, [](int32_t x, int32_t, int32_t) {
        const double c = std::floor(x * 255.0 / 159.0 + 0.5) / 255.0;
        return float(std::pow(std::clamp((c - 0.2f) / (0.8f - 0.2f), 0.0, 1.0), 1.0 / 1.5));
    }, 1));
    EXPECT_EQ(out.At(0, 0, 0), 0.0f);
    EXPECT_EQ(out.At(kFxW - 1, 0, 0), 1.0f);
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

TEST_F(ScreenEffectPictures, BlurLevelsAreTheKernelOfTheLevelAbove) {
    Fill(0, "p.x < 80.0 ? vec4(0.0, 0.0, 0.0, 1.0) : vec4(1.0)");
    const FxImage edge = ReadSlot(0);
    Request({"FX_GaussianBlurX4"});
    BeginScene();
    ASSERT_TRUE(RunRoot());
    FxImage above = edge;
    int32_t d = 128; // the blur side of a 160 x 90 area
    for (int32_t slot = 2; slot <= 5; ++slot, d /= 2) {
        SCOPED_TRACE(slot);
        const FxImage level = ReadSlot(slot);
        ASSERT_EQ(level.w, d);
        ASSERT_EQ(level.h, d);
        const FxImage expected = FxBlurLevel(above, d);
        EXPECT_TRUE(Matches("blur level", level, [&](int32_t x, int32_t y, int32_t c) { return expected.At(x, y, c); },
                            1, 4));
        // The edge stays vertical: every row alike.
        for (int32_t x = 0; x < d; ++x) EXPECT_EQ(level.At(x, 0, 0), level.At(x, d - 1, 0)) << x;
        above = level;
    }
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

TEST_F(ScreenEffectPictures, GlowAddsASymmetricHaloOfTheBrightPixelAndNothingBeyondItsKernel) {
    Fill(0, "vec4(0.25, 0.25, 0.25, 1.0)");
    Fill(7, "p == vec2(80.0, 45.0) ? vec4(1.0) : vec4(0.0, 0.0, 0.0, 1.0)");
    Request({"FX_Glow"});
    BeginScene();
    ASSERT_TRUE(RunRoot());
    const FxImage out = SceneResult();
    FxImage levels[4];
    for (int32_t k = 0; k < 4; ++k) levels[k] = ReadSlot(2 + k);
    // The first level is the glow source's, not the scene's.
    EXPECT_GT(levels[0].At(64, 64, 0), 0.0f);
    auto glow = [&](int32_t x, int32_t y, int32_t c) {
        double g = 0;
        for (const FxImage& level : levels) g += FxLevelAt(level, x, y, c);
        return g;
    };
    EXPECT_TRUE(Matches("glow", out, [&](int32_t x, int32_t y, int32_t c) { return float(0.25 + glow(x, y, c)); }, 1));
    // A halo around the pixel, alike on either side; beyond the kernel the scene as it was.
    EXPECT_GT(out.At(80, 45, 0), out.At(80, 30, 0));
    EXPECT_GT(out.At(75, 45, 0), out.At(5, 45, 0));
    // The levels' grids do not centre on the pixel, so the two sides agree to a third.
    auto halo = [&](int32_t x, int32_t y) { return out.At(x, y, 0) - 0.25f; };
    for (int32_t dxy = 1; dxy <= 12; ++dxy) {
        const float left = halo(80 - dxy, 45), right = halo(80 + dxy, 45);
        const float up = halo(80, 45 - dxy), down = halo(80, 45 + dxy);
        EXPECT_NEAR(left, right, 0.35f * std::max(left, right) + 2.0f / 255.0f) << dxy;
        EXPECT_NEAR(up, down, 0.35f * std::max(up, down) + 2.0f / 255.0f) << dxy;
    }
    int32_t beyond = 0;
    for (int32_t y = 0; y < kFxH; ++y)
        for (int32_t x = 0; x < kFxW; ++x)
            if (glow(x, y, 0) == 0.0) {
                ++beyond;
                ASSERT_EQ(out.At(x, y, 0), 64.0f / 255.0f) << x << "," << y;
            }
    EXPECT_GT(beyond, 2 * kFxH * 10); // at least ten columns on each side
    EXPECT_EQ(out.At(5, 45, 0), 64.0f / 255.0f);
    EXPECT_EQ(out.At(kFxW - 5, 45, 0), 64.0f / 255.0f);
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

TEST_F(ScreenEffectPictures, DimmingDarkensWhatIsNotSelectedAndKeepsTheSelection) {
    Fill(0, "vec4(mod(p.x * 7.0, 256.0) / 255.0, mod(p.y * 11.0, 256.0) / 255.0, 0.5, 1.0)");
    Fill(7, "(p.x >= 40.0 && p.x < 100.0 && p.y >= 20.0 && p.y < 60.0) ? vec4(1.0) : vec4(0.0)");
    const FxImage scene = ReadSlot(0);
    SetSelectionDimAmount(0.5f);
    Request({"FX_DimSelection"});
    BeginScene();
    ASSERT_TRUE(RunRoot());
    const FxImage out = SceneResult();
    auto selected = [](int32_t x, int32_t y) { return x >= 40 && x < 100 && y >= 20 && y < 60; };
    EXPECT_TRUE(Matches("selected", out, [&](int32_t x, int32_t y, int32_t c) { return scene.At(x, y, c); }, 0, 4,
                        selected));
    EXPECT_TRUE(Matches("dimmed", out, [&](int32_t x, int32_t y, int32_t c) { return scene.At(x, y, c) * 0.5f; }, 1, 3,
                        [&](int32_t x, int32_t y) { return !selected(x, y); }));
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

// A hard diagonal edge: white right of x = y + 35.
const char* const kFxDiagonal = "p.x > p.y + 35.0 ? vec4(1.0) : vec4(0.0, 0.0, 0.0, 1.0)";

bool FxFlat(const FxImage& im, int32_t x, int32_t y) {
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        for (int32_t c = 0; c < 3; ++c)
            if (im.At(x + dx, y + dy, c) != im.At(x, y, c)) return false;
    return true;
}

TEST_F(ScreenEffectPictures, FxaaSoftensTheEdgeAndKeepsFlatAreas) {
    Fill(0, kFxDiagonal);
    const FxImage in = ReadSlot(0);
    Request({"FX_FXAA"});
    BeginScene();
    ASSERT_TRUE(RunRoot());
    const FxImage out = SceneResult();
    EXPECT_TRUE(Matches("flat", out, [&](int32_t x, int32_t y, int32_t c) { return in.At(x, y, c); }, 0, 4,
                        [&](int32_t x, int32_t y) { return FxFlat(in, x, y); }));
    auto fxaa = [&](int32_t x, int32_t y, int32_t c) {
        const double lc = FxLuma(in, x, y), ln = FxLuma(in, x, y - 1), ls = FxLuma(in, x, y + 1);
        const double lw = FxLuma(in, x - 1, y), le = FxLuma(in, x + 1, y);
        const double lo = std::min({lc, ln, ls, lw, le}), hi = std::max({lc, ln, ls, lw, le});
        if (hi - lo < std::max(0.0312, 0.125 * hi)) return in.At(x, y, c);
        const bool across = std::fabs(ln + ls - 2 * lc) >= std::fabs(lw + le - 2 * lc);
        return float(0.5 * in.At(x, y, c) + 0.25 * (across ? in.At(x, y - 1, c) + in.At(x, y + 1, c)
                                                           : in.At(x - 1, y, c) + in.At(x + 1, y, c)));
    };
    EXPECT_TRUE(Matches("fxaa", out, fxaa, 1));
    int32_t softened = 0;
    for (int32_t y = 0; y < kFxH; ++y)
        for (int32_t x = 0; x < kFxW; ++x) softened += out.At(x, y, 0) > 0.0f && out.At(x, y, 0) < 1.0f;
    EXPECT_GT(softened, kFxH);
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

TEST_F(ScreenEffectPictures, SmaaFindsEdgesWeighsThemAndBlendsOnlyEdgePixels) {
    Fill(0, kFxDiagonal);
    const FxImage in = ReadSlot(0);
    Request({"FX_SMAA_Final"});
    BeginScene();
    ASSERT_TRUE(RunRoot());
    const FxImage edges = ReadSlot(12), weights = ReadSlot(13), out = SceneResult();
    auto edge = [&](int32_t x, int32_t y, int32_t dx, int32_t dy) {
        return std::fabs(FxLuma(in, x, y) - FxLuma(in, x + dx, y + dy)) >= 0.1 ? 1.0f : 0.0f;
    };
    EXPECT_TRUE(Matches("edges", edges, [&](int32_t x, int32_t y, int32_t c) {
        return c == 0 ? edge(x, y, -1, 0) : c == 1 ? edge(x, y, 0, -1) : c == 2 ? 0.0f : 1.0f;
    }, 0, 4));
    EXPECT_TRUE(Matches("weights", weights, [&](int32_t x, int32_t y, int32_t c) {
        const float e[4] = {edges.At(x, y, 0), edges.At(x, y, 1), edges.At(x + 1, y, 0), edges.At(x, y + 1, 1)};
        return 0.25f * e[c];
    }, 1, 4));
    auto blended = [&](int32_t x, int32_t y, int32_t c) {
        const float w[4] = {weights.At(x, y, 0), weights.At(x, y, 1), weights.At(x, y, 2), weights.At(x, y, 3)};
        return float(in.At(x, y, c) * (1.0 - (w[0] + w[1] + w[2] + w[3])) + in.At(x - 1, y, c) * w[0] +
                     in.At(x, y - 1, c) * w[1] + in.At(x + 1, y, c) * w[2] + in.At(x, y + 1, c) * w[3]);
    };
    EXPECT_TRUE(Matches("blended", out, blended, 1));
    auto unweighted = [&](int32_t x, int32_t y) {
        return weights.At(x, y, 0) + weights.At(x, y, 1) + weights.At(x, y, 2) + weights.At(x, y, 3) == 0.0f;
    };
    EXPECT_TRUE(Matches("only edge pixels", out, [&](int32_t x, int32_t y, int32_t c) { return in.At(x, y, c); }, 0,
                        4, unweighted));
    int32_t edgePixels = 0;
    for (int32_t y = 0; y < kFxH; ++y)
        for (int32_t x = 0; x < kFxW; ++x) edgePixels += !unweighted(x, y);
    EXPECT_GT(edgePixels, kFxH);
    EXPECT_LT(edgePixels, 6 * kFxH);
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

// The G-buffer's stored form of a normal's x and y and a linear depth (view depth over the
// far clip distance), as GLSL.
std::string FxGBuffer(const std::string& normalXy, const std::string& depth01) {
    return "vec4(" + normalXy + ", floor(floor(" + depth01 + " * 65535.0 + 0.5) / 256.0) / 255.0, mod(floor(" +
           depth01 + " * 65535.0 + 0.5), 256.0) / 255.0)";
}
std::string FxGBufferDepth(const std::string& depth01) { return FxGBuffer("vec2(0.5)", depth01); }
double FxStoredDepth(double depth01) { return std::floor(depth01 * 65535.0 + 0.5) / 65535.0; }

TEST_F(ScreenEffectPictures, DepthOfFieldKeepsWhatIsInFocusAndBlursTheRestByItsRamp) {
    Camera& camera = UseCamera();
    camera.mDOFNear = 5.0f, camera.mDOFFar = 20.0f;
    camera.mDOFNearRamp = 2.0f, camera.mDOFFarRamp = 10.0f;
    Fill(0, "vec4(mod(p.x, 4.0) < 2.0 ? 1.0 : 0.0, mod(p.y, 6.0) / 5.0, 0.25, 1.0)");
    Fill(8, FxGBufferDepth("(p.x < 80.0 ? 0.1 : 0.24)")); // 10 in focus, 24 behind it
    const FxImage in = ReadSlot(0);
    Request({"FX_DepthOfField"});
    BeginScene();
    ASSERT_TRUE(RunRoot());
    const FxImage out = SceneResult(), x1 = ReadSlot(2), x2 = ReadSlot(3);
    EXPECT_TRUE(Matches("in focus", out, [&](int32_t x, int32_t y, int32_t c) { return in.At(x, y, c); }, 0, 4,
                        [](int32_t x, int32_t) { return x < 80; }));
    const double b = std::clamp((FxStoredDepth(0.24) * 100.0 - 20.0) * (1.0 / 10.0), 0.0, 1.0);
    ASSERT_NEAR(b, 0.4, 1e-3);
    EXPECT_TRUE(Matches("blurred", out, [&](int32_t x, int32_t y, int32_t c) {
        const double c0 = in.At(x, y, c), b1 = FxLevelAt(x1, x, y, c), b2 = FxLevelAt(x2, x, y, c);
        return float(b < 0.5 ? c0 + (b1 - c0) * 2 * b : b1 + (b2 - b1) * (2 * b - 1));
    }, 1, 3, [](int32_t x, int32_t) { return x >= 80; }));
    EXPECT_NE(out.At(120, 45, 0), in.At(120, 45, 0));
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

// The radial blur's formula over the input picture.
float FxRadial(const FxImage& in, int32_t x, int32_t y, int32_t c, double inner, double outer, double scale) {
    const double u = (x + 0.5) / kFxW - 0.5, v = (y + 0.5) / kFxH - 0.5;
    const double r = 2.0 * std::hypot(u * kFxW / kFxH, v);
    const double a = std::clamp((r - inner) / std::max(outer - inner, 1e-6), 0.0, 1.0);
    if (a <= 0) return in.At(x, y, c);
    double sum = 0;
    for (int32_t k = 0; k < 8; ++k) {
        const double f = 1.0 - scale * a * k / 7.0;
        sum += in.Bilinear((0.5 + u * f) * kFxW - 0.5, (0.5 + v * f) * kFxH - 0.5, c);
    }
    return float(in.At(x, y, c) + (sum / 8.0 - in.At(x, y, c)) * a);
}

TEST_F(ScreenEffectPictures, RadialBlurKeepsTheInnerCircleAndSmearsOutsideAlongTheRadius) {
    Fill(0, "(p.x >= 124.0 && p.x < 127.0 && p.y >= 44.0 && p.y < 47.0) ? vec4(1.0) : vec4(0.0, 0.0, 0.0, 1.0)");
    const FxImage in = ReadSlot(0);
    RenderPostEffectGlobals& post = RenderPostEffectGlobals::Get();
    post.mRadialBlurInnerRadius = 0.2f, post.mRadialBlurOuterRadius = 0.6f;
    post.mRadialBlurIntensity = 1.0f, post.mRadialBlurScale = 0.5f;
    Request({"FX_RadialBlur"});
    BeginScene();
    ASSERT_TRUE(RunRoot());
    const FxImage out = SceneResult();
    auto inside = [](int32_t x, int32_t y) {
        const double u = (x + 0.5) / kFxW - 0.5, v = (y + 0.5) / kFxH - 0.5;
        return 2.0 * std::hypot(u * kFxW / kFxH, v) < 0.2;
    };
    EXPECT_TRUE(Matches("inner circle", out, [&](int32_t x, int32_t y, int32_t c) { return in.At(x, y, c); }, 0, 4,
                        inside));
    EXPECT_TRUE(Matches("radial", out, [&](int32_t x, int32_t y, int32_t c) {
        return FxRadial(in, x, y, c, 0.2, 0.6, 0.5);
    }, 1));
    // The dot right of the centre smears outward along its row, not across it.
    float along = 0.0f, across = 0.0f;
    for (int32_t x = 128; x < kFxW; ++x) along = std::max(along, out.At(x, 45, 0));
    for (int32_t x = 120; x < kFxW; ++x) across = std::max(across, out.At(x, 52, 0));
    EXPECT_GT(along, 0.05f);
    EXPECT_EQ(across, 0.0f);
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

TEST_F(ScreenEffectPictures, MotionBlurSmearsOverTheVelocityAndKeepsStillPixels) {
    Fill(0, "(p.x >= 78.0 && p.x < 82.0) ? vec4(1.0) : vec4(0.0, 0.0, 0.0, 1.0)");
    const FxImage in = ReadSlot(0);
    RenderPostEffectGlobals::Get().mMotionBlurIntensity = 1.0f / 0.9f;
    for (const double velocity : {0.0, 0.05}) {
        SCOPED_TRACE(velocity);
        Fill(18, "vec4(" + FxGlsl(velocity) + ", 0.0, 0.0, 0.0)");
        Request({"FX_MotionBlur"});
        BeginScene();
        ASSERT_TRUE(RunRoot());
        const FxImage out = SceneResult();
        // The stored velocity, in texture units a frame, at a scale of 1 (a 60th of a second).
        const double length = ReadSlot(18).At(0, 0, 0) * double((1.0f / 0.9f) * 0.9f);
        EXPECT_TRUE(Matches("motion", out, [&](int32_t x, int32_t y, int32_t c) {
            if (length == 0) return in.At(x, y, c);
            double sum = 0;
            for (int32_t k = 0; k < 8; ++k)
                sum += in.Bilinear(((x + 0.5) / kFxW + length * (k / 7.0 - 0.5)) * kFxW - 0.5, y, c);
            return float(sum / 8.0);
        }, 1));
        if (length > 0) {
            EXPECT_GT(out.At(74, 45, 0), 0.0f); // smeared 4 pixels past the bar
        }
        EndScreenTargetPingPong(0);
        ClearAfterEffectChains();
        ClearScreenTargetsWritten();
        SetScreenTargetWritten(0, true);
    }
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

TEST_F(ScreenEffectPictures, LinearDepthFromTheDepthBufferAndTheHalfSizeNearestOfTheGBuffer) {
    ASSERT_TRUE(RenderDevice::HasCap(eRenderCap_INTZ));
    UseCamera();
    // Two planes at view depths 10 and 40: the device depth of each for near 1 and far 100.
    auto deviceDepth = [](double z) { return 100.0 / 99.0 * (1.0 - 1.0 / z); };
    Fill(1, "p.x < 81.0 ? " + FxGlsl(deviceDepth(10)) + " : " + FxGlsl(deviceDepth(40)), true);
    Fill(8, FxGBufferDepth("(p.x < 81.0 ? 0.1 : 0.4)"));
    Request({"FX_CreateLinearDepth", "FX_SSAO"}, true);
    ASSERT_TRUE(RunPostAfterEffect(AfterEffectTypeByName("FX_CreateLinearDepth")));
    const FxImage linear = ReadSlot(9);
    ASSERT_EQ(linear.w, kFxW);
    for (int32_t y = 0; y < kFxH; y += 11)
        for (int32_t x = 0; x < kFxW; ++x) ASSERT_NEAR(linear.At(x, y, 0), x < 81 ? 0.1 : 0.4, 1e-3) << x << "," << y;
    ASSERT_TRUE(RunPostAfterEffect(AfterEffectTypeByName("FX_SSAO")));
    const FxImage half = ReadSlot(10);
    ASSERT_EQ(half.w, kFxW / 2);
    ASSERT_EQ(half.h, kFxH / 2);
    // Each texel the nearest of its 2 x 2 block: the block of columns 80 and 81 is the near plane's.
    for (int32_t y = 0; y < half.h; y += 7)
        for (int32_t x = 0; x < half.w; ++x)
            ASSERT_EQ(half.At(x, y, 0), float(FxStoredDepth(2 * x < 81 ? 0.1 : 0.4))) << x << "," << y;
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

TEST_F(ScreenEffectPictures, OcclusionLeavesTheOpenPlaneDarkensTheInnerCornerAndIsFiltered) {
    UseCamera();
    mScene->mRenderSettings.mAmbientOcclusionRadius = 3.0f;
    SetupAfterEffectScene(mScene.get());
    float a = 0, b = 0;
    GetAfterEffectFrustumFactors(a, b);
    a = 2.0f * std::tan(a / 2.0f), b = 2.0f * std::tan(b / 2.0f);
    // View space: a floor at y = -1 and a box face at z = 8 (x -3..3, y -1..1) standing on
    // it; above the floor the far plane; an occlusion radius of 3. Normal x, y in red and green, depth in blue and alpha.
    const std::string ray = "(vec3((p.x + 0.5) / size.x - 0.5, 0.5 - (p.y + 0.5) / size.y, 1.0) * vec3(" + FxGlsl(a) +
                            ", " + FxGlsl(b) + ", 1.0))";
    const std::string hit = "(abs(" + ray + ".x * 8.0) <= 3.0 && " + ray + ".y * 8.0 >= -1.0 && " + ray +
                            ".y * 8.0 <= 1.0)";
    const std::string floorZ = "(" + ray + ".y < 0.0 ? min(-1.0 / " + ray + ".y, 100.0) : 100.0)";
    const std::string depth = "(" + hit + " ? 0.08 : " + floorZ + " / 100.0)";
    const std::string normal = "(" + hit + " || " + ray + ".y >= 0.0 ? vec2(0.5) : vec2(0.5, 1.0))";
    Fill(8, FxGBuffer(normal, depth));
    Request({"FX_OcclusionUpSample", "FX_OcclusionFilter"}, true);
    ASSERT_TRUE(RunPostAfterEffect(AfterEffectTypeByName("FX_OcclusionUpSample")));
    const FxImage ao = ReadSlot(17), up = ReadSlot(16);
    // The open floor near the camera (bottom rows) is not occluded at all.
    for (int32_t x = 0; x < ao.w; ++x) ASSERT_EQ(ao.At(x, ao.h - 1, 0), 1.0f) << x;
    for (int32_t x = 0; x < kFxW; ++x) ASSERT_EQ(up.At(x, kFxH - 1, 0), 1.0f) << x;
    // Where the box stands on the floor: the floor just in front of its bottom edge.
    const int32_t cornerY = int32_t(std::floor((0.5 + 1.0 / (8.0 * b)) * kFxH)) + 1;
    float darkest = 1.0f;
    for (int32_t y = cornerY; y < cornerY + 3; ++y) darkest = std::min(darkest, up.At(kFxW / 2, y, 0));
    EXPECT_LT(darkest, 0.9f) << cornerY;
    SetScreenTargetWritten(16, true);
    ASSERT_TRUE(RunPostAfterEffect(AfterEffectTypeByName("FX_OcclusionFilter")));
    const FxImage filtered = ReadSlot(16);
    FxImage across = up;
    for (int32_t y = 0; y < kFxH; ++y)
        for (int32_t x = 0; x < kFxW; ++x)
            for (int32_t c = 0; c < 4; ++c) {
                double sum = 0;
                for (int32_t i = 0; i < 5; ++i) sum += kFxBinomial[i] * up.At(x + i - 2, y, c);
                across.Ref(x, y, c) = Quantised(sum);
            }
    EXPECT_TRUE(Matches("filtered", filtered, [&](int32_t x, int32_t y, int32_t c) {
        double sum = 0;
        for (int32_t i = 0; i < 5; ++i) sum += kFxBinomial[i] * across.At(x, y + i - 2, c);
        return float(sum);
    }, 1));
    EXPECT_GT(filtered.At(kFxW / 2, cornerY, 0), darkest);
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

TEST_F(ScreenEffectPictures, EveryFormulaStaysFiniteForTheScreenGroupsEdgeValues) {
    Camera& camera = UseCamera();
    struct Case {
        const char* what;
        const char* effect;
        std::function<void(RenderPostEffectGlobals&, Camera&)> set;
    };
    const Case cases[] = {
        {"levels white point on the black point", "FX_Levels",
         [](RenderPostEffectGlobals& p, Camera&) { p.mLevels[0] = p.mLevels[1] = 0.5f; }},
        {"levels intensity 0", "FX_Levels", [](RenderPostEffectGlobals& p, Camera&) { p.mLevels[2] = 0.0f; }},
        {"radial radii equal", "FX_RadialBlur",
         [](RenderPostEffectGlobals& p, Camera&) {
             p.mRadialBlurInnerRadius = p.mRadialBlurOuterRadius = 0.4f;
             p.mRadialBlurIntensity = 1.0f;
         }},
        {"depth-of-field ramps of 10", "FX_DepthOfField",
         [](RenderPostEffectGlobals&, Camera& c) { c.mDOFNearRamp = c.mDOFFarRamp = 0.0f; }},
        {"motion blur scale 0", "FX_MotionBlur", [](RenderPostEffectGlobals& p, Camera&) { p.mMotionBlurIntensity = 0.0f; }},
    };
    Fill(0, "vec4(p.x / 159.0, p.y / 89.0, 1.0 - p.x / 159.0, 1.0)");
    Fill(2, "vec4(0.5)");
    Fill(3, "vec4(0.25)");
    Fill(8, FxGBufferDepth("(p.x / 159.0)"));
    Fill(18, "vec4(0.05, -0.02, 0.0, 0.0)");
    K3RenderTarget* target = K3RenderTargetPool::Acquire(kFxW, kFxH, 8); // four half floats
    ASSERT_NE(target, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderPostEffectGlobals::Get() = RenderPostEffectGlobals();
        camera.mDOFNear = 5.0f, camera.mDOFFar = 20.0f, camera.mDOFNearRamp = 2.0f, camera.mDOFFarRamp = 10.0f;
        c.set(RenderPostEffectGlobals::Get(), camera);
        const int32_t type = AfterEffectTypeByName(c.effect);
        const Handle<K3EffectBinary> effect = GetEffectBinaryHandleAtQuality(type, 0, 0);
        SetAfterEffectRootType(type);
        SetAfterEffectOutputSlot(0);
        SetScreenTexelSize(0);
        RenderDevice::SetColorTargets(RenderTargetSet(target), ClearParams::All(0.5f, 0.5f, 0.5f, 0.5f));
        ASSERT_TRUE(DebugDraw::DrawFullscreenEffect(effect, GetAfterEffectCamera(), 0, nullptr));
        SetAfterEffectRootType(-1);
        const FxImage out = Read(target);
        int32_t bad = 0;
        for (float v : out.px) bad += !std::isfinite(v);
        EXPECT_EQ(bad, 0);
        // Not the cleared target: the effect drew.
        EXPECT_NE(out.At(3, 3, 0), 0.5f);
    }
    K3RenderTargetPool::Release(target);
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

// Runs the requested primary roots as a frame does: slot 0 ping-pongs, each root's
// transient targets go back after it, the last root ends in the back buffer.
std::vector<test::Rgba> FxRunFrame(const std::vector<const char*>& roots) {
    for (const char* name : roots) EXPECT_TRUE(RequestAfterEffect(AfterEffectTypeByName(name), false)) << name;
    EXPECT_TRUE(BuildAfterEffectChains());
    EXPECT_TRUE(BeginScreenTargetPingPong(0, 2));
    const int32_t n = GetAfterEffectRootCount(false);
    EXPECT_EQ(n, int32_t(roots.size()));
    for (int32_t i = 0; i < n; ++i) {
        bool writesScene = false;
        EXPECT_TRUE(RunAfterEffectChainNode(i, i == n - 1, writesScene)) << roots[size_t(i)];
        ReleaseTransientScreenTargets(writesScene);
    }
    EndScreenTargetPingPong(0);
    ReleaseScreenTargets();
    ClearAfterEffectChains();
    ClearScreenTargetsWritten();
    std::vector<test::Rgba> out;
    std::vector<uint8_t> bytes;
    uint32_t pitch = 0;
    K3RenderTarget* back = RenderDevice::GetBackBufferTarget();
    EXPECT_EQ(RenderDevice::GetDevice()->GetRenderTargetData(back->GetSurface(), bytes, pitch), d3d::kOk);
    if (bytes.size() < size_t(pitch) * kFxH) return out;
    for (int32_t y = 0; y < kFxH; ++y)
        for (int32_t x = 0; x < kFxW; ++x) {
            const uint8_t* p = bytes.data() + size_t(y) * pitch + size_t(x) * 4;
            out.push_back({p[2], p[1], p[0], 255});
        }
    return out;
}

TEST_F(ScreenEffectPictures, AFrameWithGlowDiffersFromOneWithoutOnlyWithinTheGlowKernel) {
    RenderPostEffectGlobals& post = RenderPostEffectGlobals::Get();
    post.mLevels[0] = 0.1f, post.mLevels[1] = 0.9f, post.mLevels[2] = 1.2f;
    std::vector<test::Rgba> frames[2];
    for (int32_t glow = 0; glow < 2; ++glow) {
        Fill(0, "vec4(mod(p.x * 5.0, 256.0) / 255.0, mod(p.y * 9.0, 256.0) / 255.0, 0.3, 1.0)");
        Fill(7, "p == vec2(20.0, 20.0) ? vec4(1.0) : vec4(0.0, 0.0, 0.0, 1.0)");
        frames[glow] = glow ? FxRunFrame({"FX_Glow", "FX_Levels", "FX_FXAA"}) : FxRunFrame({"FX_Levels", "FX_FXAA"});
        ASSERT_EQ(frames[glow].size(), size_t(kFxW) * kFxH);
    }
    // The kernel of the four levels reaches under 60 pixels across and 36 down from the
    // bright pixel (the levels are squares over a wide area); anti-aliasing adds one.
    int32_t inside = 0, outside = 0;
    for (int32_t y = 0; y < kFxH; ++y)
        for (int32_t x = 0; x < kFxW; ++x) {
            const size_t i = size_t(y) * kFxW + size_t(x);
            if (std::abs(x - 20) > 60 || std::abs(y - 20) > 36) {
                ++outside;
                ASSERT_EQ(frames[1][i], frames[0][i]) << x << "," << y;
            } else {
                inside += !(frames[1][i] == frames[0][i]);
            }
        }
    EXPECT_GT(inside, 50);
    EXPECT_GT(outside, kFxW * 20);
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

TEST_F(ScreenEffectPictures, TheAntiAliasingStepIsSmaaAtHighQualityAndFxaaAtLow) {
    mPrefs.SetKeyValue(Symbol("FX anti-aliasing"), true, true);
    mPrefs.SetKeyValue(Symbol("FX anti-aliasing Type"), int32_t(0), true);
    PropertySet::ProcessPendingChanges();
    ASSERT_TRUE(RenderDevice::IsFxAntiAliasingOn());
    struct Case {
        int32_t quality;
        const char* root;
    };
    for (const Case& c : {Case{0, "FX_SMAA_Final"}, Case{1, "FX_FXAA"}}) {
        SCOPED_TRACE(c.quality);
        ASSERT_EQ(SetEffectQuality(c.quality), c.quality);
        Fill(0, kFxDiagonal);
        const FxImage in = ReadSlot(0);
        QueueAntiAliasingAfterEffect();
        ASSERT_EQ(GetAfterEffectQueue(false), std::vector<int32_t>{AfterEffectTypeByName(c.root)});
        ClearAfterEffectChains();
        const std::vector<test::Rgba> frame = FxRunFrame({c.root});
        ASSERT_EQ(frame.size(), size_t(kFxW) * kFxH);
        int32_t softened = 0;
        for (int32_t y = 0; y < kFxH; ++y)
            for (int32_t x = 0; x < kFxW; ++x) {
                const test::Rgba got = frame[size_t(y) * kFxW + size_t(x)];
                if (FxFlat(in, x, y)) {
                    ASSERT_EQ(got.r, uint8_t(std::lround(in.At(x, y, 0) * 255))) << x << "," << y;
                } else {
                    softened += got.r > 0 && got.r < 255;
                }
            }
        EXPECT_GT(softened, kFxH);
    }
    SetEffectQuality(0);
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

} // namespace
