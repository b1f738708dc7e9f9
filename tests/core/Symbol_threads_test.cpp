#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/Symbol.h"

// Worker threads print Symbols too: each thread's text must stay its own while
// other threads write theirs.
TEST(SymbolThreads, CRCAsCStringBufferBelongsToTheCallingThread) {
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &mismatches] {
            const Symbol mine(uint64_t(1000 + t));
            const std::string expected = std::to_string(1000 + t);
            for (int i = 0; i < 20000; ++i) {
                const char* text = mine.CRCAsCString();
                std::this_thread::yield();
                if (expected != text) ++mismatches[t];
            }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << t;
}

// Names are made and looked up from every thread at once.
TEST(SymbolThreads, NamesMadeOnAnyThreadReadBackOnAnyOther) {
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &mismatches] {
            for (int i = 0; i < 2000; ++i) {
                const std::string mine = "thread " + std::to_string(t) + " name " + std::to_string(i);
                const std::string other = "thread " + std::to_string((t + 1) % 4) + " name " + std::to_string(i);
                if (Symbol(mine.c_str()).DisplayText() != mine.c_str()) ++mismatches[t];
                const String seen = Symbol(Symbol(other.c_str()).GetCRC()).DisplayText();
                if (seen != other.c_str()) ++mismatches[t];
            }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << t;
}
