#include "anim/Animation.h"

void Animation::BuildMetaClass(MetaClassDescription&) {}
