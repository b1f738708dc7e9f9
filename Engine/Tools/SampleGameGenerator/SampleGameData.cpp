#include "Tools/SampleGameGenerator/SampleGameData.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "Platform/Audio/AudioWavWriter.h"
#include "Tools/SampleGameGenerator/SampleFont.h"
#include "anim/AnimOrChore.h"
#include "anim/Animation.h"
#include "app/ModuleHooks.h"
#include "chore/IdleManager.h"
#include "chore/Chore.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/RenderDevice.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PendingPrefsWrites.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "scene/AgentModules.h"
#include "renderdevice/D3DMesh.h"
#include "scene/GameLogic.h"
#include "scene/LightType.h"
#include "scene/Rules.h"
#include "scene/Scene.h"
#include "scene/WalkBoxes.h"
#include "stream/DataStreamMemory.h"
#include "text/Font.h"
#include "text/LanguageResource.h"

namespace {

const char* const kClassFile = "cls_prop.prop";
const char* const kCameraClassFile = "cls_camera.prop";
const char* const kSceneClassFile = "cls_scene.prop";
const char* const kPointLightClassFile = "cls_light_point.prop";
const char* const kSunClassFile = "cls_light_sun.prop";
const char* const kSceneFile = "sample_room.scene";
const char* const kLogicDefaultsFile = "sample_logic_defaults.prop";
const char* const kRulesFile = "sample.rules";
const char* const kProjectFile = "project.prop";
const char* const kTriggerClassFile = "cls_trigger.prop";
const char* const kNavCamClassFile = "cls_navcam.prop";
const char* const kWalkBoxesFile = "sample.wbox";
const char* const kHeroClassFile = "cls_hero.prop";
const char* const kHeroIdleFile = "hero_idle.anm";
const char* const kHeroWalkFile = "hero_walk.anm";
const char* const kHeroWaveChoreFile = "hero_wave.chore";
const char* const kHeroWaveFile = "hero_wave.anm";
const char* const kHeroWaveKey = "Sample: Wave";
const char* const kHeroMeshFile = "hero.d3dmesh";
const char* const kHeroTextureFile = "hero.d3dtx";
const char* const kToneFile = "sample_tone.wav";
const char* const kTitleClassFile = "cls_title.prop";
const char* const kFloorClassFile = "cls_floor.prop";
const char* const kFloorMeshFile = "floor.d3dmesh";
const char* const kFloorTextureFile = "floor.d3dtx";
constexpr uint32_t kToneRate = 48000;

// Props can be pointed at and show a text under the cursor.
void AddSelectionToPropClass(PropertySet& cls) {
    cls.AddParent(Handle<PropertySet>(ResourceAddress("module_selectable.prop")), false);
    cls.AddParent(Handle<PropertySet>(ResourceAddress("module_rollover.prop")), false);
    cls.SetKeyValue(Symbol("Rollover Text"), String("A wooden crate"), true);
}

bool WriteClassSet(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet cls;
    cls.SetKeyValue(Symbol("Sample: Weight"), 12.5f, true);
    cls.SetKeyValue(Symbol("Sample: Label"), String("crate"), true);
    AddSelectionToPropClass(cls);
    return WriteSampleObject(location, kClassFile, &cls, GetMetaClassDescription<PropertySet>());
}

// The trigger class, and the records of a hero and a door that calls the script's
// OnDoorEntered when the hero walks in.
bool WriteSelectionClassSets(const Ptr<ResourceConcreteLocation>& location);
void AddSelectionRecords(Scene& scene);

// The camera class: the camera module's file as its parent, nothing of its own.
bool WriteCameraClassSet(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet cls;
    cls.AddParent(Handle<PropertySet>(ResourceAddress("module_camera.prop")), false);
    return WriteSampleObject(location, kCameraClassFile, &cls, GetMetaClassDescription<PropertySet>());
}

// A class set whose only parent is the module file moduleFile, with keys set by fill.
template <class Fill>
bool WriteModuleClassSet(const Ptr<ResourceConcreteLocation>& location, const char* name, const char* moduleFile,
                         Fill fill) {
    PropertySet cls;
    cls.AddParent(Handle<PropertySet>(ResourceAddress(moduleFile)), false);
    fill(cls);
    return WriteSampleObject(location, name, &cls, GetMetaClassDescription<PropertySet>());
}

bool WriteModuleClassSets(const Ptr<ResourceConcreteLocation>& location) {
    // The scene module has no defaults of its own; the scene agent's class names it.
    PropertySet none;
    bool ok = MergeDefaultsIntoPropertyResource(location, "module_scene.prop", none);
    ok &= WriteModuleClassSet(location, kSceneClassFile, "module_scene.prop", [](PropertySet&) {});
    ok &= WriteModuleClassSet(location, kPointLightClassFile, "module_light.prop", [](PropertySet&) {});
    ok &= WriteModuleClassSet(location, kSunClassFile, "module_light.prop", [](PropertySet& cls) {
        cls.SetKeyValue(Symbol("Light Type"), LightType{LightType::eDirectionalShadows}, true);
    });
    return ok;
}

// The navigation-camera class: both camera module files as its parents.
bool WriteNavCamClassSet(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet cls;
    cls.AddParent(Handle<PropertySet>(ResourceAddress("module_camera.prop")), false);
    cls.AddParent(Handle<PropertySet>(ResourceAddress("module_nav_cam.prop")), false);
    return WriteSampleObject(location, kNavCamClassFile, &cls, GetMetaClassDescription<PropertySet>());
}

// The hero: a prop that stands and walks with the walk animator, an idle of 2 s and a walk
// cycle of 1 s (the animations' values are not stored, so the cycle follows the frame time),
// and follows paths (the path-to module; without "relativeNode" it walks 1 unit a second).
bool WriteHeroClassSet(const Ptr<ResourceConcreteLocation>& location) {
    bool ok = true;
    for (auto [file, length] : {std::pair{kHeroIdleFile, 2.0f}, std::pair{kHeroWalkFile, 1.0f}}) {
        Animation animation;
        animation.mName = Symbol(file);
        animation.mLength = length;
        ok &= WriteSampleObject(location, file, &animation, GetMetaClassDescription<Animation>());
    }
    PropertySet cls;
    cls.AddParent(Handle<PropertySet>(ResourceAddress(kClassFile)), false);
    cls.AddParent(Handle<PropertySet>(ResourceAddress("module_walk_animator.prop")), false);
    cls.AddParent(Handle<PropertySet>(ResourceAddress("module_path_to.prop")), false);
    AnimOrChore idle, walk;
    idle.SetFromString(kHeroIdleFile);
    walk.SetFromString(kHeroWalkFile);
    cls.SetKeyValue(Symbol("Walk Animation - Idle"), idle, true);
    cls.SetKeyValue(Symbol("Walk Animation - Forward"), walk, true);
    cls.AddParent(Handle<PropertySet>(ResourceAddress("module_renderable.prop")), false);
    cls.SetKeyValue(Symbol("D3D Mesh"), Handle<D3DMesh>(ResourceAddress(kHeroMeshFile)), true);
    cls.SetKeyValue(Symbol("Cast Shadow"), true, true); // the sun's shadow on the floor
    ok &= WriteSampleObject(location, kHeroClassFile, &cls, GetMetaClassDescription<PropertySet>());
    return ok;
}

// Writes bytes as name into location, replacing what is there.
bool WriteSampleBytes(const Ptr<ResourceConcreteLocation>& location, const char* name, std::vector<uint8_t> bytes) {
    Ptr<DataStream> stream = DataStreamMemory::CreateForName(Symbol(name));
    if (!stream || bytes.empty()) return false;
    DataStreamIORequest request;
    request.mpBuffer = bytes.data();
    request.mSize = uint32_t(bytes.size());
    if (!stream->Write(request) || request.mBytesDone != bytes.size()) return false;
    return PendingPrefsWrites::WriteNow(location, name, stream);
}

// The hero's wave: a chore of 2 s whose one resource, played by "hero" over the whole
// chore, drives the hero's key from 0 to 1 over the first second and holds it.
bool WriteHeroWave(const Ptr<ResourceConcreteLocation>& location, SampleAnimationEncoder encoder) {
    constexpr float kLength = 2.0f;
    bool ok = WriteSampleBytes(location, kHeroWaveFile,
                               encoder(kHeroWaveFile, kLength, kHeroWaveKey, {{0.0f, 0.0f}, {1.0f, 1.0f}}));
    return WriteSampleHeroChore(location, kHeroWaveChoreFile, kHeroWaveFile, GetMetaClassDescription<Animation>(),
                                kLength) &&
           ok;
}

// "cam_nav", a navigation camera looking at "hero" (a plain record of that name is added
// when the scene has none yet).
bool AddNavCamAgents(Scene& scene) {
    Scene::AgentInfo* nav = scene.AddAgentInfo("cam_nav", Handle<PropertySet>(ResourceAddress(kNavCamClassFile)),
                                               Vector3(3.0f, 1.6f, -4.0f), Quaternion(), false);
    if (!nav) return false;
    nav->mAgentSceneProps.SetKeyValue(Symbol("NavCam - Target Agent"), String("hero"), true);
    return true;
}

// The room's floor, points given as (x, z) at y 0: an L of three 2 x 2 squares (two
// stored as quads, one as two triangles, the last of them "Grass") and a separate island
// triangle at x 6-7.
bool WriteWalkBoxes(const Ptr<ResourceConcreteLocation>& location) {
    WalkBoxes floor;
    const float points[][2] = {{0, 0}, {2, 0}, {4, 0}, {0, 2}, {2, 2}, {4, 2}, {2, 4}, {4, 4}, {6, 0}, {7, 0}, {6, 1}};
    for (const auto& p : points) {
        WalkBoxes::Vert v;
        v.mPos = Vector3(p[0], 0.0f, p[1]);
        floor.mVerts.PushBack(v);
    }
    const int32_t tris[][3] = {{4, 5, 6}, {7, 6, 5}, {8, 9, 10}};
    for (const auto& corners : tris) {
        WalkBoxes::Tri t;
        for (int32_t i = 0; i < 3; ++i) t.mVerts[i] = corners[i];
        floor.mTris.PushBack(t);
    }
    floor.mTris[1].mFootstepMaterial.mVal = 6;
    const int32_t quads[][4] = {{0, 1, 3, 4}, {1, 2, 4, 5}};
    for (const auto& corners : quads) {
        WalkBoxes::Quad q;
        for (int32_t i = 0; i < 4; ++i) q.mVerts[i] = corners[i];
        floor.mQuads.PushBack(q);
    }
    return WriteSampleObject(location, kWalkBoxesFile, &floor, GetMetaClassDescription<WalkBoxes>());
}

// The room's title: "Sample Room" in the sample font, centred over the room, each font
// texel a pixel of a 320 x 180 screen.
bool WriteTitleClassSet(const Ptr<ResourceConcreteLocation>& location) {
    return WriteModuleClassSet(location, kTitleClassFile, "module_text.prop", [](PropertySet& cls) {
        cls.SetKeyValue(Symbol("Text Font"), Handle<Font>(ResourceAddress(kSampleFontFile)), true);
        cls.SetKeyValue(Symbol("Text String"), String("Sample Room"), true);
        cls.SetKeyValue(Symbol("Text Reference Screen Size"), Vector2(320.0f, 180.0f), true);
        cls.SetKeyValue(Symbol("Text Scale"), 2.0f, true);
    });
}

bool WriteScene(const Ptr<ResourceConcreteLocation>& location) {
    Scene scene;
    // The scene functions find a scene's own record by the scene's resource name.
    scene.mName = kSceneFile;
    const Handle<PropertySet> none;
    const Handle<PropertySet> cls{ResourceAddress(kClassFile)};
    Scene::AgentInfo* self = scene.AddAgentInfo(kSceneFile, Handle<PropertySet>(ResourceAddress(kSceneClassFile)),
                                                Vector3(), Quaternion(), false);
    if (!self) return false;
    self->mAgentSceneProps.SetKeyValue(Symbol("Walk Boxes"), Handle<WalkBoxes>(ResourceAddress(kWalkBoxesFile)), true);
    // The room is the frame's main scene: its after effects and the sun's shadow are drawn.
    self->mAgentSceneProps.SetKeyValue(Symbol("After Effects Enabled"), true, true);
    scene.AddAgentInfo("crate", cls, Vector3(1.0f, 0.0f, 2.0f), Quaternion(), false);
    Scene::AgentInfo* key = scene.AddAgentInfo("light_key", Handle<PropertySet>(ResourceAddress(kPointLightClassFile)),
                                               Vector3(2.0f, 3.0f, -2.0f), Quaternion(), false);
    if (!key) return false;
    // The default reach of 2 ends short of the floor; 10 lights the whole room.
    key->mAgentSceneProps.SetKeyValue(Symbol("Light Max Distance"), kSampleKeyLightReach, true);
    // The sun shines 45 degrees down, away from cam_main and to its right: its +z turned onto
    // kSampleSunDirection (the shortest turn), so the hero's shadow falls on the floor beside
    // and behind it, where cam_main sees it.
    const Vector3 z(0.0f, 0.0f, 1.0f);
    Vector3 axis = Cross(z, kSampleSunDirection);
    axis = axis * (1.0f / axis.Length());
    Quaternion sunTilt;
    sunTilt.SetAxisAngle(axis, std::acos(Dot(z, kSampleSunDirection)));
    scene.AddAgentInfo("light_sun", Handle<PropertySet>(ResourceAddress(kSunClassFile)), Vector3(0.0f, 10.0f, 0.0f),
                       sunTilt, false);
    scene.AddAgentInfo("tmp_marker", none, Vector3(0.0f, 0.0f, -1.0f), Quaternion(), true);
    const Handle<PropertySet> camera{ResourceAddress(kCameraClassFile)};
    Scene::AgentInfo* cam = scene.AddAgentInfo("cam_main", camera, Vector3(0.0f, 1.6f, -6.0f), Quaternion(), false);
    if (!cam) return false;
    cam->mAgentSceneProps.SetKeyValue(Symbol("Camera Push"), true, true);
    scene.AddAgentInfo("floor", Handle<PropertySet>(ResourceAddress(kFloorClassFile)), Vector3(), Quaternion(), false);
    AddSelectionRecords(scene);
    if (!AddNavCamAgents(scene)) return false;
    // The title stands above the middle of the floor, high in cam_main's view.
    scene.AddAgentInfo("title", Handle<PropertySet>(ResourceAddress(kTitleClassFile)), Vector3(0.0f, 2.6f, 0.0f),
                       Quaternion(), false);
    AddSampleCaptionRecord(scene);
    return WriteSampleObject(location, kSceneFile, &scene, GetMetaClassDescription<Scene>());
}

// The door logic: its defaults, named by the project's preference, and "sample.rules",
// whose rule "OpenDoor" opens the door and counts the visit once the door is unlocked,
// then switches itself off.
bool WriteSampleGameLogic(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    defaults.SetKeyValue(Symbol("door_unlocked"), false, true);
    defaults.SetKeyValue(Symbol("visits"), int32_t(0), true);
    defaults.SetKeyValue(Symbol("door_open"), false, true);
    defaults.SetKeyValue(Symbol(kSampleDialogKey), false, true);
    bool ok = WriteSampleObject(location, kLogicDefaultsFile, &defaults, GetMetaClassDescription<PropertySet>());

    PropertySet preference;
    preference.SetKeyValue(Symbol(kDefaultGameLogicPropertiesKey), String(kLogicDefaultsFile), true);
    ok &= MergeDefaultsIntoPropertyResource(location, kProjectFile, preference);

    Rules rules;
    Rule* rule = rules.GetOrCreateRule("OpenDoor");
    rule->mRuntimePropName = "rt_rule_opendoor";
    rule->mFlags.Set(Rule::eDeactivateAfterActions);
    rule->mConditions.GetItem(String(), true)->SetKeyValue(Symbol("door_unlocked"), true, true);
    LogicGroup::LogicItem* actions = rule->mActions.GetItem(String(), true);
    actions->SetKeyValue(Symbol("door_open"), true, true);
    actions->SetKeyValue(Symbol("visits"), int32_t(1), true);
    actions->mKeyActionList[Symbol("visits")] = LogicGroup::eAction_Add;
    ok &= WriteSampleObject(location, kRulesFile, &rules, GetMetaClassDescription<Rules>());
    return ok;
}

// The older language databases, one per language, and the project's choice of English.
bool WriteSampleLanguageDatabases(const Ptr<ResourceConcreteLocation>& location) {
    bool ok = true;
    for (const char* language : {"english", "german"}) {
        LanguageDatabase db;
        BuildSampleLanguageDatabase(language, db);
        ok &= WriteSampleObject(location, db.mName.c_str(), &db, GetMetaClassDescription<LanguageDatabase>());
    }
    PropertySet preference;
    preference.SetKeyValue(Symbol("Game Language Database"), String("english.langdb"), true);
    ok &= MergeDefaultsIntoPropertyResource(location, kProjectFile, preference);
    return ok;
}

// The tone as a RIFF WAV: 16-bit mono PCM.
bool WriteSampleTone(const Ptr<ResourceConcreteLocation>& location) {
    const std::vector<int16_t> samples = SampleToneSamples();
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> b(plat::audio::kWavHeaderBytes + size_t(dataBytes));
    plat::audio::WavHeader(b.data(), int(kToneRate), 1, dataBytes);
    for (size_t n = 0; n < samples.size(); ++n) {
        const uint16_t v = uint16_t(samples[n]);
        b[plat::audio::kWavHeaderBytes + 2 * n] = uint8_t(v);
        b[plat::audio::kWavHeaderBytes + 2 * n + 1] = uint8_t(v >> 8);
    }
    return WriteSampleBytes(location, kToneFile, std::move(b));
}

bool WriteSelectionClassSets(const Ptr<ResourceConcreteLocation>& location) {
    return WriteModuleClassSet(location, kTriggerClassFile, "module_trigger.prop", [](PropertySet&) {});
}

// Runs write with a render device (made for it when there is none): font pages, textures
// and mesh buffers live on the device, and must go before it.
template <class Write> bool WithSampleRenderDevice(Write write) {
    static int sSampleDeviceWindow = 0;
    const bool ownDevice = RenderDevice::GetDevice() == nullptr;
    if (ownDevice && !RenderDevice::Create(&sSampleDeviceWindow)) return false;
    const bool ok = write();
    if (ownDevice) RenderDevice::Shutdown();
    return ok;
}

bool WriteSampleFont(const Ptr<ResourceConcreteLocation>& location) {
    return WithSampleRenderDevice([&] {
        Font::RegisterDescription();
        Font font;
        return BuildSampleFont(font) && WriteSampleObject(location, kSampleFontFile, &font, GetMetaClassDescription<Font>());
    });
}

// A 4 x 4 ARGB8 checker named name: texel (x, y) is even when x + y is even.
bool SampleCheckerTexture(K3Texture& texture, const char* name, uint32_t even, uint32_t odd) {
    constexpr int32_t kSize = 4;
    K3TextureDesc desc;
    desc.mFormat = eSurface_ARGB8;
    desc.mWidth = kSize;
    desc.mHeight = kSize;
    desc.mNumMips = 1;
    if (!texture.CreateFromDescription(desc)) return false;
    texture.mName = name;
    K3TextureLock lock;
    auto* bits = static_cast<uint8_t*>(texture.Lock(lock, -1, 0, false, true));
    if (!bits) return false;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            uint8_t* texel = bits + size_t(y) * size_t(lock.mPitch) + size_t(x) * 4;
            const uint32_t c = (x + y) % 2 ? odd : even;
            for (int32_t k = 0; k < 4; ++k) texel[k] = uint8_t(c >> (8 * k)); // blue, green, red, alpha
        }
    texture.UnlockAndClear(lock);
    return true;
}

