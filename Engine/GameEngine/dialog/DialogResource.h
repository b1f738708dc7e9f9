#pragma once
// The older dialog resource ("dlg"): one file of dialogs, branches, items, exchanges, lines
// and texts. The resource owns every element in one id map per kind; containers hold their
// children as id lists and reach them through the resource. Element pointers in the maps
// and the owner pointer of each element count nothing. Main thread only.
#include <cstdint>
#include <vector>

#include <boost/unordered_map.hpp>

#include "chore/Chore.h"
#include "chore/StyleGuide.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "dialog/Note.h"
#include "meta/DArray.h"
#include "meta/DCArray.h"
#include "meta/EnumBase.h"
#include "meta/Flags.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "renderdevice/K3Texture.h"
#include "scene/Rule.h"
#include "text/DlgStandIns.h"
#include "text/LanguageResourceProxy.h"

// A level-0 line on the "Dialog System" channel (loading, editing and running dialogs).
void DialogSystemReport(const String& text);

class DialogResource;
class DialogBranch;
class DialogItem;
class DialogExchange;
class DialogLine;
class DialogText;
class ResourceConcreteLocation;
struct MetaCollectObjectsArgs;

// Uses per language-resource id, as the language-resource walks count them.
using DialogLangResCounts = boost::unordered_map<int32_t, int32_t>;
// Style guides by the decimal text of their guide's name symbol.
using DialogStyleGuideMap = Map<String, StyleGuideRef>;

// The base of the six element kinds. Stored members in order: mDialogElemType, mUID,
// mhBackgroundChore, mbHasStyleGuides, mDependentVisBranch, mDescriptiveName, mFlags,
// mTaskID; then the rule when mFlags bit 0x1 is set, then the own style guides when
// mbHasStyleGuides.
class DialogBase {
public:
    enum ElemType : int32_t { eLine = 0, eExchange = 1, eItem = 2, eBranch = 3, eDialog = 4, eText = 5 };
    enum : uint32_t { eFlag_HasRule = 0x1 };
    // Operation 28 (collect objects of a type): with this request flag the containers
    // follow their children, which are not members.
    enum : uint32_t { eCollect_Children = 0x1 };

    explicit DialogBase(DialogResource* owner = nullptr) : mpOwner(owner) {}
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;
    virtual ~DialogBase() = 0;

    // Containers remove every child from the resource; the others do nothing.
    virtual void RemoveChildren() {}
    virtual const String& GetName(bool refresh);
    // Containers set their children's parent UID and recurse.
    virtual void LinkChildren() {}
    // The kind's default property set as the object cache holds it (never loaded here);
    // empty when the cache has none, and always for texts.
    virtual Handle<PropertySet> GetDefaultProps() { return Handle<PropertySet>(); }
    // Exchanges: their rule; items: the running item's availability; the others: false.
    virtual bool IsVisible() { return false; }
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetObjectPtr() { return this; }

    // Editing and checking; nothing at run time calls these.
    // Appends (or counts) the language-resource ids the element uses; with recurse also
    // those of its children. excludeTexts leaves out display texts and texts.
    virtual void CollectLangResIDs(DArray<int32_t>& ids, bool excludeTexts, bool recurse);
    virtual void CountLangResIDs(DialogLangResCounts& counts, bool excludeTexts, bool recurse);
    // With checkResource, the owner's CheckStyleGuides; containers then pass the call on.
    virtual void UpdateStyleGuides(PropertySet* props, int32_t value, bool checkResource);
    // Reports style guides set twice on one element (containers pass their merged map on).
    virtual void CheckStyleGuides(const DialogStyleGuideMap& inherited) { (void)inherited; }
    // mUID is set (containers: and every child's answer, all asked).
    virtual bool HasValidUIDs() { return mUID != 0; }
    // Swaps the child with its neighbour; containers answer false for a child they do not
    // list, else true whether or not it moved.
    virtual bool MoveChild(int32_t childID, bool up);
    // The key under which the owner's map of the element's kind holds it; 0 when absent.
    virtual int32_t GetID() const { return 0; }
    // Through the parent's MoveChild, or within the resource's top-level list.
    bool Move(bool up);
    // out := the own style guides (first of a key wins; a duplicate is reported on the
    // "Dialog System" channel), then the inherited ones whose key out lacks.
    void MergeStyleGuides(const DialogStyleGuideMap& inherited, DialogStyleGuideMap& out);

    // The rule, made on first use (flag 4, bound to the game-logic set; mFlags bit 0x1).
    Rule* GetRule();
    Rule* FindRule() const { return mpRule; }
    void ClearRule();
    // The rule's name := "<resource name>:<element name>", or empty for an empty rule.
    void UpdateRuleName();
    DCArray<StyleGuideRef>* GetOwnStyleGuides() const { return mpStyleGuides; }
    // Takes ownership; null drops the list.
    void SetOwnStyleGuides(DCArray<StyleGuideRef>* list);

    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    // The base part of a kind's copy: the owner (when this has none), the kind, the rule,
    // the background chore and the dependent branch. Ids, name, task and style guides stay.
    void CopyFrom(const DialogBase& other);

