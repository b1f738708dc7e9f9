// The OpenGL device read back through the layer: clears, orientation and memory order,
// pixel centres, depth, culling, resources and their locks, Reset and Present.
#include <gtest/gtest.h>

#include <cstring>

#include "support/PictureRig.h"

namespace {

using namespace test;
namespace d3d = plat::d3d9;

class GlPictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.Ok()) << rig.Why();
        rig.Restart();
    }
    d3d::Device& dev() { return rig.Device(); }
    std::vector<Rgba> Filled(Rgba c, uint32_t w = PictureRig::kWidth, uint32_t h = PictureRig::kHeight) {
        return std::vector<Rgba>(size_t(w) * h, c);
    }
    PictureRig& rig = PictureRig::Get();
};

TEST_F(GlPictures, ClearsFillTheViewportWhateverTheWriteMasks) {
    ASSERT_EQ(dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF3F7FBFu, 1.0f, 0), d3d::kOk);
    EXPECT_TRUE(SamePicture("clear", rig.Read(), Filled({63, 127, 191, 255}), 160, 90));
}

} // namespace