// A device vertex stream of verts float vertices of count values each, in slot.
bool SampleMeshStream(D3DMesh& mesh, int32_t stream, int32_t slot, uint32_t count, const std::vector<float>& values) {
    const int32_t verts = int32_t(values.size() / count);
    auto* buffer = new K3VertexBuffer_D3D;
    buffer->SetComponent(slot, 0, count, K3VertexComponent::eVTypeFloat);
    bool ok = buffer->Create(verts, int32_t(count * 4), 0, 0) && buffer->Lock(false);
    if (ok) {
        std::memcpy(buffer->GetLockedData(), values.data(), values.size() * 4);
        buffer->Unlock();
    }
    if (!ok) {
        delete buffer;
        return false;
    }
    mesh.SetVertexStream(stream, buffer);
    return true;
}

// A mesh's faces as they are put together: four corners each, one normal per face.
struct SampleMeshFaces {
    std::vector<float> positions, normals, uvs;
    std::vector<uint16_t> indices;

    // A face of corners p[0..3] around its edge with their texture coordinates, facing along
    // normal: its triangles' edge cross products (p1 - p0) x (p2 - p0) point along normal,
    // the winding the mesh draw shows (the other side is culled).
    void Add(const Vector3 (&p)[4], const float (&uv)[4][2], const Vector3& normal) {
        const uint16_t first = uint16_t(positions.size() / 3);
        for (int32_t c = 0; c < 4; ++c) {
            positions.insert(positions.end(), {p[c].x, p[c].y, p[c].z});
            normals.insert(normals.end(), {normal.x, normal.y, normal.z});
            uvs.insert(uvs.end(), {uv[c][0], uv[c][1]});
        }
        const bool along = Dot(Cross(p[1] - p[0], p[2] - p[0]), normal) > 0.0f;
        const uint16_t order[2][6] = {{0, 2, 1, 0, 3, 2}, {0, 1, 2, 0, 2, 3}};
        for (uint16_t i : order[along]) indices.push_back(uint16_t(first + i));
    }
};