    // The element whose mUID is the parent UID (any kind, dialogs first); null for none.
    DialogBase* GetParent() const;
    // mhBackgroundChore when it names a chore that can be had; else, with inherit, the
    // parent's own chore (one level up only); else empty.
    Handle<Chore> GetBackgroundChore(bool inherit) const;
    // The handle the object cache holds under the owner's name (never a new record);
    // empty when the cache has none.
    Handle<DialogResource> GetResourceHandle() const;
    // True for no dependent branch; else whether the owner's first branch of that name
    // (ignoring case) has a visible item that is not a fallback item. A resource the cache
    // does not hold, or no such branch, answers false.
    bool IsDependentVisBranchVisible() const;

    int32_t mDialogElemType = 0;
    String mDependentVisBranch;
    bool mbHasStyleGuides = false;
    uint32_t mUID = 0;
    int32_t mParentUID = 0;
    DialogResource* mpOwner = nullptr;
    String mDescriptiveName;
    Flags mFlags;
    uint32_t mTaskID = 0;
    Handle<Chore> mhBackgroundChore;

    GE_META_CLASS("DialogBase", 0);

private:
    Rule* mpRule = nullptr;
    DCArray<StyleGuideRef>* mpStyleGuides = nullptr;
};

class DialogDialog : public DialogBase {
public:
    DialogDialog() = default; // the kind comes from the stream
    // A new dialog of owner: kind 4, the name, and one new branch named "START".
    explicit DialogDialog(DialogResource* owner, const String& name = String());
    ~DialogDialog() override = default;
    // Replaces the children by copies of other's (in this dialog's resource) and copies
    // the base part and the name. Copying a dialog onto itself does nothing.
    void CopyFrom(const DialogDialog& other);
    void RemoveChildren() override;
    const String& GetName(bool) override { return mName; }
    void LinkChildren() override;
    void CollectLangResIDs(DArray<int32_t>& ids, bool excludeTexts, bool recurse) override;
    void CountLangResIDs(DialogLangResCounts& counts, bool excludeTexts, bool recurse) override;
    void UpdateStyleGuides(PropertySet* props, int32_t value, bool checkResource) override;
    void CheckStyleGuides(const DialogStyleGuideMap& inherited) override;
    bool HasValidUIDs() override;
    bool MoveChild(int32_t childID, bool up) override;
    int32_t GetID() const override;
    // A new branch in the resource named "branch <n>" (smallest n free in this dialog,
    // ignoring case), its parent UID set, appended. Null without an owner.
    DialogBranch* AddBranch();
    int32_t IndexOfBranch(const DialogBranch* branch) const;
    bool MoveBranch(const DialogBranch* branch, bool up);
    // A copy of source named as it, or its name followed by 1, 2, ... while this dialog
    // has a branch of that name.
    DialogBranch* AddBranchCopy(const DialogBranch& source);
    // Out of the list and the resource; false when not listed.
    bool RemoveBranch(const DialogBranch* branch);
    bool RemoveBranchAt(int32_t index);
    bool RemoveLastBranch();
    static int32_t GetKindCode() { return eDialog; }
    // An empty property set "Default_Dialog_Dialog.prop" kept loaded in the object cache
    // (a set the cache already holds stays).
    static void CreateDefaultProps();
    MetaClassDescription* GetMetaClassDescription() const override;
    Handle<PropertySet> GetDefaultProps() override;
    bool HasBranchID(int32_t id) const;
    // Null for an index out of range or an id without a branch.
    DialogBranch* GetBranch(int32_t index) const;
    // The first branch in list order whose name matches ignoring case; missing ids skipped.
    DialogBranch* FindBranch(const String& name) const;
    DialogBranch* GetStartBranch() const { return FindBranch("start"); }

    // Operation 28: the members, then (with eCollect_Children) each branch.
    static int MetaOperation_CollectObjectsOfType(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                  void* arg);

    DArray<int32_t> mBranches;
    String mName;

    GE_META_CLASS("DialogDialog", 0);
};

