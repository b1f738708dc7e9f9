#pragma once
// A fixed table of objects addressed by generation-tagged handles. A handle names a slot
// and the generation the slot had when the object was added; removing the object moves
// the generation on, so every older handle of the slot stays invalid for good. Holders
// may keep a handle after its object is gone and simply find it invalid.
//
// Every operation takes the table's own lock and nothing else; objects are deleted
// outside the lock. Any thread may use the table.
#include <cstdint>
#include <mutex>

using ObjectHandle = uint64_t;

class HandleTableBase {
public:
    // Base of objects kept in a table; deleted through it when the last reference goes.
    class ObjectBase {
    public:
        virtual ~ObjectBase() = default;
    };

    static constexpr uint32_t kDefaultCapacity = 2048;
    // A handle keeps the slot number (plus one) in its low kSlotBits and the generation
    // above; with 52 generation bits a slot reused once a microsecond lasts 142 years.
    static constexpr int kSlotBits = 12;
    static constexpr int kDefaultGenerationBits = 52;

    // capacity at most 4095 slots; generationBits from 1 to 52 (small values are for
    // tests: a slot whose generation is used up is retired instead of wrapping, so a
    // stale handle can never name a later object).
    explicit HandleTableBase(uint32_t capacity = kDefaultCapacity,
                             int generationBits = kDefaultGenerationBits);
    // Deletes every object still in the table, whatever its references.
    ~HandleTableBase();
    HandleTableBase(const HandleTableBase&) = delete;
    HandleTableBase& operator=(const HandleTableBase&) = delete;

    // Stores object with one reference (the table's); its handle, never 0. 0 and nothing
    // stored when object is null or every slot is live or retired.
    ObjectHandle Add(ObjectBase* object);

    // The object of a live handle with one more reference, held until ReleaseLookup;
    // null for 0, a stale handle or one that never was.
    ObjectBase* Lookup(ObjectHandle handle);
    // Drops a Lookup's reference; the last reference deletes the object.
    void ReleaseLookup(ObjectHandle handle);

    // Makes the handle invalid and drops the table's reference. False when the handle
    // is not live. The object lives on while lookups hold it.
    bool Remove(ObjectHandle handle);

    uint32_t GetCapacity() const { return mCapacity; }
    uint32_t GetLiveCount();
    uint32_t GetHighWater();
    // Slots whose generations are used up and that are never used again.
    uint32_t GetRetiredCount();

private:
    struct Slot {
        ObjectBase* mpObject = nullptr;
        uint64_t mGeneration = 1;
        uint32_t mRefCount = 0;  // 0: the slot is not in use
        bool mbLive = false;     // the handle of the current generation is valid
        int32_t mNextFree = -1;
    };

    // Under mLock: the slot of a handle whose generation is current and live, or null.
    Slot* FindLive(ObjectHandle handle);
    // Under mLock: drops one reference; the object to delete (outside the lock) or null.
    ObjectBase* DropLocked(uint32_t index);

    std::mutex mLock;
    Slot* mpSlots;
    const uint32_t mCapacity;
    const uint64_t mGenerationLimit;
    int32_t mFirstFree = -1;
    uint32_t mLiveCount = 0;
    uint32_t mHighWater = 0;
    uint32_t mRetiredCount = 0;
};
