#include "scene/RenderObjectInterface.h"

#include "meta/IntrinsicTypes.h"
#include "meta/PtrBase.h"
#include "scene/Agent.h"
#include "scene/Scene.h"

RenderObjectInterface::RenderObjectInterface(Scene* scene) : mpScene(scene) {
    if (scene) scene->AddRenderObject(this);
}

RenderObjectInterface::~RenderObjectInterface() {
    if (mpScene) mpScene->RemoveRenderObject(this);
}

String RenderObjectInterface::GetAgentName() const { return mpAgent ? mpAgent->mName : String(); }

bool RenderObjectInterface::IsAgentHidden() const { return mpAgent && mpAgent->mbHidden; }

void RenderObjectInterface::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, RenderObjectInterface, mpScene, Ptr<PtrBase>, 0);
    GE_META_MEMBER_AS(d, RenderObjectInterface, mpAgent, Ptr<PtrBase>, 0);
    GE_META_MEMBER(d, RenderObjectInterface, mRenderLayer, 0);
    GE_META_MEMBER(d, RenderObjectInterface, mRenderDirty, 0);
}
