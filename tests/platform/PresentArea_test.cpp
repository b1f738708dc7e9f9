// Where the back buffer shows in a drawable of another size.
#include <gtest/gtest.h>

#include "Platform/PresentArea.h"

namespace {

TEST(PresentArea, SmallerBackBuffersAreCentredUnscaledLargerOnesFitWithTheirAspect) {
    struct Row {
        int32_t bw, bh, dw, dh;
        plat::PresentArea area;
    } rows[] = {
        {640, 360, 1024, 768, {192, 204, 640, 360, false}}, // full screen on a larger display
        {800, 450, 800, 450, {0, 0, 800, 450, false}},      // the usual case: the whole drawable
        {641, 361, 1024, 768, {191, 203, 641, 361, false}}, // odd margins round down
        {1600, 900, 800, 600, {0, 75, 800, 450, true}},     // wider than the drawable
        {900, 1600, 800, 600, {231, 0, 337, 600, true}},    // taller than the drawable
        {1280, 720, 640, 360, {0, 0, 640, 360, true}},      // the same aspect: fills it
        {0, 360, 1024, 768, {}},                            // nothing to show
        {640, 360, 0, 0, {}},
    };
    for (const Row& r : rows) {
        const plat::PresentArea a = plat::FitPresentArea(r.bw, r.bh, r.dw, r.dh);
        SCOPED_TRACE(testing::Message() << r.bw << "x" << r.bh << " in " << r.dw << "x" << r.dh);
        EXPECT_EQ(a.x, r.area.x);
        EXPECT_EQ(a.y, r.area.y);
        EXPECT_EQ(a.width, r.area.width);
        EXPECT_EQ(a.height, r.area.height);
        EXPECT_EQ(a.scaled, r.area.scaled);
    }
    EXPECT_TRUE(plat::FitPresentArea(800, 450, 800, 450).Covers(800, 450));
    EXPECT_FALSE(plat::FitPresentArea(640, 360, 1024, 768).Covers(1024, 768));
}

} // namespace

// Pointer pixels and picture pixels agree both ways, scaled or not; points off the picture
// land off the back buffer.
TEST(PresentArea, DrawablePointsMapToTheBackBufferAndBack) {
    struct Row {
        int32_t bw, bh, dw, dh, dx, dy, x, y;
    };
    for (const Row& r : {Row{640, 360, 1024, 768, 192, 204, 0, 0}, Row{640, 360, 1024, 768, 512, 384, 320, 180},
                         Row{640, 360, 1024, 768, 0, 0, -192, -204}, Row{2048, 1536, 1024, 768, 512, 384, 1024, 768},
                         Row{1920, 1080, 1024, 768, 0, 96, 0, 0}, Row{1920, 1080, 1024, 768, 0, 95, 0, -2}}) {
        const plat::PresentArea area = plat::FitPresentArea(r.bw, r.bh, r.dw, r.dh);
        int32_t x = r.dx, y = r.dy;
        plat::DrawableToBackBuffer(area, r.bw, r.bh, x, y);
        EXPECT_EQ(x, r.x) << r.dx << ", " << r.dy;
        EXPECT_EQ(y, r.y) << r.dx << ", " << r.dy;
        if (area.scaled) continue; // scaling down loses pixels on the way back
        plat::BackBufferToDrawable(area, r.bw, r.bh, x, y);
        EXPECT_EQ(x, r.dx);
        EXPECT_EQ(y, r.dy);
    }
    int32_t x = 5, y = 7;
    plat::DrawableToBackBuffer(plat::FitPresentArea(0, 0, 1024, 768), 0, 0, x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 7);
}
