#pragma once
// The world the acting-data tests run in: the resource runtime, the chore descriptions, the
// engine console (whose lines they read) and no preferences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chore/ActingPaletteClass.h"
#include "chore/ChoreMetaClasses.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/MetaStream.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"

namespace actingtest {

class ActingFixture : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        RegisterChoreMetaClasses();
        ResourcePreferences::SetGetter(nullptr);
        ASSERT_TRUE(CreateEngineConsole(false));
    }
    void TearDown() override {
        ResourcePreferences::SetGetter(nullptr);
        DestroyEngineConsole();
        PropertySet::ProcessPendingChanges();
        HandleObjectInfo::DestroyUnreferenced();
        SceneFixture::TearDown();
    }
    static std::vector<std::string> ConsoleLines() {
        std::vector<std::string> lines;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) lines.push_back(GetEngineConsole()->GetLine(i).mText);
        return lines;
    }
    // A cache record of name typed desc that fails to load.
    static HandleObjectInfo* FailedRecord(const char* name, MetaClassDescription* desc) {
        HandleBase h;
        h.SetObjectByAddress(ResourceAddress(String(name)), desc);
        HandleObjectInfo* r = h.GetHandleObjectInfo();
        r->SetFlag(HandleObjectInfo::LoadFailed, true);
        return r;
    }
};

// Reads obj of desc from a whole stored stream; the answer and the stream's flags after it.
struct ActingReadResult {
    int result = 0;
    uint32_t flags = 0;
};
inline ActingReadResult ActingRead(void* obj, MetaClassDescription* desc, const std::vector<uint8_t>& bytes) {
    MetaStream meta;
    ActingReadResult out;
    if (!meta.Open(StreamOf(bytes), MetaStreamInterface::eMode_Read, 0)) return out;
    out.result = scenetest::Serialize(obj, desc, meta);
    out.flags = meta.GetStreamFlags();
    return out;
}

} // namespace actingtest
