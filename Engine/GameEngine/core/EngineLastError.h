#pragma once
// The engine's last-error record: a code and a text (null for none) that an operation
// failing without a result of its own leaves for whoever asks next. A skeleton bone whose
// animation mode conflicts records code 2 with no text. Nothing clears it but
// ClearEngineLastError. Main thread only.
#include <cstdint>

struct EngineLastError {
    int32_t mCode = 0;
    const char* mpText = nullptr; // static text, or null
};

enum EngineErrorCode : int32_t {
    eEngineError_None = 0,
    eEngineError_SkeletonModeConflict = 2,
};

void SetEngineLastError(int32_t code, const char* text);
EngineLastError GetEngineLastError();
void ClearEngineLastError();
