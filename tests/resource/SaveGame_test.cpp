// The saved-game record: its stored bytes written by hand from the format, read back, and
// a record of another version refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MemoryMetaStream.h"
#include "meta/support/StreamBytes.h"
#include "meta/MetaStream.h"
#include "resource/SaveGame.h"

namespace {

MetaClassDescription* RecordClass() { return GetMetaClassDescription<SaveGame>(); }

std::vector<uint8_t> Write(SaveGame& record, MemoryMetaStream* writerOut = nullptr) {
    MemoryMetaStream writer(MetaStreamInterface::eMode_Write);
    EXPECT_EQ(Meta::PerformOperation(&record, RecordClass(), nullptr, MetaOperation_Serialize, &writer), eMetaOp_Succeed);
    if (writerOut) *writerOut = writer;
    return std::vector<uint8_t>(writer.mBytes.begin(), writer.mBytes.end());
}

int Read(const MemoryMetaStream& writer, SaveGame& out) {
    MemoryMetaStream reader = MemoryMetaStream::ReaderOf(writer);
    return Meta::PerformOperation(&out, RecordClass(), nullptr, MetaOperation_Serialize, &reader);
}

ByteBuilder ZeroCount() { return std::move(ByteBuilder().U32(0)); }

TEST(SaveGameRecord, TypeNameExtensionAndMemberOrder) {
    MetaClassDescription* d = RecordClass();
    EXPECT_STREQ(d->GetExtension(), "save");
    EXPECT_EQ(MetaClassDescription::FindByExtension("save"), d);
    std::vector<std::string> names;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) names.push_back(m->mpName);
    EXPECT_EQ(names, (std::vector<std::string>{"mLuaDoFile", "mAgentInfo", "mRuntimePropNames", "mEnabledDynamicSets"}));
    names.clear();
    for (MetaMemberDescription* m = GetMetaClassDescription<SaveGame::AgentInfo>()->GetFirstMember(); m; m = m->mpNextMember)
        names.push_back(m->mpName);
    EXPECT_EQ(names, (std::vector<std::string>{"mAgentName", "mPosition", "mQuaternion", "mbAttached", "mAttachedToAgent",
                                               "mAttachedToNode"}));
    String name = "x.save";
    SaveGame record;
    EXPECT_EQ(Meta::PerformOperation(&record, d, nullptr, MetaOperation_SetObjectName, &name), eMetaOp_Succeed);
    EXPECT_TRUE(record.mLuaDoFile.empty()) << "a save does not take its resource name";
    EXPECT_EQ(name, "x.save");
}

TEST(SaveGameRecord, AnEmptyRecordIsFourBlocksOfOneZeroWord) {
    SaveGame record;
    const ByteBuilder expected =
        ByteBuilder().Block(ZeroCount()).Block(ZeroCount()).Block(ZeroCount()).Block(ZeroCount());
    EXPECT_EQ(Write(record), expected.Get());
}

TEST(SaveGameRecord, AnAgentWithoutParentIsFiftyThreeBytesWithoutInnerBlocks) {
    SaveGame record;
    SaveGame::AgentInfo* info = record.mAgentInfo.EmplaceBack();
    info->mAgentName = Symbol("Hero");
    info->mPosition = Vector3{1.0f, 2.0f, 3.0f};
    info->mQuaternion = Quaternion(0.0f, 0.5f, 0.0f, 0.75f);
    ByteBuilder agent;
    agent.Sym("Hero").Floats({1.0f, 2.0f, 3.0f, 0.0f, 0.5f, 0.0f, 0.75f}).Chars("0").U64(0).U64(0);
    ASSERT_EQ(agent.Size(), 53u);
    const ByteBuilder expected = ByteBuilder()
                                     .Block(ZeroCount())
                                     .Block(std::move(ByteBuilder().U32(1).Bytes(agent.Get())))
                                     .Block(ZeroCount())
                                     .Block(ZeroCount());
    EXPECT_EQ(Write(record), expected.Get());
}