class DialogBranch : public DialogBase {
public:
    DialogBranch() = default; // the kind and mPersistBGChore come from the stream
    // A new branch of owner: kind 3; mPersistBGChore from the preference "Default Branch
    // Background Chore Persist Across Jumps" (true when missing).
    explicit DialogBranch(DialogResource* owner);
    ~DialogBranch() override = default;
    // Replaces the items by copies of other's (enter, exit, then choice items) and copies
    // the base part, name, scripts and mPersistBGChore. Onto itself does nothing.
    void CopyFrom(const DialogBranch& other);
    void RemoveChildren() override;
    const String& GetName(bool) override { return mName; }
    void LinkChildren() override;
    void CollectLangResIDs(DArray<int32_t>& ids, bool excludeTexts, bool recurse) override;
    void CountLangResIDs(DialogLangResCounts& counts, bool excludeTexts, bool recurse) override;
    void UpdateStyleGuides(PropertySet* props, int32_t value, bool checkResource) override;
    void CheckStyleGuides(const DialogStyleGuideMap& inherited) override;
    bool HasValidUIDs() override;
    bool MoveChild(int32_t childID, bool up) override;
    int32_t GetID() const override;
    // Swaps the item with its neighbour in the first of mItems, mEnterItems, mExitItems
    // where it can move.
    bool MoveItem(const DialogItem* item, bool up);
    // The item lists by kind: 0 enter items, 1 exit items, 2 items; null for another value.
    enum : int32_t { eList_Enter = 0, eList_Exit = 1, eList_Items = 2 };
    DArray<int32_t>* GetItemList(int32_t kind);
    // A new item in that list named "Enter ", "Exit " or "item " and the smallest number
    // no item of the list has (ignoring case); null for another kind.
    DialogItem* AddNewItem(int32_t kind);
    // A copy of source in that list, named as it or its name followed by 1, 2, ... while
    // any of the three lists has an item of that name; null for another kind.
    DialogItem* AddItemCopy(const DialogItem& source, int32_t kind);
    // 0 for an enter item, 1 for an exit item, 2 otherwise.
    int32_t GetItemListKind(const DialogItem* item) const;
    DialogItem* FindItemInList(int32_t kind, const String& name);
    DialogItem* GetItemInList(int32_t kind, int32_t index);
    // Out of its list and the resource; false when not listed.
    bool RemoveItem(const DialogItem* item);
    bool RemoveItemAt(int32_t kind, int32_t index);
    bool RemoveLastItem(int32_t kind);
    static void CreateDefaultProps();
    MetaClassDescription* GetMetaClassDescription() const override;
    Handle<PropertySet> GetDefaultProps() override;
    bool HasItemID(int32_t id) const;
    // Null for an index out of range or an id without an item.
    DialogItem* GetItem(int32_t index) const;
    DialogItem* GetEnterItem(int32_t index) const;
    DialogItem* GetExitItem(int32_t index) const;

    // Operation 28: the members, then (with eCollect_Children) the items, enter items and
    // exit items.
    static int MetaOperation_CollectObjectsOfType(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                  void* arg);

    // The member walk; reading moves the older single enter and exit ids into the lists
    // (marking the stream as corrected).
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    String mName;
    DArray<int32_t> mItems;
    DArray<int32_t> mEnterItems;
    DArray<int32_t> mExitItems;
    int32_t mEnterItemID = 0;
    int32_t mExitItemID = 0;
    String mEnterScript;
    String mExitScript;
    bool mPersistBGChore = false;

    GE_META_CLASS("DialogBranch", 0);
};

class DialogItem : public DialogBase {
public:
    struct EnumPlaybackMode : EnumBase {
        int32_t mVal = 0;
        GE_META_CLASS("DialogItem::EnumPlaybackMode", 0);
    };

    // Overrides whether an item is available to play (tests); null restores the item
    // instance's answer.
    using VisibilityHook = bool (*)(DialogItem& item);

    DialogItem() = default; // the kind comes from the stream
    // A new item of owner: kind 2, the name, and the playback mode of the preference
    // "Default Item Playback Mode" when it holds one (else 0).
    explicit DialogItem(DialogResource* owner, const String& name = String());
    ~DialogItem() override = default;
    // Replaces the exchanges by copies of other's and copies the base part and every
    // stored member but mExchanges and mUserData. Onto itself does nothing.
    void CopyFrom(const DialogItem& other);
    void CollectLangResIDs(DArray<int32_t>& ids, bool excludeTexts, bool recurse) override;
    void CountLangResIDs(DialogLangResCounts& counts, bool excludeTexts, bool recurse) override;
    void UpdateStyleGuides(PropertySet*, int32_t, bool) override {}
    void CheckStyleGuides(const DialogStyleGuideMap& inherited) override;
    bool HasValidUIDs() override;
    bool MoveChild(int32_t childID, bool up) override;
    int32_t GetID() const override;
    int32_t FindExchangeIndex(const DialogExchange* exchange) const;
    bool MoveExchange(const DialogExchange* exchange, bool up);
    // New (or copied) exchanges of the resource, appended, their parent UID set.
    DialogExchange* AddNewExchange();
    DialogExchange* AddExchangeCopy(const DialogExchange& source);
    // Out of the list and the resource; false when there is none.
    bool RemoveExchange(const DialogExchange* exchange);
    bool RemoveExchangeAt(int32_t index);
    bool RemoveLastExchange();
    // Keys "dlg visible" true, "dlg current exchange index" 0, "dlg visited" false and an
    // empty "dlg used exchange IDs".
    static void CreateDefaultProps();
    void RemoveChildren() override;
    // mName, unless it is empty or an automatic name ("item " and a digit 1-9, any case):
    // then the display text, else the first exchange's display text, else that exchange's
    // first line's text (even empty); mName when none of these exists.
    const String& GetName(bool refresh) override;
    void LinkChildren() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    Handle<PropertySet> GetDefaultProps() override;
    bool IsVisible() override;
    bool HasExchangeID(int32_t id) const;
    // Null for an index out of range or an id without an exchange.
    DialogExchange* GetExchange(int32_t index) const;

