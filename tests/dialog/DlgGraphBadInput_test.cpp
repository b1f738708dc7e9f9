// Damaged stored graph objects and settings: each read fails with its report and makes
// nothing from the damaged part.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "dialog/DlgChoice.h"
#include "dialog/DlgNode.h"
#include "dialog/DlgObjectProps.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "stream/ResourceAddress.h"

namespace {

struct DlgBadInputNode : DlgNode {
    const uint32_t* GetClassFlags() const override { return &mClassFlags; }
    int32_t GetType() const override { return 5; }
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }
    uint32_t mClassFlags = 0;
    GE_META_CLASS("DlgBadInputNode", 8) { GE_META_BASE(d, DlgBadInputNode, DlgNode); }
};
MetaClassDescription* DlgBadInputNode::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgBadInputNode>();
}

class DlgGraphBadInput : public scenetest::SceneFixture {};

// Reads bytes into a choice set that already holds one choice; the size afterwards.
int DlgBadInputChoices(const std::vector<uint8_t>& bytes, int32_t* size) {
    DlgChildSetChoice set;
    set.AddChild(static_cast<DlgChoice*>(::GetMetaClassDescription<DlgChoice>()->NewObject()));
    const int result = ReadSection(&set, ::GetMetaClassDescription<DlgChildSetChoice>(), bytes);
    *size = set.GetSize();
    return result;
}

int DlgBadInputConditions(const std::vector<uint8_t>& bytes, int32_t* size) {
    DlgConditionSet set;
    const int result = ReadSection(&set, ::GetMetaClassDescription<DlgConditionSet>(), bytes);
    *size = set.GetSize();
    return result;
}

int DlgBadInputMap(const std::vector<uint8_t>& bytes, int32_t* size) {
    DlgObjectPropsMap map;
    const int result = ReadSection(&map, ::GetMetaClassDescription<DlgObjectPropsMap>(), bytes);
    *size = map.GetSize();
    return result;
}

// Stores the settings with the bytes in place of the user map, then loads them.
std::function<int(const std::vector<uint8_t>&, int32_t*)> DlgBadInputSettings(test::MemoryLocation* game) {
    return [game](const std::vector<uint8_t>& userMap, int32_t* size) {
        ByteBuilder section;
        section.Block(ByteBuilder().Bytes(userMap)).Block(ByteBuilder().U32(0));
        game->Put(DlgSystemSettings::kResourceName, StoredStream(section.Get()));
        DlgSystemSettings* settings = GetDlgSystemSettings().GetObject();
        *size = settings ? settings->mPropsMapUser.GetSize() : 0;
        return settings ? eMetaOp_Succeed : eMetaOp_Fail;
    };
}

std::vector<std::string> DlgBadInputLines() {
    std::vector<std::string> lines;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) {
        const ConsoleBase::Line line = GetEngineConsole()->GetLine(i);
        lines.push_back(std::string(line.mChannel.c_str()) + ": " + line.mText.c_str());
    }
    return lines;
}

TEST_F(DlgGraphBadInput, DamagedObjectsFailWithTheirReport) {
    struct Row {
        const char* what;
        std::function<int(const std::vector<uint8_t>&, int32_t*)> read;
        std::vector<uint8_t> bytes;
        int32_t sizeAfter;
        const char* report; // the start of one console line; null: none expected
    };
    auto inSet = [](const ByteBuilder& children) { return ByteBuilder().Block(children).Get(); };
    ::GetMetaClassDescription<DlgConditionTime>();
    ::GetMetaClassDescription<DlgBadInputNode>();
    const Row rows[] = {
        {"a condition in a child set", &DlgBadInputChoices,
         inSet(ByteBuilder().U32(1).Sym("DlgConditionTime").U32(1).U32(0)), 1,
         "Dlg System: Stored child of class DlgConditionTime is not a DlgChoice"},
        {"a node as a condition", &DlgBadInputConditions, ByteBuilder().U32(1).Sym("DlgBadInputNode").U32(0).Get(), 0,
         "Dlg System: Stored condition of class DlgBadInputNode is not a DlgCondition"},
        {"a condition of an unknown class", &DlgBadInputConditions,
         ByteBuilder().U32(1).U64(0x0BADC1A55ull).U32(0).Get(), 0,
         "Dlg System: Stored condition of class 00000000badc1a55 is not a DlgCondition"},
        {"4 billion children", &DlgBadInputChoices, inSet(ByteBuilder().U32(0xFFFFFFFFu).Sym("DlgChoice")), 1, nullptr},
        {"4 billion conditions", &DlgBadInputConditions, ByteBuilder().U32(0xFFFFFFF0u).Sym("DlgConditionTime").Get(),
         0, nullptr},
        {"4 billion definitions", &DlgBadInputMap, ByteBuilder().U32(0xFFFFFFFFu).U32(1).Get(), 0, nullptr},
        {"settings claiming 4 billion definitions", DlgBadInputSettings(mGame), ByteBuilder().U32(0xFFFFFFFFu).Get(),
         0, "ResourceLocation: Failed to load resource dialog_system_settings.dss: "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(CreateEngineConsole(false));
        int32_t size = -1;
        EXPECT_EQ(r.read(r.bytes, &size), eMetaOp_Fail);
        EXPECT_EQ(size, r.sizeAfter);
        const std::vector<std::string> lines = DlgBadInputLines();
        if (r.report) {
            int hits = 0;
            for (const std::string& line : lines) hits += line.rfind(r.report, 0) == 0;
            EXPECT_EQ(hits, 1) << ::testing::PrintToString(lines);
        }
        DestroyEngineConsole();
    }
}

} // namespace
