#pragma once
// DlgVisitCountMap: visit counts of nodes by id, kept in a dialog state set. It is the
// ordered map it is stored as ("Map<DlgObjID,int,DlgObjIDLess>": the count, then each id
// and count in unsigned id order), with a flat index beside the tree: a run counts a visit
// at every node it passes, and in a map of thousands of ids each level of the tree walk
// misses the caches.
//
// The index holds the addresses of entries already looked up here; an entry keeps its
// address until it is erased. Inserting leaves the index right (an entry it lacks is found
// in the tree, then added); every way of erasing this class offers keeps it right or drops
// it. A copy starts without one. Main thread only, like the state sets.
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "core/HashIndex.h"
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
    DlgVisitCountMap(const DlgVisitCountMap& other) : Base(other) {}
    // The entries move over; the index, which names them, is dropped on both sides.
    DlgVisitCountMap(DlgVisitCountMap&& other) : Base(std::move(other)) { other.mIndex.Clear(); }
    DlgVisitCountMap& operator=(const DlgVisitCountMap& other);
    DlgVisitCountMap& operator=(DlgVisitCountMap&& other);
    ~DlgVisitCountMap() override = default;

    // Counts one more visit of id (from 0 when absent); the new count.
    int32_t AddVisit(const DlgObjID& id);
    // The count of id; 0 when absent.
    int32_t GetCount(const DlgObjID& id) const;

    // Erasing: the std::map forms, each keeping the index right.
    size_type erase(const key_type& id);
    iterator erase(const_iterator at);
    iterator erase(iterator at) { return erase(const_iterator(at)); }
    iterator erase(const_iterator first, const_iterator last);
    void clear() noexcept;
    void swap(DlgVisitCountMap& other);
    bool AssignEntries(const DlgVisitCountMap& other) noexcept;
    // Would hand entries the index names to another map: not offered.
    template <class... A> void extract(A&&...) = delete;
    template <class... A> void merge(A&&...) = delete;

    // ContainerInterface: removing by position keeps the index right.
    void RemoveElement(int32_t index) override;

private:
    struct EntryKey {
        uint64_t operator()(const value_type& entry) const { return entry.first.Value(); }
    };
    // The entry of id through the index, else through the tree (then indexed); null when absent.
    value_type* FindEntry(const DlgObjID& id) const;

    mutable HashIndex<value_type, EntryKey> mIndex;
};

template <> struct MetaClassTraits<DlgVisitCountMap> {
    static String Name() { return MetaClassTraits<DlgVisitCountMap::Base>::Name(); }
    static constexpr uint32_t kFlags = MetaClassTraits<DlgVisitCountMap::Base>::kFlags;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription& d) { MapMeta::Build<DlgVisitCountMap>(d); }
};
