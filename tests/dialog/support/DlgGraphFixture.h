#pragma once
// The graph tests' stored round trip and their world with a project id and preferences.
#include <gtest/gtest.h>

#include <vector>

#include "dialog/Dlg.h"
#include "dialog/support/DlgGraphBuild.h"
#include "meta/support/MainSection.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/SceneFixture.h"
#include "script/ScriptEngineHost.h"
#include "text/Languages.h"

namespace dlgtest {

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
