#include "app/WindowPreferences.h"

namespace {

MemoryWindowPreferences gStandIn;
WindowPreferences* gCurrent = &gStandIn;

} // namespace

WindowPreferences& WindowPreferences::Get() { return *gCurrent; }

void WindowPreferences::Set(WindowPreferences* preferences) {
    if (!preferences) gStandIn = MemoryWindowPreferences();
    gCurrent = preferences ? preferences : &gStandIn;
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
