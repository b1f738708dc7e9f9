#include "text/DlgStandIns.h"

void Dlg::BuildMetaClass(MetaClassDescription&) {}
void DialogResource::BuildMetaClass(MetaClassDescription&) {}
