// Stand-ins for the scene's render dirty bits and the active camera's colour tint, until
// render registration and the scene keys land (they replace these bodies).
#include <cstdio>

#include "scene/Scene.h"

namespace {

std::vector<std::string>* gRecorder = nullptr;

void Record(const char* call, const char* format, float a, float b = 0, float c = 0, float d = 0) {
    if (!gRecorder) return;
    char text[128];
    std::snprintf(text, sizeof text, format, double(a), double(b), double(c), double(d));
    gRecorder->push_back(std::string(call) + " " + text);
}

} // namespace

void SetSceneRenderRecorder(std::vector<std::string>* lines) { gRecorder = lines; }

void Scene::SetRenderDirty(int32_t mask) {
    Record("SetRenderDirty", "%g", float(mask));
    mRenderDirtyMask |= mask;
}

void Scene::SetFXColorEnabled(bool enabled) {
    Record("SetFXColorEnabled", "%g", enabled ? 1.0f : 0.0f);
    mbCameraFXColorEnabled = enabled;
}

void Scene::SetFXColor(const Color& color) {
    Record("SetFXColor", "%g %g %g %g", color.r, color.g, color.b, color.a);
    mCameraFXColor = color;
}

void Scene::SetFXColorOpacity(float opacity) {
    Record("SetFXColorOpacity", "%g", opacity);
    mCameraFXColorOpacity = opacity;
}
