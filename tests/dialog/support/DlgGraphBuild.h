#pragma once
// Dialog graphs built in memory: nodes, folders and chains (no test framework needed, so
// the fuzz harness builds its seeds with it too).
#include <initializer_list>
#include <string>

#include "dialog/Dlg.h"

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

} // namespace dlgtest