TEST(SaveGameRecord, AFullRecordReadsBackAndSetsAreStoredInAscendingOrder) {
    SaveGame record;
    record.mLuaDoFile = "chapter2.lua";
    SaveGame::AgentInfo* attached = record.mAgentInfo.EmplaceBack();
    attached->mAgentName = Symbol("Cup");
    attached->mPosition = Vector3{0.25f, 0.0f, -1.0f};
    attached->mbAttached = true;
    attached->mAttachedToAgent = Symbol("Table");
    attached->mAttachedToNode = Symbol("top");
    record.mAgentInfo.EmplaceBack()->mAgentName = Symbol("Hero");
    const char* names[] = {"zeta.prop", "alpha.prop", "mid.prop", "b.prop"};
    for (const char* n : names) record.mRuntimePropNames.insert(Symbol(n));
    record.mEnabledDynamicSets.insert(Symbol("Set B"));
    record.mEnabledDynamicSets.insert(Symbol("Set A"));

    std::vector<Symbol> sorted;
    for (const char* n : names) sorted.push_back(Symbol(n));
    std::sort(sorted.begin(), sorted.end(), [](Symbol a, Symbol b) { return a.GetCRC() < b.GetCRC(); });
    ByteBuilder propNames;
    propNames.U32(4);
    for (Symbol s : sorted) propNames.U64(s.GetCRC());

    MemoryMetaStream writer(MetaStreamInterface::eMode_Write);
    const std::vector<uint8_t> bytes = Write(record, &writer);
    // Third block: after the string block and the agent block.
    const size_t third = 4 + 4 + 12 + 4 + 4 + 2 * 53;
    ASSERT_GT(bytes.size(), third + 4 + propNames.Size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + third + 4, bytes.begin() + third + 4 + propNames.Size()),
              propNames.Get());

    SaveGame back;
    ASSERT_EQ(Read(writer, back), eMetaOp_Succeed);
    EXPECT_EQ(back.mLuaDoFile, "chapter2.lua");
    ASSERT_EQ(back.mAgentInfo.GetSize(), 2);
    EXPECT_EQ(back.mAgentInfo[0].mAgentName, Symbol("Cup"));
    EXPECT_TRUE(back.mAgentInfo[0].mbAttached);
    EXPECT_EQ(back.mAgentInfo[0].mAttachedToNode, Symbol("top"));
    EXPECT_FLOAT_EQ(back.mAgentInfo[0].mPosition.z, -1.0f);
    EXPECT_EQ(back.mAgentInfo[1].mQuaternion.w, 1.0f);
    EXPECT_EQ(back.mRuntimePropNames, record.mRuntimePropNames);
    EXPECT_EQ(back.mEnabledDynamicSets, record.mEnabledDynamicSets);
    // Written again, the record gives the same bytes.
    EXPECT_EQ(Write(back), bytes);
}

TEST(SaveGameRecord, ARecordOfAnotherVersionFailsToRead) {
    SaveGame record;
    record.mLuaDoFile = "a.lua";
    MemoryMetaStream writer(MetaStreamInterface::eMode_Write);
    Write(record, &writer);
    auto it = writer.mVersions.find(RecordClass()->GetNameSymbol());
    ASSERT_NE(it, writer.mVersions.end());
    it->second.mVersionCrc ^= 1;
    SaveGame back;
    EXPECT_EQ(Read(writer, back), eMetaOp_Fail);
}

TEST(SaveGameRecord, ATruncatedStoredRecordFailsToRead) {
    SaveGame record;
    record.mLuaDoFile = "chapter9.lua";
    record.mAgentInfo.EmplaceBack()->mAgentName = Symbol("Hero");
    record.mRuntimePropNames.insert(Symbol("a.prop"));
    MetaStream writer;
    ASSERT_TRUE(writer.OpenForWrite(Symbol("default.save"), false));
    ASSERT_EQ(Meta::PerformOperation(&record, RecordClass(), nullptr, MetaOperation_Serialize, &writer), eMetaOp_Succeed);
    const std::vector<uint8_t> full = BytesOf(writer.CloseToStream());
    ASSERT_GT(full.size(), 40u);
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        MetaStream reader;
        SaveGame back;
        const bool opened = reader.Open(StreamOf(std::vector<uint8_t>(full.begin(), full.begin() + cut)),
                                        MetaStreamInterface::eMode_Read, 0);
        const bool read = opened && Meta::PerformOperation(&back, RecordClass(), nullptr, MetaOperation_Serialize,
                                                           &reader) == eMetaOp_Succeed;
        EXPECT_EQ(read, cut == full.size()) << "cut at " << cut;
        if (read) {
            EXPECT_EQ(back.mLuaDoFile, "chapter9.lua");
        }
    }
}

} // namespace
