#include "dialog/DlgVisitCountMap.h"

DlgVisitCountMap& DlgVisitCountMap::operator=(const DlgVisitCountMap& other) {
    if (this != &other) {
        mIndex.Clear();
        Base::operator=(other);
    }
    return *this;
}

DlgVisitCountMap& DlgVisitCountMap::operator=(DlgVisitCountMap&& other) {
    if (this != &other) {
        mIndex.Clear();
        other.mIndex.Clear();
        Base::operator=(std::move(other));
    }
    return *this;
}

DlgVisitCountMap::value_type* DlgVisitCountMap::FindEntry(const DlgObjID& id) const {
    if (value_type* entry = mIndex.Find(id.Value())) return entry;
    auto it = Base::find(id);
    if (it == Base::end()) return nullptr;
    auto* entry = const_cast<value_type*>(&*it);
    mIndex.Insert(entry);
    return entry;
}

int32_t DlgVisitCountMap::AddVisit(const DlgObjID& id) {
    value_type* entry = mIndex.Find(id.Value());
    if (!entry) {
        entry = &*Base::try_emplace(id, 0).first;
        mIndex.Insert(entry);
    }
    return ++entry->second;
}

int32_t DlgVisitCountMap::GetCount(const DlgObjID& id) const {
    const value_type* entry = FindEntry(id);
    return entry ? entry->second : 0;
}

DlgVisitCountMap::size_type DlgVisitCountMap::erase(const key_type& id) {
    mIndex.Erase(id.Value());
    return Base::erase(id);
}

DlgVisitCountMap::iterator DlgVisitCountMap::erase(const_iterator at) {
    if (at != Base::cend()) mIndex.Erase(at->first.Value());
    return Base::erase(at);
}

DlgVisitCountMap::iterator DlgVisitCountMap::erase(const_iterator first, const_iterator last) {
    mIndex.Clear();
    return Base::erase(first, last);
}

void DlgVisitCountMap::clear() noexcept {
    mIndex.Clear();
    Base::clear();
}

void DlgVisitCountMap::swap(DlgVisitCountMap& other) {
    mIndex.Clear();
    other.mIndex.Clear();
    Base::swap(other);
}

bool DlgVisitCountMap::AssignEntries(const DlgVisitCountMap& other) noexcept {
    if (this == &other) return true;
    mIndex.Clear();
    return Base::AssignEntries(other);
}

void DlgVisitCountMap::RemoveElement(int32_t index) {
    // The entry goes by position: the whole index goes with it (a rare, editor-side call).
    mIndex.Clear();
    Base::RemoveElement(index);
}
