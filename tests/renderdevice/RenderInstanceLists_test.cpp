// Render-instance lists: pushing, clearing, counting, sorting and pass-by-pass drawing, with
// a driver that records the effect calls beside the fake device's draws.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/K3VertexArray.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstanceLists.h"
#include "renderdevice/support/TextureFixture.h"

namespace {

// An effect with a fixed number of passes and a name for the record.
class ListsTestEffect : public K3Effect {
public:
    ListsTestEffect(const char* name, int32_t passes)
        : K3Effect(nullptr), mName(name), mPasses(passes) {}
    int32_t GetPassCount() const override { return mPasses; }
    std::string mName;
    int32_t mPasses;
};

// Records every effect call into the fake device's call list, so draws and effect calls
// appear in one order.
class ListsRecordingDriver : public RenderEffectDriver {
public:
    explicit ListsRecordingDriver(std::vector<std::string>* calls = nullptr) : mpCalls(calls) {}
    int32_t GetPassCount(K3Effect& e) override { return e.GetPassCount(); }
    void BeginPass(K3Effect& e, int32_t pass) override {
        mpCalls->push_back("Begin " + Name(e) + std::to_string(pass));
    }
    void Draw(K3Effect& e, const RenderInstance& i) override {
        mpCalls->push_back("Draw " + Name(e) + " " + mTags[&i]);
        i.DrawRanges();
    }
    void EndPass(K3Effect& e) override { mpCalls->push_back("End " + Name(e)); }
    void UnbindAll(K3Effect& e) override { mpCalls->push_back("Unbind " + Name(e)); }
    void ForgetAppliedGroups() override { mpCalls->push_back("Forget"); }

    std::map<const RenderInstance*, std::string> mTags;
    std::vector<std::string>* mpCalls;

private:
    static std::string Name(K3Effect& e) { return static_cast<ListsTestEffect&>(e).mName; }
};

class RenderInstanceListsTest : public texturetest::TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        ReleaseRenderFrameHeap();
        driver.mpCalls = &State().calls;
    }
    void TearDown() override {
        ReleaseRenderFrameHeap();
        TextureFixture::TearDown();
    }
    // A frame-heap instance with a key, an effect, one draw range and a tag for the record.
    RenderInstance* Make(const char* tag, uint64_t key, K3Effect* effect, uint16_t start = 0) {
        RenderInstance* r = NewRenderInstance();
        r->mSortKey = key;
        r->mpEffect = effect;
        r->mpVertexArray = &mArray;
        r->AddDrawRange(4, start, 1);
        driver.mTags[r] = tag;
        return r;
    }
    std::vector<std::string> Record(RenderInstanceLists& lists, uint32_t mask) {
        State().calls.clear();
        lists.SortPasses(mask);
        lists.DrawPasses(mask, driver);
        return State().calls;
    }
    static std::vector<std::string> Tags(const RenderInstanceLists& lists, int32_t pass,
                                         std::map<const RenderInstance*, std::string>& tags) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < lists.GetCount(pass); ++i)
            out.push_back(tags[lists.GetSorted(pass)[i]]);
        return out;
    }

    K3VertexArray mArray;
    ListsRecordingDriver driver;
};

TEST_F(RenderInstanceListsTest, EachEffectRunsItsPassesOverItsWholeRun) {
    ListsTestEffect three("A", 3), two("B", 2), one("C", 1);
    RenderInstanceLists lists;
    // Pushed out of order; A's four share a key range, B and C tie on one key.
    lists.Push(3, Make("a2", 12, &three, 2));
    lists.Push(3, Make("c", 20, &one));
    lists.Push(3, Make("a0", 10, &three, 0));
    lists.Push(3, Make("b", 20, &two));
    lists.Push(3, Make("a3", 13, &three, 3));
    lists.Push(3, Make("a1", 11, &three, 1));
    std::vector<std::string> calls = Record(lists, 1u << 3);

    std::vector<std::string> expected{"Forget"};
    for (int pass = 0; pass < 3; ++pass) {
        expected.push_back("Begin A" + std::to_string(pass));
        for (int i = 0; i < 4; ++i) {
            expected.push_back("Draw A a" + std::to_string(i));
            expected.push_back("DrawPrimitive 4 " + std::to_string(i) + " 1");
        }
        expected.push_back("End A");
        expected.push_back("Forget");
    }
    expected.push_back("Unbind A");
    // B and C tie: whichever comes first, each gets only its own passes over its own instance.
    const bool bFirst = Tags(lists, 3, driver.mTags)[4] == "b";
    std::vector<std::string> b{"Begin B0", "Draw B b", "DrawPrimitive 4 0 1", "End B", "Forget",
                               "Begin B1", "Draw B b", "DrawPrimitive 4 0 1", "End B", "Forget",
                               "Unbind B"};
    std::vector<std::string> c{"Begin C0", "Draw C c", "DrawPrimitive 4 0 1",
                               "End C",    "Forget",   "Unbind C"};
    for (auto& part : bFirst ? std::vector{b, c} : std::vector{c, b})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(calls, expected);
    int draws = 0;
    for (const std::string& call : calls)
        draws += call.rfind("DrawPrimitive", 0) == 0;
    EXPECT_EQ(draws, 12 + 2 + 1);
}

TEST_F(RenderInstanceListsTest, EffectsWithoutPassesAndInstancesWithoutEffectDrawNothing) {
    ListsTestEffect none("N", 0), one("A", 1);
    RenderInstanceLists lists;
    lists.Push(0, Make("n0", 1, &none));
    lists.Push(0, Make("n1", 2, &none));
    lists.Push(0, Make("bare", 3, nullptr));
    lists.Push(0, Make("a", 4, &one));
    EXPECT_EQ(Record(lists, 1u),
              (std::vector<std::string>{"Forget", "Unbind N", "Begin A0", "Draw A a",
                                        "DrawPrimitive 4 0 1", "End A", "Forget", "Unbind A"}));
}