    static void SetVisibilityHook(VisibilityHook hook);

    // Operation 28: the members, then (with eCollect_Children) each exchange.
    static int MetaOperation_CollectObjectsOfType(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                  void* arg);

    DArray<int32_t> mExchanges;
    String mName;
    String mEnterScript;
    String mExitScript;
    String mBranchLink;
    bool mbSpoken = true;
    bool mbResetCurExchangeOnBranchReEntry = false;
    bool mbFallbackModeOn = false;
    bool mbAllowAutoActing = true;
    bool mbCutscene = false;
    int32_t mFallbackInput = 0;
    Handle<K3Texture> mhTexture;
    Symbol mUserData;
    LanguageResourceProxy mDispTextProxy;
    EnumPlaybackMode mPlaybackMode;
    int32_t mExitTrigger = 0;

    GE_META_CLASS("DialogItem", 0);

private:
    String mShownName; // what GetName answered last
};

class DialogExchange : public DialogBase {
public:
    enum : int32_t { eElem_Line = 1, eElem_Note = 2 };
    struct ExchangeElem {
        int32_t mID = 0;
        int32_t mType = 0;
        GE_META_CLASS("DialogExchange::ExchangeElem", 0);
    };

    DialogExchange() = default; // the kind comes from the stream
    explicit DialogExchange(DialogResource* owner);
    ~DialogExchange() override = default;
    // Replaces the lines and notes: the base part, links, scripts, display text, notes
    // (whole), exit trigger and chore (not the texture); each line element becomes a new
    // line copied from other's, note elements stay. Onto itself does nothing.
    void CopyFrom(const DialogExchange& other);
    void CollectLangResIDs(DArray<int32_t>& ids, bool excludeTexts, bool recurse) override;
    void CountLangResIDs(DialogLangResCounts& counts, bool excludeTexts, bool recurse) override;
    void UpdateStyleGuides(PropertySet*, int32_t, bool) override {}
    void CheckStyleGuides(const DialogStyleGuideMap& inherited) override;
    bool HasValidUIDs() override;
    bool MoveChild(int32_t, bool) override { return true; }
    int32_t GetID() const override;
    const DialogStyleGuideMap& GetEffectiveStyleGuides() const { return mStyleGuides; }
    // New (or copied) lines of the resource, appended as elements, their parent UID set.
    DialogLine* AddNewLine();
    DialogLine* AddLineCopy(const DialogLine& source);
    // The line at that line index (or the last line) out of the elements and the
    // resource; false when there is none.
    bool RemoveLineAt(int32_t index);
    bool RemoveLastLine();
    // A new note appended as an element; its id.
    int32_t AddNote();
    // The last note element and its note; false when there is none.
    bool RemoveLastNote();
    // Appends copies of other's lines (new lines) and notes (new notes), in order.
    void AppendElementsOf(const DialogExchange& other);
    void RefreshOwnID() { mOwnID = GetID(); }
    static void CreateDefaultProps();
    // Removes the lines from the resource, last first, then drops every element and note.
    void RemoveChildren() override;
    void LinkChildren() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    Handle<PropertySet> GetDefaultProps() override;
    // The display text, else the first line's text (even empty), else empty.
    const String& GetName(bool refresh) override;
    // By the rule's conditions; without a rule always.
    bool IsVisible() override;
    bool HasLineID(int32_t id) const;
    // out := the ids of the elements of that type (eElem_Line, eElem_Note), in order.
    void GetElemIDs(int32_t type, DArray<int32_t>& out) const;
    int32_t GetNumLines() const;
    // The line at that line index (notes not counted); null out of range or without a line.
    DialogLine* GetLine(int32_t index) const;

    // Operation 28: the members, then (with eCollect_Children) each line.
    static int MetaOperation_CollectObjectsOfType(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                  void* arg);

    String mBranchLink;
    String mEnterScript;
    String mExitScript;
    int32_t mExitTrigger = 0;
    Handle<Chore> mhChore;
    Handle<K3Texture> mhTexture;
    LanguageResourceProxy mDispTextProxy;
    NoteCollection mNotes;
    DArray<ExchangeElem> mElems;
    int32_t mOwnID = -1; // set by a copy

