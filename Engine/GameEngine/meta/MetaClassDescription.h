#pragma once
// The reflection record of one type: its normalised name and Symbol, flags, size,
// members, operations and lifecycle entries, and the global registry of every
// initialised description. Descriptions are statics reached through
// GetMetaClassDescription<T>() (meta/MetaClass.h); all records hanging off them are
// made at run time and freed by ReleaseAll.
//
// Reflection belongs to the main thread: only the first build of a description and the
// registry walks take the registry lock; FindOperation and the member lists take none.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/String.h"
#include "core/Symbol.h"
#include "meta/MetaFlags.h"
#include "meta/MetaOperation.h"

class MetaClassDescription;
struct SerializedVersionInfo;

using MetaClassGetter = MetaClassDescription* (*)();

// While one lives on a thread, the "Meta Class Initialized" events of types that thread
// initialises wait until the outermost one ends. A lock that event logs also take (an event
// store's) is held inside one, so the events are never recorded under it: recording takes
// the event registry's lock, which delivery holds while it takes the store's.
class MetaInitializedEventsDeferred {
public:
    MetaInitializedEventsDeferred();
    ~MetaInitializedEventsDeferred();
    MetaInitializedEventsDeferred(const MetaInitializedEventsDeferred&) = delete;
    MetaInitializedEventsDeferred& operator=(const MetaInitializedEventsDeferred&) = delete;
};

// One named value of an enumerated int member.
struct MetaEnumDescription {
    const char* mpEnumName = nullptr;
    uint32_t mFlags = 0;
    int32_t mEnumIntValue = 0;
    MetaEnumDescription* mpNext = nullptr;
};

// One named bit set of a flag-word member (member flag 0x40000).
struct MetaFlagDescription {
    const char* mpFlagName = nullptr;
    uint32_t mFlagValue = 0;
    MetaFlagDescription* mpNext = nullptr;
};

struct MetaMemberDescription {
    const char* mpName = nullptr; // static text, never copied
    size_t mOffset = 0;
    uint32_t mFlags = 0;
    MetaClassDescription* mpHostClass = nullptr;
    MetaMemberDescription* mpNextMember = nullptr;
    MetaEnumDescription* mpEnumDescriptions = nullptr; // last added first
    MetaFlagDescription* mpFlagDescriptions = nullptr; // last added first
    MetaClassGetter mpGetTypeDesc = nullptr;
    MetaClassDescription* mpMemberDesc = nullptr; // valid once MemberFlag_TypeResolved

    // The member's type, resolved through its getter on first call.
    MetaClassDescription* GetMemberClassDescription();

    // Pushes a named value at the head of the list (so the last added comes first) and
    // sets MemberFlag_EnumIntValue. Name must outlive the description (a literal).
    MetaMemberDescription& AddEnum(const char* name, int32_t value, uint32_t flags = 0);
    // Pushes a named bit at the head of the list and sets MemberFlag_FlagNames.
    MetaMemberDescription& AddFlagName(const char* name, uint32_t mask);
};

struct MetaOperationDescription {
    int mId = 0;
    MetaOperationFn mpOpFn = nullptr;
    MetaOperationDescription* mpNext = nullptr;
};

// Six entries through which code that only holds a description makes and unmakes objects.
// A null entry means "not supported"; the front ends on MetaClassDescription handle it.
struct MetaLifecycleTable {
    void* (*mpNew)() = nullptr;                          // block of the class size, constructed
    void (*mpDelete)(void* obj) = nullptr;               // destroys and frees; null ignored
    void (*mpConstruct)(void* place) = nullptr;          // null ignored
    void (*mpCopyConstruct)(void* place, const void* src) = nullptr; // null place ignored
    void (*mpDestroy)(void* obj) = nullptr;              // destructor only
    void (*mpCastToConcrete)(void** obj, MetaClassDescription** desc) = nullptr;
};

class MetaClassDescription {
public:
    constexpr MetaClassDescription() = default;
    MetaClassDescription(const MetaClassDescription&) = delete;
    MetaClassDescription& operator=(const MetaClassDescription&) = delete;

    // Removes "class ", "struct ", "std::" and then every blank:
    // "std::map<int, class Foo>" -> "map<int,Foo>", "unsigned char" -> "unsignedchar".
    static String NormalizeTypeName(std::string_view name);