// mesh, named name, from faces: positions, normals and one UV set, and one triangle set
// over them all drawing texture as its diffuse map.
bool SampleMeshFromFaces(D3DMesh& mesh, const char* name, const SampleMeshFaces& faces, const BoundingBox& box,
                         const char* texture) {
    mesh.mName = name;
    if (!SampleMeshStream(mesh, D3DMesh::ePosStream, K3VertexBuffer::eSlotPosition, 3, faces.positions) ||
        !SampleMeshStream(mesh, D3DMesh::eNormStream, K3VertexBuffer::eSlotNormal, 3, faces.normals) ||
        !SampleMeshStream(mesh, D3DMesh::eUV1Stream, K3VertexBuffer::eSlotUV1, 2, faces.uvs))
        return false;
    auto* index = new K3IndexBuffer_D3D;
    if (!index->Create(int32_t(faces.indices.size()), K3IndexBuffer::eFormatIndex16, 0) || !index->Lock()) {
        delete index;
        return false;
    }
    std::memcpy(index->GetLockedData(), faces.indices.data(), faces.indices.size() * 2);
    index->Unlock();
    mesh.SetIndexBuffer(index);

    const Sphere sphere{(box.mMin + box.mMax) * 0.5f, (box.mMax - box.mMin).Length() * 0.5f};
    mesh.mBoundingBox = box;
    mesh.mBoundingSphere = sphere;
    D3DMesh::Texture diffuse;
    diffuse.mName = Handle<K3Texture>(ResourceAddress(texture));
    diffuse.mBoundingBox = box;
    diffuse.mBoundingSphere = sphere;
    mesh.mTextures[D3DMesh::eMeshTexDiffuse].PushBack(diffuse);
    D3DMesh::TriangleSet* set = mesh.mTriangleSets.EmplaceBack();
    if (!set) return false;
    set->mTxIndex[D3DMesh::eMeshTexDiffuse] = 0;
    set->mMaxVertIndex = int32_t(faces.positions.size() / 3) - 1;
    set->mNumPrimitives = int32_t(faces.indices.size() / 3);
    set->mNumTotalIndices = int32_t(faces.indices.size());
    set->mBoundingBox = box;
    set->mBoundingSphere = sphere;
    return true;
}

