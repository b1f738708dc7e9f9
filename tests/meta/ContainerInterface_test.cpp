#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "meta/ContainerInterface.h"
#include "meta/DCArray.h"
#include "meta/Deque.h"
#include "core/EngineHeap.h"
#include "meta/List.h"
#include "meta/Map.h"
#include "meta/Set.h"

namespace {

// One container of every kind, holding the ints given (for the map as keys k with value
// 10*k), reached only through the interface.
struct Kind {
    const char* name;
    std::function<std::unique_ptr<ContainerInterface>(const std::vector<int>&)> make;
    bool keyed;
};

const Kind kKinds[] = {
    {"DCArray",
     [](const std::vector<int>& v) {
         auto c = std::make_unique<DCArray<int>>();
         for (int x : v)
             c->PushBack(x);
         return std::unique_ptr<ContainerInterface>(std::move(c));
     },
     false},
    {"Map",
     [](const std::vector<int>& v) {
         auto c = std::make_unique<Map<int, int>>();
         for (int x : v)
             (*c)[x] = 10 * x;
         return std::unique_ptr<ContainerInterface>(std::move(c));
     },
     true},
    {"Set",
     [](const std::vector<int>& v) {
         auto c = std::make_unique<Set<int>>();
         for (int x : v)
             c->insert(x);
         return std::unique_ptr<ContainerInterface>(std::move(c));
     },
     false},
    {"List",
     [](const std::vector<int>& v) {
         auto c = std::make_unique<List<int>>();
         for (int x : v)
             c->push_back(x);
         return std::unique_ptr<ContainerInterface>(std::move(c));
     },
     false},
    {"Deque",
     [](const std::vector<int>& v) {
         auto c = std::make_unique<Deque<int>>();
         for (int x : v)
             c->push_back(x);
         return std::unique_ptr<ContainerInterface>(std::move(c));
     },
     false},
};

// The walk every generic caller makes: elements (and keys) in iteration order.
void Walk(ContainerInterface& c, std::vector<int>& elements, std::vector<int>& keys) {
    ContainerInterface::Iterator it = c.CreateIterator();
    if (c.IteratorAtEnd(it)) return;
    do {
        elements.push_back(*static_cast<int*>(c.GetElementAtIterator(it)));
        if (void* k = c.GetKeyAtIterator(it)) keys.push_back(*static_cast<int*>(k));
    } while (c.IteratorAdvance(it));
}

} // namespace

TEST(ContainerInterface, EmptyContainersAreAtTheirEndAtOnce) {
    const uint32_t base = EngineHeap::GetBytesInUse();
    for (const Kind& k : kKinds) {
        auto c = k.make({});
        EXPECT_EQ(c->GetSize(), 0) << k.name;
        ContainerInterface::Iterator it = c->CreateIterator();
        EXPECT_TRUE(c->IteratorAtEnd(it)) << k.name;
        EXPECT_EQ(c->GetElementAtIterator(it), nullptr) << k.name;
        EXPECT_EQ(c->GetKeyAtIterator(it), nullptr) << k.name;
        EXPECT_FALSE(c->IteratorAdvance(it)) << k.name;
        EXPECT_TRUE(c->IteratorAtEnd(it)) << k.name;
        c->RemoveElement(0);
        c->RemoveElement(-1);
        EXPECT_EQ(c->GetSize(), 0) << k.name;
        EXPECT_TRUE(c->AlwaysTrue());
    }
    EXPECT_EQ(EngineHeap::GetBytesInUse(), base); // every iterator cell was freed
}