    // Stores the normalised name and its Symbol, ors in flags and MetaFlag_Initialized,
    // links the description at the front of the registry and fires the event hook.
    // Called by the getter; a second call on an initialised description does nothing.
    void Initialize(std::string_view typeName, uint32_t flags = 0);

    bool IsInitialized() const { return (mFlags & MetaFlag_Initialized) != 0; }
    bool IsReady() const { return mReady.load(std::memory_order_acquire); }

    // Registry look-ups; null when absent. Extension without the dot, any case; a hit
    // moves to the front of the registry. The sound file extensions ("ogg", "mp3", "vox",
    // ...) find the type whose extension is "wav".
    static MetaClassDescription* FindByHash(uint64_t nameCrc);
    static MetaClassDescription* FindBySymbol(Symbol name);
    static MetaClassDescription* FindByExtension(std::string_view extension);

    // Every description in the registry, in registry order.
    static std::vector<MetaClassDescription*> GetAll();
    // Wipes every description (members, enumerators, operations, version record, name,
    // flags) and empties the registry, so the next getter call builds again.
    static void ReleaseAll();
    // Runs the getter of every type ever built, rebuilding what ReleaseAll wiped.
    static void RegisterKnownTypes();
    // Slow path of the getter: under the registry lock, builds once unless ready or
    // already being built further up this thread's stack (then the partial description
    // is what the caller gets).
    static void BuildOnce(MetaClassDescription& desc, MetaClassGetter getter,
                          void (*build)(MetaClassDescription&));

    Symbol GetNameSymbol() const { return mTypeNameSymbol; }
    const String& GetTypeName() const { return mTypeName; }
    const char* GetExtension() const { return mpExtension; }
    MetaMemberDescription* GetFirstMember() const { return mpFirstMember; }
    MetaMemberDescription* GetMemberDescription(std::string_view name) const;
    // The type's version record, filled through operation 21 on first need and kept.
    SerializedVersionInfo* GetSerializedVersionInfo();

    // Members are appended in call order, which is the stored order.
    MetaMemberDescription& AddMember(const char* name, size_t offset, MetaClassGetter type,
                                     uint32_t flags = 0);

    // Pushes {id, fn} at the head unless the id is present: the first installation wins.
    void InstallOperation(int id, MetaOperationFn fn);
    // The installed function or null; a hit moves to the front of the list.
    MetaOperationFn FindOperation(int id);

    // The sub-object of base inside obj (walking base-class members recursively), obj
    // itself when base is this description, null when this type does not derive from base.
    void* CastToBase(void* obj, MetaClassDescription* base);
    bool IsDerivedFrom(MetaClassDescription* base);

    void* NewObject();                         // null without a New entry
    void DeleteObject(void* obj);              // null ignored
    void ConstructObject(void* place);         // null ignored
    void CopyConstructObject(void* place, const void* src);
    void DestroyObject(void* obj);
    // Replaces (base sub-object, base description) by (complete object, its description);
    // no change without an entry.
    static void CastToConcrete(void** obj, MetaClassDescription** desc);

    const char* mpExtension = nullptr;
    String mTypeName;
    Symbol mTypeNameSymbol;
    uint32_t mFlags = 0;
    uint32_t mClassSize = 0;
    // alignof the C++ type: where objects placed one after another in one block may start.
    uint32_t mClassAlign = 1;
    // The alignment a block for one object needs: the class's, and at least atLeast.
    size_t GetBlockAlignment(size_t atLeast) const { return mClassAlign > atLeast ? mClassAlign : atLeast; }
    // Bytes the smallest object of a type with its own serialise operation takes in the
    // binary stream (0: not declared); see Meta::GetMinStoredSize.
    uint32_t mMinStoredSize = 0;
    MetaMemberDescription* mpFirstMember = nullptr;
    MetaOperationDescription* mpFirstOperation = nullptr;
    MetaLifecycleTable mLifecycle;
    SerializedVersionInfo* mpSerializedVersionInfo = nullptr;
    MetaClassDescription* mpNextMetaClassDescription = nullptr;

private:
    void Wipe();

    std::atomic<bool> mReady{false};
};
