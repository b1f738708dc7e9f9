#include "text/TextModules.h"

#include "anim/ResourceStandIns.h"
#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"
#include "render/DebugDraw.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "scene/AgentModules.h"
#include "scene/SceneOpening.h"
#include "text/DlgStandIns.h"
#include "text/Font.h"
#include "text/FontDebugDraw.h"
#include "text/RenderObject_Text.h"
#include "text/Subtitle.h"
#include "text/TextAlignment.h"

void EnumHTextAlignmentType::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumHTextAlignmentType>(d)
        .AddEnum("None", eNone)
        .AddEnum("Left Justified", eLeftJustified)
        .AddEnum("Centered", eCentered)
        .AddEnum("Right Justified", eRightJustified);
}

void EnumVTextAlignmentType::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumVTextAlignmentType>(d)
        .AddEnum("None", eNone)
        .AddEnum("Top", eTop)
        .AddEnum("Middle", eMiddle)
        .AddEnum("Bottom", eBottom);
}

namespace {

int TextAlignmentDone(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

int TextAlignmentFromString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    struct Name {
        const char* text;
        int32_t value;
    };
    static const Name kNames[] = {{"Centered", TextAlignmentType::eCentered},
                                  {"Left Justified", TextAlignmentType::eLeftJustified},
                                  {"Right Justified", TextAlignmentType::eRightJustified},
                                  {"Top", TextAlignmentType::eTop},
                                  {"Middle", TextAlignmentType::eMiddle},
                                  {"Bottom", TextAlignmentType::eBottom},
                                  {"None", TextAlignmentType::eNone}};
    if (!obj || !arg) return eMetaOp_Succeed;
    const String& text = *static_cast<const String*>(arg);
    for (const Name& n : kNames) {
        if (text == n.text) {
            static_cast<TextAlignmentType*>(obj)->mAlignmentType = n.value;
            break;
        }
    }
    return eMetaOp_Succeed;
}

} // namespace

void TextAlignmentType::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, TextAlignmentType, mAlignmentType, MemberFlag_EnumIntValue)
        .AddEnum("None", eNone)
        .AddEnum("Left Justified", eLeftJustified)
        .AddEnum("Centered", eCentered)
        .AddEnum("Right Justified", eRightJustified)
        .AddEnum("Top", eTop)
        .AddEnum("Middle", eMiddle)
        .AddEnum("Bottom", eBottom);
    d.InstallOperation(MetaOperation_Op4, &TextAlignmentDone);
    d.InstallOperation(MetaOperation_Op34, &TextAlignmentDone);
    d.InstallOperation(MetaOperation_FromString, &TextAlignmentFromString);
}

Handle<Font> MakeFontHandle(const String& name) {
    return Handle<Font>(ResourceAddress(Symbol(name)));
}

bool RegisterTextModuleDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    auto put = [&set](const char* key, const auto& value) { set.SetKeyValue(Symbol(key), value, true); };
    EnumHTextAlignmentType centered;
    centered.mVal = EnumHTextAlignmentType::eCentered;
    EnumVTextAlignmentType none;
    put("Text Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
    put("Text Font", MakeFontHandle(""));
    put("Text Scale", 1.0f);
    put("Non-Proportional Text Scale", Vector3(1.0f, 1.0f, 1.0f));
    put("Text Kerning", 1.0f);
    put("Text Leading", 1.0f);
    put("Text Skew", 0.0f);
    put("Text String", String());
    put("Text Background", false);
    put("Text Confine", false);
    put("Text Alignment Horizontal", centered);
    put("Text Alignment Vertical", none);
    put("Text Shadow Color", Color(0.0f, 0.0f, 0.0f, 1.0f));
    put("Text Shadow Height", 1.0f);
    // (70, 114, 215) / 255 as six-digit decimals: these exact floats are what files hold.
    put("Text Background Color", Color(0.27451f, 0.447059f, 0.843137f, 1.0f));
    put("Text Width", 0.0f);
    put("Text Min Width", 0.0f);
    put("Text Min Height", 0.0f);
    put("Text Extrude X", 2.0f);
    put("Text Extrude Y", 2.0f);
    put("Text Offset", Vector3(0.0f, 0.0f, 0.0f));
    put("Text Playback Speed", 5.0f);
    put("Text Percent To Display", 1.0f);
    put("Text Max Lines To Display", int32_t(0));
    put("Text Render Layer", int32_t(0));
    put("Text Dialog File", Handle<DialogResource>());
    put("Text Dialog Text Resource", String());
    put("Text Dialog 2.0 File", Handle<Dlg>());
    put("Text Dialog 2.0 Node Name", String());
    put("Text Key Agent Name", String());
    put("Text Key Name", String());
    put("Text Key Format String", String());
    put("Text Reference Screen Size", Vector2(800.0f, 600.0f));
    put("Text World Space Z", false);
    put("Text Alpha Multiply", 1.0f);
    put("Text Background Alpha Multiply", 1.0f);
    return MergeDefaultsIntoPropertyResource(location, "module_text.prop", set);
}

bool RegisterDialogModuleDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet set;
    set.SetKeyValue(Symbol("Dialog Resource"), Handle<DialogResource>(), true);
    set.SetKeyValue(Symbol("Dialog Name"), String("default"), true);
    set.SetKeyValue(Symbol("Dialog Branch"), String(), true);
    return MergeDefaultsIntoPropertyResource(location, "module_dialog.prop", set);
}

void InstallTextModules() {
    Font::RegisterDescription();
    GetMetaClassDescription<RenderObject_Text>();
    GetMetaClassDescription<TextAlignmentType>();
    // Value types of the text keys that stored module and class files name, known before
    // any of them is read.
    GetMetaClassDescription<EnumHTextAlignmentType>();
    GetMetaClassDescription<EnumVTextAlignmentType>();
    GetMetaClassDescription<Handle<Font>>();
    GetMetaClassDescription<Handle<DialogResource>>();
    GetMetaClassDescription<Handle<Dlg>>();
    SetModuleAttachHook(eAttach_Text, &RenderObject_Text::Attach);
    SceneOpenHooks open = GetSceneOpenHooks();
    open.clearSubtitles = &Subtitle::ClearActiveSequences;
    SetSceneOpenHooks(&open);
    SetDebugDrawFontSource(&GetDefaultFontForDebugDraw);
    SetModuleDefaultsHook("module_text.prop", &RegisterTextModuleDefaults);
    SetModuleDefaultsHook("module_dialog.prop", &RegisterDialogModuleDefaults);
}
