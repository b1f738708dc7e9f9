#pragma once
// An online host with values a test sets; counts its preference reads.
#include <atomic>
#include <string>

#include "online/OnlineHost.h"

namespace test {

class HttpTestHost : public OnlineHost {
public:
    String GetPlatformName() override { return String(platform); }
    String GetApplicationVersion() override { return String(version); }
    String GetMachineId() override { return String(machineId); }
    String GetUserId() override { return String(userId); }
    String GetProjectName() override {
        ++preferenceReads;
        return String(projectName);
    }
    String GetExtraCaFile() override {
        ++preferenceReads;
        return String(extraCaFile);
    }
    String GetResourceURL() override { return String(resourceUrl); }
    String GetSyncURL() override { return String(syncUrl); }
    String GetUserDataPath() override { return String(userDataPath); }
    bool IsConnectedToInternet() override { return online; }
    double GetFrameTime() override { return frameTime; }

    // Set before any request runs.
    std::string platform = "PC", version = "1.0.7", machineId = "M-1", userId = "U-1";
    // The preferences: changed on the main thread only.
    std::string projectName = "Quill Mark", extraCaFile, resourceUrl, syncUrl, userDataPath;
    bool online = false;
    double frameTime = 0.0;
    std::atomic<int> preferenceReads{0};
};

} // namespace test
