#include "scene/LightGroupInstance.h"

#include <cmath>
#include <limits>

#include "scene/LightGroup.h"

namespace {

// Raises the refresh (a NaN counts as low) and turns a valid entry invalid.
template <class Entry> void Refresh(Entry& e, bool& changed) {
    if (!(e.mRefresh >= LightGroupInstance::kRefreshOnChange)) e.mRefresh = LightGroupInstance::kRefreshOnChange;
    if (e.mbValid) {
        e.mbValid = false;
        changed = true;
    }
}

// Growing reserves exactly count: a rebuild keeps the capacity it needed last time.
void SetExactly(DCArray<LightGroupInstance::SHLightEntry>& a, int32_t count, const LightGroupInstance::SHLightEntry* src) {
    if (count < 0) count = 0;
    if (count > a.GetCapacity()) a.Reserve(count);
    a.SetSize(count);
    for (int32_t i = 0; i < a.GetSize(); ++i) a[i] = src ? src[i] : LightGroupInstance::SHLightEntry{};
}

bool TakeSH(DCArray<LightGroupInstance::SHLightEntry>& a, LightInstance* light, LightGroupInstance::SHLightEntry& out) {
    for (int32_t i = 0; i < a.GetSize(); ++i) {
        if (a[i].mpLight != light) continue;
        out = a[i];
        a.RemoveElement(i);
        return true;
    }
    return false;
}

} // namespace

LightGroupInstance::LightGroupInstance() {
    constexpr float kMax = std::numeric_limits<float>::max();
    mBoundsMin = Vector3(kMax, kMax, kMax);
    mBoundsMax = Vector3(-kMax, -kMax, -kMax);
}

LightGroupInstance::LightGroupInstance(const LightGroupInstance& o)
    : ListNode<LightGroupInstance, 0>(), mSHPointLights(o.mSHPointLights), mSHDirectionalLights(o.mSHDirectionalLights) {
    CopyValues(o);
}

LightGroupInstance& LightGroupInstance::operator=(const LightGroupInstance& o) {
    if (this == &o) return *this;
    mSHPointLights = o.mSHPointLights;
    mSHDirectionalLights = o.mSHDirectionalLights;
    CopyValues(o);
    return *this;
}

LightGroupInstance::~LightGroupInstance() { Detach(); }

void LightGroupInstance::CopyValues(const LightGroupInstance& o) {
    for (int32_t i = 0; i < kDirectLights; ++i) mDirectLights[i] = o.mDirectLights[i];
    mpAmbientLight = o.mpAmbientLight;
    mGroupName = o.mGroupName;
    mLocalCenter = o.mLocalCenter;
    mRadius = o.mRadius;
    mBoundsMin = o.mBoundsMin;
    mBoundsMax = o.mBoundsMax;
    mBoundingSphere = o.mBoundingSphere;
    for (int32_t i = 0; i < 5; ++i) mTextureFlags[i] = o.mTextureFlags[i];
    mbHasAlpha = o.mbHasAlpha;
    mpPreferredLight = o.mpPreferredLight;
    mbStillFading = o.mbStillFading;
    mbChanged = o.mbChanged;
    mbNeedsUpdate = o.mbNeedsUpdate;
    mDirtyFlags = o.mDirtyFlags;
}

void LightGroupInstance::SetGroup(LightGroup* group) {
    Detach();
    mpGroup = group;
    if (mpGroup) mpGroup->AddInstance(this);
}

void LightGroupInstance::Detach() {
    if (!mpGroup) return;
    mpGroup->RemoveInstance(this);
    mpGroup = nullptr;
    Reset();
}

void LightGroupInstance::ForgetGroup() {
    mpGroup = nullptr;
    Reset();
}

void LightGroupInstance::Reset() {
    for (LightEntry& e : mDirectLights) e = LightEntry{};
    mSHPointLights.SetSize(0);
    mSHDirectionalLights.SetSize(0);
    mpAmbientLight = nullptr;
    mbNeedsUpdate = true;
}

void LightGroupInstance::OnLightChanged(int32_t, LightInstance* light) {
    mbNeedsUpdate = true;
    if (light)
        RefreshLight(light);
    else
        RefreshAll();
}

void LightGroupInstance::RefreshLight(LightInstance* light) {
    for (LightEntry& e : mDirectLights)
        if (e.mpLight == light) return Refresh(e, mbChanged);
    for (SHLightEntry& e : mSHPointLights)
        if (e.mpLight == light) return Refresh(e, mbChanged);
    for (SHLightEntry& e : mSHDirectionalLights)
        if (e.mpLight == light) return Refresh(e, mbChanged);
}

void LightGroupInstance::RefreshAll() {
    for (LightEntry& e : mDirectLights) Refresh(e, mbChanged);
    for (SHLightEntry& e : mSHPointLights) Refresh(e, mbChanged);
    for (SHLightEntry& e : mSHDirectionalLights) Refresh(e, mbChanged);
}

bool LightGroupInstance::TakeLightEntry(LightInstance* light, LightEntry& out) {
    for (LightEntry& e : mDirectLights) {
        if (e.mpLight != light) continue;
        out = e;
        e = LightEntry{};
        return true;
    }
    return false;
}

bool LightGroupInstance::TakeSHPointEntry(LightInstance* light, SHLightEntry& out) {
    return TakeSH(mSHPointLights, light, out);
}

bool LightGroupInstance::TakeSHDirectionalEntry(LightInstance* light, SHLightEntry& out) {
    return TakeSH(mSHDirectionalLights, light, out);
}

bool LightGroupInstance::HasValidEntries() const {
    for (const LightEntry& e : mDirectLights)
        if (e.mbValid) return true;
    for (const SHLightEntry& e : mSHPointLights)
        if (e.mbValid) return true;
    for (const SHLightEntry& e : mSHDirectionalLights)
        if (e.mbValid) return true;
    return false;
}

void LightGroupInstance::SetEntries(const LightEntry* direct, const SHLightEntry* point,
                                    const SHLightEntry* directional, int32_t directCount, int32_t pointCount,
                                    int32_t directionalCount) {
    for (int32_t i = 0; i < kDirectLights; ++i)
        mDirectLights[i] = direct && i < directCount ? direct[i] : LightEntry{};
    SetExactly(mSHPointLights, pointCount, point);
    SetExactly(mSHDirectionalLights, directionalCount, directional);
}
