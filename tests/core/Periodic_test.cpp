#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/Periodic.h"

namespace {

struct Ticker : Periodic {
    Ticker(std::string n, std::string* l) : name(std::move(n)), log(l) {}
    void Update() override {
        *log += name;
        if (onUpdate) onUpdate();
    }
    std::string name;
    std::string* log;
    std::function<void()> onUpdate;
};

class PeriodicTest : public ::testing::Test {
protected:
    std::string Frame() {
        log.clear();
        Periodic::UpdateAll();
        return log;
    }
    std::string log;
};

TEST_F(PeriodicTest, NewestFirstAndUnlinkedWhenDestroyed) {
    const int32_t before = Periodic::List().GetCount();
    auto a = std::make_unique<Ticker>("A", &log);
    auto b = std::make_unique<Ticker>("B", &log);
    auto c = std::make_unique<Ticker>("C", &log);
    EXPECT_EQ(Periodic::List().GetCount(), before + 3);
    EXPECT_EQ(Frame(), "CBA");
    b.reset();  // middle
    EXPECT_EQ(Frame(), "CA");
    c.reset();  // head
    a.reset();  // tail and last
    EXPECT_EQ(Frame(), "");
    EXPECT_EQ(Periodic::List().GetCount(), before);
    EXPECT_EQ(Periodic::List().GetHead(), nullptr);
}

TEST_F(PeriodicTest, ChangesDuringTheWalk) {
    auto a = std::make_unique<Ticker>("A", &log);
    auto b = std::make_unique<Ticker>("B", &log);
    auto c = std::make_unique<Ticker>("C", &log);
    std::unique_ptr<Ticker> d;
    // C, called first, destroys the next one (B) and creates D: B is not called, D
    // waits for the next frame.
    c->onUpdate = [&] {
        b.reset();
        d = std::make_unique<Ticker>("D", &log);
        c->onUpdate = nullptr;
    };
    EXPECT_EQ(Frame(), "CA");
    EXPECT_EQ(Frame(), "DCA");
    // An object that destroys itself.
    c->onUpdate = [&] { c.reset(); };
    EXPECT_EQ(Frame(), "DCA");
    EXPECT_EQ(Frame(), "DA");
}

TEST_F(PeriodicTest, ACopyIsListedOnItsOwn) {
    Ticker a("A", &log);
    Ticker copy(a);
    copy.name = "a";
    EXPECT_EQ(Frame(), "aA");
}

}  // namespace
