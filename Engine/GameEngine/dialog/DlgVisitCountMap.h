#pragma once
// DlgVisitCountMap: visit counts of nodes by id, kept in a dialog state set. It is the
// ordered map it is stored as ("Map<DlgObjID,int,DlgObjIDLess>": the count, then each id
// and count in unsigned id order), with a flat table of counts beside the tree: a run
// counts a visit at every node it passes, and in a map of thousands of ids each level of
// the tree walk, and then the entry itself, misses the caches.
//
// The table holds, for entries already looked up here, the id, the entry's address and its
// count. A visit counts in the table alone and the entry is written later, so a visit reads
// and writes one slot and never the entry's line, which a fence soon after would wait for.
// The map stays the record: every way of reading it that this class offers (its iterators
// and look-ups, const or not, comparison, copies, the container interface, meta operations)
// writes the table's counts to the entries first, and every way of writing a count (a
// mutable iterator or reference, operator[], at, an insert, the container interface's
// element access, a read from a stream) also drops the table, which is refilled from the
// entries as they are visited again. Every way of erasing keeps it right or drops it. A
// copy starts without one. Read and write the counts through this class only, never
// through a reference to the base map. Main thread only, like the state sets.
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "dialog/DlgObjID.h"
#include "meta/Map.h"

// Ids are ordered by their unsigned 64-bit value in stored maps and sets too.
template <> struct MetaComparatorName<DlgObjIDLess> {
    static String Get() { return "DlgObjIDLess"; }
};

class DlgVisitCountMap : public Map<DlgObjID, int32_t, DlgObjIDLess> {
public:
    using Base = Map<DlgObjID, int32_t, DlgObjIDLess>;

    DlgVisitCountMap() = default;
    DlgVisitCountMap(std::initializer_list<value_type> entries) : Base(entries) {}
    DlgVisitCountMap(const DlgVisitCountMap& other) : Base(other.WrittenBack()) {}
    // The entries move over; the table, which names them, is dropped on both sides.
    DlgVisitCountMap(DlgVisitCountMap&& other) : Base(std::move(other.DroppedCounts())) {}
    DlgVisitCountMap& operator=(const DlgVisitCountMap& other);
    DlgVisitCountMap& operator=(DlgVisitCountMap&& other);
    ~DlgVisitCountMap() override = default;

    // Counts one more visit of id (from 0 when absent); the new count.
    int32_t AddVisit(const DlgObjID& id);
    // The count of id; 0 when absent.
    int32_t GetCount(const DlgObjID& id) const;

    // Erasing: the std::map forms, each keeping the table right.
    size_type erase(const key_type& id);
    iterator erase(const_iterator at);
    iterator erase(iterator at) { return erase(const_iterator(at)); }
    iterator erase(const_iterator first, const_iterator last);
    void clear() noexcept;
    void swap(DlgVisitCountMap& other);
    bool AssignEntries(const DlgVisitCountMap& other) noexcept;
    // Would hand entries the table names to another map: not offered.
    template <class... A> void extract(A&&...) = delete;
    template <class... A> void merge(A&&...) = delete;

    // ContainerInterface: removing by position keeps the table right; element access and
    // setting a value drop it.
    void RemoveElement(int32_t index) override;
    void* GetElement(int32_t index) override;
    void* GetElementAtIterator(const Iterator& it) override;
    void SetElement(int32_t index, const void* key, const void* value, MetaClassDescription* valueDesc) override;

