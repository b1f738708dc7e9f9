#pragma once
// "choose.dlog" (DlgChoiceGraph.h) stored in a runtime world with the dialog manager made,
// its choice steps and the downstream run put in, and a record of the choices-available
// and choices-changed lists. Script families: the dialog graph functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/Dlg20System.h"
#include "dialog/DlgCallbacks.h"
#include "dialog/DlgCondition.h"
#include "dialog/DlgExecutor.h"
#include "dialog/DlgManager.h"
#include "dialog/DlgNodeInstanceChoices.h"
#include "dialog/LuaDialogGraphs.h"
#include "dialog/support/DlgChoiceGraph.h"
#include "dialog/support/DlgRuntimeFixture.h"
#include "dialog/support/DialogScriptFamilies.h"
#include "meta/FunctionImpl.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"

namespace dlgtest {

inline std::vector<std::string>& DlgChoiceEvents() {
    static std::vector<std::string> events;
    return events;
}
inline void DlgChoiceSawAvailable(int32_t id) { DlgChoiceEvents().push_back("available " + std::to_string(id)); }
inline void DlgChoiceSawChanged(int32_t id) { DlgChoiceEvents().push_back("changed " + std::to_string(id)); }

inline std::string DlgIdText(const char* name) { return "dlg_id: " + std::to_string(Id(name).Value()); }

// The name of an object of "choose.dlog" from its id ("?" for another).
inline std::string DlgChoiceGraphName(const DlgObjID& id) {
    for (const char* name : {"Ask", "Hold", "A", "B", "C", "D", "P", "Q", "Ea", "Ha", "Eb", "Mc", "Tx", "Pn", "Qn",
                             "Ask2", "Hold2", "E", "Me", "Cancel", "Hold3", "Cond", "After", "Hold4", "K1", "K2",
                             "K3", "K1n", "K2n", "K2w", "K3n", "S", "X"})
        if (Id(name) == id) return name;
    return "?";
}

class DlgChoiceWorld : public DlgRuntimeWorld {
protected:
    void SetUp() override {
        InstallScriptFamilies();
        DlgRuntimeWorld::SetUp();
        Dlg* g = BuildDlgChoiceGraph();
        mGame->Put("choose.dlog", scenetest::StreamBytesOf(g, GraphClass()));
        DeleteGraph(g);
        mDlg = Handle<Dlg>(ResourceAddress("choose.dlog"));
        ASSERT_NE(mDlg.GetObject(), nullptr);
        EnableDlg20System(true);
        DlgManager::Initialize();
        ASSERT_NE(DlgManager::GetInstance(), nullptr);
        DlgChoices::InstallManagerSteps();
        InstallDlgDownstreamEvaluation();
        DlgChoiceEvents().clear();
        DlgCallbacks::ChoicesAvailable().Add(MakeFunctionCallback(&DlgChoiceSawAvailable));
        DlgCallbacks::ChoicesChanged().Add(MakeFunctionCallback(&DlgChoiceSawChanged));
    }
    void TearDown() override {
        mDlg.Clear();
        DlgManager::Shutdown();
        DlgManager::SetChoiceStep(nullptr);
        DlgManager::SetChoiceClear(nullptr);
        DlgDownstreamVisibilityConditions::SetRun(nullptr);
        DlgCallbacks::ClearAll();
        DlgConditionBits::ClearAll();
        ResetDlg20SystemState();
        DlgRuntimeWorld::TearDown();
    }

    static DlgManager& Manager() { return *DlgManager::GetInstance(); }
    DlgNode* Node(const char* name) const { return mDlg.GetObject()->FindNode(Id(name)); }
    // A played dialog of the manager at node start; null when it did not start.
    Ptr<DlgInstance> Play(const char* start) {
        Ptr<DlgContext> root(new DlgContext(mDlg, DlgContext::eRunPlay, nullptr, mState));
        return Manager().FindInstance(Manager().Run(root, Id(start), false));
    }
    // The offered choices' ids, in order.
    static std::vector<std::string> Offered(const Ptr<DlgInstance>& instance) {
        DCArray<Ptr<DlgChoiceInstance>> offered;
        DlgChoices::GetActiveChoices(Ptr<DlgContext>(instance.get()), offered);
        std::vector<std::string> out;
        for (int32_t i = 0; i < offered.GetSize(); ++i) out.push_back(DlgChoiceGraphName(offered[i]->mChoiceID));
        return out;
    }
    static Ptr<DlgChoiceInstance> OfferedChoice(const Ptr<DlgInstance>& instance, const char* name) {
        DCArray<Ptr<DlgChoiceInstance>> offered;
        DlgChoices::GetActiveChoices(Ptr<DlgContext>(instance.get()), offered);
        for (int32_t i = 0; i < offered.GetSize(); ++i)
            if (offered[i]->mChoiceID == Id(name)) return offered[i];
        return nullptr;
    }
    static int32_t InputID(const Ptr<DlgChoiceInstance>& choice) {
        int32_t id = -1;
        EXPECT_TRUE(choice && choice->FindInputConditionID(id));
        return id;
    }
    // The name of the node the dialog runs now ("" when none).
    static std::string Current(const Ptr<DlgInstance>& instance) {
        const Ptr<DlgNodeInstance>& current = instance->GetCurrentNodeInstance();
        DlgNode* node = current ? current->GetActiveNodeInstance() ? current->GetActiveNodeInstance()->GetNode() : nullptr
                                : nullptr;
        return node ? DlgChoiceGraphName(node->mDlgObjID) : "";
    }
    // Stores "module_dlg_choice_presentation.prop" holding the two display keys.
    void PutPresentationSet() {
        PropertySet presentation;
        presentation.SetKeyValue(Symbol("Choice Display Text"), String(), true);
        presentation.SetKeyValue(Symbol("Choice Icon"), String(), true);
        mGame->Put("module_dlg_choice_presentation.prop",
                   scenetest::StreamBytesOf(&presentation, ::GetMetaClassDescription<PropertySet>()));
    }

    Handle<Dlg> mDlg;
};

} // namespace dlgtest
