#include "dialog/Note.h"

#include <strings.h>

#include "meta/ContainerMeta.h"
#include "meta/DateStampMeta.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "meta/UIDMeta.h"
#include "core/Rect.h"
#include "meta/ValueTypes.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourcePreferences.h"

// ---- Note::Entry

MetaClassDescription* Note::Entry::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<Note::Entry>();
}

void Note::Entry::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, Note::Entry, UID::Owner);
    GE_META_MEMBER(d, Note::Entry, mAuthor, 0);
    GE_META_MEMBER(d, Note::Entry, mStamp, 0);
    GE_META_MEMBER(d, Note::Entry, mCategory, 0);
    GE_META_MEMBER(d, Note::Entry, mText, 0);
}

// ---- Note

Note::Note(const Note& other) : UID::Generator(), UID::Owner() { *this = other; }

Note& Note::operator=(const Note& other) {
    if (this == &other) return *this;
    ClearEntries();
    mName = other.mName;
    for (const Ptr<Entry>& source : other.mEntries) {
        if (!source) continue;
        Entry* copy = new Entry(*source.get());
        if (!mEntries.PushBack(Ptr<Entry>(copy))) delete copy;
    }
    miUniqueID = other.miUniqueID;
    miNextUniqueID = other.miNextUniqueID;
    return *this;
}

Note::~Note() { ClearEntries(); }

MetaClassDescription* Note::GetMetaClassDescription() const { return ::GetMetaClassDescription<Note>(); }

Note::Entry* Note::AddEntry() {
    auto* entry = new Entry();
    entry->mStamp.SetToNow();
    entry->miUniqueID = GetNextUniqueID(true);
    if (!mEntries.PushBack(Ptr<Entry>(entry))) {
        delete entry;
        return nullptr;
    }
    if (PropertySet* prefs = ResourcePreferences::Get()) {
        String author;
        if (prefs->GetKeyValue(Symbol(kNoteUserNameKey), author, true)) entry->mAuthor = author;
    }
    return entry;
}

Note::Entry* Note::FindEntry(int32_t id) const {
    for (const Ptr<Entry>& entry : mEntries)
        if (entry && entry->miUniqueID == id) return entry.get();
    return nullptr;
}

void Note::RemoveEntry(int32_t id) {
    for (int32_t i = 0; i < mEntries.GetSize(); ++i) {
        if (mEntries[i] && mEntries[i]->miUniqueID == id) {
            delete mEntries[i].get();
            mEntries.RemoveElement(i);
            return;
        }
    }
}

void Note::ClearEntries() {
    for (Ptr<Entry>& entry : mEntries) delete entry.get();
    mEntries.SetSize(0);
}

int Note::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    auto* note = static_cast<Note*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!note || !s) return eMetaOp_Fail;
    bool ok = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
    MetaClassDescription* entryDesc = ::GetMetaClassDescription<Entry>();
    int32_t count = note->mEntries.GetSize();
    s->BeginObject("mEntries");
    s->SetObjectAsArrayType();
    if (!ok || !ContainerMeta::SerializeCount(s, count)) {
        ok = false;
    } else if (s->IsWrite()) {
        for (Ptr<Entry>& entry : note->mEntries) {
            void* cookie = s->BeginAnonObject(entry.get());
            if (Meta::PerformOperation(entry.get(), entryDesc, nullptr, ::MetaOperation_Serialize, s) == eMetaOp_Fail)
                ok = false;
            s->EndAnonObject(cookie);
        }
    } else if (!ContainerMeta::CountFits(s, count, ContainerMeta::ElementUnits(s, entryDesc))) {
        ok = false;
    } else {
        for (int32_t i = 0; i < count && ok; ++i) {
            void* cookie = s->BeginAnonObject(nullptr);
            auto* entry = new Entry();
            if (Meta::PerformOperation(entry, entryDesc, nullptr, ::MetaOperation_Serialize, s) == eMetaOp_Fail ||
                !note->mEntries.PushBack(Ptr<Entry>(entry))) {
                delete entry;
                ok = false;
            }
            s->EndAnonObject(cookie);
        }
    }
    s->EndObject("mEntries");
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void Note::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, Note, UID::Generator);
    GE_META_BASE(d, Note, UID::Owner);
    GE_META_MEMBER(d, Note, mEntries, MetaFlag_NotSerialized);
    GE_META_MEMBER(d, Note, mName, 0);
    d.InstallOperation(::MetaOperation_Serialize, &Note::MetaOperation_Serialize);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d) + 4;
}

// ---- NoteCollection

