#pragma once
// The online services' view of the program: the platform object's identity values (any
// thread, as the platform object allows) and the preferences (main thread).
#include "online/OnlineHost.h"

class EngineOnlineHost : public OnlineHost {
public:
    // The platform object's values; empty without one.
    String GetPlatformName() override;
    String GetApplicationVersion() override;
    String GetMachineId() override;
    String GetUserId() override;
    // The preferences' "Project Name" and "Http Extra CA File" (parents searched); empty
    // when missing, not a text, or without preferences.
    String GetProjectName() override;
    String GetExtraCaFile() override;
    // The preferences' "Quillmark Resource URL", likewise.
    String GetResourceURL() override;
    // The preferences' "Quillmark Sync URL", likewise.
    String GetSyncURL() override;
    // The platform's user-data folder for the executable's file name; empty without a platform.
    String GetUserDataPath() override;
    // The platform object's answer (false without one) and the frame timer's total game time.
    bool IsConnectedToInternet() override;
    double GetFrameTime() override;
};
