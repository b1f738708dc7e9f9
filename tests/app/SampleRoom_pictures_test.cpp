// The sample room drawn on the OpenGL device by the scene render driver: the committed data
// opened as far as its agents and drawn through cam_main with the effects of the archive the
// build wrote. "hero" on "floor" is lit by "light_key" alone ("light_sun", which only casts
// shadows, lights nothing): pixels on the hero's front face and on the floor away from the
// hero match the "Mesh" colour docs/effects.md records, c = albedo x (L_sh + D), with the pixel
// light's attenuation and the texture read bilinearly, within 3 per channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Tools/SampleGameGenerator/SampleGameData.h"
#include "anim/PlaybackController.h"
#include "core/ThreadScratch.h"
#include "app/ModuleHooks.h"
#include "app/TypeRegistration.h"
#include "renderdevice/EffectArchive.h"
#include "renderdevice/EffectSystem.h"
#include "render/MeshRenderObject.h"
#include "renderdevice/RenderFrameHeap.h"
#include "render/SceneRenderDriver.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/Scene.h"
#include "scene/SceneMetaClasses.h"
#include "stream/AsyncStreamManager.h"
#include "renderdevice/support/GlDevicePictures.h"

namespace {

constexpr int32_t kRoomW = 160, kRoomH = 90;

using RoomColour = std::array<float, 3>;

// A 4 x 4 checker texture read bilinearly at (u, v), texel centres at (i + 1/2) / 4.
RoomColour RoomChecker(uint32_t even, uint32_t odd, float u, float v) {
    auto texel = [&](int32_t i, int32_t j) {
        const uint32_t c = (i + j) % 2 ? odd : even;
        return RoomColour{float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f};
    };
    const float x = u * 4.0f - 0.5f, y = v * 4.0f - 0.5f;
    const int32_t i = int32_t(std::floor(x)), j = int32_t(std::floor(y));
    const float fx = x - float(i), fy = y - float(j);
    RoomColour out{};
    for (int32_t c = 0; c < 3; ++c) {
        const float top = texel(i, j)[c] * (1 - fx) + texel(i + 1, j)[c] * fx;
        const float bottom = texel(i, j + 1)[c] * (1 - fx) + texel(i + 1, j + 1)[c] * fx;
        out[c] = top * (1 - fy) + bottom * fy;
    }
    return out;
}

int RoomByte(float v) { return int(std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)); }