    GE_META_CLASS("DialogExchange", 0);

private:
    String mShownName; // what GetName answered last
    DialogStyleGuideMap mStyleGuides; // what CheckStyleGuides last passed down
};

class DialogLine : public DialogBase {
public:
    DialogLine() { mDialogElemType = eLine; }
    explicit DialogLine(DialogResource* owner) : DialogBase(owner) { mDialogElemType = eLine; }
    // Shares other's owner; copies the base part and the text, never the ids.
    DialogLine(const DialogLine& other);
    DialogLine& operator=(const DialogLine&) = delete;
    ~DialogLine() override = default;
    void CopyFrom(const DialogLine& other);
    void CollectLangResIDs(DArray<int32_t>& ids, bool excludeTexts, bool recurse) override;
    void CountLangResIDs(DialogLangResCounts& counts, bool excludeTexts, bool recurse) override;
    int32_t GetID() const override;
    // Answers the id the line held; it becomes newID when it was oldID (not re-resolved).
    int32_t ReplaceLangResID(int32_t oldID, int32_t newID);
    // Tab-separated: language-resource id, resource name, prefix, text, counter padded
    // with "0" to width, the resource's shared flag. Empty without a language resource or
    // when prefixFilter is set and the prefix does not start with it (ignoring case).
    String GetReportRow(int32_t counter, int32_t width, const String& prefixFilter);
    static void CreateDefaultProps();
    MetaClassDescription* GetMetaClassDescription() const override;
    Handle<PropertySet> GetDefaultProps() override;

    LanguageResourceProxy mLangResProxy;

    GE_META_CLASS("DialogLine", 0);
};

class DialogText : public DialogBase {
public:
    DialogText() { mDialogElemType = eText; }
    explicit DialogText(DialogResource* owner, const String& name = String()) : DialogBase(owner), mName(name) {
        mDialogElemType = eText;
    }
    ~DialogText() override = default;
    void CopyFrom(const DialogText& other);
    void CollectLangResIDs(DArray<int32_t>& ids, bool excludeTexts, bool recurse) override;
    void CountLangResIDs(DialogLangResCounts& counts, bool excludeTexts, bool recurse) override;
    int32_t GetID() const override;
    const String& GetName(bool) override { return mName; }
    MetaClassDescription* GetMetaClassDescription() const override;
    LanguageResourceProxy& GetLangResProxy() { return mLangResProxy; }

    String mName;
    LanguageResourceProxy mLangResProxy;

    GE_META_CLASS("DialogText", 0);
};

class DialogResource {
public:
    DialogResource() = default;
    DialogResource(const DialogResource&) = delete;
    DialogResource& operator=(const DialogResource&) = delete;
    // Deletes every element, dialogs first and texts last.
    ~DialogResource();

    DialogDialog* GetResDialog(int32_t id) const { return Find(mResDialogs, id); }
    DialogBranch* GetResBranch(int32_t id) const { return Find(mResBranches, id); }
    DialogItem* GetResItem(int32_t id) const { return Find(mResItems, id); }
    DialogExchange* GetResExchange(int32_t id) const { return Find(mResExchanges, id); }
    DialogLine* GetResLine(int32_t id) const { return Find(mResLines, id); }
    DialogText* GetResText(int32_t id) const { return Find(mResTexts, id); }

    // The first element of the kind, in ascending id order, whose mUID is uid; null.
    DialogDialog* FindResDialogByUID(uint32_t uid) const { return FindByUID(mResDialogs, uid); }
    DialogBranch* FindResBranchByUID(uint32_t uid) const { return FindByUID(mResBranches, uid); }
    DialogItem* FindResItemByUID(uint32_t uid) const { return FindByUID(mResItems, uid); }
    DialogExchange* FindResExchangeByUID(uint32_t uid) const { return FindByUID(mResExchanges, uid); }
    DialogLine* FindResLineByUID(uint32_t uid) const { return FindByUID(mResLines, uid); }
    DialogText* FindResTextByUID(uint32_t uid) const { return FindByUID(mResTexts, uid); }
    // Any kind, in the order dialogs, branches, items, exchanges, lines, texts.
    DialogBase* GetElement(uint32_t uid) const;

    // The id under which the element is stored; 0 when it is not.
    int32_t GetResDialogID(const DialogDialog* e) const { return IDOf(mResDialogs, e); }
    int32_t GetResBranchID(const DialogBranch* e) const { return IDOf(mResBranches, e); }
    int32_t GetResItemID(const DialogItem* e) const { return IDOf(mResItems, e); }
    int32_t GetResExchangeID(const DialogExchange* e) const { return IDOf(mResExchanges, e); }
    int32_t GetResLineID(const DialogLine* e) const { return IDOf(mResLines, e); }
    int32_t GetResTextID(const DialogText* e) const { return IDOf(mResTexts, e); }

