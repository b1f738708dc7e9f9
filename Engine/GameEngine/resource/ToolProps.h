#pragma once
// ToolProps: what the authoring tools kept with a mesh. The runtime keeps only whether
// there were any; the properties themselves are read past and dropped.
//
// Description "ToolProps", flags 0x2 (stored bare), member mbHasProps; its own Serialize
// writes the character '0' always, and on reading takes a '1' as "a PropertySet follows in
// its stored form", which is read into a temporary set and dropped.
#include "meta/MetaClass.h"

struct ToolProps {
    bool mbHasProps = false;

    GE_META_CLASS("ToolProps", MetaFlag_NoBlock);
};
