// Every registered type, found by its name as a script names it, as the type of a property
// set key: a type that can be built makes, copies and drops a key; one that cannot (an
// abstract type, one only its owner makes) is refused with a report naming it, and nothing
// is built or destroyed in its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/AnimationValueInterface.h"
#include "app/TypeRegistration.h"
#include "chore/ActingOverridablePropOwner.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/Symbol.h"
#include "dialog/DlgCondition.h"
#include "dialog/DlgNode.h"
#include "meta/ContainerInterface.h"
#include "meta/MetaClassDescription.h"
#include "resource/PropertySet.h"

namespace {

std::vector<std::string> RegisteredTypeKeyReports() {
    std::vector<std::string> out;
    ConsoleBase* console = GetEngineConsole();
    for (size_t i = 0; i < console->GetLineCount(); ++i) {
        const ConsoleBase::Line line = console->GetLine(i);
        if (line.mChannel == "PropertySet") out.emplace_back(line.mText.c_str());
    }
    console->ClearLines();
    return out;
}

TEST(RegisteredTypeKeys, EveryRegisteredTypeMakesCopiesAndDropsAKeyOrIsRefusedByName) {
    RegisterMetaClassDescriptions();
    ASSERT_TRUE(CreateEngineConsole(false));
    const Symbol key("registered type key");
    int built = 0, refused = 0;
    for (MetaClassDescription* registered : MetaClassDescription::GetAll()) {
        const String name = registered->GetTypeName();
        SCOPED_TRACE(name.c_str());
        MetaClassDescription* type = MetaClassDescription::FindBySymbol(Symbol(name));
        ASSERT_NE(type, nullptr);
        // A key is built from the type's default and then copied into place.
        const bool buildable = type->mLifecycle.mpConstruct && type->mLifecycle.mpCopyConstruct;
        {
            PropertySet set;
            set.AddKey(key, type);
            PropertySet copy(set);
            EXPECT_EQ(copy.GetKeyMetaClassDescription(key), set.GetKeyMetaClassDescription(key));
            EXPECT_EQ(set.GetKeyMetaClassDescription(key), buildable ? type : nullptr);
            EXPECT_TRUE(set.RemoveKey(key));
            EXPECT_TRUE(copy.RemoveKey(key));
        }
        const std::vector<std::string> reports = RegisteredTypeKeyReports();
        if (buildable) {
            ++built;
            EXPECT_TRUE(reports.empty());
        } else {
            ++refused;
            ASSERT_FALSE(reports.empty());
            EXPECT_EQ(reports[0].rfind("PropertyValue: a " + std::string(name.c_str()) + " cannot be built", 0), 0u)
                << reports[0];
        }
    }
    EXPECT_GT(built, 100);
    EXPECT_GT(refused, 0);
    // The abstract types scripts could name: none may be built.
    for (MetaClassDescription* abstract :
         {::GetMetaClassDescription<ActingOverridablePropOwner>(), ::GetMetaClassDescription<ContainerInterface>(),
          ::GetMetaClassDescription<AnimationValueInterfaceBase>(), ::GetMetaClassDescription<DlgCondition>(),
          ::GetMetaClassDescription<DlgNode>()}) {
        SCOPED_TRACE(abstract->GetTypeName().c_str());
        EXPECT_EQ(abstract->mLifecycle.mpConstruct, nullptr);
        EXPECT_EQ(abstract->mLifecycle.mpCopyConstruct, nullptr);
        PropertySet set;
        set.AddKey(key, abstract);
        EXPECT_EQ(set.GetKeyMetaClassDescription(key), nullptr);
    }
    DestroyEngineConsole();
}

} // namespace
