#pragma once
// Small reflected resource types for the resource runtime's tests. Every live Note is
// counted, so a test can tell that nothing leaked; a Note's mCost is charged to the
// test heap gauge while it lives.
#include <cstdint>
#include <vector>

#include "core/String.h"
#include "meta/BinaryBuffer.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/ResourceRuntimeHooks.h"

namespace test {

struct Note {
    Note();
    Note(const Note& other);
    ~Note();

    int32_t mValue = 0;
    String mText;
    BinaryBuffer mPayload;
    uint32_t mCost = 0;            // heap bytes charged while it lives; not stored
    uint32_t mSecondaryCost = 0;   // device bytes charged while it lives; not stored
    HandleObjectInfo* mpAttached = nullptr; // the record it was attached to
    Handle<Note> mhSelf;           // set by an in-memory note that holds its own record
    String mSetName;               // from SetObjectName
    int32_t mLocks = 0;            // Lock minus Unlock calls

    static int32_t sLive;
    static bool sFailWrites; // writing a note answers 0 (after writing its members)
    static uint64_t sCostInUse;
    static uint64_t sSecondaryInUse;

    // Charges the costs (call once, after setting them).
    void Charge() {
        sCostInUse += mCost;
        sSecondaryInUse += mSecondaryCost;
    }

    GE_META_CLASS("ResourceTest::Note", 0);
    static constexpr const char* kMetaExtension = "note";
};

// Another class, to show class clashes.
struct Picture {
    int32_t mWidth = 0;
    GE_META_CLASS("ResourceTest::Picture", 0);
    static constexpr const char* kMetaExtension = "pic";
};

// A note whose own load operation loads its record again from inside the load.
struct NestedNote {
    int32_t mValue = 0;
    static HandleObjectInfo* spRecord;
    static bool sInnerAnswer;
    static bool sLoadingSeenInside;
    GE_META_CLASS("ResourceTest::NestedNote", 0);
    static constexpr const char* kMetaExtension = "nest";
};

// The stored form of an object, and of a note.
std::vector<uint8_t> StoredBytes(void* object, MetaClassDescription* desc);
std::vector<uint8_t> NoteBytes(int32_t value, const char* text, int32_t payloadBytes = 0);

// Heap and device figures the tests set; unloading a note gives back its cost.
class TestGauge : public ResourceHeapGauge, public ResourceDeviceMemory {
public:
    uint32_t GetBudget() override { return mBudget; }
    uint32_t GetBytesInUse() override;
    uint32_t GetSecondaryBudget() override { return mSecondaryBudget; }
    uint32_t GetSecondaryBytesInUse() override { return mSecondaryInUse + uint32_t(Note::sSecondaryInUse); }
    void ReleaseSpareBuffers(uint32_t bytes) override { mSpareRequests.push_back(bytes); }

    uint32_t mBudget = 0;
    uint32_t mBase = 0;
    uint32_t mDriftPerRead = 0;   // in use falls by this much at every reading (never settles)
    uint32_t mSecondaryBudget = 0;
    uint32_t mSecondaryInUse = 0;
    std::vector<uint32_t> mSpareRequests;
};

} // namespace test
