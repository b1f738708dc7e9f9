#pragma once
// Which lights of a light group reach an object: candidate sets ranked by key-light flag and
// weight, the nearest local ambient light, the attenuation of a light over an object's sphere,
// and the check that keeps lights with damaged values out of every calculation. The mesh's
// choice of per-pixel, vertex and directional lights from these sets is
// MeshRenderObject::UpdateLightGroupInstance (LightSelection.cpp). Main thread only.
#include <cstdint>
#include <set>

#include "core/Vector.h"

class LightGroup;
class LightInstance;

struct LightCandidate {
    LightInstance* mpLight = nullptr;
    float mWeight = 0.0f;
    bool mbKey = false;
};

// Key lights first, then larger weight first; equal ones keep the order they came in.
struct LightCandidateOrder {
    bool operator()(const LightCandidate& a, const LightCandidate& b) const {
        if (a.mbKey != b.mbKey) return a.mbKey;
        return a.mWeight > b.mWeight;
    }
};
using LightCandidateSet = std::multiset<LightCandidate, LightCandidateOrder>;

// Luminance weights 0.3, 0.59, 0.11.
float LightLuminance(float r, float g, float b);

// Whether every value lighting reads from the light (colours, intensities, distances, wrap,
// occlusion, toon values) is finite. A light that fails lights nothing.
bool LightValuesFinite(const LightInstance& light);

// How much of a light reaches an object with centre c and size s: the mean of the squared
// falloff at the sphere's near and far side (radius s / 2). dir := the unit direction from c
// to the light; atCentre := true (dir zero) when the light sits at c.
float LightAttenuation(LightInstance& light, const Vector3& lightPosition, const Vector3& c, float s, Vector3& dir,
                       bool& atCentre);

// Appends the group's lights that are on, coloured and finite to the three sets (point,
// directional, simple) and answers the nearest "Local Ambient Light" (the first of equally
// near ones), or null. Point lights beyond their maximum distance plus size are skipped;
// favoured weighs ten times. Under the render preference "Legacy Light Limits" the point set
// keeps at most three (ties at the cut go together), the directional set one and the
// simple set none.
LightInstance* SelectLightsForObject(LightGroup& group, const Vector3& position, float size, LightInstance* favoured,
                                     LightCandidateSet& pointSet, LightCandidateSet& directionalSet,
                                     LightCandidateSet& simpleSet);
