#pragma once
// What the online services need from the program: the platform object's identity values
// and the preferences. The program fills it (app), tests use a recording host.
// The platform values may be read from any thread; the preference values (GetProjectName,
// GetExtraCaFile) only on the main thread.
#include "core/String.h"

class OnlineHost {
public:
    virtual ~OnlineHost() = default;
    // Platform name as the platform object gives it ("PC", "PC-Steam", ...).
    virtual String GetPlatformName() = 0;
    virtual String GetApplicationVersion() = 0;
    virtual String GetMachineId() = 0;
    virtual String GetUserId() = 0;
    // The preferences' "Project Name"; empty when missing or not loaded. Main thread only.
    virtual String GetProjectName() = 0;
    // The preferences' "Http Extra CA File": a PEM file of authorities trusted besides the
    // system's; empty for none. Main thread only.
    virtual String GetExtraCaFile() = 0;
    // The preferences' "Quillmark Resource URL"; empty when missing, not a text or without
    // preferences. Main thread only.
    virtual String GetResourceURL() { return String(); }
    // The preferences' "Quillmark Sync URL"; empty when missing, not a text or without
    // preferences. Main thread only.
    virtual String GetSyncURL() { return String(); }
    // The platform's user-data folder for this program (ends with '/'); empty without one.
    virtual String GetUserDataPath() { return String(); }
    // Whether the platform reports an internet connection. Main thread only.
    virtual bool IsConnectedToInternet() { return false; }
    // The engine's accumulated frame time, in seconds. Main thread only.
    virtual double GetFrameTime() { return 0.0; }
};
