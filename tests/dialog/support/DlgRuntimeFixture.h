#pragma once
// A world for the dialog graph runtime: game logic, a script state, a stored graph, a state
// set and a generator of its own for root contexts, a visitor that records what it sees and
// node instance kinds with a plain step.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog/DlgContext.h"
#include "dialog/DlgContextVisitor.h"
#include "dialog/DlgNodeInstance.h"
#include "dialog/DlgNodeInstanceChoices.h"
#include "dialog/DlgNodeKinds.h"
#include "dialog/support/DlgGraphBuild.h"
#include "resource/SaveLoadManager.h"
#include "scene/support/LogicWorld.h"
#include "scene/support/SceneScriptWorldOf.h"
#include "scene/support/SceneStreams.h"

namespace dlgtest {

// Records each visit: "context", "child" or "node", and the per-kind visits it was asked
// to record by name.
class DlgRecordingVisitor : public DlgContextVisitor {
public:
    void VisitContext(Ptr<DlgContext> context) override {
        ++miVisitCount;
        mSeen.push_back("context");
        mLast = context.get();
    }
    void VisitChildInstance(Ptr<DlgChildInstance> child) override {
        mSeen.push_back("child");
        mLast = child.get();
    }
    void VisitNodeInstance(Ptr<DlgNodeInstance> node) override {
        ++miVisitCount;
        mSeen.push_back("node");
        mLast = node.get();
    }
    std::vector<std::string> mSeen;
    DlgContext* mLast = nullptr;
};

class DlgRecordingVisitorFactory : public DlgContextVisitorFactory {
public:
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(new DlgRecordingVisitor); }
};

inline DlgRecordingVisitor* Recorder(const Ptr<DlgContextVisitor>& v) { return static_cast<DlgRecordingVisitor*>(v.get()); }

// A node instance kind with a plain step: evaluation modes as every kind, and in play mode
// one step that counts the visit and finishes.
template <class Kind> class DlgPlainStep : public Kind {
public:
    using Kind::Kind;
    int32_t Update() override {
        if (int32_t early = this->BeginStep()) return early;
        if (this->FinishEvaluationStep()) return this->mState;
        ++mOwnSteps;
        if (this->mState == DlgNodeInstance::eNotStarted) this->CountNodeVisit(this->GetNode()->mDlgObjID);
        this->mState = DlgNodeInstance::eFinished;
        return this->mState;
    }
    void OnStop() override { ++mStops; }
    int mOwnSteps = 0;
    int mStops = 0;
};

class DlgRuntimeWorld : public scenetest::SceneScriptWorldOf<scenetest::LogicWorld> {
protected:
    void SetUp() override {
        SceneScriptWorldOf::SetUp();
        StartScripts();
        mState = SaveLoadManager::CreateRuntimePropertySet(Symbol("dlg_test_state.prop"));
        ASSERT_NE(mState.GetObject(), nullptr);
    }
    void TearDown() override {
        mState.Clear();
        SaveLoadManager::ClearRuntimeProperties(true);
        SceneScriptWorldOf::TearDown();
    }

    // Stores a graph named name and answers a handle to it.
    Handle<Dlg> StoreGraph(const char* name) {
        Dlg* g = NewGraph();
        g->mName = name;
        mGame->Put(name, scenetest::StreamBytesOf(g, GraphClass()));
        DeleteGraph(g);
        return Handle<Dlg>(ResourceAddress(name));
    }

    // Stores the graph that build fills under name and answers a loaded handle to it.
    Handle<Dlg> StoreGraph(const char* name, const std::function<void(Dlg&)>& build) {
        Dlg* g = NewGraph();
        g->mName = name;
        build(*g);
        mGame->Put(name, scenetest::StreamBytesOf(g, GraphClass()));
        DeleteGraph(g);
        Handle<Dlg> handle{ResourceAddress(name)};
        EXPECT_NE(handle.GetObject(), nullptr) << name;
        return handle;
    }

    Ptr<DlgContext> Root(int32_t runMode, const Handle<Dlg>& dlg = Handle<Dlg>()) {
        return Ptr<DlgContext>(new DlgContext(dlg, runMode, &mGenerator, mState));
    }

    PropertySet& State() { return *mState.GetObject(); }

    UID::Generator mGenerator;
    Handle<PropertySet> mState;
};

} // namespace dlgtest