// The hero's mesh: a box 0.5 wide and deep and 1.8 high standing on the origin, each face
// its own four vertices with the whole texture on it.
bool SampleHeroMesh(D3DMesh& mesh) {
    constexpr float h = kSampleHeroWidth * 0.5f;
    const float lo[3] = {-h, 0.0f, -h}, hi[3] = {h, kSampleHeroHeight, h};
    // Per face: the axis it faces along and the two axes its corners run over; odd faces
    // face the low side.
    const int32_t axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    SampleMeshFaces faces;
    for (int32_t f = 0; f < 6; ++f) {
        const int32_t axis = axes[f][0], u = axes[f][1], v = axes[f][2];
        Vector3 p[4];
        for (int32_t c = 0; c < 4; ++c) {
            float q[3];
            q[axis] = f % 2 ? lo[axis] : hi[axis];
            q[u] = (c == 1 || c == 2) ? hi[u] : lo[u];
            q[v] = c >= 2 ? hi[v] : lo[v];
            p[c] = Vector3(q[0], q[1], q[2]);
        }
        float n[3] = {0, 0, 0};
        n[axis] = f % 2 ? -1.0f : 1.0f;
        faces.Add(p, uv, Vector3(n[0], n[1], n[2]));
    }
    return SampleMeshFromFaces(mesh, kHeroMeshFile, faces, BoundingBox(Vector3(lo[0], lo[1], lo[2]), Vector3(hi[0], hi[1], hi[2])),
                               kHeroTextureFile);
}

