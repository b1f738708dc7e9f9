#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/GameWindow.h"
#include "app/RenderArea.h"

namespace {

constexpr float k16by9 = 16.0f / 9.0f;
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::nanf("");

struct SizeCase {
    IntSize client;
    bool fixed;
    float aspect;
    IntSize render;
    IntPoint offset;
};

const SizeCase kSizes[] = {
    {{1000, 500}, true, k16by9, {888, 500}, {56, 0}},     // pillar-box
    {{1600, 900}, true, k16by9, {1600, 900}, {0, 0}},     // exact ratio
    {{1366, 768}, true, k16by9, {1366, 768}, {0, 0}},     // 1.7786: within 0.01
    {{1000, 563}, true, k16by9, {1000, 563}, {0, 0}},     // 1.7762: within 0.01
    {{1000, 568}, true, k16by9, {1000, 562}, {0, 3}},     // 1.7606: letter-box
    {{1280, 1024}, true, k16by9, {1280, 720}, {0, 152}},  // letter-box
    {{800, 600}, true, k16by9, {800, 450}, {0, 75}},
    {{1024, 768}, true, k16by9, {1024, 576}, {0, 96}},
    {{2560, 1080}, true, k16by9, {1920, 1080}, {320, 0}},
    {{1921, 1080}, true, k16by9, {1921, 1080}, {0, 0}},
    {{1920, 1080}, true, 4.0f / 3.0f, {1440, 1080}, {240, 0}},
    {{1001, 500}, true, k16by9, {888, 500}, {56, 0}},     // odd remainder rounds down
    {{1000, 500}, false, k16by9, {1000, 500}, {0, 0}},    // not fixed
    {{1, 1000}, true, k16by9, {1, 1}, {0, 499}},          // a sliver keeps its width and a pixel
    {{0, 0}, true, k16by9, {0, 0}, {0, 0}},               // no area yet
    {{1000, 0}, true, k16by9, {1000, 0}, {0, 0}},
    {{-5, 300}, true, k16by9, {0, 300}, {0, 0}},          // negative sides count as 0
    {{1000, 500}, true, 0.0f, {1000, 500}, {0, 0}},       // unusable aspects draw the client
    {{1000, 500}, true, -1.0f, {1000, 500}, {0, 0}},
    {{1000, 500}, true, kInf, {1000, 500}, {0, 0}},
    {{1000, 500}, true, kNaN, {1000, 500}, {0, 0}},
    {{1000, 500}, true, 1e30f, {1000, 1}, {0, 249}},      // extreme but finite: a pixel a side
    {{1000, 500}, true, 1e-30f, {1, 500}, {499, 0}},
    {{INT32_MAX, 1}, true, k16by9, {1, 1}, {1073741823, 0}},
};

TEST(RenderAreaTest, RenderSizeAndOffsetTable) {
    for (const SizeCase& c : kSizes) {
        const IntSize render = RenderArea::ComputeRenderSize(c.client, c.fixed, c.aspect);
        EXPECT_EQ(render, c.render) << c.client.width << "x" << c.client.height << " aspect " << c.aspect
                                    << " -> " << render.width << "x" << render.height;
        const IntSize client{std::max(c.client.width, 0), std::max(c.client.height, 0)};
        EXPECT_EQ(RenderArea::ComputeRenderOffset(client, render), c.offset)
            << c.client.width << "x" << c.client.height;
    }
}

TEST(RenderAreaTest, NormalisedPositions) {
    struct Case {
        Vector2 pixels;
        IntSize client;
        Vector2 normalized;
    } cases[] = {
        {{0, 0}, {800, 600}, {0, 0}},
        {{800, 600}, {800, 600}, {1, 1}},
        {{400, 150}, {800, 600}, {0.5f, 0.25f}},
        {{-80, 660}, {800, 600}, {-0.1f, 1.1f}}, // outside the client stays outside
        {{10, 10}, {0, 600}, {0, 10.0f / 600.0f}}, // no width: 0, never a division by zero
        {{10, 10}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        const Vector2 n = RenderArea::PixelsToNormalized(c.pixels, c.client);
        EXPECT_FLOAT_EQ(n.x, c.normalized.x);
        EXPECT_FLOAT_EQ(n.y, c.normalized.y);
        if (c.client.width > 0 && c.client.height > 0) {
            const Vector2 p = RenderArea::NormalizedToPixels(n, c.client);
            EXPECT_NEAR(p.x, c.pixels.x, 1e-3f);
            EXPECT_NEAR(p.y, c.pixels.y, 1e-3f);
        }
    }
    EXPECT_EQ(RenderArea::NormalizedToPixels({0.5f, 0.5f}, {0, 0}), Vector2(0, 0));
}

TEST(RenderAreaTest, ClosestDisplayMode) {
    const IntSize modes[] = {{640, 480}, {800, 600}, {1024, 768}, {1024, 600},
                             {1280, 720}, {1280, 1024}, {1920, 1080}, {1024, 768}};
    struct Case {
        IntSize requested;
        IntSize found;
    } cases[] = {
        {{1024, 768}, {1024, 768}},
        {{1024, 700}, {1024, 768}},  // 68 beats 100
        {{1024, 684}, {1024, 768}},  // a tie: the later mode wins
        {{1000, 10}, {1024, 600}},   // width first, whatever the height
        {{1300, 800}, {1280, 720}},
        {{5000, 5000}, {1920, 1080}},
        {{0, 0}, {640, 480}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenderArea::FindClosestDisplayMode(modes, 8, c.requested), c.found)
            << c.requested.width << "x" << c.requested.height;
    EXPECT_EQ(RenderArea::FindClosestDisplayMode(modes, 0, {123, 45}), (IntSize{123, 45}));
    EXPECT_EQ(RenderArea::FindClosestDisplayMode(nullptr, 3, {123, 45}), (IntSize{123, 45}));
    const IntSize far[] = {{2000000, 10}};
    EXPECT_EQ(RenderArea::FindClosestDisplayMode(far, 1, {10, 10}), (IntSize{10, 10}));
}

class GameWindowSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { GameWindow::ResetForTest(); }
    void TearDown() override { GameWindow::ResetForTest(); }
};

TEST_F(GameWindowSettingsTest, ClientSizeFollowsTheAspectSettings) {
    EXPECT_FALSE(GameWindow::IsWindowed());
    EXPECT_EQ(GameWindow::GetWindowSize(), Vector2(800, 450));
    EXPECT_EQ(GameWindow::GetFullscreenSize(), Vector2(1024, 768));
    EXPECT_FLOAT_EQ(GameWindow::GetTargetAspectRatio(), 1.7777778f);
    EXPECT_EQ(GameWindow::GetAspectRatio(), 0.0f); // nothing drawn yet

    GameWindow::SetClientSize(1000, 500);
    EXPECT_EQ(GameWindow::GetRenderSize(), (IntSize{1000, 500}));
    EXPECT_FALSE(GameWindow::IsDeviceResetRequested());

    GameWindow::SetFixedAspect(true);
    EXPECT_TRUE(GameWindow::IsDeviceResetRequested());
    // The render area changes when the device next reports its size.
    EXPECT_EQ(GameWindow::GetRenderSize(), (IntSize{1000, 500}));
    GameWindow::SetClientSize(1000, 500);
    EXPECT_EQ(GameWindow::GetClientSize(), (IntSize{1000, 500}));
    EXPECT_EQ(GameWindow::GetRenderSize(), (IntSize{888, 500}));
    EXPECT_EQ(GameWindow::GetRenderOffset(), (IntPoint{56, 0}));
    EXPECT_FLOAT_EQ(GameWindow::GetAspectRatio(), 888.0f / 500.0f);

    GameWindow::ClearDeviceResetRequest();
    GameWindow::SetFixedAspect(true); // unchanged: no reset
    EXPECT_TRUE(GameWindow::SetAspectRatio(16.0f / 9.0f));
    EXPECT_FALSE(GameWindow::IsDeviceResetRequested());
    EXPECT_TRUE(GameWindow::SetAspectRatio(2.0f));
    EXPECT_TRUE(GameWindow::IsDeviceResetRequested());
    GameWindow::SetClientSize(1000, 500);
    EXPECT_EQ(GameWindow::GetRenderSize(), (IntSize{1000, 500}));

    GameWindow::ClearDeviceResetRequest();
    EXPECT_FALSE(GameWindow::SetAspectRatio(0.0f));
    EXPECT_FALSE(GameWindow::SetAspectRatio(kNaN));
    EXPECT_FALSE(GameWindow::SetAspectRatio(kInf));
    EXPECT_FALSE(GameWindow::IsDeviceResetRequested());
    EXPECT_EQ(GameWindow::GetTargetAspectRatio(), 2.0f);

    const Vector2 n = GameWindow::PixelsToNormalized({250, 125});
    EXPECT_EQ(n, Vector2(0.25f, 0.25f));
    EXPECT_EQ(GameWindow::NormalizedToPixels(n), Vector2(250, 125));
}

TEST_F(GameWindowSettingsTest, SizesChangeOnlyBeyondTheTolerance) {
    struct Case {
        Vector2 size;
        bool changes;
    } cases[] = {
        {{800, 450}, false},
        {{800.0005f, 450.0f}, false}, // squared distance below 1e-6
        {{800.002f, 450.0f}, true},
        {{1280, 720}, true},
        {{1280, 720}, false},
        {{kNaN, 720}, false},
        {{1280, kInf}, false},
    };
    for (int which = 0; which < 2; ++which) {
        GameWindow::ResetForTest();
        auto set = which ? GameWindow::SetFullscreenSize : GameWindow::SetWindowSize;
        auto get = which ? GameWindow::GetFullscreenSize : GameWindow::GetWindowSize;
        if (which) GameWindow::SetFullscreenSize({800, 450});
        for (const Case& c : cases) {
            GameWindow::ClearDeviceResetRequest();
            const Vector2 before = get();
            set(c.size);
            EXPECT_EQ(GameWindow::IsDeviceResetRequested(), c.changes) << which << " " << c.size.x;
            EXPECT_EQ(get(), c.changes ? c.size : before) << which << " " << c.size.x;
        }
    }
}

} // namespace
