#include <gtest/gtest.h>

#include <chrono>

#include "Platform/InternetCheck.h"

using namespace plat;
using namespace std::chrono_literals;

TEST(InternetCheck, AnswersWithoutHanging) {
    EXPECT_FALSE(CanResolveHost("", 1s));
    EXPECT_FALSE(CanResolveHost(nullptr, 1s));
    EXPECT_FALSE(CanResolveHost("no-such-host.invalid", 5s));
    // Many short waits in a row return, whatever the network does; lookups still
    // running in the background cap how many more start.
    for (int i = 0; i < 10; ++i)
        CanResolveHost("www.example.com", 1ms);
    SUCCEED();
}
