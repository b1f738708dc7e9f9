#include "meta/MetaClassDescription.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "meta/Meta.h"
#include "meta/MetaHooks.h"
#include "meta/SerializedVersionInfo.h"

namespace {

// Recursive: a builder may run the getters of other types.
std::recursive_mutex& RegistryMutex() {
    static std::recursive_mutex m;
    return m;
}

// How deep the calling thread holds the registry's lock, and the "Meta Class
// Initialized" events of descriptions it initialised meanwhile. The events are recorded
// once the outermost hold ends: a log delivered to under the event registry's lock may
// look types up, so recording under this lock would order the two locks both ways.
thread_local int tRegistryHolds = 0;
thread_local int tEventsDeferred = 0;
thread_local std::vector<Symbol>* tPendingInitialized = nullptr;

void RecordPendingInitialized() {
    if (tRegistryHolds != 0 || tEventsDeferred != 0 || !tPendingInitialized) return;
    std::vector<Symbol>* pending = std::exchange(tPendingInitialized, nullptr);
    for (const Symbol& name : *pending) Meta::RecordEvent("Meta Class Initialized", name, 10);
    delete pending;
}

class RegistryHold {
public:
    RegistryHold() : mLock(RegistryMutex()) { ++tRegistryHolds; }
    ~RegistryHold() {
        --tRegistryHolds;
        mLock.unlock();
        RecordPendingInitialized();
    }
    RegistryHold(const RegistryHold&) = delete;
    RegistryHold& operator=(const RegistryHold&) = delete;

private:
    std::unique_lock<std::recursive_mutex> mLock;
};

MetaClassDescription* sFirstDescription = nullptr;

// Never destroyed: a static's destructor at exit may still ask for a type's description.
std::vector<MetaClassGetter>& KnownGetters() {
    static auto* getters = new std::vector<MetaClassGetter>;
    return *getters;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return false;
    }
    return true;
}

template <class Pred> MetaClassDescription* FindWhere(Pred pred, bool moveToFront) {
    RegistryHold hold;
    MetaClassDescription* prev = nullptr;
    for (MetaClassDescription* d = sFirstDescription; d; prev = d, d = d->mpNextMetaClassDescription) {
        if (!pred(d)) continue;
        if (moveToFront && prev) {
            prev->mpNextMetaClassDescription = d->mpNextMetaClassDescription;
            d->mpNextMetaClassDescription = sFirstDescription;
            sFirstDescription = d;
        }
        return d;
    }
    return nullptr;
}

} // namespace

MetaInitializedEventsDeferred::MetaInitializedEventsDeferred() { ++tEventsDeferred; }

MetaInitializedEventsDeferred::~MetaInitializedEventsDeferred() {
    --tEventsDeferred;
    RecordPendingInitialized();
}

MetaClassDescription* MetaMemberDescription::GetMemberClassDescription() {
    if (!(mFlags & MemberFlag_TypeResolved)) {
        if (!mpGetTypeDesc) return nullptr;
        mpMemberDesc = mpGetTypeDesc();
        mFlags |= MemberFlag_TypeResolved;
    }
    return mpMemberDesc;
}

MetaMemberDescription& MetaMemberDescription::AddEnum(const char* name, int32_t value, uint32_t flags) {
    mpEnumDescriptions = new MetaEnumDescription{name, flags, value, mpEnumDescriptions};
    mFlags |= MemberFlag_EnumIntValue;
    return *this;
}

MetaMemberDescription& MetaMemberDescription::AddFlagName(const char* name, uint32_t mask) {
    mpFlagDescriptions = new MetaFlagDescription{name, mask, mpFlagDescriptions};
    mFlags |= MemberFlag_FlagNames;
    return *this;
}

String MetaClassDescription::NormalizeTypeName(std::string_view name) {
    String out(name);
    for (std::string_view word : {std::string_view("class "), std::string_view("struct "),
                                  std::string_view("std::")}) {
        for (size_t at = out.find(word); at != String::npos; at = out.find(word, at))
            out.erase(at, word.size());
    }
    std::erase_if(out, [](char c) { return c == ' ' || c == '\t'; });
    return out;
}

