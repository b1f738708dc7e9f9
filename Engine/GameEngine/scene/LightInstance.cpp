#include "scene/LightInstance.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/BlockPool.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/ObjOwner.h"
#include "meta/PtrBase.h"
#include "meta/ValueTypes.h"
#include "resource/PropertyResourceFile.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/LightGroup.h"
#include "scene/Node.h"
#include "scene/Scene.h"

const float LightInstance::kMinWrapAround = std::bit_cast<float>(uint32_t(0xbf7fffef));

namespace {

namespace Key {
const Symbol kColor("Light Color");
const Symbol kColorDark("Light Color Dark");
const Symbol kKeyLight("Light Key Light");
const Symbol kIntensity("Light Intensity");
const Symbol kDiffuse("Light Intensity Diffuse");
const Symbol kSpecular("Light Intensity Specular");
const Symbol kMaxDistance("Light Max Distance");
const Symbol kMinDistance("Light Min Distance");
const Symbol kShadowMaxDistance("Light Shadow Max Distance");
const Symbol kShadowFalloff("Light Shadow Distance Falloff");
const Symbol kShadowCascades("Light Shadow Cascades");
const Symbol kShadowBias("Light Shadow Bias");
const Symbol kDimmer("Light Dimmer");
const Symbol kColorCorrection("Light Color Correction");
const Symbol kToonPriority("Light Toon Priority");
const Symbol kToonOpacity("Light Toon Opacity");
const Symbol kType("Light Type");
const Symbol kGroups("Light Groups");
const Symbol kTurnedOn("Light Turned On");
const Symbol kWrapAround("Light Wrap Around");
const Symbol kDynamicOnLightMap("Dynamic on LightMap");
const Symbol kSpotInner("Light Spot Inner Radius");
const Symbol kSpotOuter("Light Spot Outer Radius");
const Symbol kAmbientOcclusion("Light Ambient Occlusion");
const Symbol kSpotTexture("Light Spot Texture");
const Symbol kSpotTranslate("Light Spot Texture Translate");
const Symbol kSpotScale("Light Spot Texture Scale");
const Symbol kSpotShear("Light Spot Texture Shear");
const Symbol kSpotShearOrigin("Light Spot Texture Shear Origin");
const Symbol kSpotRotate("Light Spot Texture Rotate");
const Symbol kSpotRotateOrigin("Light Spot Texture Rotate Origin");
const Symbol kStatic("Light Static");
} // namespace Key

// Stores value into field when it differs; whether it did.
template <class T> bool StoreChanged(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

} // namespace

// ---- construction and destruction

LightInstance::LightInstance(Agent* agent) : mpAgent(agent) {
    PropertySet* props = AgentProperties();
    if (props) {
        // Registration order is the order the first application runs the callbacks in.
        auto add = [&](const Symbol& key, FunctionBase* cb) { props->AddKeyCallback(key, cb); };
        add(Key::kColor, MakeMethodCallback(this, &LightInstance::SetColor));
        add(Key::kColorDark, MakeMethodCallback(this, &LightInstance::SetColorDark));
        add(Key::kKeyLight, MakeMethodCallback(this, &LightInstance::SetKeyLight));
        add(Key::kIntensity, MakeMethodCallback(this, &LightInstance::SetIntensity));
        add(Key::kDiffuse, MakeMethodCallback(this, &LightInstance::SetDiffuseIntensity));
        add(Key::kSpecular, MakeMethodCallback(this, &LightInstance::SetSpecularIntensity));
        add(Key::kMaxDistance, MakeMethodCallback(this, &LightInstance::SetMaxDistance));
        add(Key::kMinDistance, MakeMethodCallback(this, &LightInstance::SetMinDistance));
        add(Key::kShadowMaxDistance, MakeMethodCallback(this, &LightInstance::SetShadowMaxDistance));
        add(Key::kShadowFalloff, MakeMethodCallback(this, &LightInstance::SetShadowDistanceFalloff));
        add(Key::kShadowCascades, MakeMethodCallback(this, &LightInstance::SetShadowCascades));
        add(Key::kShadowBias, MakeMethodCallback(this, &LightInstance::SetShadowBias));
        add(Key::kDimmer, MakeMethodCallback(this, &LightInstance::SetDimmer));
        add(Key::kColorCorrection, MakeMethodCallback(this, &LightInstance::SetColorCorrection));
        add(Key::kToonPriority, MakeMethodCallback(this, &LightInstance::SetToonPriority));
        add(Key::kToonOpacity, MakeMethodCallback(this, &LightInstance::SetToonOpacity));
        add(Key::kType, MakeMethodCallback(this, &LightInstance::SetType));
        add(Key::kGroups, MakeMethodCallback(this, &LightInstance::SetGroupsKey));
        add(Key::kTurnedOn, MakeMethodCallback(this, &LightInstance::SetTurnedOn));
        add(Key::kWrapAround, MakeMethodCallback(this, &LightInstance::SetWrapAround));
        add(Key::kDynamicOnLightMap, MakeMethodCallback(this, &LightInstance::SetDynamicOnLightMap));
        add(Key::kSpotInner, MakeMethodCallback(this, &LightInstance::SetSpotInnerRadius));
        add(Key::kSpotOuter, MakeMethodCallback(this, &LightInstance::SetSpotOuterRadius));
        add(Key::kAmbientOcclusion, MakeMethodCallback(this, &LightInstance::SetAmbientOcclusion));
        add(Key::kSpotTexture, MakeMethodCallback(this, &LightInstance::SetSpotTexture));
        add(Key::kSpotTranslate, MakeMethodCallback(this, &LightInstance::SetSpotTextureTranslate));
        add(Key::kSpotScale, MakeMethodCallback(this, &LightInstance::SetSpotTextureScale));
        add(Key::kSpotShear, MakeMethodCallback(this, &LightInstance::SetSpotTextureShear));
        add(Key::kSpotShearOrigin, MakeMethodCallback(this, &LightInstance::SetSpotTextureShearOrigin));
        add(Key::kSpotRotate, MakeMethodCallback(this, &LightInstance::SetSpotTextureRotate));
        add(Key::kSpotRotateOrigin, MakeMethodCallback(this, &LightInstance::SetSpotTextureRotateOrigin));
        add(Key::kStatic, MakeMethodCallback(this, &LightInstance::SetStatic));
        props->CallAllKeyCallbacksForTarget(this);
    }
    if (Scene* scene = GetScene()) scene->AddLightInstance(this);
    if (agent && agent->mpNode) agent->mpNode->AddListener(this);
}

LightInstance::~LightInstance() {
    if (mpAgent) {
        if (Scene* scene = GetScene()) scene->RemoveLightInstance(this);
        if (PropertySet* props = AgentProperties()) props->RemoveAllCallbacks(this);
    }
    mGroups.clear();
    mpAgent = nullptr;
    mhSpotTexture.Clear();
}

BlockPool& LightInstance::GetPool() {
    static BlockPool pool(false, "LightInstance", sizeof(LightInstance), 32, 64, -3);
    return pool;
}

void* LightInstance::operator new(size_t size) noexcept { return GetPool().Alloc(size, "LightInstance"); }

void LightInstance::operator delete(void* block) noexcept { GetPool().Free(block); }

void LightInstance::AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || !agent->mpNode || !AgentUsesModule(agent, moduleFile)) return;
    LightInstance* light = new LightInstance(agent);
    if (light) agent->mpNode->AddObjData<LightInstance>(light, Symbol());
}