    // The first id at or after the kind's counter that is not in use (2147483647 wraps to
    // 1; a counter below 1 starts at 1). The counter keeps the answer, so it is taken only
    // once something is stored under it.
    int32_t NextFreeDialogID() { return NextFree(mResDialogs, miNextDialogID); }
    int32_t NextFreeBranchID() { return NextFree(mResBranches, miNextBranchID); }
    int32_t NextFreeItemID() { return NextFree(mResItems, miNextItemID); }
    int32_t NextFreeExchangeID() { return NextFree(mResExchanges, miNextExchangeID); }
    int32_t NextFreeLineID() { return NextFree(mResLines, miNextLineID); }
    int32_t NextFreeTextID() { return NextFree(mResTexts, miNextTextID); }

    // The element listed at index of mDialogs, mSoloItems, mTexts; null out of range or
    // for an id without an element.
    DialogDialog* GetDialog(int32_t index) const { return AtIndex(mDialogs, mResDialogs, index); }
    DialogItem* GetSoloItem(int32_t index) const { return AtIndex(mSoloItems, mResItems, index); }
    DialogText* GetText(int32_t index) const { return AtIndex(mTexts, mResTexts, index); }
    // The first listed element whose name matches ignoring case (solo items: and visible,
    // when asked); ids without an element are skipped.
    DialogDialog* FindDialog(const String& name) const;
    DialogItem* FindSoloItem(const String& name, bool visibleOnly) const;
    DialogText* FindText(const String& name) const;

    Map<int32_t, Ptr<DialogBranch>>& GetResBranches() { return mResBranches; }
    Map<int32_t, Ptr<DialogItem>>& GetResItems() { return mResItems; }
    Map<int32_t, Ptr<DialogExchange>>& GetResExchanges() { return mResExchanges; }
    Map<int32_t, Ptr<DialogLine>>& GetResLines() { return mResLines; }

    // Examines nothing (the script's DialogSanityCheck).
    static bool SanityCheck() { return true; }

    // Erase the element (its children first) and take its id out of the top-level list of
    // its kind. An id with no element does nothing.
    void RemoveResDialog(int32_t id);
    void RemoveResBranch(int32_t id);
    void RemoveResItem(int32_t id);
    void RemoveResExchange(int32_t id);
    void RemoveResLine(int32_t id);
    void RemoveResText(int32_t id);
    // Removes what the top-level lists do not reach (run after every load).
    void RemoveUnreferencedElements();

    void DeleteAllResDialogs() { DeleteAll(mResDialogs); }
    void DeleteAllResBranches() { DeleteAll(mResBranches); }
    void DeleteAllResItems() { DeleteAll(mResItems); }
    void DeleteAllResExchanges() { DeleteAll(mResExchanges); }
    void DeleteAllResLines() { DeleteAll(mResLines); }
    void DeleteAllResTexts() { DeleteAll(mResTexts); }

    const String& GetResourceName() const { return mName; }

    // ---- editing (nothing at run time calls these) ----

    // Store e under id, deleting an element stored there before (without its children).
    void SetResBranch(int32_t id, DialogBranch* e) { Store(mResBranches, id, e); }
    void SetResItem(int32_t id, DialogItem* e) { Store(mResItems, id, e); }
    void SetResExchange(int32_t id, DialogExchange* e) { Store(mResExchanges, id, e); }
    void SetResLine(int32_t id, DialogLine* e) { Store(mResLines, id, e); }
    void SetResText(int32_t id, DialogText* e) { Store(mResTexts, id, e); }
    // The id of a new element (a dialog with its "START" branch); out, when given, is set
    // to it. Nothing is listed.
    int32_t CreateResDialog(DialogDialog** out = nullptr);
    int32_t CreateResItem(DialogItem** out, const String& name);
    int32_t CreateResText(DialogText** out, const String& name);
    // The id of a new element copied from source (which may belong to another resource);
    // its children are new elements of this resource. Nothing is listed.
    int32_t AddResDialogCopy(const DialogDialog& source, DialogDialog** out = nullptr);
    int32_t AddResBranchCopy(const DialogBranch& source, DialogBranch** out = nullptr);
    int32_t AddResItemCopy(const DialogItem& source, DialogItem** out = nullptr);
    int32_t AddResExchangeCopy(const DialogExchange& source, DialogExchange** out = nullptr);
    int32_t AddResLineCopy(const DialogLine& source, DialogLine** out = nullptr);
    int32_t AddResTextCopy(const DialogText& source, DialogText** out = nullptr);
    // Swap with the neighbour in mDialogs, mSoloItems, mTexts (up: towards index 0);
    // false when the element is not listed or at that end.
    bool MoveResDialog(const DialogDialog* e, bool up);
    bool MoveSoloItem(const DialogItem* e, bool up);
    bool MoveResText(const DialogText* e, bool up);
    // The dialog, else the item, else the text with that mUID, moved in its list.
    bool MoveTopLevelElement(uint32_t uid, bool up);
    // base followed by the smallest n from 1 that no listed element has as mName
    // (ignoring case).
    static void MakeUniqueDialogName(const std::vector<DialogDialog*>& list, const String& base, String& out);
    static void MakeUniqueItemName(const std::vector<DialogItem*>& list, const String& base, String& out);
    static void MakeUniqueTextName(const std::vector<DialogText*>& list, const String& base, String& out);