    // Access that may write a count: the std::map forms, each dropping the table first.
    iterator begin() noexcept { DropCounts(); return Base::begin(); }
    iterator end() noexcept { DropCounts(); return Base::end(); }
    reverse_iterator rbegin() noexcept { DropCounts(); return Base::rbegin(); }
    reverse_iterator rend() noexcept { DropCounts(); return Base::rend(); }
    iterator find(const key_type& id) { DropCounts(); return Base::find(id); }
    iterator lower_bound(const key_type& id) { DropCounts(); return Base::lower_bound(id); }
    iterator upper_bound(const key_type& id) { DropCounts(); return Base::upper_bound(id); }
    std::pair<iterator, iterator> equal_range(const key_type& id) { DropCounts(); return Base::equal_range(id); }
    mapped_type& at(const key_type& id) { DropCounts(); return Base::at(id); }
    template <class A> mapped_type& operator[](A&& id) { DropCounts(); return Base::operator[](std::forward<A>(id)); }
    template <class... A> auto insert(A&&... a) { DropCounts(); return Base::insert(std::forward<A>(a)...); }
    std::pair<iterator, bool> insert(const value_type& entry) { DropCounts(); return Base::insert(entry); }
    std::pair<iterator, bool> insert(value_type&& entry) { DropCounts(); return Base::insert(std::move(entry)); }
    template <class... A> auto emplace(A&&... a) { DropCounts(); return Base::emplace(std::forward<A>(a)...); }
    template <class... A> auto emplace_hint(A&&... a) { DropCounts(); return Base::emplace_hint(std::forward<A>(a)...); }
    template <class... A> auto try_emplace(A&&... a) { DropCounts(); return Base::try_emplace(std::forward<A>(a)...); }
    template <class... A> auto insert_or_assign(A&&... a) {
        DropCounts();
        return Base::insert_or_assign(std::forward<A>(a)...);
    }

    // Access that reads counts: the const std::map forms, each writing the table back first.
    const_iterator begin() const noexcept { return WrittenBack().Base::begin(); }
    const_iterator end() const noexcept { return WrittenBack().Base::end(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    const_reverse_iterator rbegin() const noexcept { return WrittenBack().Base::rbegin(); }
    const_reverse_iterator rend() const noexcept { return WrittenBack().Base::rend(); }
    const_reverse_iterator crbegin() const noexcept { return rbegin(); }
    const_reverse_iterator crend() const noexcept { return rend(); }
    const_iterator find(const key_type& id) const { return WrittenBack().Base::find(id); }
    const_iterator lower_bound(const key_type& id) const { return WrittenBack().Base::lower_bound(id); }
    const_iterator upper_bound(const key_type& id) const { return WrittenBack().Base::upper_bound(id); }
    std::pair<const_iterator, const_iterator> equal_range(const key_type& id) const {
        return WrittenBack().Base::equal_range(id);
    }
    const mapped_type& at(const key_type& id) const { return WrittenBack().Base::at(id); }
    friend bool operator==(const DlgVisitCountMap& a, const DlgVisitCountMap& b) {
        return static_cast<const Base&>(a.WrittenBack()) == static_cast<const Base&>(b.WrittenBack());
    }

private:
    // Ids and counts in one open-addressed array of 16-byte slots (linear probing, doubling
    // above 4/5 full; erasing shifts the probe run back), the entries' addresses beside it
    // in the order they came: a visit reads one slot, and only writing back reads the
    // addresses.
    class CountTable {
    public:
        struct Slot {
            uint64_t mKey;
            int32_t mCount;
            uint32_t mEntry; // 1 + the entry's place in mEntries; 0: an empty slot
        };
        Slot* Find(uint64_t key);
        // The entry's id is absent; its slot, with the count taken from the entry.
        Slot& Insert(value_type* entry);
        void Erase(uint64_t key);
        // Forgets every slot without writing a count.
        void Clear() noexcept;
        // A count changed in a slot only.
        void MarkChanged() { mbChanged = true; }
        // Writes every slot's count to its entry when one changed.
        void WriteBack() noexcept;

    private:
        size_t Home(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mMask; }
        Slot& Probe(uint64_t key);
        void Resize(size_t slots);

        std::vector<Slot> mSlots;
        std::vector<value_type*> mEntries;
        size_t mMask = 0;
        bool mbChanged = false;
    };

    // The slot of id, filled from the tree when the entry exists; null when absent.
    CountTable::Slot* FindSlot(const DlgObjID& id) const;
    const DlgVisitCountMap& WrittenBack() const noexcept {
        mCounts.WriteBack();
        return *this;
    }
    void DropCounts() noexcept {
        mCounts.WriteBack();
        mCounts.Clear();
    }
    DlgVisitCountMap& DroppedCounts() noexcept {
        DropCounts();
        return *this;
    }

    mutable CountTable mCounts;
};

template <> struct MetaClassTraits<DlgVisitCountMap> {
    static String Name() { return MetaClassTraits<DlgVisitCountMap::Base>::Name(); }
    static constexpr uint32_t kFlags = MetaClassTraits<DlgVisitCountMap::Base>::kFlags;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) { MapMeta::Build<DlgVisitCountMap>(d); }
};