PropertySet* LightInstance::AgentProperties() const {
    if (!mpAgent) return nullptr;
    Handle<PropertySet> props;
    return mpAgent->GetProperties(props).GetObject();
}

Scene* LightInstance::GetScene() const { return mpAgent ? mpAgent->mpScene : nullptr; }

Symbol LightInstance::GetAgentName() const { return mpAgent ? mpAgent->mNameSymbol : Symbol(); }

void LightInstance::SetLightsDirty() {
    if (Scene* scene = GetScene()) scene->SetLightsDirty();
}

// ---- groups and notification

void LightInstance::NotifyGroups(int32_t kind) {
    Scene* scene = GetScene();
    if (!scene) return;
    for (const Symbol& name : mGroups)
        if (LightGroup* group = scene->GetLightGroup(name, false)) group->OnLightChanged(kind, this);
}

void LightInstance::SetGroups(const Set<Symbol>& groups) {
    if (Scene* scene = GetScene()) {
        for (const Symbol& name : mGroups)
            if (LightGroup* group = scene->GetLightGroup(name, false)) group->RemoveLight(this);
        for (const Symbol& name : groups)
            if (LightGroup* group = scene->GetLightGroup(name, true)) group->AddLight(this);
    }
    if (&groups != &mGroups) mGroups = groups;
    SetLightsDirty();
}

void LightInstance::NodeInvalidated() {
    mbTransformDirty = true;
    NotifyGroups(2);
}

// ---- placement

void LightInstance::RefreshTransform() {
    if (!mbTransformDirty) return;
    if (mpAgent && mpAgent->mpNode) mCachedWorldTransform = mpAgent->mpNode->GetWorldTransform();
    mbTransformDirty = false;
}

