#include "resource/PropertyValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/EngineHeap.h"
#include "meta/MetaClass.h"
#include "support/SelfAssign.h"

namespace {

int gLive = 0;

// A value of exactly N bytes that counts its live copies and checks that a copy carries
// every byte.
template <size_t N> struct Sized {
    unsigned char bytes[N];
    Sized() {
        for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<unsigned char>(i + 1);
        ++gLive;
    }
    Sized(const Sized& o) {
        std::memcpy(bytes, o.bytes, N);
        ++gLive;
    }
    ~Sized() { --gLive; }
};

using Sized28 = Sized<28>;
using Sized29 = Sized<29>;

struct alignas(64) LineAligned {
    float values[16] = {};
};

} // namespace

template <> struct MetaClassTraits<Sized28> {
    static constexpr const char* kName = "PropertyValueTest28";
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription&) {}
};
template <> struct MetaClassTraits<Sized29> {
    static constexpr const char* kName = "PropertyValueTest29";
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription&) {}
};

template <> struct MetaClassTraits<LineAligned> {
    static constexpr const char* kName = "PropertyValueTestLineAligned";
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription&) {}
};

namespace {

template <class T> void CheckStorage(bool inPlace) {
    static_assert(sizeof(T) == 28 || sizeof(T) == 29);
    const uint32_t heapBefore = EngineHeap::GetBytesInUse();
    {
        PropertyValue value;
        ASSERT_TRUE(value.SetValue(GetMetaClassDescription<T>(), nullptr));
        EXPECT_EQ(value.IsInPlace(), inPlace);
        const auto* self = reinterpret_cast<const unsigned char*>(&value);
        const auto* data = static_cast<const unsigned char*>(value.GetData());
        EXPECT_EQ(data >= self && data < self + sizeof(value), inPlace);
        if (!inPlace) {
            EXPECT_GT(EngineHeap::GetBytesInUse(), heapBefore);
        }

        T& stored = *static_cast<T*>(value.GetData());
        stored.bytes[sizeof(T) - 1] = 0xEE; // the last byte must survive a copy
        PropertyValue copy(value);
        EXPECT_EQ(static_cast<T*>(copy.GetData())->bytes[sizeof(T) - 1], 0xEE);
        EXPECT_NE(copy.GetData(), value.GetData());
        EXPECT_EQ(gLive, 2);

        test::AssignToItself(copy);  // self-assignment keeps the value
        EXPECT_EQ(static_cast<T*>(copy.GetData())->bytes[sizeof(T) - 1], 0xEE);
        EXPECT_TRUE(copy.SetValue(copy.GetDescription(), copy.GetData()));
        EXPECT_EQ(gLive, 2);

        value.Clear();
        EXPECT_FALSE(value.HasValue());
        EXPECT_EQ(value.GetData(), nullptr);
        EXPECT_EQ(gLive, 1);
    }
    EXPECT_EQ(gLive, 0);
    EXPECT_EQ(EngineHeap::GetBytesInUse(), heapBefore);
}

TEST(PropertyValueTest, A28ByteValueStaysInPlaceA29ByteOneLivesInABlock) {
    CheckStorage<Sized28>(true);
    CheckStorage<Sized29>(false);
}

TEST(PropertyValueTest, ChangingTypeReleasesTheOldValue) {
    const uint32_t heapBefore = EngineHeap::GetBytesInUse();
    PropertyValue value;
    ASSERT_TRUE(value.SetValue(GetMetaClassDescription<Sized29>(), nullptr));
    ASSERT_TRUE(value.SetValue(GetMetaClassDescription<Sized28>(), nullptr));
    EXPECT_EQ(gLive, 1);
    EXPECT_EQ(EngineHeap::GetBytesInUse(), heapBefore);
    EXPECT_TRUE(value.SetValue(nullptr, nullptr));
    EXPECT_EQ(gLive, 0);
    EXPECT_FALSE(value.HasValue());
}

// A type aligned past the block default gets a block at its own alignment, copies too.
TEST(PropertyValueTest, AValueAlignedPastSixteenBytesGetsABlockAtItsAlignment) {
    std::vector<PropertyValue> values(8);
    for (PropertyValue& value : values) {
        ASSERT_TRUE(value.SetValue(GetMetaClassDescription<LineAligned>(), nullptr));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(value.GetData()) % 64, 0u);
        PropertyValue copy(value);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.GetData()) % 64, 0u);
    }
}

} // namespace
