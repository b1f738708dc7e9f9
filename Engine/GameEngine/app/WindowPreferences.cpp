#include "app/WindowPreferences.h"

#include "app/GameEngine.h"
#include "core/Rect.h"
#include "meta/ValueTypes.h"
#include "resource/PropertySet.h"

namespace {

MemoryWindowPreferences gStandIn;
PropertySetWindowPreferences gEngine;
WindowPreferences* gGiven = nullptr;

constexpr const char* kWindowSize = "Window Size";
constexpr const char* kFullscreenSize = "Fullscreen Size";
constexpr const char* kWindowed = "Windowed";
constexpr const char* kPosition = "Game Window Position";

} // namespace

WindowPreferences& WindowPreferences::Get() {
    if (gGiven) return *gGiven;
    // Looked up on each call: the set is made and released with the engine.
    if (PropertySet* set = GameEngine::GetPreferences()) {
        gEngine.Bind(set);
        return gEngine;
    }
    return gStandIn;
}

void WindowPreferences::Set(WindowPreferences* preferences) {
    if (!preferences) gStandIn = MemoryWindowPreferences();
    gGiven = preferences;
}

bool MemoryWindowPreferences::GetWindowSize(Vector2& out) {
    if (!mWindowSize) return false;
    out = *mWindowSize;
    return true;
}

bool MemoryWindowPreferences::GetWindowPosition(int32_t& left, int32_t& top) {
    if (!mPosition) return false;
    left = mPosition->first;
    top = mPosition->second;
    return true;
}

bool PropertySetWindowPreferences::GetWindowSize(Vector2& out) {
    return mpSet && mpSet->GetKeyValue(Symbol(kWindowSize), out, true);
}

bool PropertySetWindowPreferences::GetWindowPosition(int32_t& left, int32_t& top) {
    Rect r;
    if (!mpSet || !mpSet->GetKeyValue(Symbol(kPosition), r, true)) return false;
    left = r.left;
    top = r.top;
    return true;
}

void PropertySetWindowPreferences::SetWindowSize(Vector2 size) {
    if (mpSet) mpSet->SetKeyValue(Symbol(kWindowSize), size, true);
}

void PropertySetWindowPreferences::SetFullscreenSize(Vector2 size) {
    if (mpSet) mpSet->SetKeyValue(Symbol(kFullscreenSize), size, true);
}

void PropertySetWindowPreferences::SetWindowed(bool windowed) {
    if (mpSet) mpSet->SetKeyValue(Symbol(kWindowed), windowed, true);
}

void PropertySetWindowPreferences::SetWindowPosition(int32_t left, int32_t top) {
    if (mpSet) mpSet->SetKeyValue(Symbol(kPosition), Rect(left, top, 0, 0), true);
}
