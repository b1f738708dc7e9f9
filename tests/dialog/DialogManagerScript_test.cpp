// The dialog manager's script side: the exchange-repeated callback and the test function.
#include <gtest/gtest.h>

#include "dialog/DialogManager.h"
#include "dialog/DialogUI.h"
#include "script/support/ScriptFixture.h"

namespace {

class DialogManagerScript : public test::ScriptFixture {
protected:
    void TearDown() override {
        GetDialogManager().SetExchangeRepeatedCallback("");
        GetDialogUI().ClearDlgTestCallback();
        ScriptFixture::TearDown();
    }
};

TEST_F(DialogManagerScript, ExchangeRepeatedCallbackRunsTheNamedFunctionWithTheExactId) {
    Start();
    ASSERT_TRUE(Run("T = {} function T.f(n) calls = (calls or 0) + 1; seen = n end"));
    GetDialogManager().CallExchangeRepeatedCallback(5); // no name: nothing
    EXPECT_EQ(Global("calls"), "nil");
    GetDialogManager().SetExchangeRepeatedCallback("T.f");
    for (int32_t id : {7, 16777217, 2147483647}) {
        GetDialogManager().CallExchangeRepeatedCallback(id);
        EXPECT_EQ(Global("seen"), std::to_string(id));
    }
    EXPECT_EQ(Global("calls"), "3");
}

TEST_F(DialogManagerScript, TestFunctionIsCalledUntilCleared) {
    Start();
    ASSERT_TRUE(Run("function Probe(a, b) probed = a .. b end"));
    EXPECT_FALSE(GetDialogUI().CallDlgTest("x", "y"));
    GetDialogUI().SetDlgTestCallback("Probe");
    EXPECT_NE(GetDialogUI().GetDlgTestFunction(), 0);
    EXPECT_TRUE(GetDialogUI().CallDlgTest("x", "y"));
    EXPECT_EQ(Global("probed"), "xy");
    GetDialogUI().ClearDlgTestCallback();
    EXPECT_FALSE(GetDialogUI().CallDlgTest("x", "y"));
}

} // namespace
