#pragma once
// Dialog graphs built in memory for the graph tests: nodes, folders and chains, a stored
// round trip, and a world with a project id and preferences.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "dialog/Dlg.h"
#include "meta/support/MainSection.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/SceneFixture.h"
#include "script/ScriptEngineHost.h"
#include "text/Languages.h"

namespace dlgtest {

inline DlgObjID Id(const char* text) { return DlgObjID(String(text)); }

inline MetaClassDescription* GraphClass() { return ::GetMetaClassDescription<Dlg>(); }

inline Dlg* NewGraph() { return static_cast<Dlg*>(GraphClass()->NewObject()); }
inline void DeleteGraph(Dlg* g) { GraphClass()->DeleteObject(g); }

// A node of kind K with id and name taken from name, appended to the graph.
template <class K> K* AddNode(Dlg& g, const char* name) {
    K* node = static_cast<K*>(::GetMetaClassDescription<K>()->NewObject());
    node->mDlgObjID = Id(name);
    node->mName = Symbol(name);
    g.mNodes.PushBack(Ptr<DlgNode>(node));
    return node;
}

// A child of kind C with its own id, leading to the node head.
template <class C> C* MakeChild(const char* id, const char* head) {
    C* child = static_cast<C*>(::GetMetaClassDescription<C>()->NewObject());
    child->mDlgObjID = Id(id);
    child->mName = Symbol(id);
    child->mLink = DlgNodeLink(Id(head), 1);
    return child;
}

// A folder named name whose children (ids "<head>.chain") lead to the given heads.
inline DlgFolder* AddFolder(Dlg& g, const char* name, std::initializer_list<const char*> heads) {
    auto* folder = static_cast<DlgFolder*>(::GetMetaClassDescription<DlgFolder>()->NewObject());
    folder->mDlgObjID = Id(name);
    folder->mName = Symbol(name);
    for (const char* head : heads) {
        const std::string childID = std::string(head) + ".chain";
        folder->AddChild(MakeChild<DlgFolderChild>(childID.c_str(), head));
    }
    g.mFolders.PushBack(Ptr<DlgFolder>(folder));
    return folder;
}

// Links the nodes into one chain headed by the child headID: the first node takes flag 4
// and names the child in mPrev.
inline void Chain(const DlgObjID& headID, std::initializer_list<DlgNode*> nodes) {
    DlgNode* prev = nullptr;
    for (DlgNode* node : nodes) {
        if (prev) {
            node->mPrev = DlgNodeLink(prev->mDlgObjID, 1);
            prev->mNext = DlgNodeLink(node->mDlgObjID, 1);
        } else {
            node->mFlags.Set(DlgNode::kFlagChainHead);
            node->mPrev = DlgNodeLink(headID, 1);
        }
        prev = node;
    }
}

// A new graph read from the stored bytes of source; the read's answer in result.
inline Dlg* Reread(Dlg& source, int* result = nullptr) {
    Dlg* copy = NewGraph();
    const int answer = ReadSection(copy, GraphClass(), MainSectionOf(&source, GraphClass()));
    if (result) *result = answer;
    return copy;
}

inline PropertySet* gGraphPrefs = nullptr;
inline PropertySet* GraphPrefs() { return gGraphPrefs; }

// A resource world with a project id host and preferences holding "Game Language" english.
class GraphWorld : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        mListed = Dlg::GetList().GetCount();
        SetScriptEngineHost(&mHost);
        gGraphPrefs = &mPrefs;
        ResourcePreferences::SetGetter(&GraphPrefs);
        mPrefs.SetKeyValue(Symbol(kGameLanguageKey), String("english"), true);
    }
    void TearDown() override {
        SceneFixture::TearDown();
        ResourcePreferences::SetGetter(nullptr);
        gGraphPrefs = nullptr;
        SetScriptEngineHost(nullptr);
        PropertySet::ProcessPendingChanges();
        EXPECT_EQ(Dlg::GetList().GetCount(), mListed); // no graph left behind
    }

    ScriptEngineHostStandIn mHost;
    PropertySet mPrefs;
    int32_t mListed = 0;
};

} // namespace dlgtest
