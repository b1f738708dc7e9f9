// The sample game's dialog graphs and their settings (see SampleGameData.h). Every graph
// object's id is the Symbol of the text "<graph file>/<path>", a line record's id the lower
// word of the same kind of text: the same data always gets the same ids.

#include <initializer_list>
#include <string>

#include "Tools/SampleGameGenerator/SampleGameData.h"
#include "chore/Chore.h"
#include "dialog/Dlg.h"
#include "dialog/Dlg20System.h"
#include "dialog/DlgChoice.h"
#include "dialog/DlgCondition.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeKinds.h"
#include "dialog/DlgObjectProps.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "resource/PendingPrefsWrites.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "scene/Rule.h"
#include "text/Languages.h"

namespace {


// Builds one graph: ids from texts, nodes chained in order, children pointing at chains.
class SampleDlgBuilder {
public:
    explicit SampleDlgBuilder(const char* file) : mFile(file) {
        mGraph = static_cast<Dlg*>(::GetMetaClassDescription<Dlg>()->NewObject());
        mGraph->mName = file;
        mGraph->mDlgObjID = DlgObjID(String(file));
    }
    ~SampleDlgBuilder() { ::GetMetaClassDescription<Dlg>()->DeleteObject(mGraph); }

    DlgObjID Id(const std::string& path) const { return SampleDialogObjectID(mFile.c_str(), path.c_str()); }

    template <class K> K* Node(const char* name) {
        K* node = static_cast<K*>(::GetMetaClassDescription<K>()->NewObject());
        node->mDlgObjID = Id(name);
        node->mName = Symbol(name);
        node->ResolveDefaults();
        mGraph->mNodes.PushBack(Ptr<DlgNode>(node));
        return node;
    }

    // A child of kind C named name (its id "<parent>/<name>") leading to the first node.
    template <class C> C* Child(DlgChildSet& set, const DlgObjID& parent, const std::string& parentName,
                                const char* name, std::initializer_list<DlgNode*> chain) {
        C* child = static_cast<C*>(::GetMetaClassDescription<C>()->NewObject());
        child->mDlgObjID = Id(parentName + "/" + name);
        child->mName = Symbol(name);
        child->mParent = DlgNodeLink(parent, 1);
        Chain(child->mDlgObjID, chain);
        if (chain.size()) child->mLink = DlgNodeLink((*chain.begin())->mDlgObjID, 1);
        set.AddChild(child);
        return child;
    }
    DlgFolder* Folder(const char* name, std::initializer_list<DlgNode*> chain) {
        auto* folder = static_cast<DlgFolder*>(::GetMetaClassDescription<DlgFolder>()->NewObject());
        folder->mDlgObjID = Id(name);
        folder->mName = Symbol(name);
        Child<DlgFolderChild>(*folder, folder->mDlgObjID, name, "Chain", chain);
        mGraph->mFolders.PushBack(Ptr<DlgFolder>(folder));
        return folder;
    }

    // A line record in the graph's own database, its text in English.
    uint32_t Record(const std::string& path, const char* prefix, const char* text, bool voiced) {
        const uint32_t id = Id(path).LowWord();
        LanguageRes& res = mGraph->mLangDB.mLanguageResources[MetaULong(id)];
        res.mID = id;
        res.mResName = Symbol(String(path.c_str()));
        if (voiced) res.mFlags.Set(LanguageRes::eIsVoiced);
        LanguageResLocal local;
        local.mPrefix = prefix;
        local.mText = text;
        local.mLocalInfo.mFlags = uint32_t(LanguageIdFromName(Symbol("english")));
        res.mLocalData.PushBack(local);
        return id;
    }

    // A line of the exchange named name.
    void Line(DlgNodeExchange& exchange, const char* name, const char* prefix, const char* text, bool voiced) {
        DlgLineCollection& lines = exchange.GetLines();
        const int32_t key = lines.GetNextUniqueID(true);
        DlgLine& line = lines.mLines[key];
        line.SetUniqueID(key);
        const std::string path = std::string(name) + "/" + std::to_string(key);
        line.mLangResProxy = LanguageResProxy(Record(path, prefix, text, voiced));
        DlgNodeExchange::Entry entry;
        entry.mID = key;
        entry.mType = DlgNodeExchange::Entry::eLine;
        exchange.mEntries.PushBack(entry);
    }

    bool Write(const Ptr<ResourceConcreteLocation>& location) {
        return WriteSampleObject(location, mFile.c_str(), mGraph, ::GetMetaClassDescription<Dlg>());
    }

