#pragma once
// Reflected types shared by the meta tests.
#include <cstdint>

#include "core/String.h"
#include "core/Symbol.h"
#include "meta/EnumBase.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"

namespace MetaTest {

// Counts live objects so tests can see that copies and destroys pair up.
inline int gLiveTrackers = 0;
struct Tracker {
    Tracker() { ++gLiveTrackers; }
    Tracker(const Tracker&) { ++gLiveTrackers; }
    Tracker& operator=(const Tracker&) { return *this; }
    ~Tracker() { --gLiveTrackers; }
};

// A record with a heap-owning member, a member left out of equivalence and one left
// out of the CRC.
struct Record {
    int32_t mId = 0;
    float mWeight = 0.0f;
    String mNote;        // 0x20: not compared
    int32_t mCache = 0;  // 0x2000: not in the CRC
    Symbol mKey;
    Tracker mTracker;
    GE_META_CLASS("struct MetaTest::Record", 0);
};

// Polymorphic, so the ABI puts it first and the reflected bases sit at non-zero offsets.
struct Padding {
    virtual ~Padding() = default;
    int64_t mPad[3] = {};
};
struct MorePadding {
    virtual ~MorePadding() = default;
    int64_t mMore[2] = {};
};

// Animal <- Mammal <- Dog, each base at a non-zero offset.
struct Animal {
    virtual ~Animal() = default;
    virtual MetaClassDescription* GetMetaClassDescription() const;
    int32_t mLegs = 4;
    GE_META_CLASS("Animal", 0);
};

struct Mammal : Padding, Animal {
    MetaClassDescription* GetMetaClassDescription() const override;
    String mFur = "short";
    GE_META_CLASS("Mammal", 0);
};

struct Dog : MorePadding, Mammal {
    MetaClassDescription* GetMetaClassDescription() const override;
    int32_t mTricks = 0;
    GE_META_CLASS("Dog", 0);
    static constexpr const char* kMetaExtension = "dog";
};

struct EnumColour : EnumBase {
    int32_t mVal = 0;
    GE_META_CLASS("EnumColour", 0);
};

// Text alignment word and the two enumerations it converts into.
struct TextAlignmentType {
    int32_t mAlignmentType = 0;
    GE_META_CLASS("TextAlignmentType", 0);
};
struct EnumHTextAlignmentType : EnumBase {
    int32_t mVal = 0;
    GE_META_CLASS("EnumHTextAlignmentType", 0);
};
struct EnumVTextAlignmentType : EnumBase {
    int32_t mVal = 0;
    GE_META_CLASS("EnumVTextAlignmentType", 0);
};

} // namespace MetaTest

template <> struct MetaClassTraits<MetaTest::Tracker> {
    static constexpr const char* kName = "MetaTest::Tracker";
    static constexpr uint32_t kFlags = MetaFlag_NotSerialized | MetaFlag_NoObjectCrc;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription&) {}
};