// The floor's mesh: one face at y 0 facing up, u along x and v along z.
bool SampleFloorMesh(D3DMesh& mesh) {
    constexpr float a = kSampleFloorMin, b = kSampleFloorMax;
    const Vector3 p[4] = {{a, 0, a}, {b, 0, a}, {b, 0, b}, {a, 0, b}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    SampleMeshFaces faces;
    faces.Add(p, uv, Vector3(0.0f, 1.0f, 0.0f));
    return SampleMeshFromFaces(mesh, kFloorMeshFile, faces, BoundingBox(Vector3(a, 0.0f, a), Vector3(b, 0.0f, b)),
                               kFloorTextureFile);
}

// The hero's texture (a red and white checker) and mesh, and the floor's.
bool WriteSampleMeshes(const Ptr<ResourceConcreteLocation>& location) {
    return WithSampleRenderDevice([&] {
        K3Texture::RegisterDescription();
        K3Texture heroTexture, floorTexture;
        D3DMesh hero, floor;
        return SampleCheckerTexture(heroTexture, kHeroTextureFile, kSampleHeroRed, kSampleHeroWhite) &&
               WriteSampleObject(location, kHeroTextureFile, &heroTexture, GetMetaClassDescription<K3Texture>()) &&
               SampleHeroMesh(hero) && WriteSampleObject(location, kHeroMeshFile, &hero, GetMetaClassDescription<D3DMesh>()) &&
               SampleCheckerTexture(floorTexture, kFloorTextureFile, kSampleFloorLight, kSampleFloorDark) &&
               WriteSampleObject(location, kFloorTextureFile, &floorTexture, GetMetaClassDescription<K3Texture>()) &&
               SampleFloorMesh(floor) && WriteSampleObject(location, kFloorMeshFile, &floor, GetMetaClassDescription<D3DMesh>());
    });
}

// The floor's class: a renderable drawing the floor mesh.
bool WriteFloorClassSet(const Ptr<ResourceConcreteLocation>& location) {
    return WriteModuleClassSet(location, kFloorClassFile, "module_renderable.prop", [](PropertySet& cls) {
        cls.SetKeyValue(Symbol("D3D Mesh"), Handle<D3DMesh>(ResourceAddress(kFloorMeshFile)), true);
    });
}

void AddSelectionRecords(Scene& scene) {
    // The hero starts on the floor's first square; the door stands on its far square, beyond
    // the gap, so the hero walks round the inner corner to reach it.
    Scene::AgentInfo* hero = scene.AddAgentInfo("hero", Handle<PropertySet>(ResourceAddress(kHeroClassFile)),
                                                Vector3(0.5f, 0.0f, 0.5f), Quaternion(), false);
    // Its wave drives this key.
    if (hero) hero->mAgentSceneProps.SetKeyValue(Symbol(kHeroWaveKey), 0.0f, true);
    Scene::AgentInfo* door = scene.AddAgentInfo("door", Handle<PropertySet>(ResourceAddress(kTriggerClassFile)),
                                                Vector3(2.5f, 0.0f, 3.6f), Quaternion(), false);
    if (door) door->mAgentSceneProps.SetKeyValue(Symbol("Trigger Entered Callback"), String("OnDoorEntered"), true);
}

} // namespace

