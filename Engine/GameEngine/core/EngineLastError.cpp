#include "core/EngineLastError.h"

namespace {
EngineLastError gLastError;
} // namespace

void SetEngineLastError(int32_t code, const char* text) { gLastError = {code, text}; }

EngineLastError GetEngineLastError() { return gLastError; }

void ClearEngineLastError() { gLastError = {}; }
