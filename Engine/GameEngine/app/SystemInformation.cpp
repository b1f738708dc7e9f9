#include "app/SystemInformation.h"

#include <cstring>
#include <algorithm>
#include <string>

#include "Platform/SystemInfo.h"

void CopyTextBounded(char* buffer, size_t size, const char* text) {
    if (!buffer || size == 0) return;
    const size_t length = text ? std::min(std::strlen(text), size - 1) : 0;
    if (length) std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

bool GetProcessorNameText(char* buffer) {
    std::string name;
    if (!buffer || !plat::GetProcessorName(&name)) return false;
    CopyTextBounded(buffer, kSystemTextBytes, name.c_str());
    return true;
}

bool GetVideoCardText(char* buffer, size_t size) {
    std::string text;
    if (!buffer || size == 0 || !plat::GetVideoCardText(&text)) return false;
    CopyTextBounded(buffer, size, text.c_str());
    return true;
}

bool GetOsVersionText(char* buffer) {
    std::string text;
    if (!buffer || !plat::GetOsText(&text)) return false;
    CopyTextBounded(buffer, kOsTextBytes, text.c_str());
    return true;
}

const char* FormatLastWindowsError() {
    // One buffer per thread: a shared one could change under a reader on another thread.
    thread_local char tBuffer[kSystemTextBytes];
    CopyTextBounded(tBuffer, sizeof(tBuffer), plat::LastErrorText());
    return tBuffer;
}