class SampleRoomPictures : public test::GlDevicePictures {
public: // the sun pictures render through a helper
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWindow("Sample room pictures", kRoomW, kRoomH));
        ASSERT_TRUE(CreateDevice(kRoomW, kRoomH));
        // Bilinear reads: llvmpipe's anisotropic probes also spread a magnified texture across
        // neighbouring texels, and the hero's are two pixels wide on screen.
        for (uint32_t s = 0; s < 16; ++s) RenderDevice::GetDevice()->SetSamplerState(s, plat::d3d9::kSampMaxAnisotropy, 1);
        char pattern[] = "/tmp/sample-room.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mFolder = pattern;
        for (const auto& entry : std::filesystem::directory_iterator(std::string(GE_SOURCE_DIR) + "/data"))
            std::filesystem::copy(entry.path(), mFolder / entry.path().filename());
        ResourceLogicalLocation::InitializeRegistry();
        // Shadow casters are listed on the main thread's scratch stack, as the engine makes it.
        ASSERT_TRUE(ThreadScratch::CreateDefault());
        ASSERT_TRUE(AsyncStreamManager::Create());
        mCache = new ObjCacheMgr;
        // As the program does at start: the room's classes name meshes and textures.
        RegisterMetaClassDescriptions();
        RegisterSceneMetaClasses();
        mLocation = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Game/"), String(mFolder.string() + "/"), false);
        ASSERT_TRUE(mLocation);
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Game"), 0, Ptr<ResourceLogicalLocation>(mLocation.get())));
        ASSERT_TRUE(MountEffectArchive(GE_EFFECT_ARCHIVE));
        ASSERT_EQ(SetEffectQuality(eEffectQuality_High), eEffectQuality_High);
        InstallEngineModuleHooks();
        InitModulePropertyHandles(nullptr);
        ResetSceneRenderDriver();
        RenderDevice::SetClearColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
        mHost.hasWindow = [] { return true; };
        mHost.getRenderSize = [](int32_t& w, int32_t& h) { w = kRoomW, h = kRoomH; };
        mHost.getRenderOffset = [](int32_t& x, int32_t& y) { x = 0, y = 0; };
        mHost.getAspectRatio = [] { return float(kRoomW) / float(kRoomH); };
        SetCameraHost(&mHost);
    }
    void TearDown() override {
        if (Scene* scene = mRoom.GetObject()) {
            scene->DestroyAgents();
            scene->DestroyCameraLayers();
            scene->LeaveSceneList();
        }
        mRoom = Handle<Scene>();
        ResetSceneRenderDriver();
        RewindRenderFrameHeap();
        for (int s = 0; s < kModuleAttachStepCount; ++s) SetModuleAttachHook(s, nullptr);
        ShutdownModulePropertyHandles();
        // The hero's walk animator killed its controllers with the room's agents.
        PlaybackController::CollectReleased();
        UnmountEffectArchive();
        SetCameraHost(nullptr);
        mLocation = nullptr;
        test::TearDownResourceRuntime(mCache);
        std::filesystem::remove_all(mFolder);
        test::GlDevicePictures::TearDown();
    }
    // The room's agents made and set up, seen through its pushed camera.
    Scene* OpenRoom() {
        mRoom = Handle<Scene>(ResourceAddress("sample_room.scene"));
        Scene* scene = mRoom.GetObject();
        if (!scene || !scene->EnterSceneList()) return nullptr;
        scene->PushCameraLayer(scene->mName, 0);
        for (Scene::AgentInfo* info = scene->mAgentList.GetHead(); info; info = Scene::AgentList::Next(info))
            if (!scene->CreateAgentFromInfo(info)) return nullptr;
        Agent::ProcessPendingSetups();
        // The game preloads the meshes; here they are read at once.
        for (const char* name : {"hero", "floor"}) {
            Agent* agent = Agent::FindByName(Symbol(name));
            RenderObject_Mesh* mesh = agent && agent->mpNode ? agent->mpNode->GetObjData<RenderObject_Mesh>(Symbol(), false) : nullptr;
            if (!mesh) return nullptr;
            MeshRenderObject::PrepareToDraw(*mesh);
            if (!mesh->mBaseMeshInstance.mhD3DMesh.GetObject()) { ADD_FAILURE() << name << " setup " << mesh->mBaseMeshInstance.mbSetUp << " " << mesh->mBaseMeshInstance.mhD3DMesh.GetObjectName().GetCRC() << " " << mesh->mBaseMeshInstance.mhD3DMesh.IsLoaded(); return nullptr;}
        }
        return scene;
    }
    // The back buffer after a frame, top row first.
    std::vector<test::Rgba> Frame() {
        RenderAllScenes(1.0f / 30.0f);
        plat::d3d9::Device* dev = RenderDevice::GetDevice();
        std::vector<uint8_t> bytes;
        uint32_t pitch = 0;
        std::vector<test::Rgba> out;
        EXPECT_EQ(dev->GetRenderTargetData(RenderDevice::GetBackBuffer(), bytes, pitch), plat::d3d9::kOk);
        if (bytes.empty()) return out;
        for (int32_t y = 0; y < kRoomH; ++y)
            for (int32_t x = 0; x < kRoomW; ++x) {
                const uint8_t* p = bytes.data() + size_t(y) * pitch + size_t(x) * 4;
                out.push_back({p[2], p[1], p[0], 255});
            }
        return out;
    }

    std::filesystem::path mFolder;
    ObjCacheMgr* mCache = nullptr;
    Ptr<ResourceConcreteLocation> mLocation;
    Handle<Scene> mRoom;
    CameraHost mHost;
};

