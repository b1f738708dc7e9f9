#include "meta/ContainerInterface.h"

#include <cstdio>

#include "core/EngineHeap.h"

void ContainerInterface::Iterator::Release() {
    if (mpState && mpFree) mpFree(mpState);
    mpState = nullptr;
    mpFree = nullptr;
}

void* ContainerInterface::AllocStateCell(size_t bytes, size_t alignment) {
    return EngineHeap::Alloc(bytes, alignment);
}

void ContainerInterface::FreeStateCell(void* cell) { EngineHeap::Free(cell); }

int32_t ContainerInterface::IndexOf(const Iterator& it) {
    return it.mpState ? *static_cast<const int32_t*>(it.mpState) : -1;
}

ContainerInterface::Iterator ContainerInterface::CreateIterator() {
    void* cell = AllocStateCell(sizeof(int32_t), alignof(int32_t));
    if (!cell) return Iterator();
    return Iterator(new (cell) int32_t(0), &FreeStateCell);
}

void ContainerInterface::ResetIterator(Iterator& it) {
    it.Release();
    it = CreateIterator();
}

bool ContainerInterface::IteratorAtEnd(const Iterator& it) {
    const int32_t index = IndexOf(it);
    return index < 0 || index >= GetSize();
}

bool ContainerInterface::IteratorAdvance(Iterator& it) {
    if (!it.mpState) return false;
    int32_t& index = *static_cast<int32_t*>(it.mpState);
    if (index < GetSize()) ++index; // never runs past the end, so the index cannot overflow
    return index < GetSize();
}

void* ContainerInterface::GetElementAtIterator(const Iterator& it) {
    return IteratorAtEnd(it) ? nullptr : GetElement(IndexOf(it));
}

void* ContainerInterface::GetKeyAtIterator(const Iterator& it) {
    return IteratorAtEnd(it) ? nullptr : GetKey(IndexOf(it));
}

String ContainerInterface::GetElementNameAtIterator(const Iterator& it) {
    return IteratorAtEnd(it) ? String() : GetElementName(IndexOf(it));
}

String ContainerInterface::IndexName(int32_t index) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", int(index));
    return String(buf);
}