void MetaClassDescription::Initialize(std::string_view typeName, uint32_t flags) {
    RegistryHold hold;
    if (IsInitialized()) return;
    mTypeName = NormalizeTypeName(typeName);
    mTypeNameSymbol = Symbol(std::string_view(mTypeName));
    mFlags |= flags | MetaFlag_Initialized;
    mpNextMetaClassDescription = sFirstDescription;
    sFirstDescription = this;
    // Recorded when this thread's outermost hold of the lock ends (RegistryHold).
    if (!tPendingInitialized) tPendingInitialized = new std::vector<Symbol>;
    tPendingInitialized->push_back(mTypeNameSymbol);
}

MetaClassDescription* MetaClassDescription::FindByHash(uint64_t nameCrc) {
    return FindWhere([&](MetaClassDescription* d) { return d->mTypeNameSymbol.GetCRC() == nameCrc; },
                     false);
}

MetaClassDescription* MetaClassDescription::FindBySymbol(Symbol name) { return FindByHash(name.GetCRC()); }

namespace {
// Extensions that name the type of another extension: every sound file format is the one
// sound type, whose own extension is "wav".
constexpr std::string_view kMetaExtensionAliases[][2] = {
    {"vox", "wav"}, {"aud", "wav"}, {"mp3", "wav"}, {"ogg", "wav"}, {"aif", "wav"},
    {"wma", "wav"}, {"wmv", "wav"}, {"mid", "wav"}, {"mod", "wav"},
};
} // namespace

MetaClassDescription* MetaClassDescription::FindByExtension(std::string_view extension) {
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    if (extension.empty()) return nullptr;
    for (const auto& alias : kMetaExtensionAliases)
        if (EqualsNoCase(alias[0], extension)) {
            extension = alias[1];
            break;
        }
    return FindWhere(
        [&](MetaClassDescription* d) { return d->mpExtension && EqualsNoCase(d->mpExtension, extension); },
        true);
}

void MetaClassDescription::Wipe() {
    for (MetaMemberDescription* m = mpFirstMember; m;) {
        for (MetaEnumDescription* e = m->mpEnumDescriptions; e;) delete std::exchange(e, e->mpNext);
        for (MetaFlagDescription* f = m->mpFlagDescriptions; f;) delete std::exchange(f, f->mpNext);
        delete std::exchange(m, m->mpNextMember);
    }
    for (MetaOperationDescription* op = mpFirstOperation; op;) delete std::exchange(op, op->mpNext);
    delete mpSerializedVersionInfo;
    mpExtension = nullptr;
    mTypeName.clear();
    mTypeNameSymbol = Symbol();
    mFlags = 0;
    mClassSize = 0;
    mClassAlign = 1;
    mMinStoredSize = 0;
    mpFirstMember = nullptr;
    mpFirstOperation = nullptr;
    mLifecycle = MetaLifecycleTable{};
    mpSerializedVersionInfo = nullptr;
    mpNextMetaClassDescription = nullptr;
    mReady.store(false, std::memory_order_release);
}

std::vector<MetaClassDescription*> MetaClassDescription::GetAll() {
    RegistryHold hold;
    std::vector<MetaClassDescription*> all;
    for (MetaClassDescription* d = sFirstDescription; d; d = d->mpNextMetaClassDescription) all.push_back(d);
    return all;
}

void MetaClassDescription::ReleaseAll() {
    RegistryHold hold;
    for (MetaClassDescription* d = sFirstDescription; d;) {
        MetaClassDescription* next = d->mpNextMetaClassDescription;
        d->Wipe();
        d = next;
    }
    sFirstDescription = nullptr;
}

void MetaClassDescription::RegisterKnownTypes() {
    std::vector<MetaClassGetter> getters;
    {
        RegistryHold hold;
        getters = KnownGetters();
    }
    for (MetaClassGetter g : getters) g();
}

void MetaClassDescription::BuildOnce(MetaClassDescription& desc, MetaClassGetter getter,
                                     void (*build)(MetaClassDescription&)) {
    RegistryHold hold;
    if (desc.IsReady() || desc.IsInitialized()) return;
    auto& known = KnownGetters();
    if (std::find(known.begin(), known.end(), getter) == known.end()) known.push_back(getter);
    build(desc);
    desc.mReady.store(true, std::memory_order_release);
}

