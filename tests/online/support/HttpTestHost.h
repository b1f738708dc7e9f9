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

    // Set before any request runs.
    std::string platform = "PC", version = "1.0.7", machineId = "M-1", userId = "U-1";
    // The preferences: changed on the main thread only.
    std::string projectName = "Quill Mark", extraCaFile, resourceUrl;
    std::atomic<int> preferenceReads{0};
};

} // namespace test