bool WriteSampleObject(const Ptr<ResourceConcreteLocation>& location, const char* name, void* object,
                       MetaClassDescription* desc) {
    MetaStream stream;
    if (!stream.OpenForWrite(Symbol(name), false)) return false;
    if (Meta::PerformOperation(object, desc, nullptr, MetaOperation_Serialize, &stream) == eMetaOp_Fail) return false;
    Ptr<DataStream> bytes = stream.CloseToStream();
    return bytes && PendingPrefsWrites::WriteNow(location, name, bytes);
}

bool WriteSampleHeroChore(const Ptr<ResourceConcreteLocation>& location, const char* choreFile, const char* resourceFile,
                          MetaClassDescription* resourceClass, float length) {
    Chore chore;
    chore.mName = choreFile;
    const int32_t agent = chore.AddAgent("hero");
    const int32_t resource = chore.AddResource(Symbol(resourceFile), resourceClass, 0);
    if (agent < 0 || resource < 0) return false;
    chore.GetAgent(agent)->AddResource(resource);
    ChoreResource* res = chore.GetResource(resource);
    res->mResLength = length;
    ChoreResource::Block block;
    block.mEndTime = length;
    res->mBlocks.PushBack(block);
    chore.SetLength(length);
    return WriteSampleObject(location, choreFile, &chore, GetMetaClassDescription<Chore>());
}

