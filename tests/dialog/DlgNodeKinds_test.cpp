// The node kinds without lines: choices, composites, jump and the simple kinds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeKinds.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "resource/PropertySet.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "stream/ResourceAddress.h"

namespace {

template <class T> T* DlgKindsTestNew() { return static_cast<T*>(::GetMetaClassDescription<T>()->NewObject()); }

template <class T> std::vector<uint8_t> DlgKindsTestBytes(T& obj) {
    return MainSectionOf(&obj, ::GetMetaClassDescription<T>());
}

std::vector<uint8_t> DlgKindsTestNodePart(DlgNode& node) {
    return MainSectionOf(static_cast<DlgNode*>(&node), ::GetMetaClassDescription<DlgNode>());
}

TEST(DlgNodeChoicesEdgeCases, SetsLookupsAndOrder) {
    DlgNodeChoices node;
    EXPECT_EQ(node.FindChildSet(Symbol("choices")), &node.mChoices);
    EXPECT_EQ(node.FindChildSet(Symbol("pre-choices")), &node.mPreChoice);
    EXPECT_EQ(node.FindChildSet(Symbol("post-choices")), &node.mPostChoice);
    EXPECT_EQ(node.mChoices.GetSize() + node.mPreChoice.GetSize() + node.mPostChoice.GetSize(), 0);
    EXPECT_EQ(node.GetChildSet(), &node.mChoices);

    EXPECT_EQ(node.GetPreChoice(), nullptr);
    EXPECT_EQ(node.GetPostChoice(), nullptr);
    auto* first = DlgKindsTestNew<DlgChoicesChildPre>();
    node.mPreChoice.AddChild(first);
    node.mPreChoice.AddChild(DlgKindsTestNew<DlgChoicesChildPre>());
    EXPECT_EQ(node.GetPreChoice(), first);

    std::vector<DlgChildSet*> sets;
    EXPECT_EQ(node.GetChildSets(sets), 3);
    EXPECT_EQ(sets, (std::vector<DlgChildSet*>{&node.mPreChoice, &node.mChoices, &node.mPostChoice}));

    // A copy's table points at its own sets.
    DlgNodeChoices copy(node);
    EXPECT_EQ(copy.FindChildSet(Symbol("pre-choices")), &copy.mPreChoice);
    EXPECT_EQ(copy.GetPreChoice()->mDlgObjID, first->mDlgObjID);
    EXPECT_NE(copy.GetPreChoice(), first);
}

class DlgChoicePresentationWorld : public scenetest::SceneFixture {
protected:
    void PutSet(const char* name) {
        PropertySet set;
        set.SetKeyValue(Symbol(String(std::string("key of ") + name)), 1, true);
        mGame->Put(name, scenetest::StreamBytesOf(&set, ::GetMetaClassDescription<PropertySet>()));
        // Kept loaded: the parent list reports loaded parents.
        mKept.push_back(Handle<PropertySet>(ResourceAddress(name)));
        EXPECT_NE(mKept.back().GetObject(), nullptr);
    }
    void TearDown() override {
        mKept.clear();
        scenetest::SceneFixture::TearDown();
    }
    std::vector<Handle<PropertySet>> mKept;
    std::vector<std::string> PresentationParents() {
        PropertySet* presentation = GetChoicePresentationProps().GetObject();
        EXPECT_NE(presentation, nullptr);
        Set<Handle<PropertySet>> parents;
        if (presentation) presentation->GetParents(parents, false);
        std::vector<std::string> names;
        for (const Handle<PropertySet>& h : parents) names.push_back(std::string(h.GetObjectName().DisplayText()));
        return names;
    }
};

TEST_F(DlgChoicePresentationWorld, ThePreferenceNamesTheOnlyParent) {
    PutSet("module_dlg_choice_presentation.prop");
    PutSet("first.prop");
    PutSet("second.prop");
    PutSet("old.prop");
    ASSERT_TRUE(GetChoicePresentationProps().GetObject()->AddParent(Handle<PropertySet>(ResourceAddress("old.prop")),
                                                                    false));
    const Symbol key("Choice Presentation Properties");
    PropertySet prefs;

    // Absent key, key of another type: nothing changes.
    EXPECT_FALSE(ApplyChoicePresentationPreference(&prefs));
    prefs.SetKeyValue(key, String("first.prop"), true);
    EXPECT_FALSE(ApplyChoicePresentationPreference(&prefs));
    EXPECT_FALSE(ApplyChoicePresentationPreference(nullptr));
    EXPECT_EQ(PresentationParents(), (std::vector<std::string>{"old.prop"}));

    prefs.SetKeyValue(key, Handle<PropertySet>(ResourceAddress("first.prop")), true);
    EXPECT_TRUE(ApplyChoicePresentationPreference(&prefs));
    EXPECT_EQ(PresentationParents(), (std::vector<std::string>{"first.prop"}));
    prefs.SetKeyValue(key, Handle<PropertySet>(ResourceAddress("second.prop")), true);
    EXPECT_TRUE(ApplyChoicePresentationPreference(&prefs));
    EXPECT_EQ(PresentationParents(), (std::vector<std::string>{"second.prop"}));

    // A set that cannot be loaded changes nothing.
    prefs.SetKeyValue(key, Handle<PropertySet>(ResourceAddress("missing.prop")), true);
    EXPECT_FALSE(ApplyChoicePresentationPreference(&prefs));
    EXPECT_EQ(PresentationParents(), (std::vector<std::string>{"second.prop"}));
}

TEST(DlgNodeCompositeEdgeCases, DefaultsSetsAndPrefixes) {
    DlgNodeSequence sequence;
    EXPECT_EQ(sequence.mPlaybackMode, 1);
    EXPECT_EQ(sequence.mLifetimeMode, 3);
    EXPECT_EQ(sequence.mElements.GetSize(), 0);
    EXPECT_EQ(sequence.GetChildSet(), &sequence.mElements);
    EXPECT_EQ(sequence.FindChildSet(Symbol("elements")), &sequence.mElements);
    EXPECT_EQ(sequence.mElemUseCriteria.mDefaultResult.mVal, 2);

    DlgNodeSequence::Element element;
    EXPECT_EQ(element.mRepeat, 2);
    EXPECT_EQ(element.mPlayPosition, 1);
    DlgNodeParallel::PElement pelement;
    EXPECT_EQ(std::string(element.GetNamePrefix()), "Element:");
    EXPECT_EQ(std::string(pelement.GetNamePrefix()), "Element:");
    EXPECT_EQ(element.GetType(), 103);
    EXPECT_EQ(pelement.GetType(), 106);
    EXPECT_EQ(std::string(DlgConditionalCase().GetNamePrefix()), "Case:");

    // One set each, under its name.
    DlgNodeParallel parallel;
    DlgNodeConditional conditional;
    Set<Symbol, DlgNodeSetNameLess> names;
    EXPECT_EQ(parallel.CollectChildSetNames(names), 1);
    EXPECT_EQ(names, (Set<Symbol, DlgNodeSetNameLess>{Symbol("pelements")}));
    names.clear();
    EXPECT_EQ(conditional.CollectChildSetNames(names), 1);
    EXPECT_EQ(names, (Set<Symbol, DlgNodeSetNameLess>{Symbol("cases")}));

    // GetChildSets appends to what the array holds.
    std::vector<DlgChildSet*> sets(10, nullptr);
    EXPECT_EQ(conditional.GetChildSets(sets), 11);
    EXPECT_EQ(sets[10], &conditional.mCases);

    // Destroying a node with elements deletes each once (ASan watches).
    auto* owned = DlgKindsTestNew<DlgNodeSequence>();
    owned->mElements.AddChild(DlgKindsTestNew<DlgNodeSequence::Element>());
    owned->mElements.AddChild(DlgKindsTestNew<DlgNodeSequence::Element>());
    DlgNodeSequence copy(*owned);
    DlgNodeDelete(owned);
    EXPECT_EQ(copy.mElements.GetSize(), 2);
    EXPECT_EQ(copy.FindChildSet(Symbol("elements")), &copy.mElements);
}

TEST(DlgNodeSimpleKinds, DefaultsOfEveryKind) {
    DlgNodeJump jump;
    EXPECT_TRUE(jump.mJumpToLink.mDlgObjID.IsNull());
    EXPECT_EQ(jump.mJumpToLink.mRequiredCCType, 1);
    EXPECT_EQ(jump.mJumpToName, Symbol());
    EXPECT_EQ(jump.mJumpTargetClass, 1);
    EXPECT_EQ(jump.mJumpBehavior, 1);
    EXPECT_EQ(jump.mVisibilityBehavior, 1);
    EXPECT_EQ(jump.mChoiceTransparency, 0);
    EXPECT_TRUE(jump.mhJumpToDlg.IsEmpty());

    DlgNodeIdle idle;
    EXPECT_EQ(idle.mTransitionTimeOverride, 0.25f);
    EXPECT_EQ(idle.mTransitionStyleOverride, 4);
    EXPECT_EQ(idle.mIdleSlot, 1);
    EXPECT_EQ(idle.mOverrideOptionTime, 1);
    EXPECT_EQ(idle.mOverrideOptionStyle, 1);
    EXPECT_TRUE(idle.mhIdle.IsEmpty());

    DlgNodeChore chore;
    EXPECT_EQ(chore.mPriority, 100);
    EXPECT_FALSE(chore.mLooping);
    EXPECT_TRUE(chore.mChore.IsEmpty());
    EXPECT_EQ(DlgNodeCancelChoices().mCancelGroup, 1);
    DlgNodeScript script;
    EXPECT_FALSE(script.mbBlocking);
    EXPECT_FALSE(script.mbExecuteOnInstanceRetire);
    EXPECT_TRUE(script.mScriptText.empty());
    EXPECT_TRUE(DlgNodeNotes().mNoteText.empty());
    EXPECT_EQ(DlgNodeText().mLangResProxy.GetID(), 0u);
    EXPECT_EQ(DlgNodeWait().GetSize(), 0);

    // Every kind starts unresolved.
    const std::vector<std::function<DlgNode*()>> makers = {
        [] { return new DlgNodeJump; },   [] { return new DlgNodeIdle; }, [] { return new DlgNodeChore; },
        [] { return new DlgNodeScript; }, [] { return new DlgNodeWait; }, [] { return new DlgNodeStart; },
    };
    for (const auto& make : makers) {
        DlgNode* node = make();
        EXPECT_EQ(node->mChainContextTypeID, 1) << node->GetType();
        delete node;
    }
}

TEST(DlgNodeSimpleKinds, EdgeCases) {
    // The blocking default is taken at construction; a read replaces it.
    SetScriptNodeBlockingDefault(true);
    DlgNodeScript blocking;
    SetScriptNodeBlockingDefault(false);
    EXPECT_TRUE(blocking.mbBlocking);
    DlgNodeScript stored;
    stored.mbBlocking = false;
    ASSERT_EQ(ReadSection(&blocking, ::GetMetaClassDescription<DlgNodeScript>(), DlgKindsTestBytes(stored)),
              eMetaOp_Succeed);
    EXPECT_FALSE(blocking.mbBlocking);

    // A chore node stores its own members before the node part; its serialiser answers 1.
    DlgNodeChore chore;
    chore.mChore = Handle<Chore>(ResourceAddress("wave.chore"));
    chore.mPriority = 7;
    chore.mLooping = true;
    const std::vector<uint8_t> handle = MainSectionOf(&chore.mChore, ::GetMetaClassDescription<Handle<Chore>>());
    EXPECT_EQ(DlgKindsTestBytes(chore), ByteBuilder()
                                            .Block(ByteBuilder().Bytes(handle))
                                            .U32(7)
                                            .U8('1')
                                            .Block(ByteBuilder().Bytes(DlgKindsTestNodePart(chore)))
                                            .Get());
    DlgNodeChore back;
    EXPECT_EQ(ReadSection(&back, ::GetMetaClassDescription<DlgNodeChore>(), DlgKindsTestBytes(chore)),
              eMetaOp_Succeed);
    EXPECT_EQ(back.mPriority, 7);
    EXPECT_TRUE(back.mLooping);

    // Output index: no production set, a set without the key, the key.
    DlgNodeStart start;
    EXPECT_EQ(start.GetOutputIndex(), 10000);
    EXPECT_FALSE(start.mDlgObjectProps.HasProps(DlgObjectProps::eGroup_Production));
    PropertySet* production = start.mDlgObjectProps.GetProps(DlgObjectProps::eGroup_Production);
    ASSERT_NE(production, nullptr);
    EXPECT_EQ(start.GetOutputIndex(), 10000);
    production->SetKeyValue(Symbol("Output Index"), 2, true);
    EXPECT_EQ(start.GetOutputIndex(), 2);

    // Language ids: a text node gives its one id, a marker none.
    Set<int32_t> ids;
    DlgNodeText text;
    text.mLangResProxy = LanguageResProxy(41);
    EXPECT_EQ(text.CollectLangResIDs(ids), 1);
    EXPECT_EQ(ids, (Set<int32_t>{41}));
    EXPECT_EQ(DlgNodeMarker().CollectLangResIDs(ids), 0);
    EXPECT_EQ(ids.size(), 1u);
}

TEST(DlgNodeSimpleKinds, JumpAndSequenceWriteTheirMemberTables) {
    DlgNodeJump jump;
    jump.mName = Symbol("leap");
    jump.mJumpToLink = DlgNodeLink(DlgObjID(String("there")), 2);
    jump.mJumpToName = Symbol("target");
    jump.mJumpTargetClass = 2;
    jump.mJumpBehavior = 3;
    jump.mChoiceTransparency = 5;
    jump.mVisibilityBehavior = 2;
    const std::vector<uint8_t> link = MainSectionOf(&jump.mJumpToLink, ::GetMetaClassDescription<DlgNodeLink>());
    const std::vector<uint8_t> dlg = MainSectionOf(&jump.mhJumpToDlg, ::GetMetaClassDescription<Handle<Dlg>>());
    EXPECT_EQ(DlgKindsTestBytes(jump), ByteBuilder()
                                           .Block(ByteBuilder().Bytes(DlgKindsTestNodePart(jump)))
                                           .Block(ByteBuilder().Bytes(link))
                                           .Sym("target")
                                           .U32(2)
                                           .U32(3)
                                           .U32(5) // transparency before visibility
                                           .U32(2)
                                           .Block(ByteBuilder().Bytes(dlg))
                                           .Get());

    DlgNodeSequence sequence;
    auto* element = DlgKindsTestNew<DlgNodeSequence::Element>();
    element->mRepeat = 4;
    element->mPlayPosition = 3;
    sequence.mElements.AddChild(element);
    sequence.mPlaybackMode = 2;
    sequence.mLifetimeMode = 1;
    sequence.mElemUseCriteria.AddClassID(4);
    const std::vector<uint8_t> childPart =
        MainSectionOf(static_cast<DlgChild*>(element), ::GetMetaClassDescription<DlgChild>());
    EXPECT_EQ(DlgKindsTestBytes(*element),
              ByteBuilder().Block(ByteBuilder().Bytes(childPart)).U32(4).U32(3).Get());
    const std::vector<uint8_t> elements = DlgKindsTestBytes(sequence.mElements);
    const std::vector<uint8_t> criteria = DlgKindsTestBytes(sequence.mElemUseCriteria);
    EXPECT_EQ(DlgKindsTestBytes(sequence), ByteBuilder()
                                               .Block(ByteBuilder().Bytes(DlgKindsTestNodePart(sequence)))
                                               .Block(ByteBuilder().Bytes(elements))
                                               .U32(2)
                                               .U32(1)
                                               .Block(ByteBuilder().Bytes(criteria))
                                               .Get());
}

} // namespace
