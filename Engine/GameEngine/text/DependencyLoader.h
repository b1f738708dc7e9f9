#pragma once
// DependencyLoader<1>: a member a stored resource carries to name the resources it needs
// (a dialog graph's and a chore's mDependencies). Reading it reads the list of names and
// loads each named resource at once, in list order, so they are in memory before the
// owner is used; a name whose load is already under way (a resource naming itself, or a
// cycle) is passed over.
//
// Stored form: a bool (the meta stream's '1' / '0'); after '1' the Symbol of the list's
// type name ("DCArray<String>") and the list (u32 count, then each name as u32 length and
// bytes). A type Symbol that names anything but DCArray<String> is not made or read: the
// loader holds no list and the owner's block skips the rest. A name whose extension names
// no type, or whose load fails, is passed over and the others still load.
//
// Description "DependencyLoader<1>", class flag 0x100000, no members, operations Serialize
// and 59 (drops the list). The loader owns its list; a copy owns a copy. Main thread only.
#include <cstdint>
#include <string>

#include "core/String.h"
#include "meta/DCArray.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"

class MetaStreamInterface;

namespace DependencyLoaderDetail {
constexpr uint32_t kClassFlags = 0x100000;
// Serialize and operation 59 shared by every instance; obj is the list pointer's address.
int Serialize(DCArray<String>** list, MetaStreamInterface* stream);
void LoadAll(const DCArray<String>& names);
} // namespace DependencyLoaderDetail

template <int N> class DependencyLoader {
public:
    DependencyLoader() = default;
    DependencyLoader(const DependencyLoader& other) : mpResNames(other.mpResNames ? new DCArray<String>(*other.mpResNames) : nullptr) {}
    DependencyLoader& operator=(const DependencyLoader& other) {
        if (this != &other) {
            DCArray<String>* copy = other.mpResNames ? new DCArray<String>(*other.mpResNames) : nullptr;
            delete mpResNames;
            mpResNames = copy;
        }
        return *this;
    }
    ~DependencyLoader() { DropList(); }

    // The held list of names; null when none.
    const DCArray<String>* GetResNames() const { return mpResNames; }
    // Replaces the held list with a copy of names (for writing).
    void SetResNames(const DCArray<String>& names) {
        DCArray<String>* copy = new DCArray<String>(names);
        delete mpResNames;
        mpResNames = copy;
    }
    void DropList() {
        delete mpResNames;
        mpResNames = nullptr;
    }
    // Loads every named resource now, as a read does.
    void LoadDependencies() const {
        if (mpResNames) DependencyLoaderDetail::LoadAll(*mpResNames);
    }

private:
    template <class> friend struct MetaClassTraits;
    DCArray<String>* mpResNames = nullptr;
};

template <int N> struct MetaClassTraits<DependencyLoader<N>> {
    static String Name() {
        String name = "DependencyLoader<";
        name += std::to_string(N);
        name += ">";
        return name;
    }
    static constexpr uint32_t kFlags = DependencyLoaderDetail::kClassFlags;
    static constexpr const char* kExtension = nullptr;
    static int Serialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
        if (!obj) return eMetaOp_Fail;
        return DependencyLoaderDetail::Serialize(&static_cast<DependencyLoader<N>*>(obj)->mpResNames,
                                                 static_cast<MetaStreamInterface*>(arg));
    }
    static int DropList(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
        if (obj) static_cast<DependencyLoader<N>*>(obj)->DropList();
        return eMetaOp_Succeed;
    }
    static void Build(MetaClassDescription& d) {
        d.mMinStoredSize = 1; // the bool
        d.InstallOperation(MetaOperation_Serialize, &Serialize);
        d.InstallOperation(MetaOperation_Op59, &DropList);
    }
};
