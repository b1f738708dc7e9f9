#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SystemMessages.h"

namespace {

class PendingSystemMessagesTest : public ::testing::Test {
protected:
    void TearDown() override { PendingSystemMessages::ServePending(); }
    std::vector<std::string> served;
    PendingSystemMessages::Handler Note(std::string name) {
        return [this, name] { served.push_back(name); };
    }
};

TEST_F(PendingSystemMessagesTest, ServedInOrderAndMessagesAddedByHandlersInTheSamePass) {
    PendingSystemMessages::Add(Note("a"));
    PendingSystemMessages::Add([this] {
        served.push_back("b");
        PendingSystemMessages::Add(Note("c"));
    });
    PendingSystemMessages::ServePending();
    EXPECT_EQ(served, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(PendingSystemMessages::GetPendingCount(), 0);

    served.clear();
    PendingSystemMessages::ServePending();
    EXPECT_TRUE(served.empty());
}

TEST_F(PendingSystemMessagesTest, CancelledMessagesAreNotServedNorKept) {
    const int32_t a = PendingSystemMessages::Add(Note("a"));
    PendingSystemMessages::Add(Note("b"));
    PendingSystemMessages::Cancel(a);
    PendingSystemMessages::Cancel(12345); // unknown: nothing
    PendingSystemMessages::ServePending();
    EXPECT_EQ(served, std::vector<std::string>{"b"});
}

TEST_F(PendingSystemMessagesTest, HandlerCancellingDuringTheServiceSkipsNothingElse) {
    struct Case { const char* what; int cancel; std::vector<std::string> expected; } cases[] = {
        {"itself", 1, {"a", "b", "c"}},
        {"one already served", 0, {"a", "b", "c"}},
        {"a later one", 2, {"a", "b"}},
    };
    for (const Case& c : cases) {
        served.clear();
        int32_t ids[3];
        ids[0] = PendingSystemMessages::Add(Note("a"));
        ids[1] = PendingSystemMessages::Add([&, c] {
            served.push_back("b");
            PendingSystemMessages::Cancel(ids[c.cancel]);
        });
        ids[2] = PendingSystemMessages::Add(Note("c"));
        PendingSystemMessages::ServePending();
        EXPECT_EQ(served, c.expected) << c.what;
    }
}

TEST_F(PendingSystemMessagesTest, IdsAreDistinct) {
    const int32_t a = PendingSystemMessages::Add(Note("a"));
    const int32_t b = PendingSystemMessages::Add(Note("b"));
    EXPECT_NE(a, b);
    EXPECT_GT(a, 0);
}

struct TestMessage : SystemMessageBase {
    explicit TestMessage(std::vector<int32_t>* closed) : mClosed(closed) {}
    ~TestMessage() override { ++sDestroyed; }
    void Open() override {}
    void Update() override {}
    bool IsOpen() override { return false; }
    void Close() override { mClosed->push_back(GetID()); }
    void OnResult(int32_t) override {}
    std::vector<int32_t>* mClosed;
    static inline int sDestroyed = 0;
};

struct TestCollection : SystemMessageCollectionBase {
    void Open() override {}
    void Update() override {}
    void Close() override {}
    bool IsOpen() override { return false; }
    SystemMessageBase* CreateMessage() override { return failCreate ? nullptr : new TestMessage(&closed); }
    void OnShow(int32_t) override {}
    void OnHide(int32_t) override {}
    std::vector<int32_t> closed;
    bool failCreate = false;
};

TEST(SystemMessageCollection, ShowReplacesWhatIsShownAndKeepsAShownId) {
    TestCollection c;
    EXPECT_EQ(c.FirstShown(), -1);
    EXPECT_EQ(c.Get(7), nullptr);
    SystemMessageBase* m7 = c.GetOrCreate(7);
    ASSERT_NE(m7, nullptr);
    EXPECT_EQ(m7->GetID(), 7);
    EXPECT_EQ(c.GetOrCreate(7), m7);
    c.GetOrCreate(9);

    EXPECT_EQ(c.Show(7), 0);
    EXPECT_EQ(c.Show(7), 0);
    EXPECT_TRUE(c.closed.empty());
    EXPECT_EQ(c.Show(9), 0);
    EXPECT_EQ(c.closed, std::vector<int32_t>{7});
    EXPECT_EQ(c.FirstShown(), 9);
    c.ClearShown();
    EXPECT_EQ(c.FirstShown(), -1);

    c.failCreate = true;
    EXPECT_EQ(c.GetOrCreate(11), nullptr);
    EXPECT_FALSE(c.Contains(11));
}

TEST(SystemMessageCollection, TextsAreCopiesAndTheCollectionOwnsItsMessages) {
    TestMessage::sDestroyed = 0;
    {
        TestCollection c;
        SystemMessageBase* m = c.GetOrCreate(1);
        std::string text = "Controller disconnected";
        m->SetText(text.c_str());
        text[0] = 'X';
        EXPECT_STREQ(m->GetText(), "Controller disconnected");
        m->SetSlotText(2, "OK");
        EXPECT_STREQ(m->GetSlotText(2), "OK");
        c.GetOrCreate(2)->SetText("second");
        c.ClearTexts();
        EXPECT_EQ(m->GetText(), nullptr);
        EXPECT_STREQ(m->GetSlotText(2), "OK");
    }
    EXPECT_EQ(TestMessage::sDestroyed, 2);

    TestMessage plain(nullptr);
    EXPECT_EQ(plain.GetID(), -1);
    EXPECT_EQ(plain.GetValue(), 1);
    EXPECT_FLOAT_EQ(plain.GetDelay(), 5.0f);
    EXPECT_TRUE(plain.GetFlag());
}

} // namespace