MetaMemberDescription* MetaClassDescription::GetMemberDescription(std::string_view name) const {
    for (MetaMemberDescription* m = mpFirstMember; m; m = m->mpNextMember)
        if (m->mpName && name == m->mpName) return m;
    return nullptr;
}

SerializedVersionInfo* MetaClassDescription::GetSerializedVersionInfo() {
    if (!mpSerializedVersionInfo) {
        // Kept before it is filled: a type reached again through its own members (a
        // container of itself) sees the record in progress instead of recursing forever.
        mpSerializedVersionInfo = new SerializedVersionInfo;
        Meta::PerformOperation(nullptr, this, nullptr, MetaOperation_SerializedVersionInfo, mpSerializedVersionInfo);
    }
    return mpSerializedVersionInfo;
}

MetaMemberDescription& MetaClassDescription::AddMember(const char* name, size_t offset, MetaClassGetter type,
                                                       uint32_t flags) {
    auto* m = new MetaMemberDescription;
    m->mpName = name;
    m->mOffset = offset;
    m->mFlags = flags;
    m->mpHostClass = this;
    m->mpGetTypeDesc = type;
    MetaMemberDescription** tail = &mpFirstMember;
    while (*tail) tail = &(*tail)->mpNextMember;
    *tail = m;
    return *m;
}

void MetaClassDescription::InstallOperation(int id, MetaOperationFn fn) {
    for (MetaOperationDescription* op = mpFirstOperation; op; op = op->mpNext)
        if (op->mId == id) return;
    mpFirstOperation = new MetaOperationDescription{id, fn, mpFirstOperation};
}

MetaOperationFn MetaClassDescription::FindOperation(int id) {
    MetaOperationDescription* prev = nullptr;
    for (MetaOperationDescription* op = mpFirstOperation; op; prev = op, op = op->mpNext) {
        if (op->mId != id) continue;
        if (prev) {
            prev->mpNext = op->mpNext;
            op->mpNext = mpFirstOperation;
            mpFirstOperation = op;
        }
        return op->mpOpFn;
    }
    return nullptr;
}

namespace {
// Offset of base inside d through the chain of base-class members; false when d does not
// derive from base.
bool FindBaseOffset(MetaClassDescription* d, MetaClassDescription* base, size_t& offset) {
    if (d == base) {
        offset = 0;
        return true;
    }
    for (MetaMemberDescription* m = d->mpFirstMember; m; m = m->mpNextMember) {
        if (!(m->mFlags & MemberFlag_BaseClass)) continue;
        MetaClassDescription* md = m->GetMemberClassDescription();
        size_t inner = 0;
        if (md && FindBaseOffset(md, base, inner)) {
            offset = m->mOffset + inner;
            return true;
        }
    }
    return false;
}
} // namespace

void* MetaClassDescription::CastToBase(void* obj, MetaClassDescription* base) {
    size_t offset = 0;
    if (!obj || !base || !FindBaseOffset(this, base, offset)) return nullptr;
    return static_cast<char*>(obj) + offset;
}

bool MetaClassDescription::IsDerivedFrom(MetaClassDescription* base) {
    size_t offset = 0;
    return base && FindBaseOffset(this, base, offset);
}

void* MetaClassDescription::NewObject() { return mLifecycle.mpNew ? mLifecycle.mpNew() : nullptr; }

void MetaClassDescription::DeleteObject(void* obj) {
    if (obj && mLifecycle.mpDelete) mLifecycle.mpDelete(obj);
}

void MetaClassDescription::ConstructObject(void* place) {
    if (place && mLifecycle.mpConstruct) mLifecycle.mpConstruct(place);
}

void MetaClassDescription::CopyConstructObject(void* place, const void* src) {
    if (place && src && mLifecycle.mpCopyConstruct) mLifecycle.mpCopyConstruct(place, src);
}

void MetaClassDescription::DestroyObject(void* obj) {
    if (obj && mLifecycle.mpDestroy) mLifecycle.mpDestroy(obj);
}

void MetaClassDescription::CastToConcrete(void** obj, MetaClassDescription** desc) {
    if (!obj || !*obj || !desc || !*desc) return;
    if (auto cast = (*desc)->mLifecycle.mpCastToConcrete) cast(obj, desc);
}
