#include "dialog/DlgNodeExchange.h"

#include "dialog/DlgClassRegistry.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "resource/HandleObjectInfo.h"

namespace {

Map<String, String>& ExchangeAgentRemap() {
    static Map<String, String> remap;
    return remap;
}

int ExchangeRunOperation(void* obj, MetaClassDescription* desc, int op, void* arg) {
    return Meta::PerformOperation(obj, desc, nullptr, op, arg);
}

} // namespace

void DlgNodeExchange::Entry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Entry, mID, 0);
    GE_META_MEMBER(d, Entry, mType, MemberFlag_EnumIntValue).AddEnum("eLine", eLine).AddEnum("eNote", eNote);
}

DlgNodeExchange::DlgNodeExchange(const DlgNodeExchange& other)
    : DlgNode(other), mhChore(other.mhChore), mEntries(other.mEntries), mPriority(other.mPriority) {
    if (other.mpNotes) mpNotes = new NoteCollection(*other.mpNotes);
    if (other.mpLines) mpLines = new DlgLineCollection(*other.mpLines);
}

DlgNodeExchange& DlgNodeExchange::operator=(const DlgNodeExchange& other) {
    if (this == &other) return *this;
    DlgNode::operator=(other);
    mhChore = other.mhChore;
    mEntries = other.mEntries;
    mPriority = other.mPriority;
    delete mpNotes;
    mpNotes = other.mpNotes ? new NoteCollection(*other.mpNotes) : nullptr;
    delete mpLines;
    mpLines = other.mpLines ? new DlgLineCollection(*other.mpLines) : nullptr;
    return *this;
}

DlgNodeExchange::~DlgNodeExchange() {
    delete mpNotes;
    delete mpLines;
}

MetaClassDescription* DlgNodeExchange::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgNodeExchange>();
}

const uint32_t* DlgNodeExchange::GetClassFlags() const {
    static const uint32_t flags = 0x51;
    return &flags;
}

const DlgNodeClassInfo* DlgNodeExchange::GetTypeSymbol() const { return &DlgNodeClassRecord<DlgNodeExchange>(); }

int32_t DlgNodeExchange::CollectLangResIDs(Set<int32_t>& out) const {
    if (!mpLines) return 0;
    for (const auto& [key, line] : mpLines->mLines) out.insert(int32_t(line.mLangResProxy.GetID()));
    return int32_t(mpLines->mLines.size());
}

NoteCollection& DlgNodeExchange::GetNotes() {
    if (!mpNotes) {
        mpNotes = new NoteCollection();
        mFlags.Set(kFlagHasNotes);
    }
    return *mpNotes;
}

DlgLineCollection& DlgNodeExchange::GetLines() {
    if (!mpLines) {
        mpLines = new DlgLineCollection();
        mFlags.Set(kFlagHasLines);
    }
    return *mpLines;
}

DlgLine* DlgNodeExchange::GetLine(int32_t key) { return GetLines().GetLine(key); }

int32_t DlgNodeExchange::CollectEntryIDs(int32_t type, DCArray<int32_t>& out) const {
    int32_t added = 0;
    for (const Entry& e : mEntries) {
        if (e.mType != type) continue;
        out.EmplaceBack(e.mID);
        ++added;
    }
    return added;
}

void DlgNodeExchange::PurgeEntries() {
    int32_t i = 0;
    while (i < mEntries.GetSize()) {
        const Entry& e = mEntries[i];
        bool dangling = false;
        if (e.mType == Entry::eNote) dangling = !mpNotes || !mpNotes->GetNote(e.mID);
        else if (e.mType == Entry::eLine) dangling = !mpLines || !mpLines->GetLine(e.mID);
        if (!dangling) {
            ++i;
            continue;
        }
        for (int32_t j = i + 1; j < mEntries.GetSize(); ++j) mEntries[j - 1] = mEntries[j];
        mEntries.PopBack();
    }
}

void DlgNodeExchange::DeleteNotes() {
    delete mpNotes;
    mpNotes = nullptr;
    PurgeEntries();
    mFlags.Clear(kFlagHasNotes);
}

void DlgNodeExchange::DeleteLines() {
    delete mpLines;
    mpLines = nullptr;
    PurgeEntries();
    mFlags.Clear(kFlagHasLines);
}

int DlgNodeExchange::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                             void* arg) {
    auto* node = static_cast<DlgNodeExchange*>(obj);
    if (!node) return eMetaOp_Fail;
    if (node->mpNotes && node->mpNotes->mNotes.empty()) node->DeleteNotes();
    if (node->mpLines && node->mpLines->mLines.empty()) node->DeleteLines();
    bool ok = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
    if (node->mFlags.Test(kFlagHasNotes)) {
        NoteCollection& notes = node->GetNotes();
        ok = ExchangeRunOperation(&notes, notes.GetMetaClassDescription(), ::MetaOperation_Serialize, arg) !=
                 eMetaOp_Fail &&
             ok;
    }
    if (node->mFlags.Test(kFlagHasLines)) {
        DlgLineCollection& lines = node->GetLines();
        ok = ExchangeRunOperation(&lines, lines.GetMetaClassDescription(), ::MetaOperation_Serialize, arg) !=
                 eMetaOp_Fail &&
             ok;
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int DlgNodeExchange::MetaOperation_Preload(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* node = static_cast<DlgNodeExchange*>(obj);
    if (!node) return eMetaOp_Fail;
    if (HandleObjectInfo* record = node->mhChore.GetHandleObjectInfo())
        record->Preload(arg ? *static_cast<const float*>(arg) : 0.0f);
    return eMetaOp_Succeed;
}

int DlgNodeExchange::MetaOperation_CollectObjectsOfType(void* obj, MetaClassDescription* desc,
                                                        MetaMemberDescription* m, void* arg) {
    auto* node = static_cast<DlgNodeExchange*>(obj);
    if (!node) return eMetaOp_Fail;
    bool ok = Meta::CollectObjectsOfTypeDefault(obj, desc, m, arg) != eMetaOp_Fail;
    if (node->mpNotes)
        ok = ExchangeRunOperation(node->mpNotes, node->mpNotes->GetMetaClassDescription(),
                                  ::MetaOperation_CollectObjectsOfType, arg) != eMetaOp_Fail &&
             ok;
    if (node->mpLines)
        ok = ExchangeRunOperation(node->mpLines, node->mpLines->GetMetaClassDescription(),
                                  ::MetaOperation_CollectObjectsOfType, arg) != eMetaOp_Fail &&
             ok;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void DlgNodeExchange::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, DlgNodeExchange, mPriority, 0);
    GE_META_MEMBER(d, DlgNodeExchange, mhChore, 0);
    GE_META_BASE(d, DlgNodeExchange, DlgNode);
    GE_META_MEMBER(d, DlgNodeExchange, mEntries, MemberFlag_NoEquivalence);
    d.InstallOperation(::MetaOperation_Serialize, &DlgNodeExchange::MetaOperation_Serialize);
    d.InstallOperation(MetaOperation_PreloadDependantResources, &DlgNodeExchange::MetaOperation_Preload);
    d.InstallOperation(::MetaOperation_CollectObjectsOfType, &DlgNodeExchange::MetaOperation_CollectObjectsOfType);
}

void SetExchangeChoreAgentRemap(const Map<String, String>& remap) {
    Map<String, String>& mine = ExchangeAgentRemap();
    if (&remap == &mine) return;
    mine = remap;
}

void ClearExchangeChoreAgentRemap() { ExchangeAgentRemap().clear(); }

const Map<String, String>& GetExchangeChoreAgentRemap() { return ExchangeAgentRemap(); }
