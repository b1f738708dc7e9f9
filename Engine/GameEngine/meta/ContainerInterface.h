#pragma once
// ContainerInterface: the one virtual interface of every engine container (DCArray, Map,
// Set, List, Deque), so that code which does not know the element type can count, walk,
// read and change any container. Elements and keys travel as untyped addresses; what
// they point to is described by the container's element and key descriptions
// (GetElementDescription, GetKeyDescription).
//
// ContainerInterface has a description of its own ("ContainerInterface", abstract; built in
// meta/ContainerMeta.cpp) with four operations: ScriptLock and ScriptUnlock do nothing and
// answer 1; CollectObjectsOfType visits every element (collecting those of the wanted type,
// running the element type's own operation, or the default, on the others); ObjectCrc folds
// the first 4 bytes of every element (fewer for smaller elements) into the running CRC.
//
// A container belongs to one thread at a time and takes no locks.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "core/String.h"
#include "meta/MetaClass.h"

class ContainerInterface {
public:
    // An iteration position: a state cell from the engine heap that the container fills
    // (an element index for arrays and sets, a node position for maps and lists) and the
    // function that frees it. The iterator frees its cell when it is destroyed or reset,
    // so a holder never leaks one. A null cell (the heap refused it) is always at its end.
    class Iterator {
    public:
        Iterator() = default;
        Iterator(void* state, void (*freeFn)(void*)) : mpState(state), mpFree(freeFn) {}
        Iterator(Iterator&& o) noexcept
            : mpState(std::exchange(o.mpState, nullptr)), mpFree(std::exchange(o.mpFree, nullptr)) {}
        Iterator& operator=(Iterator&& o) noexcept {
            if (this != &o) {
                Release();
                mpState = std::exchange(o.mpState, nullptr);
                mpFree = std::exchange(o.mpFree, nullptr);
            }
            return *this;
        }
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;
        ~Iterator() { Release(); }

        // Frees the state cell through the free function (when both are set); afterwards
        // the iterator holds nothing.
        void Release();

        void* mpState = nullptr;
        void (*mpFree)(void*) = nullptr;
    };

    virtual ~ContainerInterface() = default;

    GE_META_CLASS("ContainerInterface", 0);

    // Description of the element type (a map's value type), built on first use.
    virtual MetaClassDescription* GetElementDescription() = 0;

    // Number of elements.
    virtual int32_t GetSize() const = 0;

    // Display name of the element at index: the index as "%d" for arrays, sets, lists and
    // deques; a map's key text (its ToString, empty when the key type has no text form)
    // and empty at or past the end.
    virtual String GetElementName(int32_t index) = 0;

    // Address of the element at index (a map's value), or null when the container has no
    // element there. Arrays trust the index (0 .. size-1); ordered and linked containers
    // answer null at or past the end.
    virtual void* GetElement(int32_t index) = 0;

    // A new iterator at the first element. Base: an index cell set to 0.
    virtual Iterator CreateIterator();
    // Frees the iterator's old state once, then starts it again at the first element.
    virtual void ResetIterator(Iterator& it);
    // Base: true when the index is at least GetSize (always for an empty container).
    virtual bool IteratorAtEnd(const Iterator& it);
    // Base: index + 1, then true while the index is below GetSize.
    virtual bool IteratorAdvance(Iterator& it);
    // Base: GetElementName with the iterator's index; empty at the end.
    virtual String GetElementNameAtIterator(const Iterator& it);
    // Base: GetElement / GetKey with the iterator's index; null at the end.
    virtual void* GetElementAtIterator(const Iterator& it);
    virtual void* GetKeyAtIterator(const Iterator& it);

    // True only for maps.
    virtual bool IsKeyed() const { return false; }
    // Address of the key at index; null for unkeyed containers.
    virtual void* GetKey(int32_t index) {
        (void)index;
        return nullptr;
    }
    // Description of a map's key type; null for unkeyed containers.
    virtual MetaClassDescription* GetKeyDescription() { return nullptr; }
    // Answers true in every container (the query's purpose is not known to any caller).
    virtual bool AlwaysTrue() const { return true; }

    // Base: nothing. Arrays change their count (see DCArray).
    virtual void Resize(int32_t count) { (void)count; }
    // Base: nothing. Arrays destroy their elements and keep their storage.
    virtual void ClearElements() {}
    // Removes the element at index; what an index out of range does is the container's.
    virtual void RemoveElement(int32_t index) = 0;

    // Adds an element. value points to an object of the element type (a null value adds
    // the element type's default); key to one of the key type (maps only: a map without a
    // key adds nothing); valueDesc is informational. Arrays, lists and deques insert before
    // index (clamped to 0 .. size), sets insert unless an equal element is present, maps
    // forward to SetElement. Nothing happens when the heap refuses the element.
    virtual void AddElement(int32_t index, const void* key, const void* value, MetaClassDescription* valueDesc) = 0;
    // Replaces an element, or assigns the default for a null value: arrays, lists and deques
    // the one at index (nothing outside 0 .. size-1); maps the value under key (inserted
    // when missing); sets nothing.
    virtual void SetElement(int32_t index, const void* key, const void* value, MetaClassDescription* valueDesc) = 0;

    // Counts the changes of shape made through this interface (an element added, inserted by
    // key or removed, a resize, a clear; not a value replaced in place), so a walk can tell its
    // position may be stale even when the size came back to where it was.
    uint32_t GetChangeCount() const { return mChangeCount; }

protected:
    void NoteChange() { ++mChangeCount; }

    ContainerInterface() = default;
    ContainerInterface(const ContainerInterface&) = default;
    // Assigning replaces the contents: a change for walks over the target.
    ContainerInterface& operator=(const ContainerInterface&) {
        ++mChangeCount;
        return *this;
    }

    // The index held by a base iterator, or -1 when it holds no cell.
    static int32_t IndexOf(const Iterator& it);
    // index as "%d".
    static String IndexName(int32_t index);

    // A state cell holding a copy of a container position (a tree or list iterator), for
    // containers whose walk follows nodes instead of indices. Null cell when the heap
    // refuses.
    template <class Position> static Iterator MakePositionIterator(const Position& pos);
    template <class Position> static Position* PositionOf(const Iterator& it) {
        return static_cast<Position*>(it.mpState);
    }

private:
    static void* AllocStateCell(size_t bytes, size_t alignment);
    static void FreeStateCell(void* cell);

    uint32_t mChangeCount = 0;
};

template <class Position>
ContainerInterface::Iterator ContainerInterface::MakePositionIterator(const Position& pos) {
    static_assert(std::is_trivially_destructible_v<Position>, "a position cell is freed raw");
    void* cell = AllocStateCell(sizeof(Position), alignof(Position));
    if (!cell) return Iterator();
    return Iterator(new (cell) Position(pos), &FreeStateCell);
}
