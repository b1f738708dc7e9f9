#pragma once
// Stand-in descriptions of resource types the engine does not build yet, so that their
// Handle<T> can carry a mixer and a computed value today. Each has the type's own name and
// file extension; it holds no data, and reading one from a stream fails (it is not the
// type's stored form). When the real type lands it replaces its stand-in here and in
// AnimationMixerHandles.cpp (docs/animation-mixers.md lists them). Stand-ins that other
// items needed first live with their subsystem (docs/stand-ins.md).
#include "meta/MetaClass.h"
#include "renderdevice/FontType.h"
#include "scene/Rule.h"
#include "scene/Rules.h"

namespace ResourceStandIn {

// Serialize of every stand-in: refused.
int RefuseSerialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);

#define GE_RESOURCE_STAND_IN(Type, NameText, Extension)                                          \
    struct Type {                                                                                \
        static constexpr const char* kMetaExtension = Extension;                                 \
        GE_META_CLASS(NameText, 0) { d.InstallOperation(MetaOperation_Serialize, &RefuseSerialize); } \
    }

#undef GE_RESOURCE_STAND_IN

// The game-logic rule types are the scene layer's (one description per name).
using Rule = ::Rule;
using Rules = ::Rules;

// The bitmap font is the text layer's (renderdevice/FontType.h names it here).
using Font = ::Font;

} // namespace ResourceStandIn

// The chore resource lives in the chore layer, above this one. Code here names it through
// Handle<Chore> and its description only: the chore layer hands its description over with
// SetChoreDescriptionGetter (before main). A program without the chore layer (the tests of
// the layers below it) gets a stand-in of the same name and extension whose objects hold
// nothing and whose stored form is refused.
class Chore;
namespace ResourceStandIn {
using Chore = ::Chore;
} // namespace ResourceStandIn
template <> MetaClassDescription* GetMetaClassDescription<Chore>();
using ChoreDescriptionGetter = MetaClassDescription* (*)();
void SetChoreDescriptionGetter(ChoreDescriptionGetter getter);
