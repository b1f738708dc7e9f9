#include "text/TextBuffer.h"

#include "meta/IntrinsicTypes.h"

void TextBuffer::Line::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER(d, Line, mLength, 0); }
