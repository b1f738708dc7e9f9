#pragma once
// Writers' notes on dialog content: a Note is a named list of entries (author, time stamp,
// category, text); a NoteCollection owns the notes of one object and numbers them. Both own
// what they hold: copies are deep and destruction deletes every entry and note.
#include <cstdint>

#include "core/DateStamp.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/UID.h"
#include "meta/DCArray.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"

class ResourceConcreteLocation;

class Note : public UID::Generator, public UID::Owner {
public:
    class Entry : public UID::Owner {
    public:
        Entry() = default;
        virtual ~Entry() = default;
        virtual MetaClassDescription* GetMetaClassDescription() const;
        virtual void* GetObjectPtr() { return this; }

        String mAuthor;
        DateStamp mStamp;
        String mCategory;
        String mText;

        GE_META_CLASS("Note::Entry", 0);
    };

    Note() = default;
    Note(const Note& other);
    Note& operator=(const Note& other);
    virtual ~Note();
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetObjectPtr() { return this; }
    virtual bool QueryNote() const { return false; }

    // A new entry stamped now with the next entry id, appended; its author is the
    // preferences' "Note User Name" when the preferences are loaded.
    Entry* AddEntry();
    // The first entry with that id, or null.
    Entry* FindEntry(int32_t id) const;
    // Deletes the first entry with that id, keeping the order of the rest.
    void RemoveEntry(int32_t id);
    void ClearEntries();

    // Member by member (counter, id, name), then the entry count and each entry.
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    DCArray<Ptr<Entry>> mEntries;
    String mName;

    GE_META_CLASS("Note", 0);
    static constexpr const char* kMetaExtension = "note";
};

class NoteCollection : public UID::Generator {
public:
    NoteCollection() = default;
    NoteCollection(const NoteCollection& other);
    NoteCollection& operator=(const NoteCollection& other);
    virtual ~NoteCollection();
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetObjectPtr() { return this; }

    // A new empty note under the next id; the id, and the note through out when given.
    int32_t AddNote(Note** out = nullptr);
    Note* GetNote(int32_t id) const;
    // Deletes the note under id; false when there is none.
    bool RemoveNote(int32_t id);
    void CollectNoteIDs(Set<int32_t>& ids, bool clearFirst) const;
    // Whether some entry's category equals category, ignoring ASCII case.
    bool HasEntryInCategory(const String& category) const;
    // Deletes every note; ids start at 1 again.
    void ClearNotes();

    // Member by member (counter), then the note count and each note in id order. A stored
    // note whose id repeats an earlier one replaces it (the earlier one is deleted).
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    Map<int32_t, Ptr<Note>> mNotes;

    GE_META_CLASS("NoteCollection", 0);
};

// Keys of the note editor's "tool_note.prop".
inline constexpr const char* kNoteUserNameKey = "Note User Name";
inline constexpr const char* kNoteCurrentCategoryKey = "Note Current Category";
inline constexpr const char* kNoteFilterByCategoryKey = "Note Filter By Category";
inline constexpr const char* kNoteEditorPositionKey = "Note Editor Position";

// Merges the note editor's defaults into "tool_note.prop" of location: user name and current
// category empty, filtering off, editor at left 100, top 100, right 600, bottom 450. For
// editing tools; the runtime never calls it. False when the file cannot be read or written.
bool InitNoteToolProperties(const Ptr<ResourceConcreteLocation>& location);

template <> struct MetaClassTraits<Ptr<Note::Entry>> {
    static constexpr const char* kName = "Ptr<Note::Entry>";
    static constexpr uint32_t kFlags = MetaFlag_NotSerialized;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription&) {}
};

template <> struct MetaClassTraits<Ptr<Note>> {
    static constexpr const char* kName = "Ptr<Note>";
    static constexpr uint32_t kFlags = MetaFlag_NotSerialized;
    static constexpr const char* kExtension = nullptr;
    static void Build(MetaClassDescription&) {}
};
