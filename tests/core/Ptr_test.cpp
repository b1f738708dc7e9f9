#include <gtest/gtest.h>

#include "core/Ptr.h"
#include "support/SelfAssign.h"

namespace {

// Deletes itself when the last counted reference goes, as scene nodes do.
struct SelfDeleting {
    int refs = 0;
    bool* deleted;
    explicit SelfDeleting(bool* d) : deleted(d) {}
    ~SelfDeleting() { *deleted = true; }
};
// Out of line, as a real hook lives in its .cpp (inlined, g++ warns about the delete).
[[gnu::noinline]] void PtrModifyRefCount(SelfDeleting* p, int delta) {
    p->refs += delta;
    if (delta < 0 && p->refs == 0) delete p;
}

struct Uncounted {
    int value = 1;
};

TEST(Ptr, CountsEveryHolderAndTheLastReleaseDeletes) {
    bool deleted = false;
    auto* node = new SelfDeleting(&deleted);
    {
        Ptr<SelfDeleting> a(node);
        Ptr<SelfDeleting> b = a;
        EXPECT_EQ(node->refs, 2);
        test::AssignToItself(a);  // self-assignment keeps the count
        b = node;
        EXPECT_EQ(node->refs, 2);
        Ptr<SelfDeleting> moved(std::move(a));
        EXPECT_EQ(node->refs, 2);
        EXPECT_TRUE(a == nullptr);
        b = nullptr;
        EXPECT_EQ(node->refs, 1);
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}

TEST(Ptr, ComparingWithARawPointerTakesNoReference) {
    bool deleted = false;
    auto* loose = new SelfDeleting(&deleted);  // no Ptr holds it yet: count 0
    Ptr<SelfDeleting> empty;
    EXPECT_FALSE(empty == loose);
    EXPECT_FALSE(deleted);
    Ptr<SelfDeleting> holder(loose);
    EXPECT_TRUE(holder == loose);
    EXPECT_EQ(loose->refs, 1);
}

TEST(Ptr, ConstPointeesUseTheTypesHook) {
    bool deleted = false;
    auto* node = new SelfDeleting(&deleted);
    Ptr<SelfDeleting> owner(node);
    {
        Ptr<const SelfDeleting> view(node);
        EXPECT_EQ(node->refs, 2);
    }
    EXPECT_EQ(node->refs, 1);
    Uncounted u;
    Ptr<Uncounted> plain(&u);  // no hook: only holds
    EXPECT_EQ(plain->value, 1);
}

}  // namespace