    // New top-level elements under unique names ("dialog <n>", "item <n>", "text <n>").
    DialogDialog* AddNewDialog();
    DialogItem* AddNewSoloItem();
    DialogText* AddNewText();
    // Listed copies named as the source, or the source's name followed by 1, 2, ... while
    // the name is taken (solo items and texts: only while the preferences "Dialog -
    // Postfix Solo Items" / "Dialog - Postfix Text Items" are true or missing).
    DialogDialog* AddDialogCopy(const DialogDialog& source);
    DialogItem* AddSoloItemCopy(const DialogItem& source);
    DialogText* AddTextCopy(const DialogText& source);
    void RemoveDialogByName(const String& name);
    void RemoveDialogByUID(uint32_t uid);
    void RemoveSoloItemByName(const String& name);
    void RemoveItemByUID(uint32_t uid);
    void RemoveTextByName(const String& name);
    // Deletes every element; the three top-level lists stay as they are.
    void DeleteAllElements();

    // Language-resource walks, one per kind, in ascending id order.
    void CountLangResIDsOfDialogs(DialogLangResCounts& c);
    void CountLangResIDsOfBranches(DialogLangResCounts& c);
    void CountLangResIDsOfItems(DialogLangResCounts& c);
    void CountLangResIDsOfExchanges(DialogLangResCounts& c);
    void CountLangResIDsOfLines(DialogLangResCounts& c);
    void CountLangResIDsOfTexts(DialogLangResCounts& c);
    // Appends what the elements collect, never an id the array already holds.
    void CollectLangResIDsOfDialogs(DArray<int32_t>& ids, bool ex, bool rec);
    void CollectLangResIDsOfBranches(DArray<int32_t>& ids, bool ex, bool rec);
    void CollectLangResIDsOfItems(DArray<int32_t>& ids, bool ex, bool rec);
    void CollectLangResIDsOfExchanges(DArray<int32_t>& ids, bool ex, bool rec);
    void CollectLangResIDsOfLines(DArray<int32_t>& ids, bool ex, bool rec);
    void CollectLangResIDsOfTexts(DArray<int32_t>& ids, bool ex, bool rec);
    // Six kinds into the one table / array (each id once).
    void CountAllLangResIDs(DialogLangResCounts& counts);
    void CollectAllLangResIDs(DArray<int32_t>& ids, bool excludeTexts);
    // How often the elements of all kinds use langID.
    int32_t CountLangResUses(int32_t langID);
    // Every proxy of every element holding from now holds to; answers how many proxies of
    // texts changed.
    int32_t ReplaceLangResID(int32_t from, int32_t to);
    // Refreshes the proxies of every element but the texts.
    void RefreshLangResProxies();
    // Every language resource the elements use that the current database holds: mShared
    // and bit 0 of its flags set.
    void MarkLangResourcesShared();

    DialogDialog* FindResDialogByTaskID(uint32_t taskID) const;
    DialogItem* FindResItemByTaskID(uint32_t taskID) const;
    // miNextChoreID + 1 (2147483647 becomes 1), kept and answered.
    int32_t NextChoreID();
    // CheckStyleGuides with nothing inherited on every listed dialog, then solo item.
    void CheckStyleGuides();
    void UpdateStyleGuides(PropertySet* props, int32_t value);
    // Operation 28 on the resource, then on every element (kind order, ascending ids).
    void CollectObjectsOfTypeDeep(MetaCollectObjectsArgs& request);
    // The report rows of every line reached from the listed dialogs, then the solo items,
    // numbered from 10 in steps of 10 (empty rows skipped).
    void CollectLineReportRows(DCArray<String>& rows, const String& prefixFilter);

