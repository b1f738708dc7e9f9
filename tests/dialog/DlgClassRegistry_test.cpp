// The kind registry: records, order, clearing, factories and prototypes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeInstance.h"
#include "dialog/DlgNodeKinds.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"

namespace {

// Registers both arrays for one test and empties them afterwards.
struct DlgClassRegistryWorld : ::testing::Test {
    void SetUp() override {
        RegisterDlgNodeClasses();
        RegisterDlgChildClasses();
    }
    void TearDown() override {
        ClearDlgNodeClasses();
        ClearDlgChildClasses();
    }
};

std::vector<int32_t> DlgRegistryNodeTypes() {
    std::vector<int32_t> types;
    for (const Ptr<DlgNodeClassInfo>& info : GetDlgNodeClasses()) types.push_back(info->mType);
    return types;
}

TEST_F(DlgClassRegistryWorld, EdgeCases) {
    // Order of the node and child arrays.
    EXPECT_EQ(DlgRegistryNodeTypes(), (std::vector<int32_t>{15, 1, 2, 3, 4, 5, 6, 7, 8, 14, 17, 9, 10, 16, 11, 12, 13}));
    std::vector<int32_t> childTypes;
    for (const Ptr<DlgChildClassInfo>& info : GetDlgChildClasses()) childTypes.push_back(info->mType);
    EXPECT_EQ(childTypes, (std::vector<int32_t>{100, 101, 102, 104, 103, 106}));

    // Folder children are not registered and their record stays empty.
    for (const Ptr<DlgChildClassInfo>& info : GetDlgChildClasses()) EXPECT_NE(info->mType, 105);
    EXPECT_EQ(GetDlgFolderChildClassInfo()->mName, Symbol());
    EXPECT_EQ(GetDlgFolderChildClassInfo()->mType, 0);

    // Names are case-insensitive Symbols.
    EXPECT_EQ(GetDlgNodeClasses()[0]->mName, Symbol("cancel choices"));

    // Shutdown then start-up: no duplicates; storage kept.
    ClearDlgNodeClasses();
    ClearDlgChildClasses();
    EXPECT_EQ(GetDlgNodeClasses().GetSize(), 0);
    EXPECT_EQ(GetDlgChildClasses().GetSize(), 0);
    EXPECT_GE(GetDlgNodeClasses().GetCapacity(), 17);
    RegisterDlgNodeClasses();
    RegisterDlgChildClasses();
    EXPECT_EQ(GetDlgNodeClasses().GetSize(), 17);
    EXPECT_EQ(GetDlgChildClasses().GetSize(), 6);

    // Factories resolve the chain-context type from the class flags.
    struct FactoryRow {
        int index;
        int32_t type;
        int32_t chainContext;
    };
    for (const FactoryRow& r : {FactoryRow{4, 4, 2}, FactoryRow{15, 12, 3}, FactoryRow{12, 10, 1}}) {
        DlgNode* node = GetDlgNodeClasses()[r.index]->mpFactory->Create();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetType(), r.type);
        EXPECT_EQ(node->mChainContextTypeID, r.chainContext);
        EXPECT_EQ(node->mNext.mRequiredCCType, r.chainContext);
        DlgNodeDelete(node);
    }
    EXPECT_NE(dynamic_cast<DlgNodeExchange*>(GetDlgNodeClasses()[4]->mpPrototype), nullptr);

    // A loaded node and the prototype share the record.
    DlgNodeExchange loaded;
    EXPECT_EQ(loaded.GetTypeSymbol(), GetDlgNodeClasses()[4]->mpPrototype->GetTypeSymbol());
    EXPECT_EQ(loaded.GetTypeSymbol(), GetDlgNodeClasses()[4].get());

    // Both element kinds share the prefix but not name or type.
    DlgNodeSequence::Element element;
    DlgNodeParallel::PElement pelement;
    EXPECT_EQ(std::string(element.GetNamePrefix()), std::string(pelement.GetNamePrefix()));
    EXPECT_NE(element.GetTypeSymbol()->mName, pelement.GetTypeSymbol()->mName);
    EXPECT_EQ(element.GetTypeSymbol()->mName, Symbol("Element"));
    EXPECT_EQ(pelement.GetTypeSymbol()->mName, Symbol("PElement"));
    EXPECT_NE(element.GetType(), pelement.GetType());
}

