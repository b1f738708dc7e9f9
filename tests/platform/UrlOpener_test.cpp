#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UrlOpener.h"

using namespace plat;

TEST(UrlOpener, OnlyHttpAndHttpsAreOpened) {
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://www.example.com/help?topic=1&x=2", true},
        {"http://example.com", true},
        {"HTTPS://Example.com/", true},
        {"https://example.com/$(reboot);`id`|x", true},  // passed as one argument, never to a shell
        {"file:///etc/passwd", false},
        {"ftp://example.com", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.com", false},
        {"/usr/bin/xterm", false},
        {"--help", false},
        {"https://", false},
        {"https:///path", false},
        {"http:/example.com", false},
        {"https://example.com/a b", false},
        {"https://example.com/\n--new-window", false},
        {"https://example.com/\x7f", false},
        {" https://example.com", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::vector<std::vector<std::string>> calls;
        bool result = OpenUrl(c.url, [&](const std::vector<std::string>& argv) {
            calls.push_back(argv);
            return true;
        });
        EXPECT_EQ(result, c.opens);
        if (c.opens) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-open", c.url}));
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
}

TEST(UrlOpener, SpawnerFailureIsReported) {
    EXPECT_FALSE(OpenUrl("https://example.com", [](const std::vector<std::string>&) { return false; }));
}

// The real spawner with harmless programs: started, or refused when absent.
TEST(UrlOpener, SpawnProgramStartsOrFails) {
    EXPECT_TRUE(SpawnProgram({"true"}));
    EXPECT_TRUE(SpawnProgram({"sh", "-c", "exit 3"}));
    EXPECT_FALSE(SpawnProgram({"ge-no-such-program-7f3a"}));
    EXPECT_FALSE(SpawnProgram({}));
    EXPECT_FALSE(SpawnProgram({""}));
}