Vector3 LightInstance::GetDirection() {
    if (!LightType::IsDirectional(mLightType.mLightType) || !mpAgent || !mpAgent->mpNode) return Vector3();
    return QuaternionRotateVector(Vector3(0.0f, 0.0f, 1.0f), mpAgent->mpNode->GetWorldTransform().mRot);
}

Vector3 LightInstance::GetPosition() {
    const int32_t kind = mLightType.mLightType;
    if (LightType::IsDirectional(kind)) {
        const Vector3 d = GetDirection() * 1000.0f;
        RefreshTransform();
        return mCachedWorldTransform.mTrans - d;
    }
    if (LightType::IsPointLike(kind)) {
        RefreshTransform();
        return mCachedWorldTransform.mTrans;
    }
    return Vector3();
}

// ---- colour

void LightInstance::UpdateFinalColor() {
    auto channel = [this](float c, float dark) { return ((c - dark) * mDimmer + dark) * mIntensity; };
    mFinalColor = Color(channel(mColor.r, mColorDark.r), channel(mColor.g, mColorDark.g),
                        channel(mColor.b, mColorDark.b), mColorCorrection);
}

// ---- key callbacks

void LightInstance::SetColor(const Color& c) {
    if (!StoreChanged(mColor, c)) return;
    UpdateFinalColor();
    NotifyGroups(1);
}

void LightInstance::SetColorDark(const Color& c) {
    if (!StoreChanged(mColorDark, c)) return;
    UpdateFinalColor();
    NotifyGroups(1);
}

void LightInstance::SetKeyLight(bool on) {
    if (StoreChanged(mbKeyLight, on)) NotifyGroups(2);
}

void LightInstance::SetIntensity(float v) {
    if (!StoreChanged(mIntensity, v)) return;
    UpdateFinalColor();
    NotifyGroups(1);
}

void LightInstance::SetDiffuseIntensity(float v) {
    if (StoreChanged(mDiffuseIntensity, v)) NotifyGroups(1);
}

void LightInstance::SetSpecularIntensity(float v) {
    if (StoreChanged(mSpecularIntensity, v)) NotifyGroups(1);
}

void LightInstance::SetMaxDistance(float v) {
    if (StoreChanged(mMaxDistance, v)) NotifyGroups(2);
}

void LightInstance::SetMinDistance(float v) {
    if (StoreChanged(mMinDistance, v)) NotifyGroups(2);
}

void LightInstance::SetShadowMaxDistance(float v) { StoreChanged(mShadowMaxDistance, v); }

void LightInstance::SetShadowDistanceFalloff(float v) { StoreChanged(mShadowDistanceFalloff, v); }

void LightInstance::SetShadowCascades(int32_t n) { mShadowCascades = n < 2 ? 1 : n > 9 ? 10 : n; }

void LightInstance::SetShadowBias(float v) {
    // A value that is no number keeps the bias it had: NaN would pass both clamps.
    if (!std::isfinite(v)) return;
    mShadowBias = v < 0.001f ? 0.001f : v >= 1.0f ? 1.0f : v;
}

void LightInstance::SetDimmer(float v) {
    if (!StoreChanged(mDimmer, v)) return;
    UpdateFinalColor();
    NotifyGroups(1);
}

void LightInstance::SetColorCorrection(float v) {
    if (!StoreChanged(mColorCorrection, v)) return;
    UpdateFinalColor();
    NotifyGroups(1);
}

void LightInstance::SetToonPriority(float v) {
    if (StoreChanged(mToonPriority, v)) NotifyGroups(2);
}

void LightInstance::SetToonOpacity(float v) {
    if (StoreChanged(mToonOpacity, v)) NotifyGroups(1);
}

void LightInstance::SetType(LightType type) {
    if (!StoreChanged(mLightType, type)) return;
    SetLightsDirty();
    NotifyGroups(3);
}

void LightInstance::SetTurnedOn(bool on) {
    if (!StoreChanged(mbTurnedOn, on)) return;
    NotifyGroups(3);
    SetLightsDirty();
}

void LightInstance::SetWrapAround(float v) {
    if (!(v >= kMinWrapAround)) v = kMinWrapAround;
    if (StoreChanged(mWrapAround, v)) NotifyGroups(1);
}

void LightInstance::SetDynamicOnLightMap(bool on) {
    if (StoreChanged(mbDynamicOnLightMap, on)) NotifyGroups(1);
}

void LightInstance::SetSpotInnerRadius(float v) {
    if (StoreChanged(mSpotInnerRadius, v)) NotifyGroups(1);
}

void LightInstance::SetSpotOuterRadius(float v) {
    if (StoreChanged(mSpotOuterRadius, v)) NotifyGroups(1);
}