    // The plain members, then the six counts and sections; reading runs the sweep, links
    // the children and names the rules. Fails only when the stream itself failed, a count
    // is negative or does not fit, or an element cannot be made.
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    static int MetaOperation_SetObjectName(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    Map<int32_t, Ptr<DialogDialog>> mResDialogs;
    Map<int32_t, Ptr<DialogBranch>> mResBranches;
    Map<int32_t, Ptr<DialogItem>> mResItems;
    Map<int32_t, Ptr<DialogExchange>> mResExchanges;
    Map<int32_t, Ptr<DialogLine>> mResLines;
    Map<int32_t, Ptr<DialogText>> mResTexts;
    int32_t miNextDialogID = 1;
    int32_t miNextBranchID = 1;
    int32_t miNextItemID = 1;
    int32_t miNextExchangeID = 1;
    int32_t miNextLineID = 1;
    int32_t miNextTextID = 1;
    int32_t miNextChoreID = 1;
    String mName;
    uint32_t mTaskID = 0;
    int32_t mProjectID = -1;
    String mResourcePath;
    DArray<int32_t> mDialogs;
    DArray<int32_t> mSoloItems;
    DArray<int32_t> mTexts;

    static void BuildMetaClass(MetaClassDescription& d);
    // Makes the "dlg" type's description the full one (idempotent; also done at start-up).
    static void RegisterDescription();

private:
    template <class T> static T* Find(const Map<int32_t, Ptr<T>>& map, int32_t id) {
        auto it = map.find(id);
        return it == map.end() ? nullptr : it->second.get();
    }
    template <class T> static T* FindByUID(const Map<int32_t, Ptr<T>>& map, uint32_t uid) {
        for (const auto& entry : map)
            if (T* e = entry.second.get(); e && e->mUID == uid) return e;
        return nullptr;
    }
    template <class T> static int32_t IDOf(const Map<int32_t, Ptr<T>>& map, const T* e) {
        if (!e) return 0;
        for (const auto& entry : map)
            if (entry.second.get() == e) return entry.first;
        return 0;
    }
    template <class T> static int32_t NextFree(const Map<int32_t, Ptr<T>>& map, int32_t& counter) {
        if (counter < 1) counter = 1;
        while (map.find(counter) != map.end()) counter = counter == INT32_MAX ? 1 : counter + 1;
        return counter;
    }
    template <class T> static T* AtIndex(const DArray<int32_t>& list, const Map<int32_t, Ptr<T>>& map, int32_t index) {
        return index >= 0 && index < list.mSize ? Find(map, list[index]) : nullptr;
    }
    template <class T> static void DeleteAll(Map<int32_t, Ptr<T>>& map) {
        for (auto& entry : map) delete std::exchange(entry.second, nullptr).get();
        map.clear();
    }
    template <class T> void Erase(Map<int32_t, Ptr<T>>& map, int32_t id);
    template <class T> static void Store(Map<int32_t, Ptr<T>>& map, int32_t id, T* e) {
        Ptr<T>& slot = map[id];
        if (slot.get() != e) delete slot.get();
        slot = e;
    }
    template <class T>
    static bool MoveListed(const Map<int32_t, Ptr<T>>& map, DArray<int32_t>& list, const T* e, bool up);
    template <class T> static void CountIn(const Map<int32_t, Ptr<T>>& map, DialogLangResCounts& counts);
    template <class T>
    static void CollectIn(const Map<int32_t, Ptr<T>>& map, DArray<int32_t>& ids, bool excludeTexts, bool recurse);
};

// The language-resource ids (each once) of every "dlg" the resource locations list; a
// resource that does not load is skipped (its load reports it).
void DialogResourceScanLangResIDs(DArray<int32_t>& ids, bool excludeTexts);
void DialogResourceScanLangResCounts(DialogLangResCounts& counts);
// The same, filed under each resource's name.
void DialogResourceScanLangResIDsByResource(Map<String, DArray<int32_t>>& byResource, bool excludeTexts);
// Merges the dialog editor's default settings into "tool_dialog.prop" of location
// (written only when something changed); false when it cannot be read or written.
bool RegisterToolDialogDefaults(const Ptr<ResourceConcreteLocation>& location);
// The default property sets of dialogs, branches, items, exchanges and lines.
void RegisterDialogDefaultProps();

template <> struct MetaClassTraits<DialogResource> {
    static constexpr const char* kName = DialogResourceType::kName;
    static constexpr uint32_t kFlags = 0;
    static constexpr const char* kExtension = DialogResourceType::kExtension;
    static void Build(MetaClassDescription& d) { DialogResource::BuildMetaClass(d); }
};

#define GE_DIALOG_ELEMENT_PTR_TRAITS(T)                                                          \
    template <> struct MetaClassTraits<Ptr<T>> {                                                 \
        static constexpr const char* kName = "Ptr<" #T ">";                                      \
        static constexpr uint32_t kFlags = MetaFlag_NotSerialized;                               \
        static constexpr const char* kExtension = nullptr;                                       \
        static void Build(MetaClassDescription&) {}                                              \
    }
GE_DIALOG_ELEMENT_PTR_TRAITS(DialogDialog);
GE_DIALOG_ELEMENT_PTR_TRAITS(DialogBranch);
GE_DIALOG_ELEMENT_PTR_TRAITS(DialogItem);
GE_DIALOG_ELEMENT_PTR_TRAITS(DialogExchange);
GE_DIALOG_ELEMENT_PTR_TRAITS(DialogLine);
GE_DIALOG_ELEMENT_PTR_TRAITS(DialogText);
#undef GE_DIALOG_ELEMENT_PTR_TRAITS
