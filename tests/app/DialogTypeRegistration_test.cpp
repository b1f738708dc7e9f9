// The start-up registration's dialog rows: none is pending, the enum wrappers carry their
// operations in install order, the graph handle its family's, and a member's first resolution builds the
// rule and graph-handle types.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/TypeRegistration.h"
#include "dialog/DialogResource.h"
#include "dialog/Dlg.h"
#include "dialog/DlgNodeCriteria.h"
#include "dialog/DlgNodeKinds.h"
#include "meta/MetaClass.h"
#include "text/LanguageLookupMap.h"

namespace {

// Operation ids from the head of a description's list: the last installed first.
std::vector<int> DialogTypeRegOperations(MetaClassDescription* d) {
    std::vector<int> ids;
    for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext) ids.push_back(op->mId);
    return ids;
}

MetaClassDescription* DialogTypeRegFind(const char* name) { return MetaClassDescription::FindBySymbol(Symbol(name)); }

class DialogTypeRegistration : public ::testing::Test {
protected:
    // Leaves a complete registration behind for the tests that follow.
    void TearDown() override {
        MetaClassDescription::ReleaseAll();
        RegisterMetaClassDescriptions();
    }
};

TEST_F(DialogTypeRegistration, TheDialogRowsAreNotPending) {
    RegisterMetaClassDescriptions();
    const auto rows = GetTypeRegistrationRows();
    ASSERT_GE(rows.size(), 90u);
    EXPECT_STREQ(rows[51].mName, "DialogItem::EnumPlaybackMode");
    EXPECT_STREQ(rows[89].mName, "DCArray<DlgNodeInstanceParallel::ElemInstanceData>");
    for (size_t i = 51; i < 90; ++i) {
        SCOPED_TRACE(rows[i].mName);
        ASSERT_NE(rows[i].mGetter, nullptr);
        MetaClassDescription* d = rows[i].mGetter();
        EXPECT_EQ(d->GetTypeName(), String(rows[i].mName));
        EXPECT_EQ(DialogTypeRegFind(rows[i].mName), d);
    }
}

TEST_F(DialogTypeRegistration, WrappersHoldTheirOperationsInInstallOrderAndTheGraphHandleItsFamilys) {
    MetaClassDescription::ReleaseAll();
    RegisterMetaClassDescriptions();
    // Looked up before anything asks for an operation (a hit moves to the front).
    for (MetaClassGetter getter :
         {&GetMetaClassDescription<DlgNodeCriteria::EnumTestT>, &GetMetaClassDescription<DlgNodeCriteria::EnumThresholdT>,
          &GetMetaClassDescription<DlgNodeCriteria::EnumDefaultResultT>,
          &GetMetaClassDescription<DialogItem::EnumPlaybackMode>}) {
        MetaClassDescription* d = getter();
        EXPECT_EQ(DialogTypeRegOperations(d),
                  (std::vector<int>{MetaOperation_ToString, MetaOperation_FromString, MetaOperation_ConvertFrom}))
            << d->GetTypeName().c_str();
    }
    // The handle's list has been searched by the driver already: its operations, in any order.
    MetaClassDescription* handle = GetMetaClassDescription<Handle<Dlg>>();
    std::vector<int> handleOps = DialogTypeRegOperations(handle);
    std::sort(handleOps.begin(), handleOps.end());
    EXPECT_EQ(handleOps, (std::vector<int>{6, 7, 9, 10, 13, 15, 20, 24, 48, 54}));
    EXPECT_EQ(handle->mFlags & 0x20004u, 0x20004u);
    ASSERT_NE(handle->GetFirstMember(), nullptr);
    EXPECT_STREQ(handle->GetFirstMember()->mpName, "Baseclass_HandleBase");
}

// A member's type is built when the member is first resolved, not with its host.
TEST_F(DialogTypeRegistration, ResolvingAMemberBuildsTheRuleAndGraphHandleTypes) {
    const struct {
        MetaClassGetter host;
        const char* member;
        const char* type;
    } cases[] = {
        {&GetMetaClassDescription<DlgNodeLogic>, "mRule", "Rule"},
        {&GetMetaClassDescription<DlgConditionRule>, "mRule", "Rule"},
        {&GetMetaClassDescription<DlgNodeJump>, "mhJumpToDlg", "Handle<Dlg>"},
        {&GetMetaClassDescription<LanguageLookupMap::DlgIDSet>, "mhDlg", "Handle<Dlg>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " of a fresh host");
        MetaClassDescription::ReleaseAll();
        MetaClassDescription* host = c.host();
        MetaMemberDescription* m = host->GetMemberDescription(c.member);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(DialogTypeRegFind(c.type), nullptr);
        MetaClassDescription* type = m->GetMemberClassDescription();
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->GetTypeName(), String(c.type));
        EXPECT_EQ(DialogTypeRegFind(c.type), type);
    }
}

} // namespace
