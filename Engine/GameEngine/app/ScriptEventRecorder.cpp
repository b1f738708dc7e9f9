#include "app/ScriptEventRecorder.h"

#include "core/EventFrame.h"
#include "core/EventLog.h"

namespace {

class EventFrameRecorder : public ScriptEventRecorder {
public:
    void Begin(const char* source, int line) override { EventFrame::Begin(source, line); }
    void AddSymbolItem(const Symbol& key, const Symbol& value, int severity, uint32_t flags) override {
        EventLog::AddSymbolItem(key, value, severity, static_cast<int>(flags));
    }
    void AddInt64Item(const Symbol& key, int64_t value, int severity, uint32_t flags) override {
        EventLog::AddInt64Item(key, value, severity, static_cast<int>(flags));
    }
    void End() override { EventFrame::End(); }
};

EventFrameRecorder gDefaultRecorder;
ScriptEventRecorder* gpRecorder = &gDefaultRecorder;

} // namespace

void SetScriptEventRecorder(ScriptEventRecorder* recorder) { gpRecorder = recorder ? recorder : &gDefaultRecorder; }
ScriptEventRecorder* GetScriptEventRecorder() { return gpRecorder; }
