#pragma once
// The older dialog resource ("dlg"): one file of dialogs, branches, items, exchanges, lines
// and texts. The resource owns every element in one id map per kind; containers hold their
// children as id lists and reach them through the resource. Element pointers in the maps
// and the owner pointer of each element count nothing. Main thread only.
#include <cstdint>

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
#include "scene/K3Texture.h"
#include "scene/Rule.h"
#include "text/DlgStandIns.h"
#include "text/LanguageResourceProxy.h"

class DialogResource;
class DialogBranch;
class DialogItem;
class DialogExchange;
class DialogLine;
class DialogText;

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
    ~DialogDialog() override = default;
    void RemoveChildren() override;
    const String& GetName(bool) override { return mName; }
    void LinkChildren() override;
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
    ~DialogBranch() override = default;
    void RemoveChildren() override;
    const String& GetName(bool) override { return mName; }
    void LinkChildren() override;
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

    // Whether an item is available to play; null restores the default (always).
    using VisibilityHook = bool (*)(DialogItem& item);

    DialogItem() = default; // the kind comes from the stream
    ~DialogItem() override = default;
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
    ~DialogExchange() override = default;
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

    GE_META_CLASS("DialogExchange", 0);

private:
    String mShownName; // what GetName answered last
};

class DialogLine : public DialogBase {
public:
    DialogLine() { mDialogElemType = eLine; }
    // Shares other's owner; copies the base part and the text, never the ids.
    DialogLine(const DialogLine& other);
    DialogLine& operator=(const DialogLine&) = delete;
    ~DialogLine() override = default;
    MetaClassDescription* GetMetaClassDescription() const override;
    Handle<PropertySet> GetDefaultProps() override;

    LanguageResourceProxy mLangResProxy;

    GE_META_CLASS("DialogLine", 0);
};

class DialogText : public DialogBase {
public:
    DialogText() { mDialogElemType = eText; }
    ~DialogText() override = default;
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

    // Examines nothing.
    bool SanityCheck() const { return true; }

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
};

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
