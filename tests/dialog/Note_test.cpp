// Notes and note collections: ids, entries, deep copies and the stored forms.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dialog/Note.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/SceneStreams.h"

namespace {

Note::Entry* NoteTestEntry(Note& note, const char* category, const char* text, uint8_t minute) {
    Note::Entry* e = note.AddEntry();
    e->mCategory = category;
    e->mText = text;
    e->mStamp = DateStamp{};
    e->mStamp.mMin = minute;
    e->mStamp.mYday = 300;
    return e;
}

TEST(NoteEdgeCases, CollectionIdsRemovalCategoriesAndSelfAssignment) {
    NoteCollection notes;
    Note* first = nullptr;
    EXPECT_EQ(notes.AddNote(&first), 1);
    EXPECT_EQ(notes.AddNote(), 2);
    EXPECT_EQ(notes.AddNote(), 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(notes.GetNote(1), first);
    NoteTestEntry(*first, "Writing", "tighten", 1);

    EXPECT_FALSE(notes.RemoveNote(9));
    EXPECT_EQ(notes.mNotes.size(), 3u);
    EXPECT_TRUE(notes.RemoveNote(2));
    EXPECT_EQ(notes.GetNote(2), nullptr);

    for (auto [category, has] : {std::pair{"writing", true}, std::pair{"WRITING", true}, std::pair{"write", false}})
        EXPECT_EQ(notes.HasEntryInCategory(category), has) << category;

    Set<int32_t> ids;
    ids.insert(42);
    notes.CollectNoteIDs(ids, false);
    EXPECT_EQ(ids.size(), 3u); // 42, 1, 3
    notes.CollectNoteIDs(ids, true);
    EXPECT_EQ(ids.size(), 2u);

    NoteCollection& self = notes;
    notes = self;
    EXPECT_EQ(notes.GetNote(1), first);
    ASSERT_EQ(first->mEntries.GetSize(), 1);
    EXPECT_EQ(notes.miNextUniqueID, 4);

    // A copy is deep: editing it leaves the source alone.
    NoteCollection copy(notes);
    ASSERT_NE(copy.GetNote(1), nullptr);
    EXPECT_NE(copy.GetNote(1), first);
    copy.GetNote(1)->FindEntry(1)->mText = "changed";
    EXPECT_EQ(std::string(first->FindEntry(1)->mText), "tighten");
    EXPECT_EQ(copy.miNextUniqueID, 4);

    Note& selfNote = *first;
    *first = selfNote;
    EXPECT_EQ(first->mEntries.GetSize(), 1);

    notes.ClearNotes();
    EXPECT_TRUE(notes.mNotes.empty());
    EXPECT_EQ(notes.AddNote(), 1);
}

TEST(NoteEdgeCases, EntriesFindRemoveAndAuthorFromPreferences) {
    PropertySet prefs;
    static PropertySet* sNoteTestPrefs = nullptr;
    sNoteTestPrefs = &prefs;
    ResourcePreferences::SetGetter([] { return sNoteTestPrefs; });
    // The author comes from the preferences.
    prefs.SetKeyValue(Symbol("Note User Name"), String("Robin"), true);

    Note note;
    Note::Entry* a = note.AddEntry();
    EXPECT_EQ(a->miUniqueID, 1);
    EXPECT_EQ(std::string(a->mAuthor), "Robin");
    note.AddEntry();
    note.AddEntry();
    note.RemoveEntry(2);
    ASSERT_EQ(note.mEntries.GetSize(), 2);
    EXPECT_EQ(note.mEntries[0]->miUniqueID, 1);
    EXPECT_EQ(note.mEntries[1]->miUniqueID, 3);
    EXPECT_EQ(note.FindEntry(2), nullptr);
    note.RemoveEntry(7); // nothing there

    ResourcePreferences::SetGetter(nullptr);
    EXPECT_TRUE(note.AddEntry()->mAuthor.empty()); // no preferences loaded
}

TEST(NoteEdgeCases, ANoteAndACollectionRoundTrip) {
    NoteCollection notes;
    Note* note = nullptr;
    notes.AddNote(&note);
    note->mName = "Scene 3";
    NoteTestEntry(*note, "Voice", "one", 10);
    NoteTestEntry(*note, "Writing", "two", 20);
    NoteTestEntry(*note, "Voice", "three", 30);
    notes.AddNote();

    const std::vector<uint8_t> bytes = MainSectionOf(&notes, ::GetMetaClassDescription<NoteCollection>());
    NoteCollection back;
    ASSERT_EQ(ReadSection(&back, ::GetMetaClassDescription<NoteCollection>(), bytes), eMetaOp_Succeed);
    EXPECT_EQ(back.miNextUniqueID, 3);
    ASSERT_EQ(back.mNotes.size(), 2u);
    Note* read = back.GetNote(1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(read->mName), "Scene 3");
    EXPECT_EQ(read->miNextUniqueID, 4);
    ASSERT_EQ(read->mEntries.GetSize(), 3);
    const char* texts[] = {"one", "two", "three"};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read->mEntries[i]->miUniqueID, i + 1);
        EXPECT_EQ(std::string(read->mEntries[i]->mText), texts[i]);
        EXPECT_EQ(read->mEntries[i]->mStamp.mMin, 10 * (i + 1));
        EXPECT_EQ(read->mEntries[i]->mStamp.mYday, 300);
    }
    // Writing changed nothing.
    EXPECT_EQ(note->mEntries.GetSize(), 3);
    EXPECT_EQ(notes.miNextUniqueID, 3);
}

