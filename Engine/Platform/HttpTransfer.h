#pragma once
// One web transfer on a libcurl easy handle. The caller gives the request and its callbacks;
// the transfer never follows a redirect itself (the location is reported for the caller to
// check and follow), speaks only http and https, and always verifies TLS peers and host
// names against the system store plus one optional extra CA file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

using HttpSinkFunction = size_t (*)(const char* data, size_t size, size_t count, void* context);

struct HttpTransferSettings {
    std::string url;
    std::string method = "GET";  // "GET", "POST" or "PUT"
    std::string body;            // sent with POST and PUT when not empty
    std::vector<std::string> headerLines; // "Name: value", sent in this order, also with an empty value
    long timeoutSeconds = 0;     // whole transfer; 0 none
    long connectTimeoutSeconds = 0;
    long lowSpeedLimit = 0;      // bytes per second over lowSpeedTime seconds; 0 off
    long lowSpeedTime = 0;
    int64_t resumeFrom = 0;
    std::string extraCaFile;     // PEM file trusted besides the system store; empty none
    std::string baseCaFile;      // PEM file used instead of the system store; empty the system's
    HttpSinkFunction write = nullptr;
    void* writeContext = nullptr;
    HttpSinkFunction header = nullptr;
    void* headerContext = nullptr;
    // Asked during the transfer; true stops it (code 42).
    bool (*shouldAbort)(void* context) = nullptr;
    void* abortContext = nullptr;
    // Told during the transfer the body bytes expected (0 unknown) and received so far.
    void (*onProgress)(void* context, int64_t downloadTotal, int64_t downloadNow) = nullptr;
    void* progressContext = nullptr;
};

struct HttpTransferResult {
    int code = 0;           // the libcurl result code; 0 success
    long responseCode = 0;  // status of the response, 0 when none arrived
    std::string redirectUrl; // absolute location of a redirect response, else empty
};

// An easy handle; Reset clears every option for reuse.
class HttpEasyHandle {
public:
    HttpEasyHandle();
    ~HttpEasyHandle();
    HttpEasyHandle(const HttpEasyHandle&) = delete;
    HttpEasyHandle& operator=(const HttpEasyHandle&) = delete;
    bool IsValid() const { return mHandle != nullptr; }
    void Reset();
    void* Native() const { return mHandle; }

private:
    void* mHandle = nullptr;
};

// libcurl's process set-up; each Acquire is matched by a Release, the last one cleans up.
void HttpGlobalAcquire();
void HttpGlobalRelease();

// Runs one transfer with settings on handle (which must be valid).
HttpTransferResult RunHttpTransfer(HttpEasyHandle& handle, const HttpTransferSettings& settings);

} // namespace plat
