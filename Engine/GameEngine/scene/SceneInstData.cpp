#include "scene/SceneInstData.h"

void SceneInstData::BuildMetaClass(MetaClassDescription& d) {
    d.mLifecycle.mpNew = nullptr;
    d.mLifecycle.mpConstruct = &MetaLifecycle::DoNothing;
    d.mLifecycle.mpCopyConstruct = &MetaLifecycle::DoNothingCopy;
}
