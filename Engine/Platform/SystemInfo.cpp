#include "Platform/SystemInfo.h"

#include <cerrno>
#include <cstring>
#include <limits.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "Platform/MachineIdentity.h"

namespace plat {
namespace {

std::string_view TrimView(std::string_view s) {
    const char* space = " \t\r\n";
    size_t a = s.find_first_not_of(space);
    if (a == std::string_view::npos)
        return {};
    size_t b = s.find_last_not_of(space);
    return s.substr(a, b - a + 1);
}

// Calls f(line) for each line of text.
template <class F>
void ForEachLine(std::string_view text, F f) {
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (f(line))
            return;
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

// One os-release value: "a b", 'a b' or a b, with \" \\ \$ \` escapes inside "".
std::string Unquote(std::string_view v) {
    v = TrimView(v);
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'')
        return std::string(v.substr(1, v.size() - 2));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        std::string out;
        v = v.substr(1, v.size() - 2);
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i] == '\\' && i + 1 < v.size() && std::strchr("\"\\$`", v[i + 1]))
                ++i;
            out.push_back(v[i]);
        }
        return out;
    }
    return std::string(v);
}

}  // namespace

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

int ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

std::string ProcessorNameFromCpuInfo(std::string_view cpuinfo) {
    std::string name;
    ForEachLine(cpuinfo, [&](std::string_view line) {
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || TrimView(line.substr(0, colon)) != "model name")
            return false;
        name = std::string(TrimView(line.substr(colon + 1)));
        return true;
    });
    return name;
}

bool GetProcessorName(std::string* out) {
    std::string text;
    if (!out || !ReadSmallTextFile("/proc/cpuinfo", &text))
        return false;
    std::string name = ProcessorNameFromCpuInfo(text);
    if (name.empty())
        return false;
    *out = name;
    return true;
}

std::string PrettyNameFromOsRelease(std::string_view osRelease) {
    std::string name;
    ForEachLine(osRelease, [&](std::string_view line) {
        line = TrimView(line);
        if (line.substr(0, 12) != "PRETTY_NAME=")
            return false;
        name = Unquote(line.substr(12));
        return true;
    });
    return name;
}

bool GetOsText(std::string* out) {
    struct utsname u;
    if (!out || ::uname(&u) != 0)
        return false;
    std::string text;
    std::string name;
    if (ReadSmallTextFile("/etc/os-release", &text) ||
        ReadSmallTextFile("/usr/lib/os-release", &text))
        name = PrettyNameFromOsRelease(text);
    *out = (name.empty() ? std::string("Linux") : name) + ", kernel " + u.release;
    return true;
}

bool GetVideoCardText(std::string*) { return false; }

const char* LastErrorText() {
    thread_local char buffer[512];
    int err = errno;
    // GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = ::strerror_r(err, buffer, sizeof buffer);
    if (text != buffer) {
        std::strncpy(buffer, text, sizeof buffer - 1);
        buffer[sizeof buffer - 1] = '\0';
    }
    errno = err;
    return buffer;
}

}  // namespace plat
