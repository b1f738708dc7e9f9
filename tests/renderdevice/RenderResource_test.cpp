// The render-resource list: walks around a device reset, the per-type memory totals and
// the display names.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "renderdevice/K3RenderResource.h"

namespace {

std::vector<std::string> gVisits;

// A resource that notes its walks and may do something from its release.
class Probe : public K3RenderResource {
public:
    Probe(std::string name, int32_t type = 0, int32_t size = 0) : mName(std::move(name)) {
        SetResourceType(type);
        SetResourceSize(size);
    }
    Probe(const Probe& o) = default;
    void ReleaseDeviceObjects() override {
        gVisits.push_back("release " + mName);
        if (mOnRelease) mOnRelease(this);
    }
    void RestoreDeviceObjects() override { gVisits.push_back("restore " + mName); }

    std::string mName;
    std::function<void(Probe*)> mOnRelease;
};

int32_t TypeSum() {
    int32_t sum = 0;
    for (int32_t t = 0; t < eRenderResource_Count; ++t) sum += K3RenderResource::GetResourceSizeByType(t);
    return sum;
}

class RenderResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        gVisits.clear();
        ASSERT_EQ(K3RenderResource::GetLiveCount(), 0);
    }
    void TearDown() override {
        // Every resource gone: nothing is left in any total.
        EXPECT_EQ(K3RenderResource::GetLiveCount(), 0);
        EXPECT_EQ(K3RenderResource::GetTotalResourceSize(), 0);
        for (int32_t t = 0; t < eRenderResource_Count; ++t)
            EXPECT_EQ(K3RenderResource::GetResourceSizeByType(t), 0) << t;
    }
};

TEST_F(RenderResourceTest, WalksAndTotals) {
    struct Row {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Row> rows = {
        {"a resource made during the release walk is visited only by the next walk",
         [] {
             std::unique_ptr<Probe> made;
             Probe a("a"), b("b");
             a.mOnRelease = [&](Probe*) {
                 if (!made) made = std::make_unique<Probe>("made");
             };
             K3RenderResource::ReleaseAllDeviceObjects();
             EXPECT_EQ(gVisits, (std::vector<std::string>{"release a", "release b"}));
             gVisits.clear();
             K3RenderResource::RestoreAllDeviceObjects();
             EXPECT_EQ(gVisits, (std::vector<std::string>{"restore a", "restore b", "restore made"}));
         }},
        {"a resource destroyed from its own release leaves the walk whole",
         [] {
             Probe a("a");
             auto* b = new Probe("b");
             Probe c("c");
             b->mOnRelease = [](Probe* self) { delete self; };
             K3RenderResource::ReleaseAllDeviceObjects();
             EXPECT_EQ(gVisits, (std::vector<std::string>{"release a", "release b", "release c"}));
             EXPECT_EQ(K3RenderResource::GetLiveCount(), 2);
         }},
        {"the same type changes nothing; another moves the whole size",
         [] {
             Probe a("a", eRenderResource_DiffuseTexture, 100);
             a.SetResourceType(eRenderResource_DiffuseTexture);
             EXPECT_EQ(K3RenderResource::GetResourceSizeByType(eRenderResource_DiffuseTexture), 100);
             a.SetResourceType(eRenderResource_Effect);
             EXPECT_EQ(K3RenderResource::GetResourceSizeByType(eRenderResource_DiffuseTexture), 0);
             EXPECT_EQ(K3RenderResource::GetResourceSizeByType(eRenderResource_Effect), 100);
             EXPECT_EQ(K3RenderResource::GetTotalResourceSize(), 100);
         }},
        {"a copy of size n counts n more",
         [] {
             Probe a("a", eRenderResource_StaticMesh, 64);
             Probe copy(a);
             EXPECT_EQ(copy.GetResourceType(), eRenderResource_StaticMesh);
             EXPECT_EQ(K3RenderResource::GetTotalResourceSize(), 128);
             EXPECT_EQ(K3RenderResource::GetResourceSizeByType(eRenderResource_StaticMesh), 128);
         }},
        {"setting and adding sizes keep the total equal to the types' sum",
         [] {
             Probe a("a", eRenderResource_Effect, 10), b("b", eRenderResource_RenderTarget, 5);
             a.AddResourceSize(7);
             b.SetResourceSize(2);
             EXPECT_EQ(a.GetResourceSize(), 17);
             EXPECT_EQ(K3RenderResource::GetTotalResourceSize(), 19);
             EXPECT_EQ(TypeSum(), 19);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        gVisits.clear();
        row.run();
        EXPECT_EQ(K3RenderResource::GetTotalResourceSize(), 0);
    }
}

// Sizes a stored file claims may pass 2 GB: a resource's size and the totals saturate, and
// every total still returns to zero.
TEST_F(RenderResourceTest, SizesPastTwoGigabytesSaturate) {
    {
        Probe a("a", 1, INT32_MAX - 5);
        a.AddResourceSize(INT32_MAX);
        EXPECT_EQ(a.GetResourceSize(), INT32_MAX);
        Probe b("b", 1, INT32_MAX);
        EXPECT_EQ(K3RenderResource::GetTotalResourceSize(), INT32_MAX);
        EXPECT_EQ(K3RenderResource::GetResourceSizeByType(1), INT32_MAX);
        b.SetResourceSize(0);
        EXPECT_EQ(K3RenderResource::GetTotalResourceSize(), INT32_MAX);
    }
}

TEST_F(RenderResourceTest, DisplayNames) {
    const std::vector<std::pair<int32_t, const char*>> names = {
        {0, "Unknown"},         {1, "Render Target"},     {2, "Diffuse Texture"}, {3, "Normalmap Texture"},
        {4, "Lightmap Texture"}, {5, "Detail Texture"},   {6, "Misc Texture"},    {7, "Static Mesh"},
        {8, "Dynamic Mesh"},    {9, "Effect"},            {10, "Unknown"},        {-1, "Unknown"}};
    for (const auto& [type, name] : names) EXPECT_STREQ(K3RenderResource::GetTypeName(type), name) << type;
}

} // namespace