TEST(NoteEdgeCases, ReadCollectionKeepsItsCounterAboveEveryNoteId) {
    // Stored with a counter at or below a note's id: a note added after either read gets a
    // new id instead of replacing (and deleting) a note read.
    struct Row {
        int32_t stored;
        std::vector<int32_t> ids;
        int32_t added;
    };
    const Row rows[] = {{2, {1, 6}, 7}, {4, {4}, 5}, {9, {3}, 9}};
    MetaClassDescription* desc = ::GetMetaClassDescription<NoteCollection>();
    for (const Row& row : rows) {
        NoteCollection source;
        for (int32_t id : row.ids) {
            auto* note = new Note();
            note->miUniqueID = id;
            note->mName = "kept";
            source.mNotes[id] = note;
        }
        source.miNextUniqueID = row.stored;
        NoteCollection binary;
        EXPECT_EQ(ReadSection(&binary, desc, MainSectionOf(&source, desc)), eMetaOp_Succeed);
        NoteCollection json;
        scenetest::JsonRoundTrip(&source, &json, desc);
        for (auto [stream, back] : {std::pair{"binary", &binary}, std::pair{"JSON", &json}}) {
            SCOPED_TRACE(std::string(stream) + ", counter " + std::to_string(row.stored));
            EXPECT_EQ(back->AddNote(), row.added);
            for (int32_t id : row.ids) {
                ASSERT_NE(back->GetNote(id), nullptr) << id;
                EXPECT_EQ(std::string(back->GetNote(id)->mName), "kept") << id;
            }
        }
    }
}

// A note in stored form: counter, id, name, then its entries (none here).
ByteBuilder NoteTestStored(int32_t id, const char* name, uint32_t entryCount) {
    ByteBuilder b;
    b.Block(ByteBuilder().U32(1)).Block(ByteBuilder().U32(uint32_t(id))).Block(ByteBuilder().Str(name)).U32(entryCount);
    return b;
}

TEST(NoteEdgeCases, BadInput) {
    MetaClassDescription* collectionDesc = ::GetMetaClassDescription<NoteCollection>();
    MetaClassDescription* noteDesc = ::GetMetaClassDescription<Note>();

    // A repeated id replaces the earlier note; the earlier one is deleted (no leak).
    {
        ByteBuilder section;
        section.Block(ByteBuilder().U32(5)).U32(2).Bytes(NoteTestStored(4, "old", 0).Get()).Bytes(
            NoteTestStored(4, "new", 0).Get());
        NoteCollection notes;
        ASSERT_EQ(ReadSection(&notes, collectionDesc, section.Get()), eMetaOp_Succeed);
        ASSERT_EQ(notes.mNotes.size(), 1u);
        EXPECT_EQ(std::string(notes.GetNote(4)->mName), "new");
    }
    // Counts claiming four billion notes or entries fail without reserving.
    {
        ByteBuilder section;
        section.Block(ByteBuilder().U32(5)).U32(0xFFFFFFFFu);
        NoteCollection notes;
        EXPECT_EQ(ReadSection(&notes, collectionDesc, section.Get()), eMetaOp_Fail);
        EXPECT_TRUE(notes.mNotes.empty());
    }
    {
        Note note;
        EXPECT_EQ(ReadSection(&note, noteDesc, NoteTestStored(1, "n", 0xFFFFFFFFu).Get()), eMetaOp_Fail);
        EXPECT_EQ(note.mEntries.GetSize(), 0);
        // A count that fits the bytes but whose entries are cut short.
        ByteBuilder cut = NoteTestStored(1, "n", 2);
        cut.Block(ByteBuilder().U32(1)).Block(ByteBuilder().Str("a"));
        Note shortNote;
        EXPECT_EQ(ReadSection(&shortNote, noteDesc, cut.Get()), eMetaOp_Fail);
    }
}

} // namespace