// The world ray through a pixel's centre (the device puts pixel centres on whole
// coordinates: docs/render-device.md), from the near plane along dir.
struct RoomRay {
    Vector3 from, dir;
};

RoomRay RoomPixelRay(Camera& camera, int32_t x, int32_t y) {
    const Matrix4 inverse = (camera.GetViewMatrix() * camera.GetProjectionMatrix()).Inverse();
    const float nx = float(x) / float(kRoomW) * 2.0f - 1.0f;
    const float ny = 1.0f - float(y) / float(kRoomH) * 2.0f;
    auto unproject = [&](float z) {
        float r[4];
        for (int32_t c = 0; c < 4; ++c)
            r[c] = nx * inverse.m[0][c] + ny * inverse.m[1][c] + z * inverse.m[2][c] + inverse.m[3][c];
        return Vector3(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
    };
    const Vector3 a = unproject(0.0f), b = unproject(1.0f);
    return {a, b - a};
}

// The "Mesh" colour of a point p with normal n and albedo a lit by one pixel light and the SH
// ambient sh0: c = a x (max(0, sh0) + clamp((n . l/d) wrapA + wrapB, 0, 1) x q x colour), with
// l the light's position - p, q = clamp(1 + min/range - d/range, 0, 1), wrapA = 1/(1 + w) and
// wrapB = w/(1 + w). No specular: the sets' specular colour is black.
RoomColour RoomMeshColour(LightInstance& light, const Vector3& p, const Vector3& n, const RoomColour& albedo,
                          const Color& sh0) {
    const Vector3 l = light.GetPosition() - p;
    const float d = l.Length();
    const float range = light.mMaxDistance - light.mMinDistance;
    const float q = std::clamp(1.0f + light.mMinDistance / range - d / range, 0.0f, 1.0f);
    const float w = light.mWrapAround;
    const float k = std::clamp(Dot(n, l) / d / (1.0f + w) + w / (1.0f + w), 0.0f, 1.0f) * q;
    const Color c = light.mFinalColor * light.mDiffuseIntensity;
    return {albedo[0] * (std::max(0.0f, sh0.r) + k * c.r), albedo[1] * (std::max(0.0f, sh0.g) + k * c.g),
            albedo[2] * (std::max(0.0f, sh0.b) + k * c.b)};
}

TEST_F(SampleRoomPictures, TheHeroAndTheFloorAreLitByTheKeyLightAlone) {
    Scene* room = OpenRoom();
    ASSERT_TRUE(room);
    Camera* camera = room->GetActiveCamera();
    ASSERT_TRUE(camera);
    Agent* key = Agent::FindByName(Symbol("light_key"));
    Agent* hero = Agent::FindByName(Symbol("hero"));
    ASSERT_TRUE(key && key->mpNode && hero && hero->mpNode && Agent::FindByName(Symbol("floor")));
    LightInstance* light = key->mpNode->GetObjData<LightInstance>(Symbol(), false);
    ASSERT_TRUE(light);
    EXPECT_EQ(light->mMaxDistance, kSampleKeyLightReach);
    // The "Mesh" colour itself: without the room's after effects, whose anti-aliasing blends
    // the hero's narrow checker, and so without the sun's shadow either.
    EXPECT_TRUE(room->mRenderSettings.mbAfterEffectsEnabled);
    room->mRenderSettings.mbAfterEffectsEnabled = false;
    const Vector3 heroAt = hero->mpNode->GetWorldTransform().mTrans;
    // The SH holds the scene's ambient alone (the sets add none; the sun is no candidate).
    const Color sh0 = room->mAmbientColor;

    std::vector<test::Rgba> picture;
    for (int frame = 0; frame < 3; ++frame) picture = Frame();
    ASSERT_EQ(picture.size(), size_t(kRoomW * kRoomH));

    // Every pixel whose centre sees the hero's front face or the floor well inside its edges
    // (half a texel in) is checked; the floor only in front of the hero or well to its side,
    // away from the hero and its shadow.
    int32_t heroPixels = 0, floorPixels = 0, wrong = 0;
    for (int32_t y = 0; y < kRoomH; ++y)
        for (int32_t x = 0; x < kRoomW; ++x) {
            const RoomRay ray = RoomPixelRay(*camera, x, y);
            RoomColour expected;
            // The hero's front face, towards the camera and the key light, facing -z: u runs up
            // its height, v from 1 at its low x to 0 at its high x.
            constexpr float half = kSampleHeroWidth * 0.5f;
            const float tFace = (heroAt.z - half - ray.from.z) / ray.dir.z;
            const Vector3 f = ray.from + ray.dir * tFace;
            const float fu = f.y / kSampleHeroHeight, fv = 1.0f - (f.x - heroAt.x + half) / kSampleHeroWidth;
            const float tFloor = -ray.from.y / ray.dir.y;
            const Vector3 g = ray.from + ray.dir * tFloor;
            const float span = kSampleFloorMax - kSampleFloorMin;
            const float gu = (g.x - kSampleFloorMin) / span, gv = (g.z - kSampleFloorMin) / span;
            auto inside = [](float u, float v) { return u > 0.125f && u < 0.875f && v > 0.125f && v < 0.875f; };
            if (tFace > 0 && inside(fu, fv)) {
                expected = RoomMeshColour(*light, f, Vector3(0, 0, -1), RoomChecker(kSampleHeroRed, kSampleHeroWhite, fu, fv), sh0);
                ++heroPixels;
            } else if (tFloor > 0 && inside(gu, gv) &&
                       (g.z < heroAt.z - 3.0f * half || std::fabs(g.x - heroAt.x) > 1.5f)) {
                expected = RoomMeshColour(*light, g, Vector3(0, 1, 0), RoomChecker(kSampleFloorLight, kSampleFloorDark, gu, gv),
                                          sh0);
                ++floorPixels;
            } else {
                continue;
            }
            const test::Rgba p = picture[size_t(y) * kRoomW + size_t(x)];
            const int e[3] = {RoomByte(expected[0]), RoomByte(expected[1]), RoomByte(expected[2])};
            if (std::abs(p.r - e[0]) > 3 || std::abs(p.g - e[1]) > 3 || std::abs(p.b - e[2]) > 3) {
                if (++wrong <= 10)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(p.r) << " " << int(p.g) << " "
                                  << int(p.b) << ", expected " << e[0] << " " << e[1] << " " << e[2];
            }
        }
    EXPECT_GT(heroPixels, 100);
    EXPECT_GT(floorPixels, 1000);
    EXPECT_EQ(wrong, 0);
}

} // namespace

