#pragma once
// The rules behind a chain's context type (1 unspecified, 2 action, 3 data): whether a
// chain is consistent, which node classes may be inserted into it and whether a node may
// join it. One object per type, kept in a registry filled when the dialog system starts.
// Only tools ask them: the dialog runtime never does.
//
// Main thread only.
#include <cstdint>

#include "core/Ptr.h"
#include "dialog/DlgNodeCriteria.h"
#include "dialog/DlgObjID.h"
#include "meta/Map.h"
#include "resource/Handle.h"

class Dlg;
class DlgNode;

class DlgNodeChainContext {
public:
    DlgNodeChainContext() = default;
    DlgNodeChainContext(const DlgNodeChainContext&) = delete;
    DlgNodeChainContext& operator=(const DlgNodeChainContext&) = delete;
    virtual ~DlgNodeChainContext() = default;

    virtual int32_t GetType() const = 0;
    virtual bool IsChainValid(const Handle<Dlg>& dlg, const DlgObjID& chainNode) = 0;
    virtual void FillInsertCriteria(DlgNodeCriteria& out, const Handle<Dlg>& dlg, const DlgObjID& chainNode) = 0;
    virtual void FillCriteriaAtNode(const Handle<Dlg>& dlg, const DlgObjID& node, DlgNodeCriteria& out) = 0;
    virtual void FillCriteriaAtNode2(const Handle<Dlg>& dlg, const DlgObjID& node, DlgNodeCriteria& out) = 0;
    virtual bool IsNodeAllowed(const Handle<Dlg>& dlg, const DlgObjID& node) = 0;
    virtual bool IsNodeAllowedAt(const Handle<Dlg>& dlg, const DlgObjID& chainNode, const DlgObjID& candidate) = 0;
    virtual bool IsNodeAllowedAt2(const Handle<Dlg>& dlg, const DlgObjID& chainNode, const DlgObjID& candidate) = 0;

    // Empties the registry and enters the three context objects under their types.
    static void InitRegistry();
    // The registered context of a type; null when there is none.
    static DlgNodeChainContext* Find(int32_t type);
    static const Map<int32_t, Ptr<DlgNodeChainContext>>& GetRegistry();

    // The node of dlg (loaded on demand) that starts the chain of node: back along mPrev
    // links to the first node flagged as a chain head. Null when a link names no node or
    // the links loop back to a node already passed.
    static DlgNode* FindChainStart(const Handle<Dlg>& dlg, const DlgObjID& node);
};

// The context objects live for the whole process: the registry's Ptrs never delete them.
inline void PtrModifyRefCount(DlgNodeChainContext*, int) {}

// Type 1: defers to the context of the type the chain resolves to.
class DlgNodeChainContextUnspecified : public DlgNodeChainContext {
public:
    int32_t GetType() const override { return 1; }
    bool IsChainValid(const Handle<Dlg>& dlg, const DlgObjID& chainNode) override;
    void FillInsertCriteria(DlgNodeCriteria& out, const Handle<Dlg>& dlg, const DlgObjID& chainNode) override;
    void FillCriteriaAtNode(const Handle<Dlg>& dlg, const DlgObjID& node, DlgNodeCriteria& out) override;
    void FillCriteriaAtNode2(const Handle<Dlg>& dlg, const DlgObjID& node, DlgNodeCriteria& out) override;
    bool IsNodeAllowed(const Handle<Dlg>& dlg, const DlgObjID& node) override;
    bool IsNodeAllowedAt(const Handle<Dlg>& dlg, const DlgObjID& chainNode, const DlgObjID& candidate) override;
    bool IsNodeAllowedAt2(const Handle<Dlg>& dlg, const DlgObjID& chainNode, const DlgObjID& candidate) override;

    // 1 when dlg is not loaded; else the resolved type of the chain's first node (1 when
    // the chain has none).
    static int32_t GetChainType(const Handle<Dlg>& dlg, const DlgObjID& chainNode);
    // The registered context of type; null for type 1 (this class never defers to itself).
    static DlgNodeChainContext* GetOtherContext(int32_t type);
};

// A category context: its chains hold the nodes of class flag F, and flow nodes (0x2) and
// notes (0x8) whose own chain-context type is the class's type.
template <uint32_t F> class DlgNodeChainContextCatTyped : public DlgNodeChainContext {
public:
    static constexpr uint32_t kCategoryFlag = F;
    bool IsChainValid(const Handle<Dlg>& dlg, const DlgObjID& chainNode) override;
    void FillInsertCriteria(DlgNodeCriteria& out, const Handle<Dlg>& dlg, const DlgObjID& chainNode) override;
    void FillCriteriaAtNode(const Handle<Dlg>& dlg, const DlgObjID& node, DlgNodeCriteria& out) override;
    void FillCriteriaAtNode2(const Handle<Dlg>& dlg, const DlgObjID& node, DlgNodeCriteria& out) override;
    bool IsNodeAllowed(const Handle<Dlg>& dlg, const DlgObjID& node) override;
    bool IsNodeAllowedAt(const Handle<Dlg>& dlg, const DlgObjID& chainNode, const DlgObjID& candidate) override;
    bool IsNodeAllowedAt2(const Handle<Dlg>& dlg, const DlgObjID& chainNode, const DlgObjID& candidate) override;

private:
    // Whether node may stand in a chain of this context.
    bool Accepts(const DlgNode& node) const;
};
// Instantiated in DlgNodeChainContext.cpp.
extern template class DlgNodeChainContextCatTyped<0x1>;
extern template class DlgNodeChainContextCatTyped<0x4>;

class DlgNodeChainContextAction : public DlgNodeChainContextCatTyped<0x1> {
public:
    int32_t GetType() const override { return 2; }
};

class DlgNodeChainContextData : public DlgNodeChainContextCatTyped<0x4> {
public:
    int32_t GetType() const override { return 3; }
};