TEST_F(RenderInstanceListsTest, SortingStartsFromPushOrderAndRepeatsAcrossRuns) {
    ListsTestEffect effect("A", 1);
    RenderInstanceLists lists;
    for (const char* tag : {"first", "second", "third"})
        lists.Push(1, Make(tag, 5, &effect));
    EXPECT_EQ(driver.mTags[lists.GetHead(1)], "third"); // the list itself is newest first
    lists.SortPasses(1u << 1);
    // Three equal keys: a short array keeps the order it was filled in, which is push order.
    EXPECT_EQ(Tags(lists, 1, driver.mTags), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(lists.GetSorted(1)[3], &lists.GetEndMarker());
    EXPECT_EQ(lists.GetEndMarker().mRenderState, K3RenderStateBlock());

    // Many ties pushed alike in two frames, at other addresses, sort alike.
    std::vector<std::vector<std::string>> orders;
    for (int frame = 0; frame < 2; ++frame) {
        RewindRenderFrameHeap();
        if (frame == 1) GetRenderFrameHeap().Alloc(200, 8); // every instance moves
        RenderInstanceLists many;
        for (int i = 0; i < 300; ++i)
            many.Push(2, Make(std::to_string(i).c_str(), uint64_t((i * 7919) % 5), &effect));
        many.SortPasses(RenderInstanceLists::kAllPasses);
        orders.push_back(Tags(many, 2, driver.mTags));
        for (uint32_t i = 1; i < many.GetCount(2); ++i)
            EXPECT_LE(many.GetSorted(2)[i - 1]->mSortKey, many.GetSorted(2)[i]->mSortKey);
    }
    EXPECT_EQ(orders[0], orders[1]);
}

TEST_F(RenderInstanceListsTest, MasksSelectPassesAndPassesOutsideTheTenAreIgnored) {
    ListsTestEffect effect("A", 1);
    RenderInstanceLists lists;
    lists.Push(0, Make("p0", 1, &effect));
    lists.Push(4, Make("p4a", 1, &effect));
    lists.Push(4, Make("p4b", 2, &effect));
    lists.Push(9, Make("p9", 1, &effect));
    lists.Push(10, Make("outside", 1, &effect));
    lists.Push(-1, Make("negative", 1, &effect));
    lists.Push(5, nullptr); // the heap ran out for this one
    EXPECT_EQ(lists.CountInstances(RenderInstanceLists::kAllPasses), 4u);
    EXPECT_EQ(lists.CountInstances(~0u), 4u);
    EXPECT_EQ(lists.CountInstances((1u << 4) | (1u << 9)), 3u);
    EXPECT_EQ(lists.GetCount(5), 0u);

    // A pass with no instances is neither sorted nor drawn; outside passes are skipped.
    State().calls.clear();
    lists.SortPasses(~0u);
    EXPECT_EQ(lists.GetSorted(1), nullptr);
    lists.SortPass(10);
    lists.DrawPass(-3, driver);
    lists.DrawPasses(1u << 1, driver);
    EXPECT_TRUE(State().calls.empty());
    EXPECT_EQ(lists.GetHead(10), nullptr);

    lists.Clear((1u << 4) | (1u << 12));
    EXPECT_EQ(lists.GetCount(4), 0u);
    EXPECT_EQ(lists.GetSorted(4), nullptr);
    EXPECT_EQ(lists.CountInstances(~0u), 2u);
    EXPECT_NE(lists.GetSorted(9), nullptr);
    lists.DrawPasses(1u << 4, driver);
    EXPECT_TRUE(State().calls.empty());
    lists.Reset();
    EXPECT_EQ(lists.CountInstances(~0u), 0u);
    EXPECT_EQ(lists.GetHead(0), nullptr);
}

TEST_F(RenderInstanceListsTest, PushesAfterSortingWaitForTheNextSort) {
    ListsTestEffect effect("A", 1);
    RenderInstanceLists lists;
    lists.Push(0, Make("a", 1, &effect));
    lists.DrawPasses(1u, driver); // never sorted: nothing to draw from
    EXPECT_TRUE(State().CallsStartingWith("Draw").empty());
    lists.SortPasses(1u);
    lists.Push(0, Make("late", 2, &effect));
    State().calls.clear();
    lists.DrawPasses(1u, driver);
    EXPECT_EQ(State().CallsStartingWith("Draw "), std::vector<std::string>{"Draw A a"});
}

TEST_F(RenderInstanceListsTest, TheDefaultDriverDrawsTheRangesOfEveryPass) {
    // The device's effect system installed its own driver; back to the default one.
    SetRenderEffectDriver(nullptr);
    ListsTestEffect effect("A", 2);
    RenderInstanceLists lists;
    lists.Push(6, Make("a", 1, &effect, 7));
    lists.SortPasses(1u << 6);
    State().calls.clear();
    lists.DrawPasses(1u << 6);
    EXPECT_EQ(State().CallsStartingWith("Draw"),
              (std::vector<std::string>{"DrawPrimitive 4 7 1", "DrawPrimitive 4 7 1"}));
    ListsRecordingDriver other(&State().calls);
    SetRenderEffectDriver(&other);
    EXPECT_EQ(&GetRenderEffectDriver(), &other);
    SetRenderEffectDriver(nullptr);
    EXPECT_NE(&GetRenderEffectDriver(), &other);
}

} // namespace
