#include "Platform/MachineIdentity.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace plat {
namespace {

std::string Trim(const std::string& s) {
    const char* space = " \t\r\n\v\f";
    size_t a = s.find_first_not_of(space);
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(space);
    return s.substr(a, b - a + 1);
}

}  // namespace

bool ReadSmallTextFile(const char* path, std::string* text) {
    if (!path || !text)
        return false;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string all;
    char buffer[4096];
    bool ok = true;
    while (all.size() < 65536) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        all.append(buffer, size_t(n));
    }
    ::close(fd);
    if (!ok)
        return false;
    if (all.size() > 65536)
        all.resize(65536);
    *text = std::move(all);
    return true;
}

std::vector<std::string> MachineIdentityTexts(const TextFileReader& read) {
    auto get = [&](const char* path) {
        std::string text;
        bool ok = read ? read(path, &text) : ReadSmallTextFile(path, &text);
        return ok ? Trim(text) : std::string();
    };
    std::vector<std::string> texts;
    std::string id = get("/etc/machine-id");
    if (!id.empty()) {
        texts.push_back(id);
        return texts;
    }
    for (const char* path : {"/sys/class/dmi/id/product_uuid", "/sys/class/dmi/id/board_serial",
                             "/sys/class/dmi/id/product_serial"}) {
        std::string t = get(path);
        if (!t.empty())
            texts.push_back(t);
    }
    return texts;
}

}  // namespace plat
