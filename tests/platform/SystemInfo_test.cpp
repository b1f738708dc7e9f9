#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "Platform/MachineIdentity.h"
#include "Platform/SystemInfo.h"

using namespace plat;

TEST(SystemInfo, ProcessorNameFromCpuInfo) {
    EXPECT_EQ(ProcessorNameFromCpuInfo("processor\t: 0\nvendor_id\t: GenuineIntel\n"
                                       "model name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n"
                                       "processor\t: 1\nmodel name\t: second\n"),
              "Intel(R) Xeon(R) CPU @ 2.20GHz");
    EXPECT_EQ(ProcessorNameFromCpuInfo("model name:x"), "x");
    EXPECT_EQ(ProcessorNameFromCpuInfo("processor : 0\nmodel : 1\n"), "");  // no model name
    EXPECT_EQ(ProcessorNameFromCpuInfo(""), "");
}

TEST(SystemInfo, PrettyNameFromOsRelease) {
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Single Quoted'", "Single Quoted"},
        {"PRETTY_NAME=Bare", "Bare"},
        {"PRETTY_NAME=\"Esc \\\"q\\\" \\$x \\\\\"", "Esc \"q\" $x \\"},
        {"NAME=Only\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrettyNameFromOsRelease(c.text), c.name) << c.text;
}

TEST(SystemInfo, LiveAnswersAreSane) {
    EXPECT_GE(ProcessorCount(), 1);
    EXPECT_FALSE(HostName().empty());
    std::string os;
    ASSERT_TRUE(GetOsText(&os));
    EXPECT_NE(os.find(", kernel "), std::string::npos) << os;
    std::string video = "untouched";
    EXPECT_FALSE(GetVideoCardText(&video));
    EXPECT_EQ(video, "untouched");
}

TEST(SystemInfo, LastErrorTextIsTheErrnoText) {
    errno = ENOENT;
    EXPECT_STREQ(LastErrorText(), std::strerror(ENOENT));
    EXPECT_EQ(errno, ENOENT);
    errno = 123456;
    EXPECT_NE(std::string(LastErrorText()).find("123456"), std::string::npos);
}

TEST(MachineIdentity, MachineIdFirstElseReadableDmiIds) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::vector<std::string> texts;
    } cases[] = {
        {"machine-id wins",
         {{"/etc/machine-id", "3d1219c7c4c5404aaa1f6d2a48adfda4\n"},
          {"/sys/class/dmi/id/product_uuid", "U"}},
         {"3d1219c7c4c5404aaa1f6d2a48adfda4"}},
        {"blank machine-id falls back",
         {{"/etc/machine-id", " \n"},
          {"/sys/class/dmi/id/product_uuid", "uuid-1\n"},
          {"/sys/class/dmi/id/board_serial", ""},
          {"/sys/class/dmi/id/product_serial", " serial 2 \n"}},
         {"uuid-1", "serial 2"}},
        {"only readable ones", {{"/sys/class/dmi/id/board_serial", "B7"}}, {"B7"}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = [&](const char* path, std::string* text) {
            auto it = c.files.find(path);
            if (it == c.files.end())
                return false;
            *text = it->second;
            return true;
        };
        EXPECT_EQ(MachineIdentityTexts(reader), c.texts);
    }
}

TEST(MachineIdentity, ReadSmallTextFile) {
    std::string text = "keep";
    EXPECT_FALSE(ReadSmallTextFile("/nonexistent/ge-file", &text));
    EXPECT_EQ(text, "keep");
    EXPECT_TRUE(ReadSmallTextFile("/proc/self/stat", &text));  // size 0 in stat, content anyway
    EXPECT_FALSE(text.empty());
}
