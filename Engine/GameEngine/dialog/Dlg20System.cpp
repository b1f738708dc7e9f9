#include "dialog/Dlg20System.h"

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "resource/Handle.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "scene/AgentModules.h"
#include "renderdevice/K3Texture.h"
#include "stream/ResourceAddress.h"
#include "text/LanguageResProxy.h"

namespace {

int32_t gDlg20State = -1;

// Selects the console's dialog channel for a message that is never written.
void Dlg20SelectConsole() {
    if (ConsoleBase* console = GetEngineConsole()) {
        console->SetLevel(1);
        console->SetChannel("Dlg System");
    }
}

struct DlgKindName {
    const char* name;
    int32_t code;
};

constexpr DlgKindName kDlgKindNames[] = {
    {"choices", 1},  {"conditional", 2},    {"chore", 3},          {"exchange", 4},           {"exit", 5},
    {"idle", 6},     {"jump", 7},           {"logic", 8},          {"script", 9},             {"sequence", 10},
    {"parallel", 16}, {"start", 11},        {"text", 12},          {"wait", 13},              {"cancel choices", 15},
    {"notes", 14},   {"marker", 17},        {"choices child", 21}, {"conditional child", 22}, {"all", 20},
};

} // namespace

bool IsDlg20SystemEnabled() {
    if (gDlg20State >= 0) return gDlg20State == 2;
    gDlg20State = 1;
    Handle<PropertySet> info{ResourceAddress(kDlgSystemInfoFile)};
    PropertySet* set = info.GetObjectIfPresent();
    if (!set) return false;
    int32_t version = 0;
    if (set->GetKeyValue(Symbol(kDlgSystemVersionKey), version, true)) gDlg20State = version;
    return gDlg20State == 2;
}

void EnableDlg20System(bool on) {
    if (gDlg20State == 2 || !on) {
        if (gDlg20State == 2 && !on) Dlg20SelectConsole();
        return;
    }
    Dlg20SelectConsole();
    gDlg20State = 2;
}

void ResetDlg20SystemState() { gDlg20State = -1; }

int32_t GetDlg20SystemState() { return gDlg20State; }

bool RegisterDlgChoicePresentationModule(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    defaults.SetKeyValue(Symbol("Choice Display Text"), LanguageResProxy(), true);
    defaults.SetKeyValue(Symbol("Choice Icon"), Handle<K3Texture>(), true);
    return MergeDefaultsIntoPropertyResource(location, kDlgChoicePresentationFile, defaults);
}

int32_t GetDlgNodeTypeFromName(const String& name) {
    for (const DlgKindName& entry : kDlgKindNames)
        if (name.IsEqualNoCase(entry.name)) return entry.code;
    return 19;
}