void BuildSampleLanguageDatabase(const char* language, LanguageDatabase& db) {
    const bool german = std::string_view(language) == "german";
    const char* const texts[] = {german ? "Die Tür ist verschlossen." : "The door is locked.", "Hm. {silent 2.5}",
                                 german ? "Endlich offen." : "Open at last."};
    db.mName = german ? "german.langdb" : "english.langdb";
    db.mLanguageResources.clear();
    for (int32_t id = 1; id <= 3; ++id) {
        LanguageResource& line = db.mLanguageResources[id];
        line.mId = id;
        line.mPrefix = "HERO";
        line.mText = texts[id - 1];
        line.mbNoAnim = true;
        if (id == 2) line.mFlags.Set(LanguageResource::eIsSilent);
        line.NoteSerialized();
    }
}

std::vector<int16_t> SampleToneSamples() {
    constexpr double kTwoPi = 6.283185307179586;
    std::vector<int16_t> samples(kToneRate / 2);
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = int16_t(std::lround(16000.0 * std::sin(kTwoPi * 1000.0 * double(n) / double(kToneRate))));
    return samples;
}

bool WriteSampleGameData(const char* folder, SampleAnimationEncoder encoder) {
    if (!folder || !*folder) return false;
    String path(folder);
    if (path.back() != '/') path += "/";
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation_Directory::FindOrCreate(Symbol(path), path, true);
    if (!location) return false;
    // Handles name their resources through the object cache.
    const bool ownCache = !ObjCacheMgr::GetInstance();
    ObjCacheMgr* cache = ownCache ? new ObjCacheMgr : nullptr;
    InstallEngineModuleHooks();
    bool ok = InitModulePropertySets(location);
    ok &= WriteClassSet(location);
    ok &= WriteCameraClassSet(location);
    ok &= WriteModuleClassSets(location);
    ok &= WriteSelectionClassSets(location);
    ok &= WriteNavCamClassSet(location);
    ok &= WriteTitleClassSet(location);
    ok &= WriteWalkBoxes(location);
    ok &= WriteHeroClassSet(location);
    ok &= WriteFloorClassSet(location);
    if (encoder) ok &= WriteHeroWave(location, encoder);
    ok &= WriteScene(location);
    ok &= WriteSampleGameLogic(location);
    ok &= WriteSampleLanguageDatabases(location);
    ok &= WriteSampleTone(location);
    ok &= WriteSampleFont(location);
    ok &= WriteSampleMeshes(location);
    ok &= WriteSampleDialogData(location);
    // The idle slots' defaults: the sample dialog's idle node makes an idle group, whose
    // slots read them.
    ok &= CreateIdleProjectProperties(location);
    ok &= WriteSampleLines(location);
    location = nullptr;
    if (cache) {
        cache->ClearAllKeepLoaded();
        cache->Flush();
        delete cache;
    }
    ResourceDirectory::ReleaseCached();
    return ok;
}

int RunSampleGameGenerator(int argc, char** argv, SampleAnimationEncoder encoder) {
    // A first character '-' is an option, and none is known: "--help" is no folder name.
    if (argc != 2 || !argv[1] || argv[1][0] == '-' || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: %s <folder>\n", argc > 0 ? argv[0] : "SampleGameGenerator");
        return 2;
    }
    return WriteSampleGameData(argv[1], encoder) ? 0 : 1;
}
