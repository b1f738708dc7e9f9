#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/utsname.h>

#include "app/SystemInformation.h"

namespace {

std::string ReadFile(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SystemInformation, OsTextNamesTheSystemAndKernel) {
    char buffer[kOsTextBytes] = {};
    ASSERT_TRUE(GetOsVersionText(buffer));
    const std::string text(buffer);
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_NE(text.find(std::string(", kernel ") + names.release), std::string::npos) << text;
    const std::string release = ReadFile("/etc/os-release");
    const size_t at = release.find("PRETTY_NAME=");
    if (at != std::string::npos) {
        std::string pretty = release.substr(at + 12, release.find('\n', at) - at - 12);
        if (!pretty.empty() && pretty.front() == '"') pretty = pretty.substr(1, pretty.size() - 2);
        EXPECT_EQ(text.rfind(pretty, 0), 0u) << text;
    }
    EXPECT_LT(std::strlen(buffer), kOsTextBytes);
}

TEST(SystemInformation, ProcessorTextIsTheFirstModelName) {
    char buffer[kSystemTextBytes] = {};
    const std::string cpuinfo = ReadFile("/proc/cpuinfo");
    const size_t at = cpuinfo.find("model name");
    if (at == std::string::npos) {
        EXPECT_FALSE(GetProcessorNameText(buffer));
        EXPECT_EQ(buffer[0], '\0');
        return;
    }
    ASSERT_TRUE(GetProcessorNameText(buffer));
    EXPECT_NE(buffer[0], '\0');
    EXPECT_NE(cpuinfo.find(buffer, at), std::string::npos) << buffer;
}

TEST(SystemInformation, NoVideoCardTextLeavesTheBufferEmpty) {
    char buffer[64] = {};
    EXPECT_FALSE(GetVideoCardText(buffer, sizeof buffer));
    EXPECT_EQ(buffer[0], '\0');
}

TEST(SystemInformation, LastErrorTextIsTheSystemsWording) {
    errno = ENOENT;
    EXPECT_STREQ(FormatLastWindowsError(), std::strerror(ENOENT));
}

TEST(SystemInformation, BoundedCopiesAlwaysEndTheText) {
    char buffer[6];
    std::memset(buffer, 'z', sizeof buffer);
    CopyTextBounded(buffer, sizeof buffer, "abcdefgh");
    EXPECT_STREQ(buffer, "abcde");
    CopyTextBounded(buffer, sizeof buffer, nullptr);
    EXPECT_STREQ(buffer, "");
    CopyTextBounded(buffer, 1, "abc");
    EXPECT_STREQ(buffer, "");
}

} // namespace
