#include "core/CallbackList.h"

#include "core/FunctionBase.h"
#include "core/ScriptCallbackMaker.h"

CallbackList::~CallbackList() { DeleteAll(); }

bool CallbackList::Add(FunctionBase* callback) {
    if (!callback) return false;
    callback->mbRemovedDuringWalk = false;
    if (!mpLast) {
        callback->mpNext = callback;
    } else {
        callback->mpNext = mpLast->mpNext;
        mpLast->mpNext = callback;
    }
    mpLast = callback;
    return true;
}

bool CallbackList::AddScriptFunction(const String& name) {
    ScriptCallbackMaker* maker = GetScriptCallbackMaker();
    return maker && Add(maker->MakeNamed(name));
}

bool CallbackList::AddScriptFunctionAt(int stackIndex) {
    ScriptCallbackMaker* maker = GetScriptCallbackMaker();
    return maker && Add(maker->MakeFromStack(stackIndex));
}

int CallbackList::Count() const {
    if (!mpLast) return 0;
    int count = 0;
    const FunctionBase* e = mpLast;
    do {
        e = e->mpNext;
        if (!e->mbRemovedDuringWalk) ++count;
    } while (e != mpLast);
    return count;
}

bool CallbackList::Contains(const FunctionBase& callback) const {
    if (!mpLast) return false;
    const FunctionBase* e = mpLast;
    do {
        e = e->mpNext;
        if (!e->mbRemovedDuringWalk && e->Equals(callback)) return true;
    } while (e != mpLast);
    return false;
}

bool CallbackList::Remove(const FunctionBase& callback) {
    return Discard([](const FunctionBase& e, const void* ctx) { return e.Equals(*static_cast<const FunctionBase*>(ctx)); },
                   &callback, true) > 0;
}

int CallbackList::RemoveForObject(const void* object) {
    return Discard([](const FunctionBase& e, const void* ctx) { return e.GetTarget() == ctx; }, object, false);
}

void CallbackList::DeleteAll() {
    Discard([](const FunctionBase&, const void*) { return true; }, nullptr, false);
}

int CallbackList::CallAll(void* value, const MetaClassDescription* description) {
    return CallAllMatching(nullptr, nullptr, value, description);
}

int CallbackList::CallAllForObject(const void* object, void* value, const MetaClassDescription* description) {
    return CallAllMatching([](const void* target, const void* ctx) { return target == ctx; }, object, value,
                           description);
}

int CallbackList::CallAllMatching(Match match, const void* ctx, void* value,
                                  const MetaClassDescription* description) {
    if (!mpLast) return 0;
    ++mWalkDepth;
    int called = 0;
    // Nothing is unlinked while a walk runs, so every link stays valid; the walk ends
    // with the element that is last when it is reached, decided before it is called.
    FunctionBase* e = mpLast->mpNext;
    for (;;) {
        const bool isLast = (e == mpLast);
        if (!e->mbRemovedDuringWalk && (!match || match(e->GetTarget(), ctx))) {
            e->Call1(value, description);
            ++called;
        }
        if (isLast) break;
        e = e->mpNext;
    }
    if (--mWalkDepth == 0 && mbHasRemoved) {
        mbHasRemoved = false;
        DeleteWhere([](const FunctionBase& e, const void*) { return e.mbRemovedDuringWalk; }, nullptr);
    }
    return called;
}

int CallbackList::Discard(Pred pred, const void* ctx, bool firstOnly) {
    if (!mpLast) return 0;
    // Mark first and unlink afterwards, so the predicate always sees an intact list.
    int marked = 0;
    FunctionBase* e = mpLast;
    do {
        e = e->mpNext;
        if (!e->mbRemovedDuringWalk && pred(*e, ctx)) {
            e->mbRemovedDuringWalk = true;
            ++marked;
            if (firstOnly) break;
        }
    } while (e != mpLast);
    if (marked == 0) return 0;
    if (mWalkDepth > 0)
        mbHasRemoved = true;
    else
        DeleteWhere([](const FunctionBase& f, const void*) { return f.mbRemovedDuringWalk; }, nullptr);
    return marked;
}

void CallbackList::DeleteWhere(Pred pred, const void* ctx) {
    if (!mpLast) return;
    FunctionBase* const oldLast = mpLast;
    FunctionBase* prev = mpLast;
    FunctionBase* e = mpLast->mpNext;
    for (bool done = false; !done;) {
        done = (e == oldLast);
        FunctionBase* next = e->mpNext;
        if (pred(*e, ctx)) {
            if (prev == e) {
                mpLast = nullptr;  // it was the only one left
            } else {
                prev->mpNext = next;
                if (mpLast == e) mpLast = prev;
            }
            e->mpNext = nullptr;
            delete e;
        } else {
            prev = e;
        }
        e = next;
    }
}
