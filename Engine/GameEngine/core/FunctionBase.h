#pragma once
// FunctionBase: a type-erased callback taking up to four (value pointer, description)
// pairs. The engine keeps callbacks in CallbackLists, which own them and chain them
// through mpNext.
#include <cstddef>

class MetaClassDescription;

class FunctionBase {
public:
    FunctionBase() = default;
    FunctionBase(const FunctionBase&) = delete;
    FunctionBase& operator=(const FunctionBase&) = delete;
    virtual ~FunctionBase();

    // Callback records come from the engine's size-class pools (the engine heap above 512
    // bytes), so the cache's budget sees them. A refused block makes the new-expression null.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size) noexcept;

    // True when other is of the same implementation class, bound to the same target
    // and calling the same function or member function.
    virtual bool Equals(const FunctionBase& other) const = 0;

    // The object a member callback is bound to (the pointer it was made with);
    // null for plain functions.
    virtual void* GetTarget() const;

    // Descriptions of the argument types (T for T, T& and T*), null where there is no
    // such argument or its type has no description. The base answers null.
    virtual const MetaClassDescription* GetArg1Description() const;
    virtual const MetaClassDescription* GetArg2Description() const;
    virtual const MetaClassDescription* GetArg3Description() const;
    virtual const MetaClassDescription* GetArg4Description() const;

    // Calls with the given values; an argument the callee does not take is ignored.
    // The base bodies do nothing.
    virtual void Call4(void* v1, const MetaClassDescription* d1, void* v2, const MetaClassDescription* d2,
                       void* v3, const MetaClassDescription* d3, void* v4, const MetaClassDescription* d4);
    virtual void Call3(void* v1, const MetaClassDescription* d1, void* v2, const MetaClassDescription* d2,
                       void* v3, const MetaClassDescription* d3);
    virtual void Call2(void* v1, const MetaClassDescription* d1, void* v2, const MetaClassDescription* d2);
    virtual void Call1(void* v1, const MetaClassDescription* d1);

    // The CallbackList link; null while the callback is in no list.
    FunctionBase* mpNext = nullptr;
    // Set by a CallbackList that removed this callback during a walk: it is no longer
    // called and is deleted once the outermost walk ends.
    bool mbRemovedDuringWalk = false;
};
