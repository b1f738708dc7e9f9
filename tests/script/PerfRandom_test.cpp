#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <string>

#include "Platform/CalendarTime.h"
#include "core/CycleCount.h"
#include "core/SharedRandom.h"
#include "support/ScriptFixture.h"
#include "support/ScriptResults.h"

namespace {

// Taken while the program starts, like the script timers' mark.
const uint64_t kProgramStart = GetCycleCount();

float DrawScale() {
    const uint32_t bits = 0x38000100;
    float k;
    std::memcpy(&k, &bits, sizeof k);
    return k;
}

// The state whose next draw is r: the generator's step (state * 214013 + 2531011)
// taken backwards from r << 16.
uint32_t SeedFor(int r) {
    uint32_t inverse = 214013u; // Newton's iteration for the inverse modulo 2^32
    for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
    return ((uint32_t(r) << 16) - 2531011u) * inverse;
}

class PerfRandomTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        L = Start();
    }
    // Calls the global function with two numbers; its one number result.
    double Call2(const char* name, double a, double b) {
        lua_getglobal(L, name);
        lua_pushnumber(L, a);
        lua_pushnumber(L, b);
        lua_call(L, 2, 1);
        const double r = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return r;
    }
    lua_State* L = nullptr;
};

TEST_F(PerfRandomTest, SeedFindsTheDrawItNames) {
    for (int r : {0, 1, 41, 32767}) {
        SharedRandom::Seed(SeedFor(r));
        EXPECT_EQ(SharedRandom::Draw(), r);
    }
}

TEST_F(PerfRandomTest, AFreshStateDrawsFortyOneFirst) {
    SharedRandom::Seed(1); // as on a thread that just started
    EXPECT_EQ(float(Call2("RandomFloat", 0, 1)), 41.0f * DrawScale());
}

TEST_F(PerfRandomTest, TheSameSeedGivesTheSameSequences) {
    const char* sequence = "RandomInt(1, 100), RandomFloat(0, 10), math.random(), math.random(1, 6), "
                           "RandomInt(-5, 5)";
    ASSERT_TRUE(Run("RandomSeed(7)"));
    const std::vector<std::string> first = test::ResultTexts(sequence);
    ASSERT_TRUE(Run("RandomSeed(7.9)"));
    EXPECT_EQ(test::ResultTexts(sequence), first);
    ASSERT_TRUE(Run("RandomSeed(8)"));
    EXPECT_NE(test::ResultTexts(sequence), first);
    ASSERT_TRUE(Run("math.randomseed(7)"));
    EXPECT_EQ(test::ResultTexts(sequence), first) << "math.randomseed seeds the same generator";
}

TEST_F(PerfRandomTest, ZeroOrNoSeedTakesTheClock) {
    for (const char* call : {"RandomSeed(0)", "RandomSeed()", "RandomSeed('text')", "RandomSeed(0.7)"}) {
        SharedRandom::Seed(1);
        const uint32_t before = uint32_t(plat::CurrentTimeSeconds());
        ASSERT_TRUE(Run(call));
        const uint32_t after = uint32_t(plat::CurrentTimeSeconds());
        EXPECT_GE(SharedRandom::GetState(), before) << call;
        EXPECT_LE(SharedRandom::GetState(), after) << call;
    }
    const struct {
        const char* call;
        uint32_t state;
    } kLow32[] = {{"RandomSeed(-1)", 0xFFFFFFFFu},
                  {"RandomSeed(2^32 + 7)", 7u},
                  {"RandomSeed(2^40 + 2^31 + 3.5)", 0x80000003u},
                  {"RandomSeed(-(2^32) - 2)", 0xFFFFFFFEu},
                  {"RandomSeed(2^53 + 2^32 + 10)", 10u}};
    for (const auto& c : kLow32) {
        ASSERT_TRUE(Run(c.call));
        EXPECT_EQ(SharedRandom::GetState(), c.state) << c.call << ": kept to its low 32 bits";
    }
}

