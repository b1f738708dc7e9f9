// The project window keys that "project_gamewindow.prop" is made or upgraded with.
#include "app/EnginePreferences.h"
#include "app/GameWindow.h"
#include "core/Color.h"
#include "core/Rect.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation.h"

void GameWindow::MakeProjectDefaults(PropertySet& set) {
    auto put = [&set](const char* key, const auto& value) { set.SetKeyValue(Symbol(key), value, true); };
    put("Game Window Position", Rect(20, 124, 800, 450));
    put("Background Color", Color(0.0f, 0.0f, 0.0f, 1.0f));
    put("Windowed", false);
    put("Fullscreen anti-aliasing quality", int32_t(0));
    put("FX anti-aliasing", true);
    put("FX anti-aliasing Type", int32_t(0));
    put("Texture Quality", int32_t(0));
    put("Force software vertex processing", false);
    put("Game Window Name", String("Quillmark Games"));
    put("Debug Render Mode", int32_t(0));
    put("Low Quality Render", false);
    put("Progressive Mode", false);
    put("Fullscreen Size", Vector2(800.0f, 450.0f));
    put("Window Size", Vector2(800.0f, 450.0f));
}

bool GameWindow::RegisterProjectDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    MakeProjectDefaults(defaults);
    return MergeDefaultsIntoPropertyResource(location, kProjectDefaultsName, defaults);
}
