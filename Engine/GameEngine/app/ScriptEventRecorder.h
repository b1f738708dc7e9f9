#pragma once
// Where the script functions' event frames go until the engine records events of its
// own: a recorder with the shape of the event-frame calls (open a frame, add items,
// close it). Without a recorder the frames are dropped. Main thread only.
#include <cstdint>

#include "core/Symbol.h"

class ScriptEventRecorder {
public:
    virtual ~ScriptEventRecorder() = default;
    // Opens a frame tagged with the recording source and its line.
    virtual void Begin(const char* source, int line) = 0;
    virtual void AddSymbolItem(const Symbol& key, const Symbol& value, int severity, uint32_t flags) = 0;
    virtual void AddInt64Item(const Symbol& key, int64_t value, int severity, uint32_t flags) = 0;
    // Closes the frame opened last.
    virtual void End() = 0;
};

// The recorder in use (null: none). The caller keeps it alive while it is set.
void SetScriptEventRecorder(ScriptEventRecorder* recorder);
ScriptEventRecorder* GetScriptEventRecorder();
