#pragma once
// Which thread is the engine's main thread. Engine initialisation claims it with
// SetMainThread; until then the first thread to ask IsMainThread becomes it, so code that
// runs before initialisation (tests, tools) still gets one consistent answer.

// Makes the calling thread the main thread (again after a restart from another thread).
void SetMainThread();

// True on the main thread.
bool IsMainThread();