TEST(ContainerInterface, WalkVisitsEveryElementInOrderAndEndsOnTheLast) {
    for (const Kind& k : kKinds) {
        auto c = k.make({3, -5, 7});
        std::vector<int> elements, keys;
        Walk(*c, elements, keys);
        if (k.keyed) {
            EXPECT_EQ(keys, (std::vector<int>{-5, 3, 7})) << k.name;
            EXPECT_EQ(elements, (std::vector<int>{-50, 30, 70})) << k.name;
        } else if (std::string(k.name) == "Set") {
            EXPECT_EQ(elements, (std::vector<int>{-5, 3, 7})) << k.name;
        } else {
            EXPECT_EQ(elements, (std::vector<int>{3, -5, 7})) << k.name;
        }
        EXPECT_EQ(k.keyed, c->IsKeyed()) << k.name;
        EXPECT_EQ(k.keyed, c->GetKey(0) != nullptr) << k.name;
        // Index access and the iterator reach the same elements.
        ContainerInterface::Iterator it = c->CreateIterator();
        for (int i = 0; i < 3; ++i, c->IteratorAdvance(it))
            EXPECT_EQ(c->GetElement(i), c->GetElementAtIterator(it)) << k.name << " index " << i;
    }
}

TEST(ContainerInterface, ResetIteratorRestartsAtTheFirstElement) {
    auto pass = [] {
        for (const Kind& k : kKinds) {
            auto c = k.make({1, 2, 3});
            ContainerInterface::Iterator it = c->CreateIterator();
            EXPECT_TRUE(c->IteratorAdvance(it));
            EXPECT_TRUE(c->IteratorAdvance(it));
            EXPECT_FALSE(c->IteratorAdvance(it)) << k.name; // past the last
            c->ResetIterator(it);
            EXPECT_FALSE(c->IteratorAtEnd(it)) << k.name;
            EXPECT_EQ(c->GetElementAtIterator(it), c->GetElement(0)) << k.name;
            c->ResetIterator(it); // a fresh iterator: its cell is freed once
            EXPECT_EQ(c->GetElementAtIterator(it), c->GetElement(0)) << k.name;

            ContainerInterface::Iterator none; // holds no cell: always at the end
            EXPECT_TRUE(c->IteratorAtEnd(none));
            EXPECT_FALSE(c->IteratorAdvance(none));
            EXPECT_EQ(c->GetElementAtIterator(none), nullptr);
        }
    };
    // The size-class pools keep their newest chunk, so measure after a first pass.
    pass();
    const uint32_t base = EngineHeap::GetBytesInUse();
    pass();
    EXPECT_EQ(EngineHeap::GetBytesInUse(), base);
}

TEST(ContainerInterface, ResizeAndClearChangeOnlyArrays) {
    for (const Kind& k : kKinds) {
        auto c = k.make({1, 2});
        c->ClearElements();
        const bool array = std::string(k.name) == "DCArray";
        EXPECT_EQ(c->GetSize(), array ? 0 : 2) << k.name;
        c->Resize(5);
        EXPECT_EQ(c->GetSize(), array ? 5 : 2) << k.name;
    }
}

TEST(ContainerInterface, IndicesOutsideTheContainer) {
    struct Rule {
        const char* kind;
        bool negativeIsFirst;    // GetElement(-1) answers the first element
        bool pastEndRemovesLast; // RemoveElement(size) removes the last element
    };
    const Rule rules[] = {{"DCArray", false, true},
                          {"Map", true, false},
                          {"Set", true, false},
                          {"List", false, false},
                          {"Deque", false, false}};
    for (size_t i = 0; i < std::size(kKinds); ++i) {
        const Kind& k = kKinds[i];
        ASSERT_STREQ(k.name, rules[i].kind);
        auto c = k.make({4, 5, 6});
        EXPECT_EQ(c->GetElement(3), nullptr) << k.name;
        EXPECT_EQ(c->GetElement(-1), rules[i].negativeIsFirst ? c->GetElement(0) : nullptr)
            << k.name;
        c->RemoveElement(-1);
        EXPECT_EQ(c->GetSize(), 3) << k.name;
        c->RemoveElement(3);
        EXPECT_EQ(c->GetSize(), rules[i].pastEndRemovesLast ? 2 : 3) << k.name;
        c->RemoveElement(0);
        EXPECT_EQ(*static_cast<int*>(c->GetElement(0)), k.keyed ? 50 : 5) << k.name;
    }
}
