#include <gtest/gtest.h>

#include "stream/DataStreamCached.h"
#include "stream/DataStreamSubStream.h"
#include "support/FakeStream.h"

namespace {

// A 1000-byte source and a cache holding other bytes for its first 600, so every read
// shows where it came from.
class CachedFixture : public testing::Test {
protected:
    void SetUp() override {
        source = FakeStream::Make(Pattern(1000, 0), kDataStreamLaneFile);
        cache = FakeStream::Make(Pattern(600, 100), kDataStreamLaneMemory);
        holder = cache.get();
        cached = DataStreamCached::Create(holder, Ptr<DataStream>(source));
    }
    std::vector<uint8_t> FromSource(size_t at, size_t n) {
        return std::vector<uint8_t>(source->mBytes.begin() + at, source->mBytes.begin() + at + n);
    }
    std::vector<uint8_t> FromCache(size_t at, size_t n) {
        return std::vector<uint8_t>(cache->mBytes.begin() + at, cache->mBytes.begin() + at + n);
    }

    Ptr<FakeStream> source;
    Ptr<FakeStream> cache;
    WeakPtr<DataStream> holder;
    Ptr<DataStream> cached;
};

} // namespace

TEST_F(CachedFixture, ServesOnlyRequestsWhollyBelowTheCachedSize) {
    ASSERT_NE(dynamic_cast<DataStreamCached*>(cached.get()), nullptr);
    EXPECT_EQ(cached->mResourceAddress, source->mResourceAddress);
    const DataStreamInfo info = InfoOf(*cached);
    EXPECT_EQ(info.mSize, 1000u);
    EXPECT_EQ(info.mLane, kDataStreamLaneFile);

    EXPECT_EQ(ReadBytes(*cached, 0, 600), FromCache(0, 600));
    EXPECT_EQ(ReadBytes(*cached, 590, 20), FromSource(590, 20)); // straddles: all from the source
    EXPECT_EQ(ReadBytes(*cached, 600, 50), FromSource(600, 50));
    EXPECT_EQ(ReadBytes(*cached, ~0ull - 5, 50).size(), 0u);

    // Once the cache dies every read goes to the source.
    cache = nullptr;
    EXPECT_EQ(ReadBytes(*cached, 0, 10), FromSource(0, 10));
}

TEST_F(CachedFixture, AWriteSendsLaterReadsToTheSource) {
    // A refused write leaves the cache in use.
    source->mbRefuseWrites = true;
    EXPECT_FALSE(WriteBytes(*cached, 0, {1, 2, 3}));
    EXPECT_EQ(ReadBytes(*cached, 0, 10), FromCache(0, 10));

    source->mbRefuseWrites = false;
    EXPECT_TRUE(WriteBytes(*cached, 0, {1, 2, 3}));
    EXPECT_EQ(ReadBytes(*cached, 0, 10), FromSource(0, 10));
    EXPECT_EQ(source->mBytes[0], 1);
    auto* c = static_cast<DataStreamCached*>(cached.get());
    EXPECT_EQ(c->mCachedSize, 0u);
    EXPECT_EQ(c->mpCache.Get(), nullptr);
}

TEST_F(CachedFixture, EmptyOrDeadHolderGivesTheSourceItself) {
    EXPECT_EQ(DataStreamCached::Create(WeakPtr<DataStream>(), Ptr<DataStream>(source)).get(), source.get());
    cache = nullptr;
    EXPECT_EQ(DataStreamCached::Create(holder, Ptr<DataStream>(source)).get(), source.get());
}

TEST_F(CachedFixture, WindowsMadeWhileTheCacheLivesAreCachedStreams) {
    Ptr<DataStream> w;
    cached->GetSubStream(w, DataStreamRange{ResourceAddress("memory:w"), 100, 200});
    auto* cw = dynamic_cast<DataStreamCached*>(w.get());
    ASSERT_NE(cw, nullptr);
    EXPECT_EQ(cw->mCachedSize, 600u);
    EXPECT_EQ(w->GetSize(), 200u);
    EXPECT_EQ(ReadBytes(*w, 0, 50), FromCache(100, 50));
    EXPECT_EQ(ReadBytes(*w, 150, 100), FromCache(250, 50)); // cut to the window first
    EXPECT_EQ(ReadBytes(*w, 200, 10).size(), 0u);

    Ptr<DataStream> high;
    cached->GetSubStream(high, DataStreamRange{ResourceAddress("memory:h"), 550, 0});
    EXPECT_EQ(ReadBytes(*high, 0, 50), FromCache(550, 50));
    EXPECT_EQ(ReadBytes(*high, 0, 51), FromSource(550, 51));

    // A window of that window composes on the same source.
    Ptr<DataStream> inner;
    w->GetSubStream(inner, DataStreamRange{ResourceAddress("memory:i"), 10, 0});
    EXPECT_EQ(inner->GetSize(), 190u);
    EXPECT_EQ(ReadBytes(*inner, 0, 5), FromCache(110, 5));

    // The cache gone: the source's own window.
    cache = nullptr;
    Ptr<DataStream> plain;
    w->GetSubStream(plain, DataStreamRange{ResourceAddress("memory:p"), 10, 20});
    auto* sub = dynamic_cast<DataStreamSubStream*>(plain.get());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetParent().get(), source.get());
    EXPECT_EQ(sub->GetWindow().mOffset, 110u);
    EXPECT_EQ(sub->GetWindow().mSize, 20u);
}

TEST_F(CachedFixture, AsynchronousTransfersGoStraightToTheSource) {
    std::vector<uint8_t> buffer(10);
    uint64_t bytes = 0;
    DataStreamIORequest r;
    r.mpBuffer = buffer.data();
    r.mSize = 10;
    cached->ReadAsync(DataStreamCallback{[](const DataStreamCompletion& c) { *static_cast<uint64_t*>(c.mpUserData) = c.mBytes; },
                                         &bytes},
                      r);
    EXPECT_EQ(bytes, 10u);
    EXPECT_EQ(buffer, FromSource(0, 10));
    EXPECT_TRUE(cache->mReads.empty());
}