NoteCollection::NoteCollection(const NoteCollection& other) : UID::Generator() { *this = other; }

NoteCollection& NoteCollection::operator=(const NoteCollection& other) {
    if (this == &other) return *this;
    ClearNotes();
    for (const auto& [id, note] : other.mNotes) {
        if (!note) continue;
        auto* copy = new Note(*note.get());
        Ptr<Note>& slot = mNotes[copy->miUniqueID];
        delete slot.get();
        slot = copy;
    }
    miNextUniqueID = other.miNextUniqueID;
    return *this;
}

NoteCollection::~NoteCollection() { ClearNotes(); }

MetaClassDescription* NoteCollection::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<NoteCollection>();
}

int32_t NoteCollection::AddNote(Note** out) {
    auto* note = new Note();
    note->miUniqueID = GetNextUniqueID(true);
    Ptr<Note>& slot = mNotes[note->miUniqueID];
    delete slot.get();
    slot = note;
    if (out) *out = note;
    return note->miUniqueID;
}

Note* NoteCollection::GetNote(int32_t id) const {
    auto it = mNotes.find(id);
    return it == mNotes.end() ? nullptr : it->second.get();
}

bool NoteCollection::RemoveNote(int32_t id) {
    auto it = mNotes.find(id);
    if (it == mNotes.end()) return false;
    delete it->second.get();
    mNotes.erase(it);
    return true;
}

void NoteCollection::CollectNoteIDs(Set<int32_t>& ids, bool clearFirst) const {
    if (clearFirst) ids.clear();
    for (const auto& entry : mNotes) ids.insert(entry.first);
}

bool NoteCollection::HasEntryInCategory(const String& category) const {
    for (const auto& [id, note] : mNotes) {
        if (!note) continue;
        for (const Ptr<Note::Entry>& entry : note->mEntries)
            if (entry && strcasecmp(entry->mCategory.c_str(), category.c_str()) == 0) return true;
    }
    return false;
}

void NoteCollection::ClearNotes() {
    for (auto& entry : mNotes) delete entry.second.get();
    mNotes.clear();
    Reset();
}

int NoteCollection::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                            void* arg) {
    auto* notes = static_cast<NoteCollection*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!notes || !s) return eMetaOp_Fail;
    bool ok = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
    MetaClassDescription* noteDesc = ::GetMetaClassDescription<Note>();
    int32_t count = int32_t(notes->mNotes.size());
    s->BeginObject("mNotes");
    s->SetObjectAsArrayType();
    if (!ok || !ContainerMeta::SerializeCount(s, count)) {
        ok = false;
    } else if (s->IsWrite()) {
        for (auto& [id, note] : notes->mNotes) {
            void* cookie = s->BeginAnonObject(note.get());
            if (Meta::PerformOperation(note.get(), noteDesc, nullptr, ::MetaOperation_Serialize, s) == eMetaOp_Fail)
                ok = false;
            s->EndAnonObject(cookie);
        }
    } else if (!ContainerMeta::CountFits(s, count, ContainerMeta::ElementUnits(s, noteDesc))) {
        ok = false;
    } else {
        for (int32_t i = 0; i < count && ok; ++i) {
            void* cookie = s->BeginAnonObject(nullptr);
            auto* note = new Note();
            if (Meta::PerformOperation(note, noteDesc, nullptr, ::MetaOperation_Serialize, s) == eMetaOp_Fail) {
                delete note;
                ok = false;
            } else {
                // A repeated id replaces the earlier note, which is deleted, not leaked.
                Ptr<Note>& slot = notes->mNotes[note->miUniqueID];
                delete slot.get();
                slot = note;
                // A note added later must not replace this one.
                notes->KeepAbove(note->miUniqueID);
            }
            s->EndAnonObject(cookie);
        }
    }
    s->EndObject("mNotes");
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void NoteCollection::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, NoteCollection, UID::Generator);
    GE_META_MEMBER(d, NoteCollection, mNotes, MetaFlag_NotSerialized);
    d.InstallOperation(::MetaOperation_Serialize, &NoteCollection::MetaOperation_Serialize);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d) + 4;
}

bool InitNoteToolProperties(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    defaults.SetKeyValue(Symbol(kNoteUserNameKey), String(), true);
    defaults.SetKeyValue(Symbol(kNoteCurrentCategoryKey), String(), true);
    defaults.SetKeyValue(Symbol(kNoteFilterByCategoryKey), false, true);
    defaults.SetKeyValue(Symbol(kNoteEditorPositionKey), Rect(100, 100, 600, 450), true);
    return MergeDefaultsIntoPropertyResource(location, "tool_note.prop", defaults);
}