TEST_F(DlgClassRegistryWorld, RecordsCarryNamesFlagsAndPrefixes) {
    struct NodeRow {
        const char* name;
        int32_t type;
        uint32_t flags;
    };
    const NodeRow nodes[] = {{"Cancel Choices", 15, 0x01}, {"Choices", 1, 0x61},  {"Conditional", 2, 0x62},
                             {"Chore", 3, 0x01},           {"Exchange", 4, 0x51}, {"Exit", 5, 0x01},
                             {"Idle", 6, 0x01},            {"Jump", 7, 0x02},     {"Logic", 8, 0x01},
                             {"Notes", 14, 0x48},          {"Marker", 17, 0x01},  {"Script", 9, 0x01},
                             {"Sequence", 10, 0x62},       {"Parallel", 16, 0x62}, {"Start", 11, 0x42},
                             {"Text", 12, 0x54},           {"Wait", 13, 0x01}};
    ASSERT_EQ(GetDlgNodeClasses().GetSize(), 17);
    for (int i = 0; i < 17; ++i) {
        const DlgNodeClassInfo& info = *GetDlgNodeClasses()[i];
        SCOPED_TRACE(nodes[i].name);
        EXPECT_EQ(info.mName, Symbol(nodes[i].name));
        EXPECT_EQ(info.mType, nodes[i].type);
        EXPECT_EQ(info.mClassFlags, nodes[i].flags);
        EXPECT_EQ(*info.mpPrototype->GetClassFlags(), nodes[i].flags);
        EXPECT_EQ(info.mpPrototype->GetTypeSymbol(), &info);
        EXPECT_EQ(info.mpPrototype->GetMetaClassDescription()->mFlags & 0x8u, 0x8u);
        // Every kind builds its running instance.
        Ptr<DlgNodeInstance> made = info.mpPrototype->CreateInstance(nullptr, Handle<Dlg>());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetNode(), info.mpPrototype);
    }
    struct ChildRow {
        const char* name;
        int32_t type;
        uint32_t flags;
        const char* prefix;
    };
    const ChildRow children[] = {{"Choice", 100, 0x01, "Choice:"},        {"Pre-Choice", 101, 0x01, "Pre Choice:"},
                                 {"Post-Choice", 102, 0x01, "Post Choice:"}, {"Case", 104, 0x02, "Case:"},
                                 {"Element", 103, 0x0a, "Element:"},      {"PElement", 106, 0x10, "Element:"}};
    ASSERT_EQ(GetDlgChildClasses().GetSize(), 6);
    for (int i = 0; i < 6; ++i) {
        const DlgChildClassInfo& info = *GetDlgChildClasses()[i];
        SCOPED_TRACE(children[i].name);
        EXPECT_EQ(info.mName, Symbol(children[i].name));
        EXPECT_EQ(info.mType, children[i].type);
        EXPECT_EQ(info.mClassFlags, children[i].flags);
        ASSERT_NE(info.mpPrototype, nullptr);
        EXPECT_EQ(std::string(info.mpPrototype->GetNamePrefix()), children[i].prefix);
        EXPECT_EQ(info.mpPrototype->GetTypeSymbol(), &info);
    }
}

// The start-up registration is safe to run again and after a partial registration.
TEST(DlgGraphClassRegistration, FillsEachArrayOnceInItsOrder) {
    RegisterDlgNodeClasses(); // a caller that registered the nodes only
    RegisterDlgGraphClasses();
    RegisterDlgGraphClasses();
    EXPECT_EQ(GetDlgNodeClasses().GetSize(), 17);
    EXPECT_EQ(GetDlgChildClasses().GetSize(), 6);
    EXPECT_EQ(DlgRegistryNodeTypes().front(), 15);

    ClearDlgGraphClasses();
    EXPECT_EQ(GetDlgNodeClasses().GetSize(), 0);
    EXPECT_EQ(GetDlgChildClasses().GetSize(), 0);
    RegisterDlgGraphClasses();
    EXPECT_EQ(DlgRegistryNodeTypes(), (std::vector<int32_t>{15, 1, 2, 3, 4, 5, 6, 7, 8, 14, 17, 9, 10, 16, 11, 12, 13}));
    EXPECT_EQ(GetDlgChildClasses().GetSize(), 6);

    ClearDlgGraphClasses();
}

TEST(DlgClassRegistryEmpty, BeforeStartUpNothingIsRegistered) {
    EXPECT_EQ(GetDlgNodeClasses().GetSize(), 0);
    EXPECT_EQ(GetDlgChildClasses().GetSize(), 0);
}

} // namespace