namespace {

// The hero's box grown (or shrunk) by margin on every side, as far as y = -1 below the floor.
struct RoomHeroBox {
    float lo[3], hi[3];
    RoomHeroBox(const Vector3& heroAt, float margin) {
        const float half = kSampleHeroWidth * 0.5f + margin;
        lo[0] = heroAt.x - half, lo[1] = -1.0f, lo[2] = heroAt.z - half;
        hi[0] = heroAt.x + half, hi[1] = kSampleHeroHeight + margin, hi[2] = heroAt.z + half;
    }
    // Where the ray from + t d (t >= 0) is inside the box: [t0, t1]; false when it misses.
    bool Clip(const Vector3& from, const Vector3& d, float& t0, float& t1) const {
        const float o[3] = {from.x, from.y, from.z}, v[3] = {d.x, d.y, d.z};
        t0 = 0.0f, t1 = 1e9f;
        for (int32_t a = 0; a < 3; ++a) {
            if (std::fabs(v[a]) < 1e-9f) {
                if (o[a] < lo[a] || o[a] > hi[a]) return false;
                continue;
            }
            float ta = (lo[a] - o[a]) / v[a], tb = (hi[a] - o[a]) / v[a];
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta), t1 = std::min(t1, tb);
        }
        return t0 <= t1;
    }
};

