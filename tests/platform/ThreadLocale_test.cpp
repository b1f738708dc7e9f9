// A thread's own character classes: what the calling thread sees changes, the process
// locale and every other thread stay as they were, and a locale that is not installed
// gives the "C" classes.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <thread>

#include "Platform/ThreadLocale.h"

namespace {

std::string ThreadLocaleProcessCtype() {
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name ? name : "";
}

size_t ThreadLocaleOtherThreadMbMax() {
    size_t seen = 0;
    std::thread([&seen] { seen = MB_CUR_MAX; }).join();
    return seen;
}

} // namespace

TEST(ThreadCharacterClasses, OnlyTheCallingThreadChangesAndMissingLocalesGiveC) {
    const std::string process = ThreadLocaleProcessCtype();
    const size_t processMbMax = MB_CUR_MAX;
    EXPECT_EQ(plat::GetThreadCharacterClasses(), "");

    // "C.UTF-8" ships with every C library the engine runs on: multi-byte classes here only.
    EXPECT_EQ(plat::SetThreadCharacterClasses("C.UTF-8"), "C.UTF-8");
    EXPECT_EQ(plat::GetThreadCharacterClasses(), "C.UTF-8");
    EXPECT_GT(MB_CUR_MAX, 1u);
    EXPECT_EQ(ThreadLocaleOtherThreadMbMax(), processMbMax);
    EXPECT_EQ(ThreadLocaleProcessCtype(), process);

    struct Case {
        const char* asked;
        const char* applied;
    } cases[] = {{"xx_NOWHERE.UTF-8", "C"}, {"", "C"}, {nullptr, "C"}, {"C.UTF-8", "C.UTF-8"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked ? c.asked : "null");
        EXPECT_EQ(plat::SetThreadCharacterClasses(c.asked), c.applied);
        EXPECT_EQ(plat::GetThreadCharacterClasses(), c.applied);
        EXPECT_EQ(MB_CUR_MAX > 1, std::string(c.applied) != "C");
        EXPECT_EQ(ThreadLocaleProcessCtype(), process);
    }

    plat::ResetThreadCharacterClasses();
    EXPECT_EQ(plat::GetThreadCharacterClasses(), "");
    EXPECT_EQ(MB_CUR_MAX, processMbMax);
}
