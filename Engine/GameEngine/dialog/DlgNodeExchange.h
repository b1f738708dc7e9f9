#pragma once
// The exchange node: lines and notes in play order, played as one chore. Owns its line
// and note collections (made on demand; flags 0x2 and 0x1 say which exist and which are
// stored). Also the process-wide agent-name remap exchange chores play with.
#include <cstdint>

#include "anim/ResourceStandIns.h"
#include "core/String.h"
#include "dialog/DlgLine.h"
#include "dialog/DlgNode.h"
#include "dialog/Note.h"
#include "resource/Handle.h"

class DlgNodeExchange : public DlgNode {
public:
    static constexpr uint32_t kFlagHasNotes = 0x1;
    static constexpr uint32_t kFlagHasLines = 0x2;

    struct Entry {
        enum Type : int32_t { eLine = 1, eNote = 2 };
        int32_t mID = 0;
        int32_t mType = 0;
        GE_META_CLASS("DlgNodeExchange::Entry", 0);
    };

    DlgNodeExchange() : DlgNode(eDlgCC_Unspecified) {}
    DlgNodeExchange(const DlgNodeExchange& other);
    DlgNodeExchange& operator=(const DlgNodeExchange& other);
    ~DlgNodeExchange() override;

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }
    const uint32_t* GetClassFlags() const override;
    int32_t GetType() const override { return 4; }
    const DlgNodeClassInfo* GetTypeSymbol() const override;
    Ptr<DlgNodeInstance> CreateInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg) override;
    // Each line's language record id; the number of lines (0 without a line collection).
    int32_t CollectLangResIDs(Set<int32_t>& out) const override;

    // The collections, made empty (and flagged) when missing.
    NoteCollection& GetNotes();
    DlgLineCollection& GetLines();
    NoteCollection* PeekNotes() const { return mpNotes; }
    DlgLineCollection* PeekLines() const { return mpLines; }
    // The line of key, or null.
    DlgLine* GetLine(int32_t key);
    // Appends the ids of the entries of type; how many.
    int32_t CollectEntryIDs(int32_t type, DCArray<int32_t>& out) const;
    // Removes line and note entries that name nothing held; other types stay.
    void PurgeEntries();

    // Drops empty collections, then the members, then the collections the flags name.
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    // Preloads mhChore at the caller's priority (arg: a float).
    static int MetaOperation_Preload(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    static int MetaOperation_CollectObjectsOfType(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                  void* arg);

    Handle<Chore> mhChore;
    DCArray<Entry> mEntries;
    float mPriority = 9900.0f;

    GE_META_CLASS("DlgNodeExchange", 8);

private:
    void DeleteNotes();
    void DeleteLines();

    NoteCollection* mpNotes = nullptr;
    DlgLineCollection* mpLines = nullptr;
};

// The agent-name remap exchange chores play with (authored name to name used).
void SetExchangeChoreAgentRemap(const Map<String, String>& remap);
void ClearExchangeChoreAgentRemap();
const Map<String, String>& GetExchangeChoreAgentRemap();