// Whether the floor point g lies in the hero's shadow from a directional light along the unit
// vector dir: the ray from g back toward the light meets the hero's box (grown or shrunk by
// margin) and leaves it, on the side the map holds, more than reach before g. The light's bias
// (in units along the light) keeps g lit nearer than that.
bool RoomInHeroShadow(const Vector3& g, const Vector3& dir, const Vector3& heroAt, float margin, float reach) {
    float t0 = 0.0f, t1 = 0.0f;
    return RoomHeroBox(heroAt, margin).Clip(g, dir * -1.0f, t0, t1) && t1 > reach;
}

// The room drawn with "light_sun" on and off at one effect quality, and where each pixel sees:
// 2 the floor inside the hero's shadow by `inside` (the box shrunk by it, the bias's edge moved
// by a quarter unit), 0 anything outside the shadow by `outside`, 1 between, -1 the hero's box
// (not checked: its faces turned from the sun lie in its own shadow).
struct SunFrames {
    std::vector<test::Rgba> lit, off;
    std::vector<int8_t> where;
    Color shadow;
};

void RenderSunFrames(SampleRoomPictures& t, int32_t quality, float inside, float outside, SunFrames& out) {
    Scene* room = t.OpenRoom();
    ASSERT_TRUE(room);
    Camera* camera = room->GetActiveCamera();
    Agent* sunAgent = Agent::FindByName(Symbol("light_sun"));
    Agent* hero = Agent::FindByName(Symbol("hero"));
    ASSERT_TRUE(camera && sunAgent && sunAgent->mpNode && hero && hero->mpNode);
    LightInstance* sun = sunAgent->mpNode->GetObjData<LightInstance>(Symbol(), false);
    ASSERT_TRUE(sun);
    ASSERT_TRUE(room->mRenderSettings.mbAfterEffectsEnabled); // shadows are the main scene's
    ASSERT_EQ(SetEffectQuality(quality), quality);
    const Vector3 dir = sun->GetDirection();
    const Vector3 heroAt = hero->mpNode->GetWorldTransform().mTrans;
    const float bias = sun->mShadowBias;
    out.shadow = room->mShadowColor;
    for (int frame = 0; frame < 3; ++frame) out.lit = t.Frame();
    sun->SetTurnedOn(false);
    for (int frame = 0; frame < 3; ++frame) out.off = t.Frame();
    SetEffectQuality(eEffectQuality_High);
    ASSERT_EQ(out.lit.size(), size_t(kRoomW * kRoomH));
    ASSERT_EQ(out.off.size(), out.lit.size());
    out.where.assign(out.lit.size(), 0);
    for (int32_t y = 0; y < kRoomH; ++y)
        for (int32_t x = 0; x < kRoomW; ++x) {
            const RoomRay ray = RoomPixelRay(*camera, x, y);
            float h0 = 0.0f, h1 = 0.0f;
            int8_t& w = out.where[size_t(y) * kRoomW + size_t(x)];
            if (RoomHeroBox(heroAt, 0.05f).Clip(ray.from, ray.dir, h0, h1)) {
                w = -1;
                continue;
            }
            const float tFloor = -ray.from.y / ray.dir.y;
            const Vector3 g = ray.from + ray.dir * tFloor;
            const bool floor = tFloor > 0 && g.x > kSampleFloorMin && g.x < kSampleFloorMax && g.z > kSampleFloorMin &&
                               g.z < kSampleFloorMax;
            if (floor && RoomInHeroShadow(g, dir, heroAt, -inside, bias + 0.25f)) w = 2;
            else if (floor && RoomInHeroShadow(g, dir, heroAt, outside, bias - 0.25f)) w = 1;
        }
}

