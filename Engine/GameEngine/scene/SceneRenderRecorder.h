#pragma once
// The call log behind SetSceneRenderRecorder (Scene.h): one formatted line per call while a
// recorder is set (up to four values, printed with format).
void RecordRenderCall(const char* call, const char* format, float a, float b = 0, float c = 0, float d = 0);
