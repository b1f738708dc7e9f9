#include "script/ScriptEngineHost.h"

namespace {
ScriptEngineHost* gpHost = nullptr;
}

bool ScriptEngineHostStandIn::GetPreferenceString(const Symbol& key, String& value) {
    for (int i = 0; i < mPreferenceCount; ++i) {
        if (mPreferences[i].mKey == key) {
            value = mPreferences[i].mValue;
            return true;
        }
    }
    return false;
}

void ScriptEngineHostStandIn::SetPreference(const Symbol& key, const String& value) {
    for (int i = 0; i < mPreferenceCount; ++i) {
        if (mPreferences[i].mKey == key) {
            mPreferences[i].mValue = value;
            return;
        }
    }
    if (mPreferenceCount < kMaxPreferences) mPreferences[mPreferenceCount++] = {key, value};
}

void ScriptEngineHostStandIn::SetResetBits(uint32_t bits, bool exclusive) {
    if (exclusive) mResetFlags = (mResetFlags & ~kResetCodeMask) | (bits & kResetCodeMask);
    else mResetFlags |= bits;
}

void ScriptEngineHostStandIn::SetResetUserBit(int32_t index, bool on) {
    if (uint32_t(index) > 7) return;
    const uint32_t mask = 1u << (8 + uint32_t(index));
    mResetFlags = on ? (mResetFlags | mask) : (mResetFlags & ~mask);
}

bool ScriptEngineHostStandIn::GetResetUserBit(int32_t index) {
    return uint32_t(index) <= 7 && (mResetFlags & (1u << (8 + uint32_t(index))));
}

void ScriptEngineHostStandIn::RequestQuit(int exitCode) {
    mQuitRequested = true;
    mExitCode = exitCode;
}

void ScriptEngineHostStandIn::ToggleWindowed(bool storePreference) {
    mWindowed = !mWindowed;
    if (storePreference) mWindowedPreference = mWindowed;
}

ScriptEngineHost& GetScriptEngineHost() {
    static ScriptEngineHostStandIn sStandIn;
    return gpHost ? *gpHost : sStandIn;
}

void SetScriptEngineHost(ScriptEngineHost* host) { gpHost = host; }
