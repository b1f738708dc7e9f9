#include <gtest/gtest.h>

#include <vector>

#include "stream/AsyncStreamLane.h"
#include "stream/AsyncStreamRequest.h"

namespace {

struct Filing {
    int32_t mClass;
    double mDeadline;
};

// Files the requests in order and returns their indices in queue order.
std::vector<int> QueueOrder(const std::vector<Filing>& filings) {
    AsyncStreamLane lane;
    std::vector<AsyncStreamRequest> requests(filings.size());
    std::lock_guard<std::mutex> lock(lane.mLock);
    for (size_t i = 0; i < filings.size(); ++i) {
        requests[i].mParams.mPriorityClass = filings[i].mClass;
        requests[i].mDeadline = filings[i].mDeadline;
        lane.FileLocked(&requests[i]);
    }
    std::vector<int> order;
    while (AsyncStreamRequest* r = lane.TakeFirstLocked()) order.push_back(int(r - requests.data()));
    return order;
}

} // namespace

TEST(AsyncStreamLaneQueue, HigherClassFirstThenEarlierDeadline) {
    struct Case {
        const char* mName;
        std::vector<Filing> mFilings;
        std::vector<int> mOrder;
    };
    const Case cases[] = {
        {"earlier deadline overtakes", {{0, 5.0}, {0, 1.0}}, {1, 0}},
        {"later deadline waits", {{0, 1.0}, {0, 5.0}}, {0, 1}},
        {"class 1 filed later goes first", {{0, 5.0}, {0, 1.0}, {1, 9.0}}, {2, 1, 0}},
        {"lower class after higher", {{1, 9.0}, {0, 0.0}}, {0, 1}},
        {"negative classes last", {{-1, 0.0}, {0, 9.0}}, {1, 0}},
        // Equal class and deadline: the newer one goes before the older.
        {"tie goes in front", {{0, 2.0}, {0, 2.0}}, {1, 0}},
        {"mixed", {{0, 3.0}, {2, 4.0}, {0, 1.0}, {2, 1.0}, {1, 0.0}}, {3, 1, 4, 2, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(QueueOrder(c.mFilings), c.mOrder) << c.mName;
}

TEST(AsyncStreamLaneQueue, PushFrontAndUnlinkKeepTheRestInOrder) {
    AsyncStreamLane lane;
    AsyncStreamRequest a, b, c, outsider;
    a.mDeadline = 1.0;
    b.mDeadline = 2.0;
    c.mDeadline = 3.0;
    std::lock_guard<std::mutex> lock(lane.mLock);
    lane.FileLocked(&a);
    lane.FileLocked(&b);
    lane.FileLocked(&c);
    EXPECT_FALSE(lane.UnlinkLocked(&outsider));
    ASSERT_TRUE(lane.UnlinkLocked(&c));
    lane.PushFrontLocked(&c);
    ASSERT_TRUE(lane.UnlinkLocked(&a));
    EXPECT_EQ(lane.GetCountLocked(), 2);
    EXPECT_EQ(lane.TakeFirstLocked(), &c);
    EXPECT_EQ(lane.TakeFirstLocked(), &b);
    EXPECT_EQ(lane.TakeFirstLocked(), nullptr);
}
