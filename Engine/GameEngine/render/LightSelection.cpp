#include "render/LightSelection.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "render/MeshRenderObject.h"
#include "renderdevice/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/LightGroup.h"
#include "scene/LightGroupInstance.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/Scene.h"

namespace {

float LightSelectClamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

bool LightSelectColourFinite(const Color& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

// Falloff at the near and far side of a sphere of radius h at distance d.
float LightSelectFalloff(const LightInstance& light, float d, float h) {
    const float range = std::max(0.01f, light.mMaxDistance - light.mMinDistance);
    const float nearSide = LightSelectClamp01(1.0f - std::max(0.0f, d - h - light.mMinDistance) / range);
    const float farSide = LightSelectClamp01(1.0f - std::max(0.0f, d + h - light.mMinDistance) / range);
    return (nearSide * nearSide + farSide * farSide) * 0.5f;
}

// Drops the last candidate with every one equivalent to it until at most max stay.
void LightSelectTrim(LightCandidateSet& set, size_t max) {
    while (set.size() > max) {
        const LightCandidate last = *std::prev(set.end());
        const auto range = set.equal_range(last);
        set.erase(range.first, range.second);
    }
}

} // namespace

float LightLuminance(float r, float g, float b) { return 0.3f * r + 0.59f * g + 0.11f * b; }

bool LightValuesFinite(const LightInstance& light) {
    const float values[] = {light.mIntensity,        light.mDimmer,           light.mDiffuseIntensity,
                            light.mSpecularIntensity, light.mMaxDistance,      light.mMinDistance,
                            light.mWrapAround,        light.mAmbientOcclusion, light.mColorCorrection,
                            light.mToonPriority,      light.mToonOpacity};
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return LightSelectColourFinite(light.mColor) && LightSelectColourFinite(light.mColorDark) &&
           LightSelectColourFinite(light.mFinalColor);
}

float LightAttenuation(LightInstance& light, const Vector3& lightPosition, const Vector3& c, float s, Vector3& dir,
                       bool& atCentre) {
    const Vector3 toLight = lightPosition - c;
    const float d = toLight.Length();
    atCentre = !(d > 0.0f);
    dir = atCentre ? Vector3() : toLight * (1.0f / d);
    return LightSelectFalloff(light, d, s * 0.5f);
}

LightInstance* SelectLightsForObject(LightGroup& group, const Vector3& position, float size, LightInstance* favoured,
                                     LightCandidateSet& pointSet, LightCandidateSet& directionalSet,
                                     LightCandidateSet& simpleSet) {
    LightInstance* ambient = nullptr;
    float ambientDistance = 0.0f;
    for (const Ptr<LightInstance>& held : group.mLights) {
        LightInstance* light = held.get();
        if (!light || !light->mbTurnedOn) continue;
        const Color& fc = light->mFinalColor;
        if (fc.r == 0.0f && fc.g == 0.0f && fc.b == 0.0f && fc.a == 0.0f) continue;
        if (!LightValuesFinite(*light)) continue;
        const float lum = LightLuminance(light->mColor.r, light->mColor.g, light->mColor.b) * light->mIntensity *
                          light->mDimmer;
        const int32_t kind = light->mLightType.mLightType;
        switch (kind) {
        case LightType::ePoint:
        case LightType::ePointSimple:
        case LightType::eLocalAmbientFalloff: {
            const float d = (position - light->GetPosition()).Length();
            if (!std::isfinite(d) || d - size > light->mMaxDistance) break;
            if (kind != LightType::ePoint) {
                simpleSet.insert({light, lum, light->mbKeyLight});
                break;
            }
            const float k = light->mWrapAround < 0.0f ? lum * 0.01f : light->mWrapAround + lum;
            float weight = ((light->mSpecularIntensity + 1.0f) * 0.5f + k) * LightSelectFalloff(*light, d, size * 0.5f);
            if (light == favoured) weight *= 10.0f;
            if (std::isfinite(weight)) pointSet.insert({light, weight, light->mbKeyLight});
            break;
        }
        case LightType::eDirectional:
            if (std::isfinite(lum)) directionalSet.insert({light, lum, light->mbKeyLight});
            break;
        case LightType::eLocalAmbient: {
            const float d2 = (light->GetPosition() - position).LengthSquared();
            if (!ambient || d2 < ambientDistance) ambient = light, ambientDistance = d2;
            break;
        }
        default: break;
        }
    }
    if (RenderDevice::RenderPrefs::Get().mbLegacyLightLimits) {
        LightSelectTrim(pointSet, 3);
        if (directionalSet.size() > 1) directionalSet.erase(std::next(directionalSet.begin()), directionalSet.end());
        simpleSet.clear();
    }
    return ambient;
}

// ---- the mesh's light selection

namespace {

using LightSelectEntry = LightGroupInstance::LightEntry;
using LightSelectSHEntry = LightGroupInstance::SHLightEntry;

// A record the instance held for the light is kept (its fade value and flag); a new one
// starts fading in.
LightSelectSHEntry LightSelectTakeSH(LightGroupInstance& instance, LightInstance* light, bool directional) {
    LightSelectSHEntry e;
    const bool found = directional ? instance.TakeSHDirectionalEntry(light, e) : instance.TakeSHPointEntry(light, e);
    if (!found) e = LightSelectSHEntry{light, LightGroupInstance::kRefreshOnNew, false};
    return e;
}

// Records without a light order by address, before or after a lit one as the addresses fall.
template <class Key> bool LightSelectBefore(const LightSelectEntry& a, const LightSelectEntry& b, Key key) {
    if (!a.mpLight || !b.mpLight) return a.mpLight < b.mpLight;
    return key(a.mpLight, b.mpLight);
}

} // namespace

void MeshRenderObject::UpdateLightGroupInstance(RenderObject_Mesh& object, LightGroupInstance& instance,
                                                bool deformable) {
    Vector3 p = instance.mLocalCenter;
    Agent* agent = object.mpAgent.get();
    if (agent && agent->mpNode) {
        const Transform& world = agent->mpNode->GetWorldTransform();
        p = world.TransformPoint(instance.mLocalCenter);
    }
    Scene* scene = object.mpScene ? object.mpScene.get() : (agent ? agent->mpScene : nullptr);
    if (!instance.GetGroup() && scene) {
        if (LightGroup* group = scene->GetLightGroup(instance.mGroupName, false)) instance.SetGroup(group);
    }
    const float range = instance.mRadius * (deformable ? 1.1f : 1.0f);

    LightCandidateSet pointSet, directionalSet, simpleSet;
    LightInstance* ambient = nullptr;
    if (LightGroup* group = instance.GetGroup())
        ambient = SelectLightsForObject(*group, p, range, instance.mpPreferredLight, pointSet, directionalSet,
                                        simpleSet);

    LightSelectEntry pixel[LightGroupInstance::kDirectLights] = {};
    std::vector<LightSelectSHEntry> vertex;
    std::vector<LightSelectSHEntry> directional;
    vertex.reserve(pointSet.size() + simpleSet.size());
    directional.reserve(directionalSet.size());

    const bool toonPriority = instance.mTextureFlags[LightGroupInstance::kToonPriorityFlag];
    const bool firstLightRule = instance.mTextureFlags[LightGroupInstance::kFirstLightRuleFlag];
    float previousKey = 100000.0f;
    bool previousPriority = true;
    int32_t n = 0;
    while (!pointSet.empty() && n < LightGroupInstance::kDirectLights) {
        const LightCandidate c = *pointSet.begin();
        pointSet.erase(pointSet.begin());
        float weight = 1.0f;
        if (object.mEffectQuality != 0 && !object.mbRenderScaleAboveOne && !toonPriority &&
            !(c.mbKey && n < 1 && firstLightRule))
            weight = ComputeLightFade(c.mpLight, p, range);
        if (n == 3) {
            // The last slot fades out as the next light of the same rank comes close.
            for (const LightCandidate& next : pointSet) {
                if (next.mbKey != c.mbKey) continue;
                const float upper = c.mbKey == previousPriority ? previousKey : c.mWeight + 0.1f;
                if (upper - next.mWeight > 0.0f) {
                    const float f = (c.mWeight - next.mWeight) / (upper - next.mWeight);
                    if (weight >= f) weight = f;
                }
                break;
            }
        }
        if (weight > 0.000001f) {
            LightSelectEntry& e = pixel[n++];
            if (!instance.TakeLightEntry(c.mpLight, e))
                e = LightSelectEntry{c.mpLight, 0.0f, LightGroupInstance::kRefreshOnNew, false};
            e.mWeight = std::min(weight, 1.0f);
        } else {
            vertex.push_back(LightSelectTakeSH(instance, c.mpLight, false));
        }
        previousKey = c.mWeight;
        previousPriority = c.mbKey;
    }
    for (const LightCandidate& c : pointSet) vertex.push_back(LightSelectTakeSH(instance, c.mpLight, false));
    for (const LightCandidate& c : simpleSet) vertex.push_back(LightSelectTakeSH(instance, c.mpLight, false));
    for (const LightCandidate& c : directionalSet) directional.push_back(LightSelectTakeSH(instance, c.mpLight, true));

    if (toonPriority && n > 1) {
        std::stable_sort(pixel, pixel + n, [](const LightSelectEntry& a, const LightSelectEntry& b) {
            return LightSelectBefore(
                a, b, [](LightInstance* x, LightInstance* y) { return x->mToonPriority > y->mToonPriority; });
        });
    } else if (n > 2) {
        std::stable_sort(pixel + 1, pixel + n, [](const LightSelectEntry& a, const LightSelectEntry& b) {
            return LightSelectBefore(a, b, [](LightInstance* x, LightInstance* y) {
                return x->GetAgentName().GetCRC() < y->GetAgentName().GetCRC();
            });
        });
    }

    instance.SetEntries(pixel, vertex.data(), directional.data(), n, int32_t(vertex.size()),
                        int32_t(directional.size()));
    if (instance.HasValidEntries()) instance.mbStillFading = true;
    instance.mpAmbientLight = ambient;
}