TEST_F(PerfRandomTest, IntegerBounds) {
    for (int r : {0, 1, 10000, 32766, 32767}) {
        SCOPED_TRACE(r);
        SharedRandom::Seed(SeedFor(r));
        const double a = Call2("RandomInt", 5, 1);
        SharedRandom::Seed(SeedFor(r));
        EXPECT_EQ(Call2("RandomInt", 1, 5), a) << "the bounds are put in order";
        SharedRandom::Seed(SeedFor(r));
        EXPECT_EQ(Call2("RandomInt", 3, 3), 3);
        SharedRandom::Seed(SeedFor(r));
        EXPECT_EQ(Call2("RandomInt", 3.9, 3.2), 3) << "truncated bounds";
    }
    // Bounds near the ends of the 32-bit range: single-precision steps may land outside them,
    // the answer may not.
    const double kNearEnds[][2] = {{2147483000.0, 2147483647.0}, {-2147483648.0, -2147483000.0},
                                   {2147483600.0, 2147483610.0}, {-2147483648.0, 2147483647.0},
                                   {-2147483647.5, -2147483646.0}, {2147483647.0, 2147483647.0}};
    for (const auto& b : kNearEnds) {
        for (int r : {0, 1, 16384, 32766, 32767}) {
            SharedRandom::Seed(SeedFor(r));
            const double x = Call2("RandomInt", b[0], b[1]);
            EXPECT_GE(x, std::trunc(b[0])) << b[0] << ".." << b[1] << " draw " << r;
            EXPECT_LE(x, std::trunc(b[1])) << b[0] << ".." << b[1] << " draw " << r;
        }
    }
}

// Every draw against the single-precision steps: RandomInt(-2, 2) gives -2 only for the
// draw 0 (other values below -1 truncate towards zero) and never 3; RandomFloat(2, 1)
// runs from 2 down to exactly 1.
TEST_F(PerfRandomTest, EveryDrawFollowsTheSinglePrecisionSteps) {
    const float k = DrawScale();
    int minusTwos = 0, counts[6] = {};
    for (int r = 0; r <= 32767; ++r) {
        const float f = float(r) * k;
        float span = float(2) + 1.0f;
        span -= float(-2);
        const float x = f * span + float(-2);
        int want = int(x);
        if (want > 2) want = 2;
        SharedRandom::Seed(SeedFor(r));
        const double got = Call2("RandomInt", -2, 2);
        ASSERT_EQ(got, want) << "draw " << r;
        minusTwos += got == -2;
        ++counts[int(got) + 2];

        const float y = (1.0f - 2.0f) * f + 2.0f;
        SharedRandom::Seed(SeedFor(r));
        ASSERT_EQ(float(Call2("RandomFloat", 2, 1)), y) << "draw " << r;
    }
    EXPECT_EQ(minusTwos, 1);
    EXPECT_EQ(counts[5], 0);
    EXPECT_GT(counts[2], counts[3] * 3 / 2) << "0 is about twice as likely as 1";
    SharedRandom::Seed(SeedFor(0));
    EXPECT_EQ(Call2("RandomFloat", 2, 1), 2.0);
    SharedRandom::Seed(SeedFor(32767));
    EXPECT_EQ(Call2("RandomFloat", 2, 1), 1.0);
    SharedRandom::Seed(SeedFor(32767));
    EXPECT_EQ(Call2("RandomInt", -2, 2), 2.0) << "hi + 1 is held at hi";
}

// One mark for the program, set when it starts: before any reset the timer counts from
// there; PerfElapsed leaves the mark, PerfElapsedAndReset moves it.
TEST_F(PerfRandomTest, PerformanceTimerMeasuresFromProgramStart) {
    // The program is at least 0.2 s old, so a mark taken at the first call (or at 0 of
    // some other clock) would show.
    while (GetCycleCount() - kProgramStart < 200'000'000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<double> first = test::ResultNumbers("PerfElapsed()");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_GE(first[0], 0.1);
    EXPECT_LT(first[0], double(GetCycleCount() - kProgramStart) * 1e-9 + 1.0);

    const std::vector<double> kept = test::ResultNumbers("PerfElapsedAndReset()");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_GE(kept[0], first[0]) << "PerfElapsed left the mark alone";
    const std::vector<double> after = test::ResultNumbers("PerfElapsed()");
    EXPECT_LT(after[0], first[0]) << "the mark moved to the reset";
    EXPECT_GE(after[0], 0.0);
    ASSERT_TRUE(Run("PerfReset()"));
    EXPECT_LE(test::ResultNumbers("PerfElapsed()")[0], kept[0]);
}

} // namespace