void LightInstance::SetAmbientOcclusion(float v) {
    if (StoreChanged(mAmbientOcclusion, v)) NotifyGroups(1);
}

void LightInstance::SetSpotTexture(Handle<K3Texture> texture) { mhSpotTexture = texture; }

void LightInstance::SetStatic(bool on) {
    if (StoreChanged(mbStatic, on)) NotifyGroups(2);
}

// ---- reflection and defaults

void LightInstance::BuildMetaClass(MetaClassDescription& d) {
    // Objects of it are made by their owners only, never in place by description.
    d.mLifecycle.mpNew = nullptr;
    d.mLifecycle.mpConstruct = nullptr;
    d.mLifecycle.mpCopyConstruct = nullptr;
    // Blocks belong to the pool: the deleting destructor gives them back.
    d.mLifecycle.mpDelete = [](void* obj) { delete static_cast<LightInstance*>(obj); };
    GE_META_MEMBER_AS(d, LightInstance, mpAgent, Ptr<PtrBase>, 0);
    GE_META_MEMBER(d, LightInstance, mColor, 0);
    GE_META_MEMBER(d, LightInstance, mIntensity, 0);
    GE_META_MEMBER(d, LightInstance, mDiffuseIntensity, 0);
    GE_META_MEMBER(d, LightInstance, mSpecularIntensity, 0);
    GE_META_MEMBER(d, LightInstance, mMaxDistance, 0);
    GE_META_MEMBER(d, LightInstance, mDimmer, 0);
    GE_META_MEMBER(d, LightInstance, mColorCorrection, 0);
    GE_META_MEMBER(d, LightInstance, mLightType, 0);
    GE_META_MEMBER(d, LightInstance, mGroups, 0);
    GE_META_MEMBER(d, LightInstance, mbDynamicOnLightMap, 0);
}

bool RegisterLightModuleDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    set.SetKeyValue(Key::kColor, Color(1.0f, 1.0f, 1.0f, 1.0f), true);
    set.SetKeyValue(Key::kColorDark, Color(0.0f, 0.0f, 0.0f, 1.0f), true);
    set.SetKeyValue(Key::kIntensity, 1.0f, true);
    set.SetKeyValue(Key::kDiffuse, 1.0f, true);
    set.SetKeyValue(Key::kSpecular, 1.0f, true);
    set.SetKeyValue(Key::kMaxDistance, 2.0f, true);
    set.SetKeyValue(Key::kMinDistance, 0.01f, true);
    set.SetKeyValue(Key::kShadowMaxDistance, 100.0f, true);
    set.SetKeyValue(Key::kShadowFalloff, 0.05f, true);
    set.SetKeyValue(Key::kShadowCascades, int32_t(1), true);
    set.SetKeyValue(Key::kShadowBias, 0.1f, true);
    set.SetKeyValue(Key::kDimmer, 1.0f, true);
    set.SetKeyValue(Key::kColorCorrection, 0.0f, true);
    set.SetKeyValue(Key::kToonPriority, 1.0f, true);
    set.SetKeyValue(Key::kToonOpacity, 1.0f, true);
    set.SetKeyValue(Key::kType, LightType{LightType::ePoint}, true);
    set.SetKeyValue(Key::kKeyLight, false, true);
    Set<Symbol> groups;
    groups.insert(Symbol("default"));
    set.SetKeyValue(Key::kGroups, groups, true);
    set.SetKeyValue(Key::kDynamicOnLightMap, false, true);
    set.SetKeyValue(Key::kTurnedOn, true, true);
    set.SetKeyValue(Key::kWrapAround, 0.0f, true);
    set.SetKeyValue(Key::kSpotInner, 0.2f, true);
    set.SetKeyValue(Key::kSpotOuter, 0.9f, true);
    set.SetKeyValue(Key::kSpotTexture, Handle<K3Texture>(), true);
    set.SetKeyValue(Key::kSpotTranslate, Vector2(0.0f, 0.0f), true);
    set.SetKeyValue(Key::kSpotScale, Vector2(1.0f, 1.0f), true);
    set.SetKeyValue(Key::kSpotShear, Vector2(0.0f, 0.0f), true);
    set.SetKeyValue(Key::kSpotShearOrigin, Vector2(1.0f, 1.0f), true);
    set.SetKeyValue(Key::kSpotRotate, 0.0f, true);
    set.SetKeyValue(Key::kSpotRotateOrigin, Vector2(1.0f, 1.0f), true);
    set.SetKeyValue(Key::kAmbientOcclusion, 0.0f, true);
    set.SetKeyValue(Key::kStatic, false, true);
    return MergeDefaultsIntoPropertyResource(location, "module_light.prop", set);
}
