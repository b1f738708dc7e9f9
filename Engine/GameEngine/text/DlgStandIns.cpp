#include "text/DlgStandIns.h"

// Unlike the other stand-ins these load (as empty objects): the lookup map tells a loaded
// graph from an unloaded one, and its users need a graph that can be loaded.
void Dlg::BuildMetaClass(MetaClassDescription&) {}
void DialogResource::BuildMetaClass(MetaClassDescription&) {}
