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
#include "scene/K3Texture.h"
#include "scene/Rule.h"
#include "text/DlgStandIns.h"
#include "text/LanguageResourceProxy.h"

class DialogResource;

// The base of the six element kinds. Stored members in order: mDialogElemType, mUID,
// mhBackgroundChore, mbHasStyleGuides, mDependentVisBranch, mDescriptiveName, mFlags,
// mTaskID; then the rule when mFlags bit 0x1 is set, then the own style guides when
// mbHasStyleGuides.
class DialogBase {
public:
    enum ElemType : int32_t { eLine = 0, eExchange = 1, eItem = 2, eBranch = 3, eDialog = 4, eText = 5 };
    enum : uint32_t { eFlag_HasRule = 0x1 };

    explicit DialogBase(DialogResource* owner = nullptr) : mpOwner(owner) {}
    DialogBase(const DialogBase&) = delete;
    DialogBase& operator=(const DialogBase&) = delete;
    virtual ~DialogBase() = 0;

    // Containers remove every child from the resource; the others do nothing.
    virtual void RemoveChildren() {}
    virtual const String& GetName(bool refresh);
    // Containers set their children's parent UID and recurse.
    virtual void LinkChildren() {}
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
    bool HasBranchID(int32_t id) const;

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
    bool HasItemID(int32_t id) const;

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

    DialogItem() = default; // the kind comes from the stream
    ~DialogItem() override = default;
    void RemoveChildren() override;
    const String& GetName(bool) override { return mName; }
    void LinkChildren() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    bool HasExchangeID(int32_t id) const;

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
    bool HasLineID(int32_t id) const;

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
};

class DialogLine : public DialogBase {
public:
    DialogLine() { mDialogElemType = eLine; }
    // Shares other's owner; copies the base part and the text, never the ids.
    DialogLine(const DialogLine& other);
    DialogLine& operator=(const DialogLine&) = delete;
    ~DialogLine() override = default;
    MetaClassDescription* GetMetaClassDescription() const override;

    LanguageResourceProxy mLangResProxy;

    GE_META_CLASS("DialogLine", 0);
};

class DialogText : public DialogBase {
public:
    DialogText() { mDialogElemType = eText; }
    ~DialogText() override = default;
    const String& GetName(bool) override { return mName; }
    MetaClassDescription* GetMetaClassDescription() const override;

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
