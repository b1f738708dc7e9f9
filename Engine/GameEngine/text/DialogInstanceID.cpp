#include "text/DialogInstanceID.h"

#include "meta/IntrinsicTypes.h"

void DialogInstanceID::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER(d, DialogInstanceID, mID, 0); }