    Dlg* mGraph = nullptr;

private:
    // The first node heads the chain (flag 4, mPrev naming the child); the rest follow.
    static void Chain(const DlgObjID& head, std::initializer_list<DlgNode*> nodes) {
        DlgNode* prev = nullptr;
        for (DlgNode* node : nodes) {
            if (prev) {
                node->mPrev = DlgNodeLink(prev->mDlgObjID, 1);
                prev->mNext = DlgNodeLink(node->mDlgObjID, 1);
            } else {
                node->mFlags.Set(DlgNode::kFlagChainHead);
                node->mPrev = DlgNodeLink(head, 1);
            }
            prev = node;
        }
    }

    std::string mFile;
};

template <class C> C* SampleDlgCondition() {
    return static_cast<C*>(::GetMetaClassDescription<C>()->NewObject());
}

bool WriteSampleOtherGraph(const Ptr<ResourceConcreteLocation>& location) {
    SampleDlgBuilder b(kSampleOtherDialogFile);
    auto* hello = b.Node<DlgNodeMarker>("Hello");
    b.mGraph->mDefFolderID = b.Folder("main", {hello})->mDlgObjID;
    return b.Write(location);
}

bool WriteSampleGraph(const Ptr<ResourceConcreteLocation>& location) {
    SampleDlgBuilder b(kSampleDialogFile);
    auto* intro = b.Node<DlgNodeStart>("Intro");
    auto* idle = b.Node<DlgNodeIdle>("NpcIdle");
    auto* memo = b.Node<DlgNodeNotes>("Memo");
    memo->mNoteText = "The guard greets the hero, then asks what they want.";
    auto* greeting = b.Node<DlgNodeExchange>("Greeting");
    greeting->mhChore = Handle<Chore>(ResourceAddress(kSampleGreetingChoreFile));
    b.Line(*greeting, "Greeting", "GUARD", "Halt. Who goes there?", true);
    b.Line(*greeting, "Greeting", "HERO", "Just a traveller.", true);
    auto* ask = b.Node<DlgNodeChoices>("Ask");
    auto* hold = b.Node<DlgNodeWait>("Hold");
    auto* forever = SampleDlgCondition<DlgConditionTime>();
    forever->mDurationClass = DlgConditionTime::eIndefinitely;
    hold->AddCondition(forever);

    // Around the choices.
    auto* pre = b.Node<DlgNodeMarker>("Pre");
    auto* clear = b.Node<DlgNodeCancelChoices>("Clear");
    auto* end = b.Node<DlgNodeExit>("End");
    b.Child<DlgChoicesChildPre>(ask->mPreChoice, ask->mDlgObjID, "Ask", "Pre", {pre});
    b.Child<DlgChoicesChildPost>(ask->mPostChoice, ask->mDlgObjID, "Ask", "Post", {clear, end});

    // A: a goodbye, then a nod and a pause together.
    auto* bye = b.Node<DlgNodeExchange>("Bye");
    b.Line(*bye, "Bye", "HERO", "[soft] Goodbye. {nods}", false);
    auto* both = b.Node<DlgNodeParallel>("Both");
    auto* nod = b.Node<DlgNodeChore>("Nod");
    nod->mChore = Handle<Chore>(ResourceAddress(kSampleNodChoreFile));
    auto* pause = b.Node<DlgNodeWait>("Pause");
    auto* second = SampleDlgCondition<DlgConditionTime>();
    second->mSeconds = 1.0f;
    pause->AddCondition(second);
    b.Child<DlgNodeParallel::PElement>(both->mPElements, both->mDlgObjID, "Both", "Nod", {nod});
    b.Child<DlgNodeParallel::PElement>(both->mPElements, both->mDlgObjID, "Both", "Pause", {pause});

    // B: a script, a case on the logic key, the key set, a sequence and two jumps.
    auto* count = b.Node<DlgNodeScript>("Count");
    count->mScriptText = "sample_dialog_count = (sample_dialog_count or 0) + 1";
    count->mbBlocking = true;
    auto* check = b.Node<DlgNodeConditional>("Check");
    auto* caseOne = b.Node<DlgNodeMarker>("CaseOne");
    auto* caseTwo = b.Node<DlgNodeMarker>("CaseTwo");
    auto* first = b.Child<DlgConditionalCase>(check->mCases, check->mDlgObjID, "Check", "One", {caseOne});
    first->mVisCond.GetRule()->mConditions.GetItem(String(), true)->SetKeyValue(Symbol(kSampleDialogKey), true, true);
    b.Child<DlgConditionalCase>(check->mCases, check->mDlgObjID, "Check", "Two", {caseTwo});
    auto* setKey = b.Node<DlgNodeLogic>("SetKey");
    setKey->mRule.mActions.GetItem(String(), true)->SetKeyValue(Symbol(kSampleDialogKey), true, true);
    auto* seq = b.Node<DlgNodeSequence>("Seq");
    seq->mPlaybackMode = DlgNodeSequence::eSequential;
    seq->mLifetimeMode = DlgNodeSequence::eSingleSequence;
    const std::pair<const char*, int32_t> elements[] = {{"E1", DlgNodeSequence::Element::eFirst},
                                                        {"E2", DlgNodeSequence::Element::eUnspecified},
                                                        {"E3", DlgNodeSequence::Element::eLast}};
    for (const auto& [name, position] : elements) {
        auto* marker = b.Node<DlgNodeMarker>(name);
        b.Child<DlgNodeSequence::Element>(seq->mElements, seq->mDlgObjID, "Seq", name, {marker})->mPlayPosition =
            position;
    }
    auto* aside = b.Node<DlgNodeJump>("Aside");
    aside->mJumpToName = Symbol("Hello");
    aside->mJumpToLink = DlgNodeLink(SampleDialogObjectID(kSampleOtherDialogFile, "Hello"), 1);
    aside->mhJumpToDlg = Handle<Dlg>(ResourceAddress(kSampleOtherDialogFile));
    aside->mJumpBehavior = DlgNodeJump::eJumpExecuteAndReturn;
    auto* back = b.Node<DlgNodeJump>("Back");
    back->mJumpToName = Symbol("Intro");
    back->mJumpToLink = DlgNodeLink(intro->mDlgObjID, 1);
    back->mhJumpToDlg = Handle<Dlg>(ResourceAddress(kSampleDialogFile));

    // C: never shown.
    auto* quit = b.Node<DlgNodeExit>("Quit");

    auto* a = b.Child<DlgChoice>(ask->mChoices, ask->mDlgObjID, "Ask", "A", {bye, both});
    auto* bChoice = b.Child<DlgChoice>(ask->mChoices, ask->mDlgObjID, "Ask", "B", {count, check, setKey, seq, aside, back});
    auto* c = b.Child<DlgChoice>(ask->mChoices, ask->mDlgObjID, "Ask", "C", {quit});
    for (DlgChoice* choice : {a, bChoice, c}) choice->AddCondition(SampleDlgCondition<DlgConditionInput>());
    if (PropertySet* user = bChoice->mDlgObjectProps.GetProps(1))
        user->SetKeyValue(Symbol("Choice Display Text"), LanguageResProxy(b.Record("Ask/B/Display", "", "Ask about the gate", false)),
                          true);
    c->mVisCond.mScriptVisCond = "return false";

    b.mGraph->mDefFolderID = b.Folder("main", {intro, idle, memo, greeting, ask, hold})->mDlgObjID;
    auto* title = b.Node<DlgNodeText>("Title");
    title->mLangResProxy = LanguageResProxy(b.Record("Title", "", "At the gate", false));
    b.Folder("texts", {title});
    b.Folder("cut", {b.Node<DlgNodeMarker>("Unused")});
    return b.Write(location);
}

// A chore of length seconds with no agents.
bool WriteSampleDialogChore(const Ptr<ResourceConcreteLocation>& location, const char* name, float length) {
    Chore chore;
    chore.mName = name;
    chore.SetLength(length);
    return WriteSampleObject(location, name, &chore, ::GetMetaClassDescription<Chore>());
}

bool WriteSampleDialogSettings(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet info;
    info.SetKeyValue(Symbol(kDlgSystemVersionKey), int32_t(2), true);
    bool ok = WriteSampleObject(location, kDlgSystemInfoFile, &info, ::GetMetaClassDescription<PropertySet>());

    DlgSystemSettings settings;
    settings.mPropsMapUser = DlgObjectPropsMap();
    settings.mPropsMapProduction = DlgObjectPropsMap();
    if (auto* user = settings.mPropsMapUser.AddGroupDefinition()) {
        user->mGroupCat = eDlgCat_AllChildren;
        user->mhProps = Handle<PropertySet>(ResourceAddress(kDlgChoicePresentationFile));
    }
    if (auto* production = settings.mPropsMapProduction.AddGroupDefinition()) {
        production->mGroupCat = 11; // start nodes
        production->mhProps = Handle<PropertySet>(ResourceAddress("module_dlgProps_OutputIndex.prop"));
    }
    ok &= WriteSampleObject(location, DlgSystemSettings::kResourceName, &settings,
                         ::GetMetaClassDescription<DlgSystemSettings>());
    return ok;
}

} // namespace

DlgObjID SampleDialogObjectID(const char* graphFile, const char* path) {
    return DlgObjID(String((std::string(graphFile) + "/" + path).c_str()));
}

bool WriteSampleDialogData(const Ptr<ResourceConcreteLocation>& location) {
    bool ok = WriteSampleDialogSettings(location);
    ok &= WriteSampleDialogChore(location, kSampleGreetingChoreFile, 2.0f);
    ok &= WriteSampleDialogChore(location, kSampleNodChoreFile, 1.0f);
    ok &= WriteSampleOtherGraph(location);
    ok &= WriteSampleGraph(location);
    return ok;
}
