#include "resource/ResourceRuntimeHooks.h"

#include "core/CycleCount.h"
#include "core/EngineHeap.h"
#include "core/EventFrame.h"
#include "core/EventLog.h"
#include "resource/HandleObjectInfo.h"

uint32_t ResourceHeapGauge::GetBudget() { return EngineHeap::GetBudget(); }
uint32_t ResourceHeapGauge::GetBytesInUse() { return EngineHeap::GetBytesInUse(); }

void ResourceEventRecorder::OpenFrame(const char* item, Symbol name, int32_t severity, uint32_t flags) {
    EventFrame::Begin(__FILE__, __LINE__);
    EventLog::AddSymbolItem(Symbol(item), name, severity, static_cast<int>(flags));
}

void ResourceEventRecorder::CloseFrame() { EventFrame::End(); }

namespace ResourceRuntimeHooks {
namespace {

ResourceHeapGauge sDefaultHeap;
ResourceDeviceMemory sDefaultDevice;
ResourceFrameSkip sDefaultFrameSkip;
ResourceEventRecorder sDefaultRecorder;
ResourceScriptCollector sDefaultCollector;
ResourcePreferencesWriter sDefaultPrefs;

ResourceHeapGauge* sHeap = &sDefaultHeap;
ResourceDeviceMemory* sDevice = &sDefaultDevice;
ResourceFrameSkip* sFrameSkip = &sDefaultFrameSkip;
ResourceEventRecorder* sRecorder = &sDefaultRecorder;
ResourceScriptCollector* sCollector = &sDefaultCollector;
ResourcePreferencesWriter* sPrefs = &sDefaultPrefs;
Clock sClock = nullptr;
FrameCounter sFrameCounter = nullptr;
bool sDeviceReady = true;

} // namespace

void SetHeapGauge(ResourceHeapGauge* gauge) { sHeap = gauge ? gauge : &sDefaultHeap; }
void SetDeviceMemory(ResourceDeviceMemory* memory) { sDevice = memory ? memory : &sDefaultDevice; }
void SetFrameSkip(ResourceFrameSkip* frameSkip) { sFrameSkip = frameSkip ? frameSkip : &sDefaultFrameSkip; }
void SetEventRecorder(ResourceEventRecorder* recorder) { sRecorder = recorder ? recorder : &sDefaultRecorder; }
void SetScriptCollector(ResourceScriptCollector* collector) {
    sCollector = collector ? collector : &sDefaultCollector;
}
void SetPreferencesWriter(ResourcePreferencesWriter* writer) { sPrefs = writer ? writer : &sDefaultPrefs; }
void SetClock(Clock clock) { sClock = clock; }
void SetFrameCounter(FrameCounter counter) { sFrameCounter = counter; }
void SetDeviceReady(bool ready) { sDeviceReady = ready; }

ResourceHeapGauge& HeapGauge() { return *sHeap; }
ResourceDeviceMemory& DeviceMemory() { return *sDevice; }
ResourceFrameSkip& FrameSkip() { return *sFrameSkip; }
ResourceEventRecorder& EventRecorder() { return *sRecorder; }
ResourceScriptCollector& ScriptCollector() { return *sCollector; }
ResourcePreferencesWriter& PreferencesWriter() { return *sPrefs; }

double Now() {
    if (sClock) return sClock();
    return double(GetCycleCount() * GetSecondsPerCycle());
}

int32_t FrameNumber() { return sFrameCounter ? sFrameCounter() : HandleObjectInfo::GetCacheFrame(); }
bool IsDeviceReady() { return sDeviceReady; }

} // namespace ResourceRuntimeHooks
