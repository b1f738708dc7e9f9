#pragma once
// Seams through which the resource cache reaches subsystems that come later (the render
// device and renderer, the event log, the script manager, the preferences, the clock).
// Each seam is one narrow interface whose default does nothing; the later subsystem
// installs its own object with the setter. A null argument restores the default. The
// installed object is not owned and must outlive its installation. Main thread only.
#include <cstdint>

#include "core/String.h"
#include "core/Symbol.h"

class HandleObjectInfo;

// The engine heap as the cache budgets it. Default: the engine heap's own budget and
// bytes in use.
class ResourceHeapGauge {
public:
    virtual ~ResourceHeapGauge() = default;
    virtual uint32_t GetBudget();
    virtual uint32_t GetBytesInUse();
};

// Device memory the render device grants (the secondary budget) and its spare buffers.
// Default: no budget, nothing in use, nothing to release.
class ResourceDeviceMemory {
public:
    virtual ~ResourceDeviceMemory() = default;
    virtual uint32_t GetSecondaryBudget() { return 0; }
    virtual uint32_t GetSecondaryBytesInUse() { return 0; }
    // Releases spare buffers, up to bytes.
    virtual void ReleaseSpareBuffers(uint32_t /*bytes*/) {}
};

// The renderer's frame skip. Default: ignores the request.
class ResourceFrameSkip {
public:
    virtual ~ResourceFrameSkip() = default;
    // Raises the count of frames to skip to atLeast when it is below.
    virtual void RaiseFrameSkip(int32_t /*atLeast*/) {}
    // Sets the count (the loading call runs with it held at 0, so what it draws shows).
    virtual void SetFrameSkip(int32_t /*count*/) {}
};

// The event log's frames around loads and unloads. Default: records nothing.
class ResourceEventRecorder {
public:
    virtual ~ResourceEventRecorder() = default;
    // Opens an event frame holding the item with the resource name; every open is
    // matched by one CloseFrame.
    virtual void OpenFrame(const char* /*item*/, Symbol /*name*/, int32_t /*severity*/, uint32_t /*flags*/) {}
    virtual void CloseFrame() {}
};

// The script manager's side of the cache. Default: nothing to collect or release.
class ResourceScriptCollector {
public:
    virtual ~ResourceScriptCollector() = default;
    // A full garbage collection before the heap purge.
    virtual void CollectGarbage() {}
    // The script object standing for record lets go of it (the record is being deleted).
    virtual void ReleaseScriptObject(HandleObjectInfo* /*record*/) {}
    // Runs the loading call's text as a script string.
    virtual void RunLoadingCall(const String& /*text*/) {}
};

// The engine's preferences record, which saves through its own writer. Default: no
// record is the preferences.
class ResourcePreferencesWriter {
public:
    virtual ~ResourcePreferencesWriter() = default;
    virtual bool IsPreferences(const HandleObjectInfo* /*record*/) { return false; }
    virtual bool SavePrefs() { return false; }
};

namespace ResourceRuntimeHooks {

void SetHeapGauge(ResourceHeapGauge* gauge);
void SetDeviceMemory(ResourceDeviceMemory* memory);
void SetFrameSkip(ResourceFrameSkip* frameSkip);
void SetEventRecorder(ResourceEventRecorder* recorder);
void SetScriptCollector(ResourceScriptCollector* collector);
void SetPreferencesWriter(ResourcePreferencesWriter* writer);
// Seconds on a monotonic clock; null restores the engine's cycle clock.
using Clock = double (*)();
void SetClock(Clock clock);
// The frame timer's frame number; null restores the cache frame number.
using FrameCounter = int32_t (*)();
void SetFrameCounter(FrameCounter counter);
// Whether the render device exists yet; load-activity callbacks wait for it. Default:
// ready, so nothing waits before a device exists.
void SetDeviceReady(bool ready);

ResourceHeapGauge& HeapGauge();
ResourceDeviceMemory& DeviceMemory();
ResourceFrameSkip& FrameSkip();
ResourceEventRecorder& EventRecorder();
ResourceScriptCollector& ScriptCollector();
ResourcePreferencesWriter& PreferencesWriter();
double Now();
int32_t FrameNumber();
bool IsDeviceReady();

} // namespace ResourceRuntimeHooks