// Every pixel of the frames against its place: inShadow(lit, off) inside the shadow, atEdge at
// its edge, the same colour elsewhere; the hero's own pixels are left out.
template <class InShadow, class AtEdge>
void CheckSunFrames(const SunFrames& f, InShadow inShadow, AtEdge atEdge) {
    int32_t shadowed = 0, unchanged = 0, wrong = 0;
    for (size_t i = 0; i < f.lit.size(); ++i) {
        const test::Rgba a = f.lit[i], b = f.off[i];
        bool ok = true;
        if (f.where[i] == 2) {
            ++shadowed;
            ok = inShadow(a, b);
        } else if (f.where[i] == 0) {
            ++unchanged;
            ok = a == b;
        } else if (f.where[i] == 1) {
            ok = atEdge(a, b);
        }
        if (!ok && ++wrong <= 10)
            ADD_FAILURE() << "pixel (" << i % kRoomW << ", " << i / kRoomW << ") is " << int(a.r) << " " << int(a.g)
                          << " " << int(a.b) << ", without the sun " << int(b.r) << " " << int(b.g) << " " << int(b.b);
    }
    EXPECT_GT(shadowed, 10);
    EXPECT_GT(unchanged, 10000);
    EXPECT_EQ(wrong, 0);
}

// "light_sun" (a "Directional shadows" light) over the hero's box on the floor, drawn at low
// effect quality, where the projection lands on the scene colour between the opaque and the
// blended passes: the floor in the box's shadow moves to the scene's "Shadow Color" as the
// projection defines it (a = its alpha at full shadow, no fade this near), within 2, at least
// 0.15 inside its sides (the frame's anti-aliasing softens a pixel at each edge); every pixel
// outside the shadow (a margin of a quarter unit off its edges, the bias's one included: a
// pixel row spans a few tenths of a unit of this grazing floor) is as in the same frame with
// the sun turned off; pixels at the edge lie between the two.
TEST_F(SampleRoomPictures, TheSunsShadowOfTheHeroDarkensOnlyTheFloorBesideIt) {
    SunFrames f;
    ASSERT_NO_FATAL_FAILURE(RenderSunFrames(*this, eEffectQuality_Low, 0.15f, 0.25f, f));
    // The shadow's colour over what the pixel shows without the sun.
    auto shaded = [&](const test::Rgba& b) {
        auto mix = [&](uint8_t c, float s) { return uint8_t(RoomByte(c / 255.0f * (1.0f - f.shadow.a) + s * f.shadow.a)); };
        return test::Rgba{mix(b.r, f.shadow.r), mix(b.g, f.shadow.g), mix(b.b, f.shadow.b), 255};
    };
    auto near = [](int v, int e) { return std::abs(v - e) <= 2; };
    auto between = [](int v, int p, int q) { return v >= std::min(p, q) - 2 && v <= std::max(p, q) + 2; };
    CheckSunFrames(
        f,
        [&](test::Rgba a, test::Rgba b) {
            const test::Rgba s = shaded(b);
            return near(a.r, s.r) && near(a.g, s.g) && near(a.b, s.b);
        },
        [&](test::Rgba a, test::Rgba b) {
            const test::Rgba s = shaded(b);
            return between(a.r, b.r, s.r) && between(a.g, b.g, s.g) && between(a.b, b.b, s.b);
        });
}

// At high effect quality the projection goes into the occlusion mask (slot 16, white where
// lit), the filter softens it, and the floor's "Mesh" pass multiplies its lights by it: the
// floor inside the shadow keeps at most the ambient and a little of the key light (no more
// than 60 % of its colour without the sun), and the mask's softening reaches no pixel half a
// unit off the shadow.
TEST_F(SampleRoomPictures, AtHighQualityTheSunsShadowDimsTheFloorsLightsThroughTheMask) {
    SunFrames f;
    ASSERT_NO_FATAL_FAILURE(RenderSunFrames(*this, eEffectQuality_High, 0.15f, 0.5f, f));
    auto dim = [](int v, int before) { return v <= before * 6 / 10 + 2; };
    CheckSunFrames(
        f, [&](test::Rgba a, test::Rgba b) { return b.r > 20 && dim(a.r, b.r) && dim(a.g, b.g) && dim(a.b, b.b); },
        [](test::Rgba, test::Rgba) { return true; });
}

} // namespace

