#include "dialog/DlgVisitCountMap.h"

// ---- the count table

DlgVisitCountMap::CountTable::Slot* DlgVisitCountMap::CountTable::Find(uint64_t key) {
    if (mSlots.empty()) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & mMask) {
        Slot& s = mSlots[i];
        if (!s.mEntry) return nullptr;
        if (s.mKey == key) return &s;
    }
}

DlgVisitCountMap::CountTable::Slot& DlgVisitCountMap::CountTable::Probe(uint64_t key) {
    for (size_t i = Home(key);; i = (i + 1) & mMask) {
        Slot& s = mSlots[i];
        if (!s.mEntry || s.mKey == key) return s;
    }
}

DlgVisitCountMap::CountTable::Slot& DlgVisitCountMap::CountTable::Insert(value_type* entry) {
    constexpr size_t kMinSlots = 16;
    if ((mEntries.size() + 1) * 5 > mSlots.size() * 4) Resize(mSlots.empty() ? kMinSlots : mSlots.size() * 2);
    mEntries.push_back(entry);
    const uint64_t key = entry->first.Value();
    Slot& slot = Probe(key);
    slot = Slot{key, entry->second, uint32_t(mEntries.size())};
    return slot;
}

void DlgVisitCountMap::CountTable::Erase(uint64_t key) {
    if (mSlots.empty()) return;
    size_t hole = size_t(&Probe(key) - mSlots.data());
    if (!mSlots[hole].mEntry) return;
    // The last address takes the place of the one going.
    const uint32_t place = mSlots[hole].mEntry;
    if (place != mEntries.size()) {
        value_type* moved = mEntries.back();
        mEntries[place - 1] = moved;
        Find(moved->first.Value())->mEntry = place;
    }
    mEntries.pop_back();
    // Moves back each later slot of the run that may live in the hole.
    for (size_t i = (hole + 1) & mMask; mSlots[i].mEntry; i = (i + 1) & mMask) {
        const size_t home = Home(mSlots[i].mKey);
        if (((i - home) & mMask) >= ((i - hole) & mMask)) {
            mSlots[hole] = mSlots[i];
            hole = i;
        }
    }
    mSlots[hole].mEntry = 0;
}

void DlgVisitCountMap::CountTable::Clear() noexcept {
    std::vector<Slot>().swap(mSlots);
    std::vector<value_type*>().swap(mEntries);
    mMask = 0;
    mbChanged = false;
}

void DlgVisitCountMap::CountTable::WriteBack() noexcept {
    if (!mbChanged) return;
    for (const Slot& s : mSlots)
        if (s.mEntry) mEntries[s.mEntry - 1]->second = s.mCount;
    mbChanged = false;
}

void DlgVisitCountMap::CountTable::Resize(size_t slots) {
    std::vector<Slot> old;
    old.swap(mSlots);
    mSlots.assign(slots, Slot{0, 0, 0});
    mMask = slots - 1;
    for (const Slot& s : old)
        if (s.mEntry) Probe(s.mKey) = s;
}

// ---- the map

// The entries here are replaced: their counts need not be written first.
DlgVisitCountMap& DlgVisitCountMap::operator=(const DlgVisitCountMap& other) {
    if (this != &other) {
        mCounts.Clear();
        Base::operator=(other.WrittenBack());
    }
    return *this;
}

DlgVisitCountMap& DlgVisitCountMap::operator=(DlgVisitCountMap&& other) {
    if (this != &other) {
        mCounts.Clear();
        Base::operator=(std::move(other.DroppedCounts()));
    }
    return *this;
}

DlgVisitCountMap::CountTable::Slot* DlgVisitCountMap::FindSlot(const DlgObjID& id) const {
    if (CountTable::Slot* slot = mCounts.Find(id.Value())) return slot;
    auto it = Base::find(id);
    if (it == Base::end()) return nullptr;
    return &mCounts.Insert(const_cast<value_type*>(&*it));
}

int32_t DlgVisitCountMap::AddVisit(const DlgObjID& id) {
    if (CountTable::Slot* slot = mCounts.Find(id.Value())) {
        mCounts.MarkChanged();
        return ++slot->mCount;
    }
    value_type* entry = &*Base::try_emplace(id, 0).first;
    ++entry->second;
    mCounts.Insert(entry);
    return entry->second;
}

int32_t DlgVisitCountMap::GetCount(const DlgObjID& id) const {
    const CountTable::Slot* slot = FindSlot(id);
    return slot ? slot->mCount : 0;
}

DlgVisitCountMap::size_type DlgVisitCountMap::erase(const key_type& id) {
    mCounts.Erase(id.Value());
    return Base::erase(id);
}

DlgVisitCountMap::iterator DlgVisitCountMap::erase(const_iterator at) {
    if (at != Base::cend()) mCounts.Erase(at->first.Value());
    return Base::erase(at);
}

DlgVisitCountMap::iterator DlgVisitCountMap::erase(const_iterator first, const_iterator last) {
    DropCounts();
    return Base::erase(first, last);
}

void DlgVisitCountMap::clear() noexcept {
    mCounts.Clear();
    Base::clear();
}

void DlgVisitCountMap::swap(DlgVisitCountMap& other) {
    DropCounts();
    other.DropCounts();
    Base::swap(other);
}

bool DlgVisitCountMap::AssignEntries(const DlgVisitCountMap& other) noexcept {
    if (this == &other) return true;
    mCounts.Clear();
    return Base::AssignEntries(other.WrittenBack());
}

void DlgVisitCountMap::RemoveElement(int32_t index) {
    // The entry goes by position: the whole table goes with it (a rare, editor-side call).
    DropCounts();
    Base::RemoveElement(index);
}

void* DlgVisitCountMap::GetElement(int32_t index) {
    DropCounts();
    return Base::GetElement(index);
}

void* DlgVisitCountMap::GetElementAtIterator(const Iterator& it) {
    DropCounts();
    return Base::GetElementAtIterator(it);
}

void DlgVisitCountMap::SetElement(int32_t index, const void* key, const void* value, MetaClassDescription* valueDesc) {
    DropCounts();
    Base::SetElement(index, key, value, valueDesc);
}
