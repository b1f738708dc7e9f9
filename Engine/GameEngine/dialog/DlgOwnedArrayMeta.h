#pragma once
// Serialize of an owning array of objects of several classes (a set's conditions, its
// children): the count, then per object its class Symbol and the object by its concrete
// class's description. T gives GetObjectPtr() (the complete object) and
// GetMetaClassDescription() (its concrete class).
#include <cstdint>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/EngineHeap.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "meta/ContainerMeta.h"
#include "meta/DCArray.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"

// Deletes an object through its concrete class's description.
template <class T> void DlgOwnedArrayDelete(T* object) {
    if (!object) return;
    void* complete = object->GetObjectPtr();
    object->GetMetaClassDescription()->DeleteObject(complete);
}

// A new object of class desc as a T: copied from source when given, else default-made. Null
// when desc is not a T or cannot be made.
template <class T> T* DlgOwnedArrayNew(MetaClassDescription* desc, const void* source) {
    MetaClassDescription* base = ::GetMetaClassDescription<T>();
    if (!desc || !desc->IsDerivedFrom(base)) return nullptr;
    void* object = nullptr;
    if (source) {
        if (!desc->mLifecycle.mpCopyConstruct || desc->mClassSize == 0) return nullptr;
        object = EngineHeap::Alloc(desc->mClassSize, desc->GetBlockAlignment(4));
        if (!object) return nullptr;
        desc->CopyConstructObject(object, source);
    } else {
        object = desc->NewObject();
        if (!object) return nullptr;
    }
    return static_cast<T*>(desc->CastToBase(object, base));
}

// Writes array, or reads into it. make(desc) gives a new default object of class desc, or null
// for a class the array may not hold: the read then fails with a "Dlg System" line
// "Stored <noun> of class <name> is not a <holds>" and that object is not appended. Reading
// empties the array after the count when emptyFirst, else appends to what is there; a count
// the bytes left cannot hold fails before anything is made.
template <class T, class Make>
bool DlgOwnedArraySerialize(MetaStreamInterface* s, const char* label, DCArray<Ptr<T>>& array, Make make,
                            const char* noun, const String& holds, bool emptyFirst) {
    MetaClassDescription* symbolDesc = ::GetMetaClassDescription<Symbol>();
    int32_t count = array.GetSize();
    bool ok = true;
    s->BeginObject(label);
    s->SetObjectAsArrayType();
    if (!ContainerMeta::SerializeCount(s, count)) {
        ok = false;
    } else if (s->IsWrite()) {
        for (Ptr<T>& object : array) {
            void* complete = object->GetObjectPtr();
            MetaClassDescription* desc = object->GetMetaClassDescription();
            Symbol className = desc->GetNameSymbol();
            void* cookie = s->BeginAnonObject(complete);
            if (Meta::PerformOperation(&className, symbolDesc, nullptr, ::MetaOperation_Serialize, s) == eMetaOp_Fail ||
                Meta::PerformOperation(complete, desc, nullptr, ::MetaOperation_Serialize, s) == eMetaOp_Fail)
                ok = false;
            s->EndAnonObject(cookie);
        }
    } else {
        if (emptyFirst) {
            for (Ptr<T>& object : array) DlgOwnedArrayDelete(object.get());
            array.SetSize(0);
        }
        if (!ContainerMeta::CountFits(s, count, ContainerMeta::ElementUnits(s, symbolDesc))) ok = false;
        for (int32_t i = 0; i < count && ok; ++i) {
            void* cookie = s->BeginAnonObject(nullptr);
            Symbol className;
            if (Meta::PerformOperation(&className, symbolDesc, nullptr, ::MetaOperation_Serialize, s) == eMetaOp_Fail) {
                ok = false;
            } else if (T* object = make(MetaClassDescription::FindBySymbol(className))) {
                if (Meta::PerformOperation(object->GetObjectPtr(), object->GetMetaClassDescription(), nullptr,
                                           ::MetaOperation_Serialize, s) == eMetaOp_Fail ||
                    !array.PushBack(Ptr<T>(object))) {
                    DlgOwnedArrayDelete(object);
                    ok = false;
                }
            } else {
                if (ConsoleBase* console = GetEngineConsole())
                    console->WriteLine(0, "Dlg System",
                                       String("Stored ") + noun + " of class " + className.DisplayText() +
                                           " is not a " + holds);
                ok = false;
            }
            s->EndAnonObject(cookie);
        }
    }
    s->EndObject(label);
    return ok;
}
