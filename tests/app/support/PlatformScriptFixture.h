#pragma once
// A script state with the program's whole family table, a fake platform object, and a
// helper that shows what a script call answered.
#include <string>

#include "app/Platform.h"
#include "app/ScriptFamilyTable.h"
#include "script/support/ScriptFixture.h"
#include "app/support/FakePlatform.h"

namespace test {

// The family lists are built once per process, by the first script state: the program's
// table must be in place before any test of this program makes one.
inline const bool kProgramFamilyTableInstalled = (InstallScriptFamilyTable(), true);

class PlatformScriptFixture : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        InstallScriptFamilyTable();
        mpPlatform = new FakePlatform;
        Platform::CreateWith(mpPlatform);
        Start();
        ASSERT_TRUE(Run(R"(
            function _show(...)
                local n = select('#', ...)
                if n == 0 then return 'none' end
                local parts = {}
                for i = 1, n do
                    local v = select(i, ...)
                    if type(v) == 'string' then parts[i] = "'" .. v .. "'" else parts[i] = tostring(v) end
                end
                return table.concat(parts, ', ')
            end)"));
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        Platform::Destroy();
    }

    // What the call answers: "none", or each value (strings quoted) joined by ", ".
    std::string Answer(const std::string& call) {
        std::string message;
        if (!Run("_answer = _show(" + call + ")", &message)) return "error: " + message;
        return Global("_answer");
    }

    FakePlatform* mpPlatform = nullptr;
};

} // namespace test
